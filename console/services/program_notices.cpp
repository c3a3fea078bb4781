#include "console/services/program_notices.h"

#include <algorithm>

#include "core/logger_v2.h"
#include "core/targets.h"
#include "console/services/time_text.h"
#include "platform/clock.h"

namespace console {

namespace {

// A notice's rows ("\n" between two) as one line: the log's and the joined
// texts'.
std::string OneLine(std::string text) {
  for (char &c : text)
    if (c == '\n') c = ' ';
  return text;
}

// Each row of `text` as a piece.
void AddRows(std::vector<NoticePiece> &out, const std::string &key, const std::string &text, NoticePiece::Kind kind,
             bool ended) {
  for (size_t at = 0;;) {
    const size_t end = text.find('\n', at);
    out.push_back({key, text.substr(at, end == std::string::npos ? std::string::npos : end - at), kind, ended});
    if (end == std::string::npos) return;
    at = end + 1;
  }
}

}  // namespace

std::string AppKindText(uint8_t kind) {
  switch (kind) {
    case 1: return "the console (Keltrane)";
    case 2: return "the service (KeltraneService)";
    case 3: return "the desk band (Bandrow)";
    default: return "an unknown program";
  }
}

bool ProgramNotices::Raise(const std::string &key, const std::string &text, int64_t since, int logLevel) {
  for (ProgramNotice &n : active_) {
    if (n.Key != key) continue;
    n.Text = text;
    if (Changed) Changed();
    return false;
  }
  active_.push_back({key, text, since});
  // The new outage is the latest of its key: the ended one gives way.
  std::erase_if(ended_, [&](const EndedNotice &e) { return e.Key == key; });
  if (logLevel != 0) CTargets::ClientLog(logLevel, "%s", OneLine(text).c_str());
  if (Changed) Changed();
  return true;
}

bool ProgramNotices::Clear(const std::string &key, const std::string &line) {
  auto it = std::find_if(active_.begin(), active_.end(), [&](const ProgramNotice &n) { return n.Key == key; });
  if (it == active_.end()) return false;
  if (!line.empty()) {
    std::erase_if(ended_, [&](const EndedNotice &e) { return e.Key == key; });
    ended_.push_back({key, it->Text, line, it->Since, platform::clock::tickCount()});
  }
  active_.erase(it);
  if (!line.empty()) CTargets::ClientLog(LogInfo, "%s", line.c_str());
  if (Changed) Changed();
  return true;
}

void ProgramNotices::Tell(const std::string &key, const std::string &line) {
  std::erase_if(ended_, [&](const EndedNotice &e) { return e.Key == key; });
  ended_.push_back({key, "", line, platform::clock::wallTime(), platform::clock::tickCount()});
  CTargets::ClientLog(LogInfo, "%s", line.c_str());
  if (Changed) Changed();
}

bool ProgramNotices::IsUp(const std::string &key) const {
  return std::any_of(active_.begin(), active_.end(), [&](const ProgramNotice &n) { return n.Key == key; });
}

std::string ProgramNotices::StatusText() const {
  std::string out;
  for (const ProgramNotice &n : active_) {
    if (!out.empty()) out += "  |  ";
    out += OneLine(n.Text);
  }
  return out;
}

std::string ProgramNotices::EndedText() const {
  std::string out;
  for (const EndedNotice &e : ended_) {
    if (!out.empty()) out += "  |  ";
    out += e.Text.empty() ? e.Line : OneLine(e.Text) + "  ->  " + e.Line;
  }
  return out;
}

bool ProgramNotices::Dismiss(const std::string &key) {
  if (std::erase_if(ended_, [&](const EndedNotice &e) { return e.Key == key; }) == 0) return false;
  if (Changed) Changed();
  return true;
}

bool ProgramNotices::Expire(uint32_t nowTick) {
  if (std::erase_if(ended_, [&](const EndedNotice &e) { return nowTick - e.Tick >= kKeepMs; }) == 0) return false;
  if (Changed) Changed();
  return true;
}

std::vector<NoticePiece> ProgramNotices::Pieces() const {
  std::vector<NoticePiece> out;
  for (const ProgramNotice &n : active_) AddRows(out, n.Key, n.Text, NoticePiece::Kind::Outage, false);
  for (const EndedNotice &e : ended_) {
    if (!e.Text.empty()) AddRows(out, e.Key, e.Text, NoticePiece::Kind::Outage, true);
    out.push_back({e.Key, e.Line, NoticePiece::Kind::Recovery, true});
  }
  return out;
}

ProgramNotices &Notices() {
  static ProgramNotices notices;
  return notices;
}

std::string PollingStoppedText(uint8_t endedKind, int64_t since) {
  const std::string who = endedKind == 0 ? "the aquirer app" : AppKindText(endedKind);
  return "Polling stopped at " + FormatTimeStamp(since) + ": " + who + " ended.";
}

std::string PollingResumedText(uint8_t holderKind, bool self, int64_t at, uint8_t endedKind, int64_t since) {
  (void)since;  // the outage beside it says since when
  (void)endedKind;  // the outage beside it says which ended
  const std::string who = self ? "this console" : AppKindText(holderKind);
  return "Polling resumed at " + FormatTimeStamp(at) + ": " + who + " polls now.";
}

std::string PollingStalledText(uint8_t holderKind, int32_t pid, int64_t lastSample) {
  // The facts first, short enough to read whole in its row at 1024 pixels
  // whatever the hour: since when, which process, and that nothing polls.
  std::string who = AppKindText(holderKind);
  if (const size_t paren = who.find(" ("); paren != std::string::npos) who.resize(paren);
  return "Polling stalled since " + FormatTimeStamp(lastSample) + ": " + who + " (pid " + std::to_string(pid) +
         ") hangs; nothing polls.";
}

std::string PollingGoesOnText(uint8_t holderKind, int64_t at) {
  return "Polling resumed at " + FormatTimeStamp(at) + ": " + AppKindText(holderKind) + " answers again.";
}

std::string JoinWaitText(uint8_t holderKind, int32_t pid, bool stalled, int64_t lastBeat, int64_t endsAt) {
  const std::string tail = "The workspaces and their commands come once this console has joined.";
  if (holderKind == 0) return "Starting: no program polls yet; this console takes polling over.\n" + tail;
  const std::string who =
      "the aquirer app, " + AppKindText(holderKind) + (pid > 0 ? " (pid " + std::to_string(pid) + ")" : "");
  if (!stalled) return "Waiting for " + who + " to answer.\n" + tail;
  return "Waiting for " + who + ": it has not answered since " + FormatTimeStamp(lastBeat) + ".\n" +
         "If it stays silent, it is ended at about " + FormatTimeStamp(endsAt) + " and this console polls.\n" + tail;
}

int64_t SampleWallTime(uint32_t tick, uint32_t nowTick, int64_t nowWall) {
  // The wall clock counts whole seconds: its second began up to 999 ms
  // before now, so the age is taken from the middle of it.
  const int64_t ageMs = static_cast<int64_t>(static_cast<uint32_t>(nowTick - tick));
  const int64_t ms = nowWall * 1000 + 500 - ageMs;
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

int64_t NewestSampleTime(uint32_t untilTick, int64_t untilWall) {
  // Every slot of the global map whose ring this process maps; the others
  // (and those beyond the map) answer "not found".
  int targets = 0, threads = 0;
  CTargets::GetMax(targets, threads);
  bool found = false;
  uint32_t newestAge = 0;
  for (int seq = 0; seq < targets + 1000; ++seq) {
    SampleValueStruct sample{};
    uint32_t tick = 0;
    // The newest item at or before the moment; a later one (this app's own
    // polling after it took over) is passed over.
    for (int back = 0; back < 64; ++back) {
      if (CTargets::PullValueV2(sample, tick, seq, back) != 0 || tick == 0) break;
      if (static_cast<int32_t>(untilTick - tick) < 0) continue;
      const uint32_t age = untilTick - tick;
      if (!found || age < newestAge) newestAge = age;
      found = true;
      break;
    }
  }
  return found ? SampleWallTime(untilTick - newestAge, untilTick, untilWall) : untilWall;
}

}  // namespace console
