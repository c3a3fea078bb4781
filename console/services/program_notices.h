// Notices of programs that ended: what the console tells a person while a
// program the system relies on is gone (the aquirer app that polls, or any
// other program a part of the console watches), and the log lines it writes
// when one ends and when the work goes on again.
//
// One process-wide list (Notices()): a part raises a notice under a key of
// its own when it finds its program gone and clears it when the work goes on;
// the frame shows the notices in the status bar (StatusPaneBar::SetNotices)
// and listens through Changed. Raise and Clear write the log line themselves
// (Error when a notice goes up, Info when it comes down), so the daily log
// and the bottom bar's log list say the same as the screen.
//
// A notice that comes down is not gone from the screen at once: the outage
// and the line of its recovery stay on the bar together (Ended) for KeepMs
// (30 s) or until the person clicks them away (Dismiss), so an outage that
// lasted a fraction of a second is still seen and read. Qt-free;
// user-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/logger_v2.h"

namespace console {

// The app kinds of the app table as a person reads them: 1 "the console
// (Keltrane)", 2 "the service (KeltraneService)", 3 "the desk band
// (Bandrow)", else "an unknown program".
std::string AppKindText(uint8_t kind);

struct ProgramNotice {
  std::string Key;    // what it concerns ("polling", ...)
  std::string Text;   // what the person reads; "\n" between two rows of it
  int64_t Since = 0;  // wall-clock seconds since it holds
};

// A notice that came down, kept on the bar beside its recovery line.
struct EndedNotice {
  std::string Key;
  std::string Text;    // the outage as it was shown ("" for news told)
  std::string Line;    // the recovery line
  int64_t Since = 0;   // the outage's time
  uint32_t Tick = 0;   // when it came down (platform::clock::tickCount)
};

// One piece of the status bar's notice, in the order shown: the notices
// that are up (outages), then each ended one as its outage and its
// recovery. A notice of several rows is a piece a row, each of its key.
struct NoticePiece {
  enum class Kind { Outage, Recovery };
  std::string Key;
  std::string Text;
  Kind Type = Kind::Outage;
  bool Ended = false;  // part of an ended notice (a click puts it away)
};

class ProgramNotices {
 public:
  // Puts notice `key` up with `text` since `since`, logs `text` as an Error
  // line (its rows as one; `logLevel` another level, for an outage that the
  // system mends itself, such as an aquirer app that ended and is replaced)
  // and calls Changed. A notice already up keeps its time and takes the new
  // text without a second log line. True when it was not up.
  // `logLevel` 0: no line (the caller logs each event itself).
  bool Raise(const std::string &key, const std::string &text, int64_t since, int logLevel = LogError);
  // Takes notice `key` down, logs `line` as an Info line (none when empty)
  // and calls Changed. False (nothing logged) when it was not up. With a
  // line, the notice and the line stay on the bar as an ended notice (the
  // latest of that key; a Raise of the key puts it away).
  bool Clear(const std::string &key, const std::string &line);
  // Says `line` on the bar (as a recovery, with no outage beside it) and
  // logs it as an Info line: news that is no outage, such as the service
  // stopped by order. It stays as an ended notice of `key`.
  void Tell(const std::string &key, const std::string &line);
  bool IsUp(const std::string &key) const;
  const std::vector<ProgramNotice> &Active() const { return active_; }
  // The active notices' texts joined by "  |  "; "" when none is up.
  std::string StatusText() const;

  // How long an ended notice stays on the bar unless clicked away.
  static constexpr uint32_t kKeepMs = 30000;
  const std::vector<EndedNotice> &Ended() const { return ended_; }
  // The ended notices, each "<outage>  ->  <recovery>", joined by "  |  ";
  // "" when none.
  std::string EndedText() const;
  // Puts the ended notice of `key` away (a click on it). True, and Changed
  // called, when there was one.
  bool Dismiss(const std::string &key);
  // Puts away the ended notices that have been kept kKeepMs by the tick
  // `nowTick`. True, and Changed called, when one went.
  bool Expire(uint32_t nowTick);
  // What the bar shows: the active notices, then the ended ones.
  std::vector<NoticePiece> Pieces() const;

  // Called after every change (the frame repaints its notice).
  std::function<void()> Changed;

 private:
  std::vector<ProgramNotice> active_;
  std::vector<EndedNotice> ended_;
};

// The console's list.
ProgramNotices &Notices();

// The key and the texts of the polling outage: no aquirer app runs. The
// facts come first, so that each reads whole on the bar at 1024 pixels.
inline constexpr const char *kPollingNoticeKey = "polling";
// "Polling stopped at 4:31:10 AM 12/14/2026: the service (KeltraneService)
// ended." (the aquirer app that ended; `endedKind` 0: "the
// aquirer app ended"; the time is the newest sample's).
std::string PollingStoppedText(uint8_t endedKind, int64_t since);
// "Polling resumed at <time>: this console polls now." or "...: the service
// (KeltraneService) polls now.". Which app ended and since when is said by
// the outage shown beside it.
std::string PollingResumedText(uint8_t holderKind, bool self, int64_t at, uint8_t endedKind, int64_t since);

// The key and the text of a stalled aquirer app: its process lives but its
// heartbeat stopped. "Polling stalled since 4:31:10 AM 12/14/2026: the
// service (pid 4242) hangs; nothing polls." (`lastSample` in wall-clock
// seconds, the last beat), and its recovery: "Polling resumed at <time>:
// the service (KeltraneService) answers again."
inline constexpr const char *kStalledNoticeKey = "stalled";
std::string PollingStalledText(uint8_t holderKind, int32_t pid, int64_t lastSample);
std::string PollingGoesOnText(uint8_t holderKind, int64_t at);

// What the empty view says while the console joins the programs that poll
// (its workspaces come once it has): the aquirer app it waits for
// (`holderKind` 0: none holds the role, this console takes it over), its
// process and, when it does not answer (`stalled`), since when and about
// when it is ended if it stays silent (`endsAt`, wall-clock seconds).
// Rows separated by "\n".
std::string JoinWaitText(uint8_t holderKind, int32_t pid, bool stalled, int64_t lastBeat, int64_t endsAt);

// The wall-clock time (seconds) of a sample stamped with tick `tick`, seen
// from the moment whose tick is `nowTick` and wall-clock time `nowWall`.
int64_t SampleWallTime(uint32_t tick, uint32_t nowTick, int64_t nowWall);
// Since when nothing polls: the wall-clock time of the newest sample of
// any ring this process maps (as the graphs read them) at or before tick
// `untilTick`, seen from (`untilTick`, `untilWall`); `untilWall` when none
// has a sample. Any thread; call it when the outage is found, before the
// dead app's slots are cleaned up.
int64_t NewestSampleTime(uint32_t untilTick, int64_t untilWall);

}  // namespace console
