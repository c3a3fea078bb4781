// Aquirer threads in one process as the aquirer app, with real threads, real
// maps and rings and a stand-in for the kind's sampling (tests/fake_aquirer.h):
// the slot life cycle of every control operation and the mended faults of
// the start and stop paths.
#include "core/aquirer_test_fixture.h"

#include <atomic>
#include <iterator>
#include <cstring>
#include <fstream>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <thread>

#include "core/polling_advice.h"
#include "core/pipes_internal.h"
#include "core/summary_file.h"
#include "platform/pipe.h"

namespace {

using namespace kttest;

class AquirerThreads : public AquirerFixture {};

TEST_F(AquirerThreads, StartRunsRoundsAndStopFreesEverySlot) {
  writeAquirer(5, {{.id = 51, .title = "cpu"}, {.id = 52}});
  setFakeValue(51, "17");
  setFakeValue(52, "4");
  join();
  CTargets::SignalThreadStart(5, 0);
  ASSERT_TRUE(eventually([&] { return running(5); }));
  int th = CTargets::ThreadIDToSeq(5);
  ThreadMapSlot slot = threadSlot(th);
  EXPECT_EQ(slot.Signal, kSignalRun);
  EXPECT_EQ(slot.Mode, 0);
  EXPECT_NE(slot.StopEvent, 0);
  EXPECT_NE(slot.WakeEvent, 0);
  // Graph targets store from the second round on.
  ASSERT_TRUE(eventually([&] { return newest(51) == 17 && newest(52) == 4; }));
  int seq = CTargets::TargetIDtoSeq(51);
  GlobalMapSlot g = globalSlot(seq);
  EXPECT_STREQ(g.InfoText, "Result :17");
  EXPECT_EQ(g.AquirerId, 5);
  EXPECT_EQ(g.AquirerSeqId, th);
  EXPECT_GT(g.LastRoundTime, 0);
  setFakeValue(51, "18");
  EXPECT_TRUE(eventually([&] { return newest(51) == 18; }));
  EXPECT_EQ(messages(ktcore::MsgGraphStartStop).size(), 2u);  // start of both targets

  CTargets::SignalThreadStop(5);
  ASSERT_TRUE(eventually([&] { return stopped(5); }));
  slot = threadSlot(th);
  EXPECT_EQ(slot.ThreadHandle, 0);
  EXPECT_EQ(slot.Signal, 0);
  EXPECT_EQ(slot.AquirerId, -1);
  EXPECT_EQ(globalSlot(seq).TargetId, -1);
  EXPECT_EQ(CTargets::FindNextThreadSeqID(), th);  // free for the next start
  EXPECT_TRUE(log_->waitFor("AquirerProcSNMP, Exiting SNMP for Aquirer 5"));
  EXPECT_TRUE(eventually([&] { return messages(ktcore::MsgGraphStartStop).size() == 4u; }));
}

// A start request that reaches the server pipe at the first moment it
// accepts, before this app opened its maps and aquirer array, is carried out
// once the app is ready, not lost.
TEST_F(AquirerThreads, AStartSentTheMomentTheServerPipeAcceptsIsCarriedOut) {
  writeAquirer(6, {{.id = 61}});
  setFakeValue(61, "3");
  bool sent = false;
  ktcore::setAfterServerPipeOpenForTesting([&] {
    const std::vector<uint8_t> start = ktcore::buildRequest(ktcore::ReqSignalThreadStart, 6, 0);
    platform::pipe::Error e;
    platform::pipe::Pipe p =
        platform::pipe::Pipe::connect(ktcore::serverPipeName(CTargets::GetServerPipeCount()), 5000, &e);
    sent = p.valid() && p.write(start.data(), start.size(), 5000) == platform::pipe::Error::None &&
           p.flush(5000) == platform::pipe::Error::None;
    // The server has read it: an app that acts on it at once does so now.
    log_->waitFor("Pipe received: SignalAquirerStart, Aquirer 6", 2000);
  });
  join();
  ktcore::setAfterServerPipeOpenForTesting(nullptr);
  ASSERT_TRUE(sent);
  EXPECT_TRUE(eventually([&] { return running(6); }));
  CTargets::SignalThreadStop(6);
  EXPECT_TRUE(eventually([&] { return stopped(6); }));
}

// Start requests that wait in the server pipe one behind the other are
// taken together (their thread slots in a few holds of the map lock), in
// their order, up to the first other request, which follows them as it
// would have: here a mode change of a start earlier in the same run, a stop
// right after two starts, a start cut short (dropped and said) and two more
// starts, all written while the requests are held.
TEST_F(AquirerThreads, StartRequestsWaitingTogetherAreCarriedOutInTheirOrder) {
  for (int32_t a : {41, 42, 43, 44}) {
    writeAquirer(a, {{.id = a * 10 + 1}});
    setFakeValue(a * 10 + 1, "4");
  }
  join();
  SharedAppTable *table = GetSharedAppTable();
  ASSERT_NE(table, nullptr);
  const int32_t received = std::atomic_ref<int32_t>(table->PipesRec).load();
  using ktcore::buildRequest;
  std::vector<std::vector<uint8_t>> requests = {
      buildRequest(ktcore::ReqSignalThreadStart, 41, 0), buildRequest(ktcore::ReqSignalThreadStart, 42, 0),
      buildRequest(ktcore::ReqSignalThreadStart, 41, 1), buildRequest(ktcore::ReqSignalThreadStop, 42),
      buildRequest(ktcore::ReqSignalThreadStart, 43),    buildRequest(ktcore::ReqSignalThreadStart, 43, 0),
      buildRequest(ktcore::ReqSignalThreadStart, 44, 0)};
  ktcore::holdServerRequests();
  struct Release {
    ~Release() { ktcore::releaseServerRequests(); }
  } release;
  platform::pipe::Error e;
  platform::pipe::Pipe p =
      platform::pipe::Pipe::connect(ktcore::serverPipeName(CTargets::GetServerPipeCount()), 5000, &e);
  ASSERT_TRUE(p.valid());
  for (const auto &r : requests) ASSERT_EQ(p.write(r.data(), r.size(), 5000), platform::pipe::Error::None);
  ASSERT_EQ(p.flush(5000), platform::pipe::Error::None);
  ktcore::releaseServerRequests();
  ASSERT_TRUE(eventually([&] {
    return std::atomic_ref<int32_t>(table->PipesRec).load() == received + static_cast<int32_t>(requests.size());
  }));
  EXPECT_TRUE(eventually([&] { return running(41) && running(43) && running(44); }));
  EXPECT_TRUE(eventually([&] { return stopped(42); }));
  EXPECT_TRUE(log_->waitFor("Request to start Aquirer 41 ignored, mode has changed to 1."));
  EXPECT_EQ(threadSlot(CTargets::ThreadIDToSeq(41)).Mode, 1);
  EXPECT_EQ(log_->count("Pipe received: request 3 too short, 5 bytes"), 1);
  EXPECT_EQ(runningSlots(41), 1);
  EXPECT_EQ(runningSlots(43), 1);
  for (int32_t a : {41, 43, 44}) CTargets::SignalThreadStop(a);
  EXPECT_TRUE(eventually([&] { return stopped(41) && stopped(43) && stopped(44); }));
}

TEST_F(AquirerThreads, AStartOfARunningAquirerStartsNoSecondThread) {
  writeAquirer(1, {{.id = 11}});
  join();
  CTargets::SignalThreadStart(1, 0);
  ASSERT_TRUE(eventually([&] { return running(1); }));
  int rounds = g_fakeRounds.load();
  CTargets::SignalThreadStart(1, 0);
  CTargets::ThreadStartAll();  // runs again whenever an app leaves
  CTargets::ThreadStartAll();
  ASSERT_TRUE(eventually([&] { return g_fakeRounds.load() > rounds + 2; }));
  EXPECT_EQ(runningSlots(1), 1);

  // Another mode: the running thread takes it over through a reload.
  CTargets::SignalThreadStart(1, 1);
  EXPECT_TRUE(log_->waitFor("Request to start Aquirer 1 ignored, mode has changed to 1."));
  EXPECT_TRUE(log_->waitFor("AquirerProcSNMP, Reloading SNMP for Aquirer 1"));
  EXPECT_EQ(runningSlots(1), 1);
  EXPECT_EQ(threadSlot(CTargets::ThreadIDToSeq(1)).Mode, 1);
}

TEST_F(AquirerThreads, StartAllStartsEveryListedAquirerInFreeSlots) {
  writeAquirer(3, {{.id = 31}, {.id = 32}});
  writeAquirer(8, {{.id = 81}});
  join();
  // Aquirer 8 already runs in the lowest slot, taken by a single start.
  CTargets::SignalThreadStart(8, 0);
  ASSERT_TRUE(eventually([&] { return running(8); }));
  CTargets::ThreadStartAll();
  ASSERT_TRUE(eventually([&] { return running(3); }));
  ktcore::WaitForStartingAquirers();  // the started threads have their targets' slots
  EXPECT_EQ(runningSlots(8), 1);
  EXPECT_EQ(runningSlots(3), 1);
  EXPECT_NE(CTargets::ThreadIDToSeq(3), CTargets::ThreadIDToSeq(8));
  EXPECT_NE(CTargets::TargetIDtoSeq(31), CTargets::TargetIDtoSeq(81));
  EXPECT_NE(CTargets::TargetIDtoSeq(32), CTargets::TargetIDtoSeq(81));
}

TEST_F(AquirerThreads, StartAllStopsAnAquirerThatLostItsTargets) {
  writeAquirer(2, {{.id = 21}});
  writeAquirer(4, {{.id = 41}});
  join();
  CTargets::ThreadStartAll();
  ASSERT_TRUE(eventually([&] { return running(2) && running(4); }));
  int th = CTargets::ThreadIDToSeq(2);
  // The list still names aquirer 2 but it has no targets any more.
  currentKey().writeDword("Thread2NumTargets", 0);
  CTargets::ThreadStartAll();
  EXPECT_TRUE(log_->waitFor("AquirerStartAll could not locate any Target for Aquirer 2, Skipping."));
  ASSERT_TRUE(eventually([&] { return stopped(2); }));
  EXPECT_EQ(threadSlot(th).AquirerId, -1);
  EXPECT_EQ(threadSlot(th).ThreadHandle, 0);
  EXPECT_TRUE(running(4));
}

TEST_F(AquirerThreads, StopAllReachesAquirersAboveNoThreads) {
  writeAquirer(6, {{.id = 61}});
  join();
  // Two slots below are held (as by remote aquirers), so the aquirer runs in
  // slot 2 while the registry lists one aquirer.
  {
    std::lock_guard lock(ktcore::state().mapLock);
    for (int i = 0; i < 2; ++i) {
      ThreadMapSlot *t = ktcore::maps::threadSlot(i);
      t->Signal = 1;
      t->ThreadHandle = kThreadPassive;
    }
  }
  CTargets::SignalThreadStart(6, 0);
  ASSERT_TRUE(eventually([&] { return running(6); }));
  EXPECT_EQ(CTargets::ThreadIDToSeq(6), 2);
  EXPECT_EQ(table_->NoThreads, 1);
  int32_t stopCount = table_->StopAllCount;
  CTargets::StopAllThreads(0);
  EXPECT_TRUE(stopped(6));
  EXPECT_EQ(table_->StopAllCount, stopCount + 1);
  {
    std::lock_guard lock(ktcore::state().mapLock);
    for (int i = 0; i < 2; ++i) ktcore::maps::threadSlot(i)->ThreadHandle = 0;
  }
}

// A stop right after a start: each alarm target's files were still to be
// made when its "Starting" and "Stopped" went in. Once the stop returns (the
// process may end next), every file is there with "Stopped" at its head.
TEST_F(AquirerThreads, AStopRightAfterTheStartLeavesEveryAlarmTargetsStoppedInItsFile) {
  constexpr int kPerAquirer = 100;
  const std::vector<int32_t> aquirers{11, 12, 13, 14};
  for (int32_t a : aquirers) {
    std::vector<kttest::TargetSpec> targets;
    for (int i = 0; i < kPerAquirer; ++i) targets.push_back({.id = a * 1000 + i, .role = 1});
    writeAquirer(a, targets);
  }
  join();
  // No file is made until well after the stop was asked for.
  summary::holdFileMakingForTesting(true);
  for (int32_t a : aquirers) CTargets::SignalThreadStart(a, 0);
  ASSERT_TRUE(eventually([&] { return running(11) && running(12) && running(13) && running(14); }));
  ktcore::WaitForStartingAquirers();
  // Every target announced its start (its ring holds "Starting"): the stop
  // below meets threads that run, not threads still starting.
  ASSERT_TRUE(eventually([&] {
    for (int32_t a : aquirers)
      for (int i = 0; i < kPerAquirer; ++i) {
        SampleValueStruct v{};
        uint32_t tick = 0;
        const int seq = CTargets::TargetIDtoSeq(a * 1000 + i);
        if (seq < 0 || CTargets::PullValueV2(v, tick, seq, 0) != 0 || tick == 0) return false;
      }
    return true;
  }));
  std::thread release([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    summary::holdFileMakingForTesting(false);
  });
  CTargets::StopAllThreads(0);
  release.join();
  int stoppedAtHead = 0;
  for (int32_t a : aquirers)
    for (int i = 0; i < kPerAquirer; ++i) {
      std::ifstream in(summary::filePath(a * 1000 + i, summary::kAlarmLevel), std::ios::binary);
      std::vector<char> f((std::istreambuf_iterator<char>(in)), {});
      if (f.size() != 8644) continue;
      int32_t head = 0;
      std::memcpy(&head, f.data(), 4);
      SummaryRecord r{};
      std::memcpy(&r, f.data() + 4 + 24 * head, 24);
      uint64_t v = 0;
      std::memcpy(&v, r.Sample.Value, 8);
      if (head >= 1 && v == kConditionStopped) ++stoppedAtHead;
    }
  EXPECT_EQ(stoppedAtHead, static_cast<int>(aquirers.size()) * kPerAquirer);
}

// A clock whose every wait runs `onWait` once it has advanced: the wait's
// own step of time decides what happened meanwhile.
class SteppedClock : public platform::clock::TestClock {
 public:
  std::function<void(uint64_t tick)> onWait;
  void sleepMs(uint32_t ms) override {
    TestClock::sleepMs(ms);
    if (onWait) onWait(tickMs64());
  }
};

// Aquirers that end one after another for longer than one budget of the
// wait (a thousand writing their targets' last states back) are all waited
// for: the maps are taken away right after it, under any aquirer still
// writing. Only aquirers that stopped ending are left behind, and named.
TEST_F(AquirerThreads, StopAllWaitsWhileAquirersStillEndAndNamesOnlyThoseThatStopped) {
  join();
  SteppedClock clock;
  platform::clock::install(&clock);
  auto setHandle = [](int seq, int32_t handle) {
    std::lock_guard lock(ktcore::state().mapLock);
    ktcore::maps::threadSlot(seq)->ThreadHandle = handle;
  };
  constexpr int kSlots = 5;
  struct Case {
    const char *what;
    int ending;  // slots that end, one every 4 s; the others never do
  };
  for (const Case &c : {Case{"all end, 20 s in all", kSlots}, Case{"one never ends", kSlots - 1}}) {
    SCOPED_TRACE(c.what);
    // Live slots without an aquirer id: no stop goes to them.
    for (int i = 0; i < kSlots; ++i) setHandle(i, 100 + i);
    const uint64_t start = clock.tickMs64();
    int ended = 0;
    clock.onWait = [&](uint64_t tick) {
      while (ended < c.ending && tick - start >= static_cast<uint64_t>(ended + 1) * 4000) setHandle(ended++, 0);
    };
    const int errorsBefore = log_->count("StopAllAquirers failed to stop all Aquirers");
    CTargets::StopAllThreads(0);
    clock.onWait = nullptr;
    EXPECT_EQ(ended, c.ending);
    for (int i = 0; i < c.ending; ++i) EXPECT_EQ(threadSlot(i).ThreadHandle, 0) << "slot " << i;
    if (c.ending == kSlots) {
      EXPECT_EQ(log_->count("StopAllAquirers failed to stop all Aquirers"), errorsBefore);
    } else {
      EXPECT_TRUE(log_->waitFor("StopAllAquirers failed to stop all Aquirers, still 1 of "));
      // Waited for the last one to end, then one whole budget in vain.
      EXPECT_GE(clock.tickMs64() - start, static_cast<uint64_t>(c.ending) * 4000 + 10000);
    }
    for (int i = 0; i < kSlots; ++i) setHandle(i, 0);
  }
  platform::clock::install(nullptr);
}

// An aquirer that starts while StopAll waits (a restart that waited for its
// old thread to end, then started it again as the app began to leave) was
// in no list when the stops went out: it is told to stop once it shows, and
// the wait ends with it, not a whole budget later with the error line.
TEST_F(AquirerThreads, AnAquirerThatStartsWhileStopAllWaitsIsToldToStopToo) {
  join();
  SteppedClock clock;
  platform::clock::install(&clock);
  auto slot = [](int seq, int32_t handle, int32_t aquirerId, int32_t signal) {
    std::lock_guard lock(ktcore::state().mapLock);
    ThreadMapSlot *th = ktcore::maps::threadSlot(seq);
    th->ThreadHandle = handle;
    th->AquirerId = aquirerId;
    th->Signal = signal;
  };
  auto signalOf = [](int seq) {
    std::lock_guard lock(ktcore::state().mapLock);
    return ktcore::maps::threadSlot(seq)->Signal;
  };
  // Slot 0 keeps the wait going for 2 s (no aquirer id: no stop goes to it).
  slot(0, 100, -1, kSignalRun);
  const uint64_t start = clock.tickMs64();
  bool late = false, lateEnded = false;
  clock.onWait = [&](uint64_t tick) {
    if (!late) {
      late = true;
      slot(1, 200, 31, kSignalRun);  // started after the stops went out
    } else if (!lateEnded && signalOf(1) == kSignalStop) {
      lateEnded = true;
      slot(1, 0, -1, kSignalStop);  // it obeys its stop
    }
    if (tick - start >= 2000) slot(0, 0, -1, kSignalStop);
  };
  const int errorsBefore = log_->count("StopAllAquirers failed to stop all Aquirers");
  CTargets::StopAllThreads(0);
  clock.onWait = nullptr;
  platform::clock::install(nullptr);
  EXPECT_TRUE(late);
  EXPECT_TRUE(lateEnded) << "the aquirer that started meanwhile was never told to stop";
  EXPECT_EQ(threadSlot(1).ThreadHandle, 0);
  EXPECT_LT(clock.tickMs64() - start, 10000u);
  EXPECT_EQ(log_->count("StopAllAquirers failed to stop all Aquirers"), errorsBefore);
  slot(0, 0, -1, kSignalStop);
  slot(1, 0, -1, kSignalStop);
}

TEST_F(AquirerThreads, StopAnnouncesStoppedAndAbandonLeavesConditions) {
  writeAquirer(7, {{.id = 71, .role = 1, .title = "disk", .warning = 80, .critical = 90}});
  writeAquirer(9, {{.id = 91, .role = 1, .title = "mem", .warning = 80, .critical = 90}});
  setFakeValue(71, "85");
  setFakeValue(91, "95");
  join();
  CTargets::ThreadStartAll();
  ASSERT_TRUE(eventually([&] { return newest(71) == kConditionWarning && newest(91) == kConditionCritical; }));

  CTargets::SignalThreadStop(7);
  EXPECT_TRUE(log_->waitFor("Target 'disk' on host '127.0.0.1' status changed from 'Warning' to 'Stopped'"));
  ASSERT_TRUE(eventually([&] { return stopped(7); }));
  reg::Key key = currentKey();
  uint32_t v = 99;
  EXPECT_EQ(key.readDword("Target71UpTime2", v), reg::Status::Success);  // written back

  // Request 7: the abandon event. No "Stopped", nothing written.
  CTargets::StopAllThreads(1);
  EXPECT_TRUE(stopped(9));
  EXPECT_TRUE(log_->waitFor("AquirerProcSNMP, Exiting SNMP for Aquirer 9"));
  EXPECT_EQ(log_->count("on host '127.0.0.1' status changed from 'Critical' to 'Stopped'"), 0);
  EXPECT_EQ(key.readDword("Target91UpTime0", v), reg::Status::NotFound);
  // Notifications travel on their own; count only target 91's "Stopped".
  auto stoppedNotices91 = [&] {
    int n = 0;
    for (const auto &m : messages(ktcore::MsgNotification)) {
      int32_t id;
      double condition;
      std::memcpy(&id, m.data() + 1, 4);
      std::memcpy(&condition, m.data() + 1 + 8, 8);
      if (id == 91 && condition == 3.0) ++n;
    }
    return n;
  };
  EXPECT_TRUE(eventually([&] { return !messages(ktcore::MsgNotification).empty(); }));
  EXPECT_EQ(stoppedNotices91(), 0);
}

// A person's "Stop Aquirer": its targets' "Stopped" line says what their
// rows show (why it does not poll), once, not the last round's text.
TEST_F(AquirerThreads, APersonsStopIsLoggedWithTheTextTheRowsShow) {
  writeAquirer(8, {{.id = 81, .role = 1, .title = "swap", .warning = 80, .critical = 90}});
  setFakeValue(81, "85");
  join();
  CTargets::SignalThreadStart(8, 0);
  ASSERT_TRUE(eventually([&] { return newest(81) == kConditionWarning; }));
  ktcore::NoteStoppedByPerson(8, true);
  CTargets::SignalThreadStop(8);
  ASSERT_TRUE(eventually([&] { return stopped(8); }));
  const std::string line = "Target 'swap' on host '127.0.0.1' status changed from 'Warning' to 'Stopped', info ";
  EXPECT_TRUE(log_->waitFor(line));
  const std::vector<std::string> said = log_->matching(line);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find(line + "'Stopped with \"Stop Aquirer\"', TargetID {81}"), std::string::npos) << said[0];
  ktcore::NoteStoppedByPerson(8, false);
}

TEST_F(AquirerThreads, ImmediateCheckRunsOneRoundAtOnce) {
  writeAquirer(12, {{.id = 121, .refresh = 200}});
  join();
  CTargets::SignalThreadStart(12, 1);  // five-minute rounds
  ASSERT_TRUE(eventually([&] { return running(12); }));
  ASSERT_TRUE(eventually([&] { return g_fakeRounds.load() > 0; }));
  usleep(300000);
  int before = g_fakeRounds.load();
  usleep(400000);
  EXPECT_EQ(g_fakeRounds.load(), before);  // waiting for the five-minute boundary
  CTargets::SignalThreadImmediateCheck(12);
  ASSERT_TRUE(eventually([&] { return g_fakeRounds.load() == before + 1; }));
  EXPECT_EQ(threadSlot(CTargets::ThreadIDToSeq(12)).Signal, kSignalRun);
  usleep(400000);
  EXPECT_EQ(g_fakeRounds.load(), before + 1);
}

TEST_F(AquirerThreads, ModeChanges) {
  writeAquirer(13, {{.id = 131}});
  join();
  // Mode 2 of an aquirer that does not run: an Error, nothing starts.
  CTargets::SignalThreadModeChange(13, 2);
  EXPECT_TRUE(log_->waitFor("SignalAquirerModeChange cound not find Aquirer 13"));
  EXPECT_TRUE(stopped(13));
  // Mode 0 of an aquirer without a slot starts it.
  CTargets::SignalThreadModeChange(13, 0);
  ASSERT_TRUE(eventually([&] { return running(13); }));
  // Mode 2 of a running aquirer ends it.
  CTargets::SignalThreadModeChange(13, 2);
  EXPECT_TRUE(eventually([&] { return stopped(13); }));
  // A start in mode 2 runs until its first wait, which ends it (mode off):
  // the slot is free again afterwards.
  CTargets::SignalThreadStart(13, 2);
  EXPECT_TRUE(log_->waitFor("AquirerProcSNMP, Exiting SNMP for Aquirer 13"));
  EXPECT_TRUE(eventually([&] { return stopped(13) && CTargets::FindNextThreadSeqID() == 0; }));
}

TEST_F(AquirerThreads, ReloadReadsTheTargetsAgain) {
  writeAquirer(14, {{.id = 141, .role = 1, .title = "load", .warning = 80, .critical = 90}});
  setFakeValue(141, "50");
  join();
  CTargets::SignalThreadStart(14, 0);
  ASSERT_TRUE(eventually([&] { return newest(141) == kConditionOk; }));
  writeTarget({.id = 141, .role = 1, .title = "load", .warning = 40, .critical = 90});
  CTargets::SignalThreadReload(14);
  EXPECT_TRUE(eventually([&] { return newest(141) == kConditionWarning; }));
  EXPECT_EQ(runningSlots(14), 1);
}

// A target the reload no longer finds in its aquirer's list (deleted, or
// moved to another aquirer) leaves its slot at once: freed with its ring
// kept, the other apps told to close their maps of it. Moved to another
// aquirer it gets that slot and its history back, not a second slot; an
// empty list read by a reload frees every slot the same way.
TEST_F(AquirerThreads, AReloadFreesTheSlotsOfTargetsThatLeftTheAquirer) {
  writeAquirer(15, {{.id = 151}, {.id = 152}, {.id = 153}});
  setFakeValue(151, "5");
  setFakeValue(152, "7");
  setFakeValue(153, "9");
  join();
  CTargets::SignalThreadStart(15, 0);
  ASSERT_TRUE(eventually([&] { return newest(151) == 5 && newest(152) == 7 && newest(153) == 9; }));
  const int th = CTargets::ThreadIDToSeq(15);
  const int kept = CTargets::TargetIDtoSeq(151), moved = CTargets::TargetIDtoSeq(152),
            deleted = CTargets::TargetIDtoSeq(153);
  const auto closed = [&](int seq) {
    return log_->count("PipingBroadcast: Close History Map for TargetSeq " + std::to_string(seq) + "\n") == 1;
  };

  writeAquirer(15, {{.id = 151}});
  CTargets::SignalThreadReload(15);
  ASSERT_TRUE(eventually([&] { return closed(moved) && closed(deleted); }));
  for (auto [seq, target] : {std::pair{moved, 152}, std::pair{deleted, 153}}) {
    const GlobalMapSlot g = globalSlot(seq);
    EXPECT_EQ(g.TargetId, -1) << target;
    EXPECT_EQ(g.FreedTargetId, target);
  }
  EXPECT_FALSE(closed(kept));
  EXPECT_EQ(globalSlot(kept).TargetId, 151);
  EXPECT_EQ(globalSlot(kept).AquirerSeqId, th);
  setFakeValue(151, "6");
  EXPECT_TRUE(eventually([&] { return newest(151) == 6; }));

  writeAquirer(16, {{.id = 152}});
  setFakeValue(152, "8");
  CTargets::SignalThreadStart(16, 0);
  ASSERT_TRUE(eventually([&] { return newest(152) == 8; }));
  EXPECT_EQ(CTargets::TargetIDtoSeq(152), moved);
  bool history = false;  // what it stored on aquirer 15 is still in its ring
  for (int back = 1; back < 360 && !history; ++back) history = newest(152, back) == 7;
  EXPECT_TRUE(history);

  writeAquirer(15, {});
  CTargets::SignalThreadReload(15);
  EXPECT_TRUE(eventually([&] { return closed(kept); }));
  EXPECT_EQ(globalSlot(kept).TargetId, -1);
  EXPECT_EQ(globalSlot(moved).TargetId, 152);
}

// The fake kind, held in the open of every reload until the test lets it go:
// the moment a reload has read its targets and not yet finished.
std::atomic<int> g_opens{0};
std::atomic<bool> g_letReloadsFinish{true};
class HeldReloadAquirer : public FakeAquirer {
 public:
  void open(ktcore::AquirerTargets &t, char *info) override {
    if (g_opens.fetch_add(1) > 0)
      for (int i = 0; i < 6000 && !g_letReloadsFinish.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    FakeAquirer::open(t, info);
  }
};
std::unique_ptr<ktcore::AquirerKind> makeHeldReloadAquirer() { return std::make_unique<HeldReloadAquirer>(); }

// Two edits stored one after the other, each asking for a reload: the second
// comes while the first reload runs (its targets already read) and is done
// after it, so the aquirer ends up with the second edit.
TEST_F(AquirerThreads, AReloadAskedForWhileAReloadRunsIsDoneAfterIt) {
  writeAquirer(18, {{.id = 181, .role = 1, .title = "load", .warning = 80, .critical = 90}});
  setFakeValue(181, "50");
  join();
  g_opens = 0;
  g_letReloadsFinish = false;
  for (uint8_t k = 0; k < 3; ++k) ktcore::OverrideAquirerKind(k, makeHeldReloadAquirer);
  struct Restore {
    ~Restore() {
      g_letReloadsFinish = true;
      for (uint8_t k = 0; k < 3; ++k) ktcore::OverrideAquirerKind(k, makeFakeAquirer);
    }
  } restore;
  CTargets::SignalThreadStart(18, 0);
  ASSERT_TRUE(eventually([&] { return newest(181) == kConditionOk; }));
  writeTarget({.id = 181, .role = 1, .title = "load", .warning = 40, .critical = 90});
  CTargets::SignalThreadReload(18);
  ASSERT_TRUE(eventually([] { return g_opens.load() == 2; }, 30000));  // the reload has read the targets
  writeTarget({.id = 181, .role = 1, .title = "load", .warning = 20, .critical = 45});
  CTargets::SignalThreadReload(18);
  g_letReloadsFinish = true;
  EXPECT_TRUE(eventually([&] { return newest(181) == kConditionCritical; }, 30000));
  EXPECT_EQ(log_->waitForCount("AquirerProcSNMP, Reloading SNMP for Aquirer 18", 2), 2);
  EXPECT_EQ(runningSlots(18), 1);
}

// The fake kind made only once the test lets it go: the moment a started
// thread has its slot and has not yet read its aquirer's list.
std::atomic<bool> g_inFactory{false};
std::atomic<bool> g_letFactoryGo{true};
std::unique_ptr<ktcore::AquirerKind> makeHeldFakeAquirer() {
  g_inFactory = true;
  for (int i = 0; i < 3000 && !g_letFactoryGo.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return makeFakeAquirer();
}

// A start whose aquirer loses its last target before the thread reads the
// list (a graph undone at once after the wizard made it): when the aquirer
// is no longer listed the thread ends quietly, and its slot is free; an
// aquirer still listed without targets is the error it always was.
TEST_F(AquirerThreads, AnAquirerRemovedBeforeItsThreadReadItsListEndsWithoutAnError) {
  writeAquirer(19, {{.id = 191}});
  writeAquirer(20, {{.id = 201}});
  join();
  struct Restore {
    ~Restore() {
      g_letFactoryGo = true;
      for (uint8_t k = 0; k < 3; ++k) ktcore::OverrideAquirerKind(k, makeFakeAquirer);
    }
  } restore;
  for (uint8_t k = 0; k < 3; ++k) ktcore::OverrideAquirerKind(k, makeHeldFakeAquirer);
  struct Case {
    int32_t Aquirer;
    bool Listed;
  };
  for (const Case c : {Case{19, false}, Case{20, true}}) {
    SCOPED_TRACE(c.Aquirer);
    g_inFactory = false;
    g_letFactoryGo = false;
    CTargets::SignalThreadStart(c.Aquirer, 0);
    ASSERT_TRUE(eventually([] { return g_inFactory.load(); }, 30000));
    // The console takes the last target off the aquirer's list, and with it
    // the aquirer off "ThreadIDs"; or the list empties and the aquirer stays.
    writeAquirer(c.Aquirer, {});
    if (c.Listed) {
      std::vector<int32_t> all;
      uint32_t n = 0;
      currentKey().readDword("NumberThreads", n);
      all.resize(n);
      uint32_t size = n * 4;
      if (n > 0) currentKey().queryValue("ThreadIDs", nullptr, all.data(), &size);
      all.push_back(c.Aquirer);
      currentKey().writeDword("NumberThreads", static_cast<uint32_t>(all.size()));
      currentKey().writeBinary("ThreadIDs", all.data(), static_cast<uint32_t>(all.size() * 4));
    }
    g_letFactoryGo = true;
    EXPECT_TRUE(eventually([&] { return stopped(c.Aquirer); }, 30000));
    const std::string quiet = "Aquirer " + std::to_string(c.Aquirer) + " was removed before it started, ending.";
    const std::string error = "AquirerProcSNMP, Aquirer " + std::to_string(c.Aquirer) + " has zero Targets, bailing";
    EXPECT_TRUE(log_->waitFor(c.Listed ? error : quiet, 10000));
    EXPECT_EQ(log_->count(c.Listed ? quiet : error), 0);
    // The stop the console sent with the removal comes after the thread
    // ended: nothing ran, nothing is to be stopped.
    if (!c.Listed) {
      CTargets::SignalThreadStop(c.Aquirer);
      EXPECT_TRUE(log_->waitFor(
          "SignalAquirerStop, Aquirer " + std::to_string(c.Aquirer) + " was removed before it started: nothing to stop",
          10000));
    }
  }
  EXPECT_EQ(log_->count("Error\t"), 1);
}

// The same race one step earlier: the start request took the thread slot,
// and the console removed the aquirer (the undo of a graph just inserted)
// before the launched thread read the aquirer's targets. The start ends
// quietly and the stop the console sent with the removal, handled after
// it, is no failure; a second stop of the aquirer (nothing ran since) is
// the failure it always was.
TEST_F(AquirerThreads, AStopOfAnAquirerRemovedBeforeItsStartReadTheStoreIsNoFailure) {
  writeAquirer(23, {{.id = 231}});
  join();
  struct Restore {
    ~Restore() { ktcore::SetBeforeStartReadForTesting(nullptr); }
  } restore;
  ktcore::SetBeforeStartReadForTesting([](int32_t aquirer) {
    if (aquirer == 23) writeAquirer(23, {});
  });
  CTargets::SignalThreadStart(23, 0);
  EXPECT_TRUE(log_->waitFor("SignalAquirerStart, Aquirer 23 was removed before it started: not started", 10000));
  EXPECT_TRUE(eventually([&] { return stopped(23); }));
  EXPECT_EQ(runningSlots(23), 0);
  CTargets::SignalThreadStop(23);
  EXPECT_TRUE(log_->waitFor("SignalAquirerStop, Aquirer 23 was removed before it started: nothing to stop", 10000));
  EXPECT_EQ(log_->count("Error\t"), 0);
  CTargets::SignalThreadStop(23);
  EXPECT_TRUE(log_->waitFor("SignalAquirerStop failed, could not locate ThreadSeqID for Thread 23", 10000));
  EXPECT_EQ(log_->count("Error\t"), 1);
}

// The same race one step later: the thread took its targets' slots, and
// the stop that came with the removal freed them before it mapped their
// rings. The slot it names for a target that left is passed over quietly;
// a slot named for no target, as a request of another app names it, is
// still the Error it was.
TEST_F(AquirerThreads, ARingOfATargetThatLeftItsSlotDuringTheStartIsNoFailure) {
  join();
  const int seq = CTargets::FindNextTargetSeqID();
  ASSERT_GE(seq, 0);
  const ktcore::RingStart left[] = {{seq, 360, 241}};
  ktcore::AddTargetsToHistoryList(left);
  EXPECT_TRUE(log_->waitFor("TargetID {241} left TargetSeqID " + std::to_string(seq) +
                                " before its History Map was loaded (its aquirer was stopped meanwhile).",
                            10000));
  EXPECT_EQ(log_->count("Error\t"), 0);
  const ktcore::RingStart unnamed[] = {{seq, 360}};
  ktcore::AddTargetsToHistoryList(unnamed);
  EXPECT_TRUE(log_->waitFor("AddTargetToHistoryList, History Map not loaded for invalid TargetID {-1}, TargetSeqID " +
                                std::to_string(seq) + ".",
                            10000));
  EXPECT_EQ(log_->count("Error\t"), 1);
}

// A start request takes only the thread slot: the launched thread reads the
// aquirer's targets and kind itself, so the request is done while the thread
// has not read yet (held here before its read), and the thread runs on the
// list it reads then (the targets changed after the request). An aquirer
// without targets frees its slot and logs the starter's Error line.
TEST_F(AquirerThreads, AStartedThreadReadsItsOwnTargetsAfterTheRequest) {
  writeAquirer(21, {{.id = 211}});
  writeAquirer(22, {{.id = 221}});
  setFakeValue(212, "5");
  join();
  std::mutex mu;
  std::condition_variable cv;
  std::vector<int32_t> held;
  bool go = false;
  struct Restore {
    ~Restore() { ktcore::SetBeforeStartReadForTesting(nullptr); }
  } restore;
  ktcore::SetBeforeStartReadForTesting([&](int32_t aquirer) {
    std::unique_lock<std::mutex> lock(mu);
    held.push_back(aquirer);
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(60), [&] { return go; });
  });
  CTargets::SignalThreadStart(21, 0);
  CTargets::SignalThreadStart(22, 0);
  {
    std::unique_lock<std::mutex> lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return held.size() == 2; }));
  }
  // Both requests are done, neither thread has read: the slots are taken.
  EXPECT_EQ(runningSlots(21), 1);
  EXPECT_EQ(runningSlots(22), 1);
  writeAquirer(21, {{.id = 212}});
  // Aquirer 22 stays listed with no targets: not a removal.
  writeAquirer(22, {});
  {
    std::vector<int32_t> all;
    uint32_t n = 0;
    currentKey().readDword("NumberThreads", n);
    all.resize(n);
    uint32_t size = n * 4;
    if (n > 0) currentKey().queryValue("ThreadIDs", nullptr, all.data(), &size);
    all.push_back(22);
    currentKey().writeDword("NumberThreads", static_cast<uint32_t>(all.size()));
    currentKey().writeBinary("ThreadIDs", all.data(), static_cast<uint32_t>(all.size() * 4));
  }
  {
    std::lock_guard<std::mutex> lock(mu);
    go = true;
  }
  cv.notify_all();
  EXPECT_TRUE(eventually([&] { return running(21) && newest(212) == 5; }));
  EXPECT_EQ(CTargets::TargetIDtoSeq(211), -1);
  EXPECT_TRUE(
      log_->waitFor("SignalAquirerStart, Request to start Aquirer failed, no targets found, Aquirer 22", 10000));
  EXPECT_TRUE(eventually([&] { return stopped(22); }));
  EXPECT_EQ(runningSlots(22), 0);
  EXPECT_EQ(log_->count("SignalThreadStart: Aquirer 22 assigned"), 0);
  EXPECT_EQ(log_->count("Error\t"), 1);
  CTargets::SignalThreadStop(21);
  EXPECT_TRUE(eventually([&] { return stopped(21); }));
}

// The thread that reads start requests takes a thread slot under a lock of
// its own: an aquirer that takes its targets' global slots meanwhile (under
// the slot-assignment lock, as a thousand starting aquirers do one after the
// other) does not hold up the next request. Here the slot-assignment lock
// is held by another thread while a start is asked for: the start takes its
// thread slot at once, and its thread takes its targets' slots and polls
// once the lock is let go.
TEST_F(AquirerThreads, AStartTakesItsThreadSlotWhileAnotherAquirerTakesItsTargetsSlots) {
  writeAquirer(23, {{.id = 231}});
  setFakeValue(231, "8");
  join();
  std::mutex mu;
  std::condition_variable cv;
  bool holding = false, release = false, started = false;
  std::thread holder([&] {
    std::lock_guard<std::recursive_mutex> slots(ktcore::SlotAssignmentLock());
    std::unique_lock<std::mutex> lock(mu);
    holding = true;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(120), [&] { return release; });
  });
  {
    std::unique_lock<std::mutex> lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return holding; }));
  }
  std::thread starter([&] {
    CTargets::SignalThreadStart(23, 0);
    std::lock_guard<std::mutex> lock(mu);
    started = true;
    cv.notify_all();
  });
  bool startedWhileHeld = false;
  {
    std::unique_lock<std::mutex> lock(mu);
    startedWhileHeld = cv.wait_for(lock, std::chrono::seconds(60), [&] { return started; });
  }
  EXPECT_TRUE(startedWhileHeld) << "the start request waited for the slot-assignment lock";
  EXPECT_EQ(runningSlots(23), 1);
  EXPECT_EQ(CTargets::TargetIDtoSeq(231), -1);  // its targets' slots wait for the lock
  {
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  cv.notify_all();
  holder.join();
  starter.join();
  EXPECT_TRUE(eventually([&] { return running(23) && newest(231) == 8; }));
  CTargets::SignalThreadStop(23);
  EXPECT_TRUE(eventually([&] { return stopped(23); }));
}

TEST_F(AquirerThreads, RestartStartsTheAquirerAfresh) {
  writeAquirer(15, {{.id = 151}});
  join();
  CTargets::SignalThreadStart(15, 1);
  ASSERT_TRUE(eventually([&] { return running(15); }));
  CTargets::SignalThreadRestart(15);
  EXPECT_TRUE(log_->waitFor("Restarting Aquirer 15"));
  EXPECT_TRUE(log_->waitFor("RestartAquirerThread: Aquirer 15 restarted."));
  ASSERT_TRUE(eventually([&] { return running(15); }));
  EXPECT_EQ(runningSlots(15), 1);
  EXPECT_EQ(threadSlot(CTargets::ThreadIDToSeq(15)).Mode, 1);  // the mode it had
  EXPECT_TRUE(eventually([&] { return std::string(globalSlot(CTargets::TargetIDtoSeq(151)).InfoText) == "Result :0"; }));
  EXPECT_EQ(log_->waitForCount("AquirerProcSNMP, Starting SNMP for Aquirer 15", 2), 2);
}

TEST_F(AquirerThreads, TargetSignalHelperActsOnTheOwningAquirer) {
  writeAquirer(16, {{.id = 161}, {.id = 162}});
  join();
  CTargets::SignalThreadStart(16, 0);
  ASSERT_TRUE(eventually([&] { return running(16); }));
  CTargets::TargetSignalHelper(162, 6);
  EXPECT_TRUE(log_->waitFor("Unknown signal recevied by SignalHelper, Aquirer 16 SignalID:6"));
  CTargets::TargetSignalHelper(999, 3);  // no such target: nothing
  EXPECT_TRUE(running(16));
  CTargets::TargetSignalHelper(162, 3);
  EXPECT_TRUE(eventually([&] { return stopped(16); }));
}

TEST_F(AquirerThreads, KindsWithoutTheirPartEndAndFreeTheirSlots) {
  writeAquirer(17, {{.id = 171, .source = 0}});
  join();
  // A factory that builds nothing stands for a kind this build lacks.
  ktcore::OverrideAquirerKind(0, [] { return std::unique_ptr<ktcore::AquirerKind>(); });
  CTargets::SignalThreadStart(17, 0);
  EXPECT_TRUE(log_->waitFor("AquirerProcPerf, Aquirer 17: this kind of aquirer is not available in this build"));
  EXPECT_TRUE(eventually([&] { return stopped(17); }));
  EXPECT_EQ(CTargets::FindNextThreadSeqID(), 0);
  EXPECT_EQ(CTargets::FindNextTargetSeqID(), 0);
}


// A store written by hand or by another tool may hold nothing but the
// aquirer list and the targets: every optional key reads as empty, and each
// real kind starts, runs rounds and stops.
TEST_F(AquirerThreads, EveryKindRunsOnAStoreWithOnlyItsAquirerListAndTargets) {
  std::string script = root_ + "/check.js";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("function TargetFunction() { return '5'; }\n", f);
  fclose(f);
  struct Case {
    uint8_t source;
    const char *exiting;
  };
  const Case cases[] = {
      {0, "AquirerProcPref, Exiting PerfMon for Aquirer 1"},
      {1, "AquirerProcSNMP, Exiting SNMP for Aquirer 1"},
      {2, "Exiting Scripting for Aquirer 1"},
  };
  join();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source);
    reg::deleteKey(reg::Hive::User, "SOFTWARE\\Keltrane");
    writeAquirer(1, {{.id = 11, .source = c.source, .role = 1, .refresh = 100, .title = "alarm"}});
    if (c.source == 0) {
      reg::Key key = currentKey();
      std::vector<uint8_t> r(3384);
      uint32_t size = 3384;
      ASSERT_EQ(key.queryValue("Target11", nullptr, r.data(), &size), reg::Status::Success);
      putText(r, 2904, "\\Memory()\\Available Bytes");
      key.writeBinary("Target11", r.data(), 3384);
    }
    if (c.source == 2) writeScriptAquirer(1, {{.id = 11, .role = 1, .refresh = 100}}, {0}, {.file = script});
    ktcore::OverrideAquirerKind(c.source, nullptr);
    CTargets::SignalThreadStart(1, 0);
    int seq = -1;
    ASSERT_TRUE(eventually([&] {
      seq = CTargets::TargetIDtoSeq(11);
      return seq != -1 && globalSlot(seq).LastRoundTime > 0;
    }));
    CTargets::SignalThreadStop(1);
    ASSERT_TRUE(eventually([&] { return stopped(1); }));
    EXPECT_TRUE(log_->waitFor(c.exiting));
    ktcore::OverrideAquirerKind(c.source, makeFakeAquirer);
  }
}

}  // namespace

namespace {

using namespace kttest;

class AquirerProgressMarks : public AquirerFixture {};

// The aquirer app's heartbeat thread marks it where every app sees it,
// whatever its aquirers do; the judgement of a live aquirer app finds it
// alive.
TEST_F(AquirerProgressMarks, TheHeartbeatMarksTheAquirerAppAndItIsJudgedAlive) {
  writeAquirer(5, {{.id = 51, .refresh = 200}});
  setFakeValue(51, "17");
  join();
  AquirerProgress *p = GetAquirerProgress();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->AppPid[ktcore::state().AppIndex], static_cast<int32_t>(getpid()));
  CTargets::SignalThreadStart(5, 0);
  ASSERT_TRUE(eventually([&] { return newest(51) == 17; }));
  const int th = CTargets::ThreadIDToSeq(5);
  EXPECT_EQ(threadSlot(th).Word28, 200);
  EXPECT_EQ(p->HeartbeatPid, static_cast<int32_t>(getpid()));
  const int64_t before = p->HeartbeatTick;
  EXPECT_TRUE(eventually([&] { return p->HeartbeatTick > before; }));
  const ktcore::ProgressCheck c = ktcore::JudgeProgress(ktcore::AquirerAppInfo());
  EXPECT_TRUE(c.judged);
  EXPECT_FALSE(c.stalled);
  EXPECT_EQ(c.pid, static_cast<int32_t>(getpid()));
  EXPECT_EQ(c.limitMs, static_cast<int64_t>(ktcore::StallMinMs()));
  CTargets::SignalThreadStop(5);
  ASSERT_TRUE(eventually([&] { return stopped(5); }));
}

// What one round may wait on its source: the SNMP request's time-out for
// each of its two tries, a script's time-out, another kind's target time-out.
TEST_F(AquirerProgressMarks, ARoundMayTakeItsTimeOutsAndTries) {
  struct Case {
    const char *kind;
    std::unique_ptr<ktcore::AquirerKind> (*make)();
    int32_t timeout;
    uint32_t budget;
  };
  const Case cases[] = {
      {"SNMP at the grid's longest time-out", ktcore::MakeSnmpAquirer, 100000, 200000},
      {"SNMP", ktcore::MakeSnmpAquirer, 1000, 2000},
      {"script", ktcore::MakeScriptAquirer, 100000, 100000},
      {"a kind without its own", makeFakeAquirer, 5000, 5000},
      {"no time-out", ktcore::MakeSnmpAquirer, 0, 0},
  };
  for (const Case &c : cases) {
    ktcore::AquirerTargets t;
    t.Timeout = c.timeout;
    EXPECT_EQ(c.make()->roundBudgetMs(t), c.budget) << c.kind;
  }
}

// The kind of a host that stops answering: its first round ends at once,
// each one after waits until the test lets it go (or a minute of real time).
std::mutex g_waitLock;
std::condition_variable g_waitCv;
bool g_waitReleased = false;
std::atomic<int> g_waitRounds{0};

class WaitingAquirer : public ktcore::AquirerKind {
 public:
  void load(ktcore::AquirerTargets &) override {}
  void open(ktcore::AquirerTargets &, char *) override {}
  void close(ktcore::AquirerTargets &) override {}
  void sample(ktcore::AquirerTargets &t, char *info, bool first) override {
    if (g_waitRounds.fetch_add(1) > 0) {
      std::unique_lock<std::mutex> lock(g_waitLock);
      g_waitCv.wait_for(lock, std::chrono::seconds(60), [] { return g_waitReleased; });
    }
    for (size_t i = 0; i < t.count(); ++i) ktcore::DeliverFailure(t, i, info, first);
  }
};
std::unique_ptr<ktcore::AquirerKind> makeWaitingAquirer() { return std::make_unique<WaitingAquirer>(); }

// The only running aquirer waits on a host that stopped answering, at the
// longest time-out: two minutes pass without a round. The aquirer app's
// heartbeat goes on, so it is never judged stalled. Only once the round
// overruns what it may take (its time-out, plus the margin) is that aquirer
// said stuck, once, and the process is still alive; the round's end is said
// too.
TEST_F(AquirerProgressMarks, ARoundThatWaitsOnItsSourceIsNoStallAndOnlyPastItsBudgetIsTheAquirerStuck) {
  writeAquirer(9, {{.id = 91, .source = 0, .refresh = 1000, .timeout = 100000}});
  join();
  platform::clock::TestClock clock(5000);
  platform::clock::install(&clock);
  {
    std::lock_guard<std::mutex> lock(g_waitLock);
    g_waitReleased = false;
  }
  g_waitRounds = 0;
  ktcore::OverrideAquirerKind(0, makeWaitingAquirer);
  CTargets::SignalThreadStart(9, 0);
  // The first round went by: the aquirer has its period, then waits.
  ASSERT_TRUE(eventually([&] { return g_waitRounds.load() == 2; }));
  const std::string stuck = "Aquirer 9 is stuck: its round began at ";
  // The heartbeat's own thread and these steps tick alike: a beat a
  // second, as a process that runs beats.
  for (int s = 1; s <= 130; ++s) {
    clock.advanceMs(1000);
    ktcore::HeartbeatOnce();
    if (s % 10 != 0) continue;
    const ktcore::ProgressCheck c = ktcore::JudgeProgress(ktcore::AquirerAppInfo());
    ASSERT_TRUE(c.judged) << s;
    EXPECT_FALSE(c.stalled) << "after " << s << " s: " << c.silentMs;
  }
  EXPECT_TRUE(ktcore::StuckAquirers().empty());
  EXPECT_EQ(log_->count(stuck), 0);
  // Past its 100 s and the margin of 30 s.
  clock.advanceMs(1000 + 1000);
  ktcore::HeartbeatOnce();
  ktcore::HeartbeatOnce();
  EXPECT_EQ(ktcore::StuckAquirers(), std::vector<int32_t>{9});
  EXPECT_TRUE(log_->waitFor(stuck + platform::clock::timeText(platform::clock::wallTime() - 132) +
                            " and has taken longer than the 130 s its time-outs allow; the other aquirers poll on."));
  EXPECT_EQ(log_->count(stuck), 1);
  EXPECT_FALSE(ktcore::JudgeProgress(ktcore::AquirerAppInfo()).stalled);
  {
    std::lock_guard<std::mutex> lock(g_waitLock);
    g_waitReleased = true;
  }
  g_waitCv.notify_all();
  EXPECT_TRUE(log_->waitFor("Aquirer 9 ended its round that began at "));
  EXPECT_TRUE(eventually([&] { return ktcore::StuckAquirers().empty(); }));
  CTargets::SignalThreadStop(9);
  EXPECT_TRUE(eventually([&] { return stopped(9); }));
  platform::clock::install(nullptr);
}

// The aquirer app stands still (SIGSTOP, a frozen machine) in the middle of
// a round and runs again: the round is charged only the time its process
// ran. Stopped for longer than the round may take, the aquirer is not said
// stuck when it runs again; it is said stuck once the time it ran passes
// its budget, and its end says that time.
TEST_F(AquirerProgressMarks, TimeTheProcessStoodStillIsNotChargedToItsRound) {
  writeAquirer(9, {{.id = 91, .source = 0, .refresh = 1000, .timeout = 100000}});
  join();
  platform::clock::TestClock clock(5000);
  platform::clock::install(&clock);
  {
    std::lock_guard<std::mutex> lock(g_waitLock);
    g_waitReleased = false;
  }
  g_waitRounds = 0;
  ktcore::OverrideAquirerKind(0, makeWaitingAquirer);
  CTargets::SignalThreadStart(9, 0);
  ASSERT_TRUE(eventually([&] { return g_waitRounds.load() == 2; }));
  const std::string stuck = "Aquirer 9 is stuck: its round began at ";
  auto run = [&](int seconds) {
    for (int s = 0; s < seconds; ++s) {
      clock.advanceMs(1000);
      ktcore::HeartbeatOnce();
    }
  };
  // 10 s into its round (budget 130 s) the process stops for 200 s: no
  // beat meanwhile. It runs again.
  run(10);
  clock.advanceMs(200000);
  ktcore::HeartbeatOnce();
  run(2);
  EXPECT_TRUE(ktcore::StuckAquirers().empty());
  EXPECT_EQ(log_->count(stuck), 0);
  // It has run 11 s of its round (the first second of the gap was its
  // due beat) plus 2 s; at 129 s of running it is still within its budget.
  run(116);
  EXPECT_TRUE(ktcore::StuckAquirers().empty());
  EXPECT_EQ(log_->count(stuck), 0);
  // Past its 130 s of running it is stuck, said once.
  run(2);
  EXPECT_EQ(ktcore::StuckAquirers(), std::vector<int32_t>{9});
  EXPECT_TRUE(log_->waitFor(stuck));
  EXPECT_EQ(log_->count(stuck), 1);
  {
    std::lock_guard<std::mutex> lock(g_waitLock);
    g_waitReleased = true;
  }
  g_waitCv.notify_all();
  EXPECT_TRUE(log_->waitFor("Aquirer 9 ended its round that began at "));
  const std::vector<std::string> ended = log_->matching("Aquirer 9 ended its round that began at ");
  ASSERT_FALSE(ended.empty());
  EXPECT_NE(ended[0].find(" after 131 s; it polls on."), std::string::npos) << ended[0];
  EXPECT_TRUE(eventually([&] { return ktcore::StuckAquirers().empty(); }));
  CTargets::SignalThreadStop(9);
  EXPECT_TRUE(eventually([&] { return stopped(9); }));
  platform::clock::install(nullptr);
}

// An aquirer app stopped while another process took its role over: when it
// runs again its aquirer neither stores another sample nor frees the slots
// that are the new aquirer app's now.
TEST_F(AquirerProgressMarks, AProcessThatLostTheRoleWhileItStoodStillStoresNothing) {
  writeAquirer(5, {{.id = 51, .refresh = 200}});
  setFakeValue(51, "17");
  join();
  CTargets::SignalThreadStart(5, 0);
  ASSERT_TRUE(eventually([&] { return newest(51) == 17; }));
  const int seq = CTargets::TargetIDtoSeq(51);
  const int th = CTargets::ThreadIDToSeq(5);

  // Another process holds the role now (the slot's pid is its own).
  AquirerProgress *p = GetAquirerProgress();
  const int32_t own = p->AppPid[ktcore::state().AppIndex];
  p->AppPid[ktcore::state().AppIndex] = static_cast<int32_t>(getppid());
  EXPECT_FALSE(ktcore::HoldsAquirerRole());
  setFakeValue(51, "99");
  EXPECT_TRUE(log_->waitFor("Aquirer 5 ends: another program took over the aquirer role while this one stood still.",
                            10000));
  platform::clock::sleepMs(600);
  EXPECT_EQ(newest(51), 17);
  EXPECT_EQ(globalSlot(seq).TargetId, 51);  // not freed
  EXPECT_NE(threadSlot(th).ThreadHandle, 0);
  EXPECT_EQ(log_->count("AquirerProcSNMP, Exiting SNMP for Aquirer 5"), 0);

  // Its process again, with its heartbeat silent for a minute (its thread
  // stood still): stalled, whether or not an aquirer runs.
  ktcore::StopHeartbeat();
  p->AppPid[ktcore::state().AppIndex] = own;
  p->HeartbeatPid = own;
  p->HeartbeatTick -= 60000;
  ktcore::ProgressCheck c = ktcore::JudgeProgress(ktcore::AquirerAppInfo());
  EXPECT_TRUE(c.judged);
  EXPECT_TRUE(c.stalled);
  EXPECT_GE(c.silentMs, 60000);
  // A program that finds it not answering says that nothing polls.
  EXPECT_EQ(ktcore::PollingStoppedAdvice().rfind("Nothing polls your devices meanwhile: the aquirer app, ", 0), 0u)
      << ktcore::PollingStoppedAdvice();
  {
    std::lock_guard lock(ktcore::state().mapLock);
    ThreadMapSlot *t = ktcore::maps::threadSlot(th);
    t->ThreadHandle = kThreadNotRunning;
    t->Signal = kSignalStop;
    t->AquirerId = -1;
  }
  c = ktcore::JudgeProgress(ktcore::AquirerAppInfo());
  EXPECT_TRUE(c.stalled);
  // Its heartbeat again: alive.
  ktcore::StartHeartbeat();
  EXPECT_TRUE(eventually([&] { return !ktcore::JudgeProgress(ktcore::AquirerAppInfo()).stalled; }));
  EXPECT_EQ(ktcore::PollingStoppedAdvice(), "");
}

// A kind whose round, once armed, waits where no stop reaches (a call that
// takes no stop token): a thread that ends late. Every other round is the
// fake kind's.
std::mutex g_lateLock;
std::condition_variable g_lateCv;
bool g_lateReleased = false;
std::atomic<bool> g_lateArmed{false};
std::atomic<bool> g_lateWaiting{false};

class LateAquirer : public FakeAquirer {
 public:
  void sample(ktcore::AquirerTargets &t, char *info, bool first) override {
    if (g_lateArmed.exchange(false)) {
      g_lateWaiting = true;
      std::unique_lock<std::mutex> lock(g_lateLock);
      g_lateCv.wait_for(lock, std::chrono::seconds(60), [] { return g_lateReleased; });
    }
    FakeAquirer::sample(t, info, first);
  }
};
std::unique_ptr<ktcore::AquirerKind> makeLateAquirer() { return std::make_unique<LateAquirer>(); }

class LateThreads : public AquirerThreads {
 protected:
  void SetUp() override {
    AquirerThreads::SetUp();
    {
      std::lock_guard<std::mutex> lock(g_lateLock);
      g_lateReleased = false;
    }
    g_lateArmed = false;
    g_lateWaiting = false;
    ktcore::OverrideAquirerKind(1, makeLateAquirer);
  }
  void TearDown() override {
    release();
    AquirerThreads::TearDown();
  }
  static void release() {
    {
      std::lock_guard<std::mutex> lock(g_lateLock);
      g_lateReleased = true;
    }
    g_lateCv.notify_all();
  }
  // Starts aquirer 5 and waits until its round waits where no stop reaches.
  void startLate() {
    writeAquirer(5, {{.id = 51, .refresh = 200}});
    setFakeValue(51, "17");
    join();
    CTargets::SignalThreadStart(5, 0);
    ASSERT_TRUE(eventually([&] { return newest(51) == 17; }));
    g_lateArmed = true;
    ASSERT_TRUE(eventually([&] { return g_lateWaiting.load(); }));
  }
};

// A stop of all aquirers that gives up on a thread (it waits where no stop
// reaches) frees that thread's slots: the next start of all aquirers starts
// the aquirer anew and it polls, and the late thread, once it ends, leaves
// the new thread's slots alone. No slot stays "running" for later stops.
TEST_F(LateThreads, AThreadThatEndsLateAfterAStopOfAllKeepsNoAquirer) {
  startLate();
  if (HasFatalFailure()) return;
  const int oldSeq = CTargets::ThreadIDToSeq(5);
  CTargets::StopAllThreads(0);
  EXPECT_TRUE(log_->waitFor("StopAllAquirers: Aquirer 5 (AquirerSeqID " + std::to_string(oldSeq) +
                            ") did not end; its slots are freed for its next start."));
  // The wait that missed the stop is named: the kernel's wait of the
  // condition variable (a futex), not "running".
  const std::string named =
      "Aquirer 5 (AquirerSeqID " + std::to_string(oldSeq) + ") did not end at its stop: its thread is in ";
  ASSERT_EQ(log_->count(named), 1);
  const std::string line = log_->matching(named)[0];
  const std::string where = line.substr(line.find(named) + named.size());
  EXPECT_TRUE(where.find("futex") != std::string::npos || where.rfind("system call ", 0) == 0) << line;
  EXPECT_TRUE(stopped(5));
  EXPECT_EQ(CTargets::TargetIDtoSeq(51), -1);

  CTargets::ThreadStartAll();
  setFakeValue(51, "23");
  ASSERT_TRUE(eventually([&] { return newest(51) == 23; }));
  EXPECT_EQ(runningSlots(5), 1);
  const int seq = CTargets::TargetIDtoSeq(51);

  // The late thread ends: it stores nothing and frees nothing.
  release();
  EXPECT_TRUE(log_->waitFor("Aquirer 5 ends after its stop gave up waiting for it: its slots went to its next start."));
  setFakeValue(51, "29");
  EXPECT_TRUE(eventually([&] { return newest(51) == 29; }));
  EXPECT_EQ(CTargets::TargetIDtoSeq(51), seq);
  EXPECT_EQ(runningSlots(5), 1);

  // The next stop of all finds only the new thread, which ends at once.
  const auto from = std::chrono::steady_clock::now();
  CTargets::StopAllThreads(0);
  EXPECT_LT(std::chrono::steady_clock::now() - from, std::chrono::seconds(5));
  EXPECT_TRUE(stopped(5));
  EXPECT_EQ(log_->count("StopAllAquirers failed to stop all Aquirers"), 1);
}

// A person's Start of an aquirer that still stops (its row says "Stopping")
// is no refusal: it starts once the old thread ended or, when that thread
// waits where no stop reaches, once its slots were freed for the start.
TEST_F(LateThreads, AStartOfAnAquirerThatStillStopsStartsIt) {
  startLate();
  if (HasFatalFailure()) return;
  CTargets::SignalThreadStop(5);
  uint32_t mode = 0;
  int32_t word = 0;
  EXPECT_EQ(CTargets::GetThreadState(5, word, mode), 2);  // "Stopping"
  CTargets::SignalThreadStart(5, 0);
  EXPECT_TRUE(log_->waitFor("Aquirer 5 still stops: it starts again once its thread has ended."));
  setFakeValue(51, "31");
  ASSERT_TRUE(eventually([&] { return newest(51) == 31; }, 30000));
  EXPECT_EQ(CTargets::GetThreadState(5, word, mode), 1);
  EXPECT_EQ(runningSlots(5), 1);
  EXPECT_TRUE(log_->waitFor("RestartAquirerThread: Aquirer 5 did not end within 10500 ms of its stop; its slots are "
                            "freed for the new start."));
  release();
  EXPECT_TRUE(log_->waitFor("Aquirer 5 ends after its stop gave up waiting for it: its slots went to its next start."));
  setFakeValue(51, "37");
  EXPECT_TRUE(eventually([&] { return newest(51) == 37; }));
}

}  // namespace
