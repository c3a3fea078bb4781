#include "console/services/program_notices.h"

#include <algorithm>

#include "core/logger_v2.h"
#include "core/targets.h"
#include "console/services/time_text.h"

namespace console {

std::string AppKindText(uint8_t kind) {
  switch (kind) {
    case 1: return "the console (Keltrane)";
    case 2: return "the service (KeltraneService)";
    case 3: return "the desk band (Bandrow)";
    default: return "an unknown program";
  }
}

bool ProgramNotices::Raise(const std::string &key, const std::string &text, int64_t since) {
  for (ProgramNotice &n : active_) {
    if (n.Key != key) continue;
    n.Text = text;
    if (Changed) Changed();
    return false;
  }
  active_.push_back({key, text, since});
  CTargets::ClientLog(LogError, "%s", text.c_str());
  if (Changed) Changed();
  return true;
}

bool ProgramNotices::Clear(const std::string &key, const std::string &line) {
  auto it = std::find_if(active_.begin(), active_.end(), [&](const ProgramNotice &n) { return n.Key == key; });
  if (it == active_.end()) return false;
  active_.erase(it);
  if (!line.empty()) CTargets::ClientLog(LogInfo, "%s", line.c_str());
  if (Changed) Changed();
  return true;
}

bool ProgramNotices::IsUp(const std::string &key) const {
  return std::any_of(active_.begin(), active_.end(), [&](const ProgramNotice &n) { return n.Key == key; });
}

std::string ProgramNotices::StatusText() const {
  std::string out;
  for (const ProgramNotice &n : active_) {
    if (!out.empty()) out += "  |  ";
    out += n.Text;
  }
  return out;
}

ProgramNotices &Notices() {
  static ProgramNotices notices;
  return notices;
}

std::string PollingStoppedText(uint8_t endedKind, int64_t since) {
  std::string who = endedKind == 0 ? "the aquirer app ended" : "the aquirer app, " + AppKindText(endedKind) + ", ended";
  return "Polling stopped: " + who + "; nothing polls since " + FormatTimeStamp(since) + ".";
}

std::string PollingResumedText(uint8_t holderKind, bool self, int64_t at, uint8_t endedKind, int64_t since) {
  std::string who = self ? "this console" : AppKindText(holderKind);
  std::string ended = endedKind == 0 ? "the aquirer app" : AppKindText(endedKind);
  return "Polling resumed at " + FormatTimeStamp(at) + ": " + who + " took over as the aquirer app (" + ended +
         " ended at " + FormatTimeStamp(since) + ").";
}

std::string PollingStalledText(uint8_t holderKind, int32_t pid, int64_t lastSample) {
  return "Polling stalled: the aquirer app, " + AppKindText(holderKind) + " (pid " + std::to_string(pid) +
         "), has completed no round since " + FormatTimeStamp(lastSample);
}

}  // namespace console
