// AquirerWatch: keeps a joined app's check that the system has a live
// aquirer app, and takes the role when it has none.
//
// Every `periodMs` (and at once after wake(), for example when a pipe to the
// aquirer app broke) the watch reads which app holds the aquirer role and
// whether its process lives. A live holder costs one lock-file probe and no
// lock of the table. When the holder is gone (killed, crashed, or a
// hand-over that gave up), it runs ktcore::CheckAquirerApp: the dead app's
// aquirers are marked not running, the table is cleaned, and this app takes
// the role through the recovery path unless another app took it first.
//
// The owner hears what happened through Events, called on the watch's own
// thread (post to a window; do not block long):
// - lost: no program polls since `since` (wall-clock seconds); `ended` the
//   app that held the role (invalid when the role was found free). Once per
//   outage.
// - tookOver: this app became the aquirer app; the owner starts the aquirers
//   its workspaces need (the library has started none).
// - resumed: a live aquirer app runs again after an outage (`holder`, `self`
//   when it is this app), or the role passed to another app without an
//   outage (an orderly hand-over, or another app's recovery that this watch
//   did not see as an outage): `outage` tells which.
//
// - stalled: the aquirer app `holder` (process `pid`) lives but has
//   completed no round since `lastRound` (wall-clock seconds) for longer
//   than JudgeProgress allows. Once per stall. Without this event the watch
//   writes the Error line itself.
// - progressed: the stalled aquirer app completes rounds again.
// An event the owner leaves unset is said in the log by the watch itself,
// so every program's log tells when the aquirer app it relies on died
// (Info: the take-over is the watch's work), hung (Error), answers again,
// was replaced or handed over in order (Info). An outage that no app took
// over is an Error, said once, whatever the owner hears.
// A stall that lasts StallKillMs() more ends the aquirer app (SIGKILL, an
// Error line naming its pid and program); then the watch goes on as after
// its death (lost, tookOver or resumed).
//
// Every check also takes apps whose process ended out of the app table
// (ktcore::RemoveEndedApps), so no message goes to them and no hand-over
// picks them.
//
// What the watch finds is this process's PollingHealth (GetThreadState's
// answers follow it).
//
// startJudging() as the program starts, before it joins (its join may wait
// on a hung aquirer app); start() after the app joined (CTargets::Startup
// returned 0), which turns the judging into the full watch; stop() before
// it leaves (CTargets::Shutdown): stop() waits for a check in progress,
// which may take over the role first. One watch per app.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "core/pipes.h"

namespace ktcore {

class AquirerWatch {
 public:
  struct Events {
    std::function<void(const AppInfo &ended, int64_t since)> lost;
    std::function<void()> tookOver;
    std::function<void(const AppInfo &holder, bool self, const AppInfo &before, bool outage)> resumed;
    std::function<void(const AppInfo &holder, int32_t pid, int64_t lastRound)> stalled;
    std::function<void(const AppInfo &holder)> progressed;
  };

  AquirerWatch() = default;
  ~AquirerWatch();  // stops
  AquirerWatch(const AquirerWatch &) = delete;
  AquirerWatch &operator=(const AquirerWatch &) = delete;

  // Starts checking for the app of `window` and `kind`. A running watch is
  // stopped first (a judging one hands its stall on, see startJudging).
  void start(int32_t window, uint8_t kind, uint32_t periodMs, Events events);
  // Checks now instead of at the end of the period.
  void wake();
  // Ends the watch; blocks until its thread has ended.
  void stop();
  bool running() const { return thread_.joinable(); }

  // For an owner that keeps its own loop: the app and events, without a
  // thread (a judging one is stopped, its stall handed on); then one
  // checkOnce() per turn of the loop.
  void setUp(int32_t window, uint8_t kind, Events events);
  // One check, as the thread runs it.
  void checkOnce();
  // For a program still joining (its join may wait on a hung aquirer app):
  // judges the aquirer app's heartbeat as checkOnce does and ends one that
  // stays hung, but takes no role and removes no app; the program's own
  // watch does that once it has joined. After setUp.
  void judgeOnce();
  // From a program's start, before it joins: a thread that runs judgeOnce
  // every heartbeat period (only `stalled` and `progressed` are heard) until
  // start() or setUp() turns it into the full watch, or stop(). A stall
  // seen meanwhile carries over to the full watch with its kill time, so a
  // hung aquirer app is ended as soon as when the program had joined first.
  void startJudging(int32_t window, uint8_t kind, Events events);
  bool judging() const { return judging_ && running(); }

 private:
  void run();
  void startThread();
  // Judges the live holder's progress; true when it ended it.
  bool checkProgress(const AppInfo &holder);
  void clearStall(const AppInfo &holder);
  // The live holder `holder` found: an outage or a hand-over is over.
  void noteHolder(const AppInfo &holder, bool self);

  int32_t window_ = 0;
  uint8_t kind_ = 0;
  uint32_t periodMs_ = 3000;
  Events events_;
  // The holder seen at the last check (invalid before the first).
  AppInfo last_;
  bool outage_ = false;
  AppInfo ended_;
  // The holder's process id at the last check, and the ended app's; the
  // outage's time; its failure said.
  int32_t lastPid_ = 0;
  int32_t endedPid_ = 0;
  int64_t outageSince_ = 0;
  bool notTakenOverSaid_ = false;
  // The stall under way: the stalled process and when it was first seen
  // (monotonic ms).
  int32_t stalledPid_ = 0;
  uint64_t stalledSeen_ = 0;
  // The thread runs judgeOnce (startJudging), not checkOnce.
  bool judging_ = false;

  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool woken_ = false;
  std::thread thread_;
};

}  // namespace ktcore
