// Shared maps, history rings and the summary members inside one process: the
// slot layouts, sizing from the registry, the look-ups, ring arithmetic and
// summary records read back through the slot's state.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <tuple>
#include <thread>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/app_state.h"
#include "core/aquirer_thread.h"
#include "core/logger_testing.h"
#include "core/map_slots.h"
#include "core/map_state.h"
#include "core/shared_app_table.h"
#include "core/summary_file.h"
#include "core/target_identity.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace {

using platform::registry::Hive;
using platform::registry::Key;

constexpr int32_t kWindow = 0x51;
constexpr const char *kCurrent = "SOFTWARE\\Keltrane\\Current";

void put(std::vector<uint8_t> &b, size_t off, uint64_t v, size_t width) {
  for (size_t i = 0; i < width; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

template <typename T>
std::vector<uint8_t> bytesOf(const T &v) {
  std::vector<uint8_t> b(sizeof(T));
  std::memcpy(b.data(), &v, sizeof(T));
  return b;
}

SampleValueStruct intSample(uint64_t v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, 8);
  s.Kind = kSampleKindUInt64;
  return s;
}

uint64_t intOf(const SampleValueStruct &s) {
  uint64_t v;
  std::memcpy(&v, s.Value, 8);
  return v;
}

bool fileExists(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

std::string shmPath(const std::string &name) { return platform::paths::join(platform::paths::runtimeFolder("shm"), name); }

// Bytes of the ring of global slot `seq` as another program finds it by its
// name; -1 when it has none.
long ringBytes(int seq, int32_t mapId) {
  platform::shm::SlabPool pool = platform::shm::SlabPool::open(ktcore::maps::historyPoolName(mapId), 1);
  platform::shm::SlabMap ring = pool.open(ktcore::maps::historyRingName(seq, mapId));
  return ring.valid() ? static_cast<long>(ring.size()) : -1;
}

// Writes the aquirer lists: aquirer ids with their target counts.
void writeAquirers(const std::vector<std::pair<int32_t, uint32_t>> &aquirers) {
  Key key;
  ASSERT_EQ(platform::registry::createKey(Hive::User, kCurrent, key), platform::registry::Status::Success);
  std::vector<int32_t> ids;
  for (auto [id, n] : aquirers) {
    ids.push_back(id);
    key.writeDword("Thread" + std::to_string(id) + "NumTargets", n);
  }
  key.writeDword("NumberThreads", static_cast<uint32_t>(ids.size()));
  key.writeBinary("ThreadIDs", ids.data(), static_cast<uint32_t>(ids.size() * 4));
}

// Stores a target record of `size` bytes whose history size field is `history`.
void writeTargetRecord(int32_t id, uint32_t history, size_t size = 3384) {
  Key key;
  platform::registry::createKey(Hive::User, kCurrent, key);
  std::vector<uint8_t> rec(size, 0);
  if (size >= 3164) put(rec, 3160, history, 4);
  key.writeBinary("Target" + std::to_string(id), rec.data(), static_cast<uint32_t>(rec.size()));
}

std::vector<std::string> g_boxes;

class MapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktmXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
    platform::clock::install(&clock_);
    ResetSharedAppTableForTesting();
    LoggerResetForTesting();
    Key key;
    platform::registry::createKey(Hive::User, "SOFTWARE\\Keltrane\\App", key);
    key.writeString("HomePath", root_ + "/");
    // No log writer is started: the programs' folder holds one, and one
    // that comes up while a case runs would make the first reconnect pause
    // on the installed test clock at a moment of its own.
    LoggerSetProgramFolderForTesting(root_ + "/");
    g_boxes.clear();
    CTargets::SetMessageBoxHandler([](const char *text, const char *title) {
      // The root has no log writer on purpose; its one box says so and is
      // not a box of the maps.
      if (std::string(text).rfind("Cannot start the log writer", 0) == 0) return;
      g_boxes.push_back(std::string(title) + ": " + text);
    });
  }
  void TearDown() override {
    CTargets::UnmapAllHistoryMaps(0);
    CTargets::CloseHistoryList();
    CTargets::DestroyAllMaps();
    CTargets::CloseApp(kWindow, true);
    CTargets::SetMessageBoxHandler(nullptr);
    ktcore::state().liveness.close();
    ktcore::state().barrier.close();
    LoggerResetForTesting();
    ResetSharedAppTableForTesting();
    LoggerSetProgramFolderForTesting("");
    platform::clock::install(nullptr);
    unsetenv("KELTRANE_ROOT");
    (void)std::system(("rm -rf '" + root_ + "'").c_str());
  }

  void join() {
    CTargets::CleanAppList();
    ASSERT_EQ(CTargets::Startup(kWindow, 1), 0);
    table_ = GetSharedAppTable();
  }

  // Puts aquirer `aquirerId` into a free thread slot as running and returns
  // the slot.
  int runAquirer(int32_t aquirerId) {
    int th = CTargets::FindNextThreadSeqID();
    EXPECT_NE(th, -1);
    std::lock_guard lock(ktcore::state().mapLock);
    ThreadMapSlot *t = ktcore::maps::threadSlot(th);
    t->AquirerId = aquirerId;
    t->Signal = kSignalRun;
    t->ThreadHandle = 0x7001;
    t->Mode = 0;
    return th;
  }

  // Gives target `targetId` of the aquirer in thread slot `th` a free global
  // slot (its ring not mapped yet) and returns the slot.
  int giveSlot(int32_t targetId, int32_t aquirerId, int th) {
    int seq = CTargets::FindNextTargetSeqID();
    EXPECT_NE(seq, -1);
    std::lock_guard lock(ktcore::state().mapLock);
    GlobalMapSlot *g = ktcore::maps::globalSlot(seq);
    ktcore::maps::setSlotTarget(seq, targetId);
    g->AquirerId = aquirerId;
    g->AquirerSeqId = th;
    return seq;
  }

  // The same, and maps its ring, as an aquirer start does.
  int loadTarget(int32_t targetId, int32_t aquirerId, int th) {
    const int seq = giveSlot(targetId, aquirerId, th);
    CTargets::AddTargetToHistoryList(seq);
    return seq;
  }

  GlobalMapSlot *slot(int seq) {
    std::lock_guard lock(ktcore::state().mapLock);
    return ktcore::maps::globalSlot(seq);
  }

  std::string root_;
  platform::clock::TestClock clock_{5000};
  SharedAppTable *table_ = nullptr;
};

// Expected bytes from the tables: every field set to a distinct value through
// its name must land at the table's offset.
TEST(MapSlotLayout, GlobalMapSlotBytesFollowTheTable) {
  GlobalMapSlot g{};
  g.TargetId = 0x11223344;
  g.AquirerId = -2;
  g.AquirerSeqId = 0x0A0B0C0D;
  g.RingHead = 359;
  g.RingSize = 360;
  std::strcpy(g.InfoText, "ok");
  g.SummaryState[0].IntervalStart = 0x0102030405060708;
  g.SummaryState[3].Count = 0xCAFEBABE;
  g.AlarmCount = 0x55667788;
  g.LastRoundTime = 0x1122334455667788;
  g.MapUsers = 0x81;
  g.Uptime[0] = 0xA1A2A3A4;
  g.Uptime[2] = 0xC1C2C3C4;
  g.LastAlarmTime = 0xD1D2D3D4;
  g.HostCheckValue = 0x0E0F1011;

  std::vector<uint8_t> want(1312, 0);
  put(want, 0, 0x11223344, 4);
  put(want, 4, 0xFFFFFFFE, 4);
  put(want, 8, 0x0A0B0C0D, 4);
  put(want, 12, 359, 4);
  put(want, 16, 360, 4);
  want[20] = 'o';
  want[21] = 'k';
  put(want, 1048, 0x0102030405060708, 8);       // level 1 interval start
  put(want, 1048 + 3 * 56 + 48, 0xCAFEBABE, 4);  // level 4 count
  put(want, 1272, 0x55667788, 4);
  put(want, 1280, 0x1122334455667788, 8);
  want[1288] = 0x81;
  put(want, 1292, 0xA1A2A3A4, 4);
  put(want, 1300, 0xC1C2C3C4, 4);
  put(want, 1304, 0xD1D2D3D4, 4);
  put(want, 1308, 0x0E0F1011, 4);
  EXPECT_EQ(bytesOf(g), want);
}

TEST(MapSlotLayout, ThreadMapSlotAndHistoryItemBytesFollowTheTables) {
  ThreadMapSlot t{};
  int32_t *fields[] = {&t.StopEvent, &t.AbandonEvent, &t.WakeEvent, &t.AquirerId, &t.Word16, &t.Signal,
                       &t.ThreadHandle, &t.Word28, &t.AvgRoundTime, &t.ScriptContext, &t.AgentSocket, &t.Mode};
  std::vector<uint8_t> want(48, 0);
  for (size_t i = 0; i < 12; ++i) {
    *fields[i] = static_cast<int32_t>(0x10000001u * (i + 1));
    put(want, i * 4, 0x10000001u * (i + 1), 4);  // the table's offsets 0, 4, ... 44 in its order
  }
  EXPECT_EQ(bytesOf(t), want);

  HistoryItem h{};
  h.Sample = intSample(0x0102030405060708);
  h.Tick = 0xA0B0C0D0;
  std::vector<uint8_t> item(24, 0);
  put(item, 0, 0x0102030405060708, 8);
  item[8] = 0x80;
  put(item, 16, 0xA0B0C0D0, 4);
  EXPECT_EQ(bytesOf(h), item);
}

TEST_F(MapsTest, MapsAreSizedFromTheRegistryWith1000SpareSlots) {
  writeAquirers({{3, 20}, {8, 25}, {12, 5}});
  join();
  EXPECT_EQ(table_->MaxGlobalSize, 1050);
  EXPECT_EQ(table_->MaxAvailThreads, 1003);
  EXPECT_EQ(CTargets::GetNoTargets(), 50);
  EXPECT_EQ(CTargets::GetMaxAvailThreads(), 1003);
  struct stat st;
  ASSERT_EQ(stat(shmPath("KtrSharedGlobal-" + std::to_string(table_->MapId)).c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 1050 * 1312);
  ASSERT_EQ(stat(shmPath("KtrSharedThread-" + std::to_string(table_->MapId)).c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 1003 * 48);
  EXPECT_TRUE(g_boxes.empty());

  // Every slot starts free; thread slots are free and not running.
  EXPECT_EQ(CTargets::FindNextTargetSeqID(), 0);
  EXPECT_EQ(CTargets::FindNextThreadSeqID(), 0);
  int32_t ids[2] = {5, 5};
  int32_t seqs[2] = {0, 1049};
  CTargets::SeqToTargetID(2, ids, seqs);
  EXPECT_EQ(ids[0], -1);
  EXPECT_EQ(ids[1], -1);
}

TEST_F(MapsTest, AnUnreadableAquirerListCountsZeroAndShowsAnErrorBox) {
  writeAquirers({{3, 20}, {8, 25}});
  Key key;
  platform::registry::openKey(Hive::User, kCurrent, key);
  int32_t one = 3;
  key.writeBinary("ThreadIDs", &one, 4);  // shorter than NumberThreads says
  EXPECT_EQ(CTargets::RegTargetCountV2(), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].rfind("Error: ", 0), 0u);

  key.deleteValue("ThreadIDs");
  EXPECT_EQ(CTargets::RegTargetCountV2(), 0);
  EXPECT_EQ(g_boxes.size(), 2u);

  // No Current key at all: nothing configured, nothing to report.
  platform::registry::deleteKey(Hive::User, kCurrent);
  EXPECT_EQ(CTargets::RegTargetCountV2(), 0);
  EXPECT_EQ(g_boxes.size(), 2u);
}

TEST_F(MapsTest, FreeSlotSearchesAnswerMinusOneThatNothingUsesAsAnIndex) {
  join();
  int threads = table_->MaxAvailThreads;
  int globals = table_->MaxGlobalSize;
  {
    std::lock_guard lock(ktcore::state().mapLock);
    for (int i = 0; i < threads; ++i) ktcore::maps::threadSlot(i)->ThreadHandle = 0x100 + i;
    for (int i = 0; i < globals; ++i) ktcore::maps::setSlotTarget(i, i);
  }
  EXPECT_EQ(CTargets::FindNextThreadSeqID(), -1);
  EXPECT_EQ(CTargets::FindNextTargetSeqID(), -1);

  // Whatever a caller does with the -1 (or the first index past the map),
  // nothing is read or written outside the maps.
  for (int bad : {-1, globals, -7}) {
    SCOPED_TRACE(bad);
    SampleValueStruct v = intSample(9);
    uint32_t tick = 77;
    EXPECT_EQ(CTargets::PushValueV2(v, bad), 1);
    EXPECT_EQ(CTargets::PullValueV2(v, tick, bad, 0), 1);
    EXPECT_EQ(v.Kind, kSampleKindNoValue);
    EXPECT_EQ(tick, 0u);
    CTargets::AddTargetToHistoryList(bad);
    CTargets::GlobalHistoryMapOpen(bad, 5, 360);
    CTargets::RemoveTargetFromHistoryList(bad, 0);
    CTargets::ClearHistory(bad);
    uint32_t up[3] = {1, 2, 3};
    EXPECT_EQ(CTargets::GetTargetUptime(bad, up), 1);
    const char *text = nullptr;
    CTargets::GetTargetInfoStr(bad, text);
    EXPECT_STREQ(text, "Aquirer Not Running");
    EXPECT_FALSE(CTargets::IsThreadActive(bad));
    EXPECT_EQ(CTargets::SeqToThreadID(bad), -1);
    EXPECT_FALSE(CTargets::RRDPushValue(bad, v, 0, false, 0));
    EXPECT_FALSE(CTargets::RRDDoPush(bad, v, 1));
    int32_t id = 3, seq = bad;
    EXPECT_FALSE(CTargets::VerifySeqIDs(1, &id, &seq));
  }
  EXPECT_EQ(table_->MaxGlobalSize, globals);
}

TEST_F(MapsTest, TargetIdsFindTheSlotsOfRunningAquirersOnly) {
  join();
  int th = runAquirer(7);
  int seq = loadTarget(42, 7, th);
  int other = loadTarget(43, 7, th);
  EXPECT_EQ(seq, 0);
  EXPECT_EQ(other, 1);
  EXPECT_EQ(slot(seq)->MapUsers, 1u);  // this app is slot 0
  EXPECT_EQ(CTargets::TargetIDtoSeq(42), seq);
  EXPECT_EQ(CTargets::TargetIDtoSeq(99), -1);
  EXPECT_EQ(CTargets::ThreadIDToSeq(7), th);
  EXPECT_EQ(CTargets::SeqToThreadID(th), 7);
  EXPECT_TRUE(CTargets::IsThreadActive(th));
  EXPECT_TRUE(CTargets::DirtyThreadTest(7));
  EXPECT_TRUE(CTargets::DirtyTargetTest(43));
  EXPECT_FALSE(CTargets::DirtyThreadTest(8));
  int32_t ids[3] = {43, 42, 99}, seqs[3] = {5, 5, 5};
  EXPECT_EQ(CTargets::TargetIDtoSeq(3, ids, seqs), 2);
  EXPECT_EQ(seqs[0], other);
  EXPECT_EQ(seqs[1], seq);
  EXPECT_EQ(seqs[2], -1);
  EXPECT_TRUE(CTargets::VerifySeqIDs(2, ids, seqs));
  int32_t swapped[2] = {seqs[1], seqs[0]};
  EXPECT_FALSE(CTargets::VerifySeqIDs(2, ids, swapped));

  // A stop signalled: the single look-up still finds the target, the list
  // look-up no longer does.
  {
    std::lock_guard lock(ktcore::state().mapLock);
    ktcore::maps::threadSlot(th)->Signal = kSignalStop;
  }
  EXPECT_EQ(CTargets::TargetIDtoSeq(42), seq);
  EXPECT_EQ(CTargets::TargetIDtoSeq(3, ids, seqs), 0);
  // The aquirer stopped: the slot still holds the target, yet no look-up
  // finds it.
  {
    std::lock_guard lock(ktcore::state().mapLock);
    ktcore::maps::threadSlot(th)->ThreadHandle = 0;
  }
  EXPECT_EQ(slot(seq)->TargetId, 42);
  EXPECT_EQ(CTargets::TargetIDtoSeq(42), -1);
  EXPECT_FALSE(CTargets::DirtyTargetTest(42));
  EXPECT_FALSE(CTargets::IsThreadActive(th));
  // A slot that holds a target or still has a ring user is not free.
  EXPECT_EQ(CTargets::FindNextTargetSeqID(), 2);
}

TEST_F(MapsTest, ThreadStateFollowsHandleAndSignal) {
  join();
  int32_t word = 9;
  uint32_t mode = 9;
  EXPECT_EQ(CTargets::GetThreadState(5, word, mode), 4);
  EXPECT_EQ(word, 0);
  EXPECT_EQ(mode, 2u);

  int th = runAquirer(5);
  {
    std::lock_guard lock(ktcore::state().mapLock);
    ktcore::maps::threadSlot(th)->Mode = 1;
  }
  struct Case {
    int32_t handle, signal;
    int state;
  } cases[] = {{0x7001, 1, 1}, {0x7001, 0, 2}, {0x7001, 2, 3}, {0x7001, 3, 5}, {0x7001, 9, 0},
               {kThreadPassive, 1, 1}, {0, 1, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.handle << " " << c.signal);
    {
      std::lock_guard lock(ktcore::state().mapLock);
      ktcore::maps::threadSlot(th)->ThreadHandle = c.handle;
      ktcore::maps::threadSlot(th)->Signal = c.signal;
    }
    EXPECT_EQ(CTargets::GetThreadState(5, word, mode), c.state);
    EXPECT_EQ(mode, 1u);
  }
  // A passive aquirer counts as active; a requested start does not.
  {
    std::lock_guard lock(ktcore::state().mapLock);
    ktcore::maps::threadSlot(th)->ThreadHandle = kThreadPassive;
  }
  EXPECT_TRUE(CTargets::IsThreadActive(th));
  {
    std::lock_guard lock(ktcore::state().mapLock);
    ktcore::maps::threadSlot(th)->ThreadHandle = kThreadStartRequested;
  }
  EXPECT_FALSE(CTargets::IsThreadActive(th));
}

TEST_F(MapsTest, RingOf360After365PushesWrapsAsTheHeadSays) {
  join();
  int seq = loadTarget(42, 7, runAquirer(7));
  ASSERT_EQ(slot(seq)->RingSize, 360);

  // A new ring: every item is a found, empty sample with tick 0.
  SampleValueStruct v{};
  uint32_t tick = 1;
  EXPECT_EQ(CTargets::PullValueV2(v, tick, seq, 0), 0);
  EXPECT_EQ(v.Kind, kSampleKindEmpty);
  EXPECT_EQ(tick, 0u);

  for (uint64_t i = 1; i <= 365; ++i) {
    ASSERT_EQ(CTargets::PushValueV2(intSample(i), seq), 0);
    clock_.advanceMs(10);
  }
  EXPECT_EQ(slot(seq)->RingHead, 5);
  struct Case {
    int back, result;
    uint64_t value;
  } cases[] = {{0, 0, 365}, {1, 0, 364}, {359, 0, 6}, {360, 0, 365}, {364, 0, 361}, {365, 1, 0}, {100000, 1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.back);
    EXPECT_EQ(CTargets::PullValueV2(v, tick, seq, c.back), c.result);
    if (c.result == 0) {
      EXPECT_EQ(intOf(v), c.value);
      EXPECT_EQ(v.Kind, kSampleKindUInt64);
      EXPECT_EQ(tick, 5000u + 10u * static_cast<uint32_t>(c.value - 1));
    } else {
      EXPECT_EQ(v.Kind, kSampleKindNoValue);
      EXPECT_EQ(intOf(v), 0u);
      EXPECT_EQ(tick, 0u);
    }
  }

  // Clearing zeroes the items and keeps the head.
  CTargets::ClearHistory(seq);
  EXPECT_EQ(slot(seq)->RingHead, 5);
  EXPECT_EQ(CTargets::PullValueV2(v, tick, seq, 0), 0);
  EXPECT_EQ(v.Kind, kSampleKindEmpty);
  EXPECT_EQ(tick, 0u);
}

// A pushed item that carries its maker in every field: thread `t`'s `n`th
// push. A torn item (half of one push, half of another or of a clearing)
// fails pushedWhole.
SampleValueStruct pushedSample(uint32_t t, uint32_t n) {
  SampleValueStruct s = intSample((static_cast<uint64_t>(t) << 32) | n);
  for (int i = 0; i < 6; ++i) s.Second[i] = static_cast<uint8_t>((n >> (i % 4 * 8)) ^ t ^ 0x5A);
  s.Spare = static_cast<uint8_t>(t);
  return s;
}
bool pushedWhole(const SampleValueStruct &s) {
  const uint64_t v = intOf(s);
  const SampleValueStruct expect = pushedSample(static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v));
  return std::memcmp(&s, &expect, sizeof s) == 0;
}
bool allZero(const SampleValueStruct &s) {
  const SampleValueStruct zero{};
  return std::memcmp(&s, &zero, sizeof s) == 0;
}

// Pushes run without the map lock; pushes of several threads of one process
// into one ring still land one after another, none lost, none twice, while
// other threads pull the ring.
TEST_F(MapsTest, PushesOfSeveralThreadsIntoOneRingLandOneAfterAnother) {
  platform::clock::install(nullptr);  // threads read the clock at once
  writeTargetRecord(42, 8096);
  join();
  const int seq = loadTarget(42, 7, runAquirer(7));
  ASSERT_EQ(slot(seq)->RingSize, 8096);
  constexpr uint32_t kThreads = 4, kPushes = 2000, kRounds = 5;

  for (uint32_t round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    std::atomic<uint32_t> ready{0};
    std::atomic<bool> pushing{true};
    std::atomic<int> failedPushes{0}, tornPulls{0};
    std::vector<std::thread> pullers, pushers;
    for (int p = 0; p < 2; ++p)
      pullers.emplace_back([&] {
        SampleValueStruct v{};
        uint32_t tick;
        while (pushing.load())
          if (CTargets::PullValueV2(v, tick, seq, 0) != 0 || !(allZero(v) || pushedWhole(v))) ++tornPulls;
      });
    for (uint32_t t = 1; t <= kThreads; ++t)
      pushers.emplace_back([&, t] {
        ++ready;
        while (ready.load() < kThreads) std::this_thread::yield();
        for (uint32_t n = 0; n < kPushes; ++n) {
          if (CTargets::PushValueV2(pushedSample(t, round * kPushes + n), seq) != 0) ++failedPushes;
          if (n % 64 == 0) std::this_thread::yield();  // let the others in between
        }
      });
    for (std::thread &th : pushers) th.join();
    pushing = false;
    for (std::thread &th : pullers) th.join();
    EXPECT_EQ(failedPushes.load(), 0);
    EXPECT_EQ(tornPulls.load(), 0);

    ASSERT_EQ(slot(seq)->RingHead, static_cast<int32_t>((round + 1) * kThreads * kPushes % 8096));
    // Read from the oldest of the round: each thread's pushes once each, in
    // its own order.
    std::vector<uint32_t> next(kThreads + 1, round * kPushes);
    int wrong = 0;
    for (int back = static_cast<int>(kThreads * kPushes) - 1; back >= 0; --back) {
      SampleValueStruct v{};
      uint32_t tick;
      ASSERT_EQ(CTargets::PullValueV2(v, tick, seq, back), 0);
      const uint64_t value = intOf(v);
      const uint32_t t = static_cast<uint32_t>(value >> 32);
      if (!pushedWhole(v) || t < 1 || t > kThreads || static_cast<uint32_t>(value) != next[t]++) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    for (uint32_t t = 1; t <= kThreads; ++t) EXPECT_EQ(next[t], (round + 1) * kPushes) << t;
  }
}

// The maps change under pushes and pulls that skip the lock: one ring is
// cleared and the history list closed and opened again while a thread pushes
// into it and others pull another ring. Every pull finds a whole item or
// none, and the pushed ring holds whole items or cleared ones, none half
// cleared; once the list is back the ring takes pushes again.
TEST_F(MapsTest, RingsClearedAndListsReopenedUnderPushesAndPullsStayWhole) {
  platform::clock::install(nullptr);
  join();
  const int th = runAquirer(7);
  const int pushedSeq = loadTarget(42, 7, th);
  const int pulledSeq = loadTarget(43, 7, th);
  for (uint32_t n = 0; n < 360; ++n) ASSERT_EQ(CTargets::PushValueV2(pushedSample(2, n), pulledSeq), 0);

  std::atomic<bool> running{true};
  std::atomic<int> torn{0}, pushed{0};
  std::vector<std::thread> users;
  users.emplace_back([&] {
    for (uint32_t n = 0; running.load(); ++n)
      if (CTargets::PushValueV2(pushedSample(1, n), pushedSeq) == 0) ++pushed;
  });
  for (int p = 0; p < 2; ++p)
    users.emplace_back([&] {
      SampleValueStruct v{};
      uint32_t tick;
      for (int back = 0; running.load(); back = (back + 1) % 360) {
        if (CTargets::PullValueV2(v, tick, pulledSeq, back) == 0 ? !pushedWhole(v) : v.Kind != kSampleKindNoValue)
          ++torn;
      }
    });
  for (int round = 0; round < 200; ++round) {
    CTargets::ClearHistory(pushedSeq);
    if (round % 4 == 0) {
      CTargets::CloseHistoryList();
      CTargets::OpenHistoryList();
      CTargets::AddTargetToHistoryList(pushedSeq);
      CTargets::AddTargetToHistoryList(pulledSeq);
    }
    std::this_thread::yield();
  }
  const int before = pushed.load();
  while (pushed.load() < before + 100) std::this_thread::yield();
  running = false;
  for (std::thread &t : users) t.join();
  EXPECT_EQ(torn.load(), 0);
  int halfCleared = 0;
  for (int back = 0; back < 360; ++back) {
    SampleValueStruct v{};
    uint32_t tick;
    ASSERT_EQ(CTargets::PullValueV2(v, tick, pushedSeq, back), 0);
    if (!allZero(v) && !pushedWhole(v)) ++halfCleared;
  }
  EXPECT_EQ(halfCleared, 0);
  SampleValueStruct v{};
  uint32_t tick;
  ASSERT_EQ(CTargets::PullValueV2(v, tick, pushedSeq, 0), 0);
  EXPECT_TRUE(pushedWhole(v));
}

// A thread keeps pushing into a ring without the lock while its target
// leaves, again and again. Once RemoveTargetFromHistoryList has returned, any
// process may give the slot and the ring's place to another target: no push
// that began before may still write them. The test writes a new owner's head
// at once, which must stay. The pushing thread shares one processor with a
// busy one, so it is often stopped in the middle of a push.
TEST_F(MapsTest, APushThatBeganBeforeItsTargetLeftNeverWritesTheFreedSlot) {
  platform::clock::install(nullptr);
  join();
  const int th = runAquirer(7);
  std::atomic<int> seq{loadTarget(42, 7, th)};
  cpu_set_t allowed, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  CPU_ZERO(&one);
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &one);
      break;
    }
  std::atomic<bool> running{true};
  std::atomic<uint64_t> attempts{0};
  std::thread busy([&] {
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    while (running.load(std::memory_order_relaxed)) {
    }
  });
  std::thread pusher([&] {
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    for (uint32_t n = 0; running.load(std::memory_order_relaxed); ++n) {
      CTargets::PushValueV2(intSample(n), seq.load(std::memory_order_relaxed));
      attempts.fetch_add(1, std::memory_order_relaxed);
    }
  });
  auto waitForPushes = [&](uint64_t more) {
    const uint64_t from = attempts.load();
    while (attempts.load() < from + more) std::this_thread::yield();
  };
  constexpr int kRounds = 1000;
  constexpr int32_t kNewOwnersHead = -7;
  int strayWrites = 0;
  for (int round = 0; round < kRounds; ++round) {
    const int s = seq.load();
    waitForPushes(50);  // the pusher pushes without the lock again
    CTargets::RemoveTargetFromHistoryList(s, 0);
    GlobalMapSlot *g = slot(s);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->MapUsers, 0);
    std::atomic_ref<int32_t>(g->RingHead).store(kNewOwnersHead);
    waitForPushes(2);  // it ran again since
    if (std::atomic_ref<int32_t>(g->RingHead).load() != kNewOwnersHead) ++strayWrites;
    std::atomic_ref<int32_t>(g->RingHead).store(0);
    seq = loadTarget(42, 7, th);
  }
  running = false;
  pusher.join();
  busy.join();
  EXPECT_EQ(strayWrites, 0) << "of " << kRounds << " leavings";
}

TEST_F(MapsTest, RingLengthComesFromTheTargetRecord) {
  struct Case {
    uint32_t stored;
    size_t recordSize;
    int ring;
  } cases[] = {{100, 3384, 100}, {8096, 3384, 8096}, {9000, 3384, 360}, {0xFFFFFFFF, 3384, 360}, {100, 3000, 360},
               {100, 4000, 360}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << " in " << c.recordSize);
    writeTargetRecord(11, c.stored, c.recordSize);
    EXPECT_EQ(ktcore::ReadTargetHistorySize(11), c.ring);
  }
  EXPECT_EQ(ktcore::ReadTargetHistorySize(12), 360);  // no record

  writeTargetRecord(11, 100);
  join();
  int seq = loadTarget(11, 7, runAquirer(7));
  EXPECT_EQ(slot(seq)->RingSize, 100);
  EXPECT_EQ(ringBytes(seq, table_->MapId), 100 * 24);
}

// Many sizes read together, by several readers where there are enough:
// each answer is its own target's, as read one by one.
TEST_F(MapsTest, HistorySizesReadTogetherAreEachTargetsOwn) {
  writeTargetRecord(11, 100);
  writeTargetRecord(13, 8096);
  writeTargetRecord(14, 9000);
  const int32_t cycle[] = {11, 12, 13, 14, 13};
  const int want[] = {100, 360, 8096, 360, 8096};
  for (size_t n : {size_t{7}, size_t{40003}}) {
    std::vector<int32_t> ids;
    for (size_t i = 0; i < n; ++i) ids.push_back(cycle[i % 5]);
    const std::vector<int> sizes = ktcore::ReadTargetHistorySizes(ids);
    ASSERT_EQ(sizes.size(), n);
    size_t wrong = 0;
    for (size_t i = 0; i < n; ++i)
      if (sizes[i] != want[i % 5] && wrong++ < 5) ADD_FAILURE() << n << " ids, entry " << i << ": " << sizes[i];
    EXPECT_EQ(wrong, 0u) << n << " ids";
  }
}

// Many slots mapped in one call end as the same calls one by one would: each
// target's ring of its own length, this app marked as a user, a slot without
// a target left alone, a slot named twice mapped once; their pages brought
// in keep their samples, and rings removed together are gone.
TEST_F(MapsTest, RingsMappedTogetherEndAsMappedOneByOne) {
  writeTargetRecord(41, 100);
  join();
  const int th = runAquirer(7);
  auto give = [&](int32_t target) { return giveSlot(target, 7, th); };
  writeTargetRecord(43, 100);
  writeTargetRecord(44, 100);
  const int a = give(41), b = give(42), c = give(43), d = give(44), empty = give(-1);
  // A size read for the target a slot no longer holds is read again for the
  // one it holds; one read for the slot's own target is taken as it is.
  const ktcore::RingStart starts[] = {{a, -1},  {empty, -1}, {b, 360},     {a, -1},
                                      {-1, 360}, {c, 200, 99}, {d, 200, 44}};
  ktcore::AddTargetsToHistoryList(starts);
  EXPECT_EQ(slot(c)->RingSize, 100);
  EXPECT_EQ(ringBytes(c, table_->MapId), 100 * 24);
  EXPECT_EQ(slot(d)->RingSize, 200);
  EXPECT_EQ(ktcore::maps::historyEntryTarget(a), 41);
  EXPECT_EQ(ktcore::maps::historyEntryTarget(b), 42);
  EXPECT_EQ(ktcore::maps::historyEntryTarget(empty), -1);
  EXPECT_EQ(ringBytes(a, table_->MapId), 100 * 24);
  EXPECT_EQ(ringBytes(b, table_->MapId), 360 * 24);
  EXPECT_EQ(slot(a)->RingSize, 100);
  EXPECT_EQ(slot(b)->RingSize, 360);
  EXPECT_EQ(slot(a)->MapUsers, 1u);
  EXPECT_EQ(slot(b)->MapUsers, 1u);
  EXPECT_EQ(slot(empty)->MapUsers, 0u);

  for (uint64_t v = 1; v <= 3; ++v) {
    ASSERT_EQ(CTargets::PushValueV2(intSample(v), a), 0);
    ASSERT_EQ(CTargets::PushValueV2(intSample(10 * v), b), 0);
  }
  const int both[] = {a, b, empty};
  // Reading ahead where the next pushes go changes no item, and a slot
  // without a ring, or none at all, is passed over.
  for (int seq : {a, b, empty, -1, 1 << 20}) ktcore::maps::touchNextItem(seq);
  for (uint64_t back = 0; back < 3; ++back) {
    SampleValueStruct got;
    uint32_t tick = 0;
    ASSERT_EQ(CTargets::PullValueV2(got, tick, a, static_cast<int>(back)), 0);
    EXPECT_EQ(std::memcmp(got.Value, intSample(3 - back).Value, 8), 0) << back;
    ASSERT_EQ(CTargets::PullValueV2(got, tick, b, static_cast<int>(back)), 0);
    EXPECT_EQ(std::memcmp(got.Value, intSample(10 * (3 - back)).Value, 8), 0) << back;
  }

  CTargets::RemoveTargetFromHistoryList(a, 0);
  CTargets::RemoveTargetFromHistoryList(b, 0);
  {
    std::lock_guard lock(ktcore::state().mapLock);
    ktcore::maps::unlinkHistoryRings(both);
  }
  EXPECT_EQ(ringBytes(a, table_->MapId), -1);
  EXPECT_EQ(ringBytes(b, table_->MapId), -1);
}

// Faults of the calling thread so far.
long threadFaults() {
  struct rusage u {};
  getrusage(RUSAGE_THREAD, &u);
  return u.ru_minflt + u.ru_majflt;
}

TEST_F(MapsTest, RingsBroughtInTakeTheirPushesWithoutAFault) {
  join();
  const int th = runAquirer(7);
  auto give = [&](int32_t target) { return giveSlot(target, 7, th); };
  // Two rings of 21 pages each, new and untouched; only the first is brought in.
  constexpr int kItems = 3600;
  const int in = give(51), out = give(52), empty = give(-1);
  const ktcore::RingStart starts[] = {{in, kItems}, {out, kItems}, {empty, kItems}};
  ktcore::AddTargetsToHistoryList(starts);
  ASSERT_EQ(ringBytes(in, table_->MapId), kItems * 24);
  ASSERT_EQ(ringBytes(out, table_->MapId), kItems * 24);
  // The first push of each ring takes the lock and makes this thread its pusher.
  ASSERT_EQ(CTargets::PushValueV2(intSample(1), in), 0);
  ASSERT_EQ(CTargets::PushValueV2(intSample(1), out), 0);

  // A slot without a ring, a slot beyond the map and -1 are passed over.
  const int32_t seqs[] = {in, empty, -1, 1 << 20};
  ktcore::maps::bringRingsIn(seqs);

  for (const auto &[seq, brought] : {std::pair{in, true}, std::pair{out, false}}) {
    const long before = threadFaults();
    for (uint64_t v = 2; v <= kItems; ++v) ASSERT_EQ(CTargets::PushValueV2(intSample(v), seq), 0);
    const long faults = threadFaults() - before;
    if (brought)
      EXPECT_EQ(faults, 0) << "pushes into a ring brought in";
    else
      EXPECT_GE(faults, 10) << "pushes into a ring left to fault in (the count above means something)";
    // What was pushed before and after is all there, newest first.
    for (int back : {0, 1, kItems - 1}) {
      SampleValueStruct got;
      uint32_t tick = 0;
      ASSERT_EQ(CTargets::PullValueV2(got, tick, seq, back), 0);
      EXPECT_EQ(std::memcmp(got.Value, intSample(static_cast<uint64_t>(kItems - back)).Value, 8), 0) << back;
    }
  }
}

TEST_F(MapsTest, ARingIsFreedByTheLastOfItsUsers) {
  join();
  int th = runAquirer(7);
  int seq = loadTarget(42, 7, th);
  ASSERT_EQ(ringBytes(seq, table_->MapId), 360 * 24);
  {
    std::lock_guard lock(ktcore::state().mapLock);
    std::atomic_ref<uint8_t>(ktcore::maps::globalSlot(seq)->MapUsers).fetch_or(1u << 3);  // app 3 holds it too
  }
  // Opening it again for another target changes nothing.
  CTargets::GlobalHistoryMapOpen(seq, 43, 360);
  EXPECT_EQ(ktcore::maps::historyEntryTarget(seq), 42);
  EXPECT_EQ(CTargets::PushValueV2(intSample(1), seq), 0);

  CTargets::RemoveTargetFromHistoryList(seq, 3);
  EXPECT_EQ(slot(seq)->TargetId, 42);
  EXPECT_EQ(slot(seq)->MapUsers, 1u);
  EXPECT_EQ(ringBytes(seq, table_->MapId), 360 * 24);
  EXPECT_EQ(CTargets::PushValueV2(intSample(2), seq), 2);  // this process's own view went with it

  CTargets::RemoveTargetFromHistoryList(seq, 0);
  EXPECT_EQ(slot(seq)->TargetId, -1);
  EXPECT_EQ(slot(seq)->MapUsers, 0u);
  // The slot is free and keeps the target's ring for its next run.
  EXPECT_EQ(slot(seq)->FreedTargetId, 42);
  EXPECT_EQ(ringBytes(seq, table_->MapId), 360 * 24);
  EXPECT_EQ(CTargets::FindNextTargetSeqID(), seq);
}

// A target whose aquirer stops, or whose aquirer app dies, gets its slot and
// its ring back when it runs again, samples and head included; a target of
// a new history length starts a new ring.
TEST_F(MapsTest, ATargetFindsItsRingAgainAfterItsAquirerStoppedOrItsAppDied) {
  writeTargetRecord(42, 100);
  join();
  const int th = runAquirer(7);
  auto start = [&](int32_t target) {
    const int seq = ktcore::TakeTargetSeq(target);
    EXPECT_NE(seq, -1);
    {
      std::lock_guard lock(ktcore::state().mapLock);
      GlobalMapSlot *g = ktcore::maps::globalSlot(seq);
      ktcore::maps::setSlotTarget(seq, target);
      g->AquirerId = 7;
      g->AquirerSeqId = th;
    }
    CTargets::AddTargetToHistoryList(seq);
    return seq;
  };
  auto newest = [](int seq) {
    SampleValueStruct v{};
    uint32_t tick = 0;
    return CTargets::PullValueV2(v, tick, seq, 0) == 0 ? intOf(v) : 0;
  };
  const int seq = start(42);
  for (uint64_t i = 1; i <= 5; ++i) ASSERT_EQ(CTargets::PushValueV2(intSample(i), seq), 0);

  // The aquirer stops: the slot is free, the ring stays for target 42, and
  // another target is given a slot that never held one.
  CTargets::RemoveTargetFromHistoryList(seq, 0);
  EXPECT_EQ(slot(seq)->FreedTargetId, 42);
  const int other = start(43);
  EXPECT_NE(other, seq);
  EXPECT_EQ(start(42), seq);
  EXPECT_EQ(slot(seq)->RingHead, 5);
  EXPECT_EQ(newest(seq), 5u);

  // The aquirer app dies: the next one frees every slot and keeps the rings.
  {
    std::lock_guard lock(ktcore::state().mapLock);
    ktcore::maps::releaseAllGlobalSlots();
  }
  EXPECT_EQ(slot(seq)->TargetId, -1);
  EXPECT_EQ(slot(seq)->MapUsers, 0u);
  EXPECT_EQ(slot(other)->FreedTargetId, 43);
  CTargets::RemoveTargetFromHistoryList(seq, 0);  // this process's view goes, as a new list drops it
  EXPECT_EQ(start(43), other);
  EXPECT_EQ(start(42), seq);
  EXPECT_EQ(newest(seq), 5u);

  // A new history length: the same slot, a new ring of that length.
  CTargets::RemoveTargetFromHistoryList(seq, 0);
  writeTargetRecord(42, 200);
  EXPECT_EQ(start(42), seq);
  EXPECT_EQ(slot(seq)->RingSize, 200);
  EXPECT_EQ(newest(seq), 0u);
  EXPECT_EQ(ringBytes(seq, table_->MapId), 200 * 24);
}

// A target whose aquirer ended while another app still maps its ring keeps
// its slot until that app reads the ring's close. An aquirer started again
// before then (a restart, a stop and a start) takes that slot back, ring and
// samples with it, and the other app's late close leaves it held. A slot
// whose aquirer still runs, a ring of another length, or a look-up that is
// not an aquirer's start leaves it alone.
TEST_F(MapsTest, AnAquirerStartedAgainTakesBackTheRingAnotherAppStillMaps) {
  join();
  const int th = runAquirer(7);
  const int seq = loadTarget(42, 7, th);
  for (uint64_t i = 1; i <= 3; ++i) ASSERT_EQ(CTargets::PushValueV2(intSample(i), seq), 0);
  {
    std::lock_guard lock(ktcore::state().mapLock);
    std::atomic_ref<uint8_t>(ktcore::maps::globalSlot(seq)->MapUsers).fetch_or(1u << 3);  // app 3 maps it too
  }
  CTargets::RemoveTargetFromHistoryList(seq, 0);  // the aquirer ends; app 3 has not read the close yet
  ASSERT_EQ(slot(seq)->TargetId, 42);
  ASSERT_EQ(slot(seq)->MapUsers, 1u << 3);
  const int other = runAquirer(8);

  auto take = [&](int ringSize, int taker, bool *back) {
    std::lock_guard lock(ktcore::state().mapLock);
    return ktcore::maps::takeTargetSeq(42, ringSize, nullptr, taker, back);
  };
  struct Case {
    const char *what;
    int ringSize;
    int taker;
    bool ownerRuns;
    bool takenBack;
  } cases[] = {
      {"its aquirer still runs in another thread slot", 360, other, true, false},
      {"a ring of another length", 200, th, false, false},
      {"not an aquirer's start", 360, -1, false, false},
      {"its aquirer's own thread slot started again", 360, th, true, true},
      {"its thread slot freed, the aquirer started in another", 360, other, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard lock(ktcore::state().mapLock);
      ktcore::maps::threadSlot(th)->AquirerId = c.ownerRuns ? 7 : -1;
      ktcore::maps::globalSlot(seq)->MapUsers = 1u << 3;
    }
    bool back = !c.takenBack;
    const int got = take(c.ringSize, c.taker, &back);
    EXPECT_EQ(back, c.takenBack);
    EXPECT_EQ(got == seq, c.takenBack) << got;
    if (c.takenBack) {
      EXPECT_EQ(slot(seq)->MapUsers, 1u | (1u << 3));
    }
  }

  // Taken back: the ring maps again with its samples, and app 3's late close
  // leaves the slot to this app.
  CTargets::AddTargetToHistoryList(seq);
  SampleValueStruct v{};
  uint32_t tick = 0;
  ASSERT_EQ(CTargets::PullValueV2(v, tick, seq, 0), 0);
  EXPECT_EQ(intOf(v), 3u);
  EXPECT_EQ(slot(seq)->RingHead, 3);
  // (This process plays app 3 too: its close takes this process's view.)
  CTargets::RemoveTargetFromHistoryList(seq, 3);
  EXPECT_EQ(slot(seq)->TargetId, 42);
  EXPECT_EQ(slot(seq)->MapUsers, 1u);
}

// An app that leaves (a console closing, or a dead app cleaned up) lets go
// of the slots it holds and of no other: a slot another app takes this
// moment, its target set and its ring not mapped yet, has no user bit, and
// freeing it would leave the starting aquirer without its target.
TEST_F(MapsTest, AnAppThatLeavesLetsGoOnlyOfTheSlotsItHolds) {
  join();
  const int th = runAquirer(7);
  const int shared = loadTarget(42, 7, th);
  const int taking = ktcore::TakeTargetSeq(43);
  ASSERT_NE(taking, -1);
  {
    std::lock_guard lock(ktcore::state().mapLock);
    std::atomic_ref<uint8_t>(ktcore::maps::globalSlot(shared)->MapUsers).fetch_or(1u << 3);  // app 3 maps it too
    GlobalMapSlot *g = ktcore::maps::globalSlot(taking);
    ktcore::maps::setSlotTarget(taking, 43);
    g->AquirerId = 7;
    g->AquirerSeqId = th;
  }
  ASSERT_EQ(slot(taking)->MapUsers, 0u);

  CTargets::UnmapAllHistoryMaps(3);  // app 3 leaves
  EXPECT_EQ(slot(shared)->TargetId, 42);
  EXPECT_EQ(slot(shared)->MapUsers, 1u);
  EXPECT_EQ(slot(taking)->TargetId, 43);

  CTargets::UnmapAllHistoryMaps(0);  // this app leaves: its ring goes, the slot being taken stays
  EXPECT_EQ(slot(shared)->TargetId, -1);
  EXPECT_EQ(slot(shared)->FreedTargetId, 42);
  EXPECT_EQ(slot(taking)->TargetId, 43);

  // Its taker maps the ring: the slot is held as any other.
  CTargets::AddTargetToHistoryList(taking);
  EXPECT_EQ(slot(taking)->MapUsers, 1u);
  CTargets::UnmapAllHistoryMaps(0);
  EXPECT_EQ(slot(taking)->TargetId, -1);
  EXPECT_EQ(slot(taking)->FreedTargetId, 43);
}

// The graphs of a target whose aquirer stopped (a remote agent that went
// away) read the ring its free slot keeps; when the target runs again its
// start maps the ring as its own and the pushes go on where they stopped.
TEST_F(MapsTest, GraphsOfAStoppedTargetReadTheRingItsSlotKeeps) {
  writeTargetRecord(42, 100);
  join();
  const int th = runAquirer(7);
  const int seq = loadTarget(42, 7, th);
  for (uint64_t i = 1; i <= 5; ++i) ASSERT_EQ(CTargets::PushValueV2(intSample(i), seq), 0);
  CTargets::RemoveTargetFromHistoryList(seq, 0);
  ASSERT_EQ(slot(seq)->FreedTargetId, 42);

  const int32_t id = 42;
  int32_t found = -1;
  EXPECT_EQ(CTargets::TargetIDtoSeq(1, &id, &found), 0);
  EXPECT_EQ(CTargets::GraphSeqIDs(1, &id, &found), 1);
  ASSERT_EQ(found, seq);
  EXPECT_TRUE(CTargets::VerifyGraphSeqIDs(1, &id, &found));
  SampleValueStruct v{};
  uint32_t tick = 0;
  ASSERT_EQ(CTargets::PullValueV2(v, tick, seq, 0), 0);
  EXPECT_EQ(intOf(v), 5u);
  ASSERT_EQ(CTargets::PullValueV2(v, tick, seq, 4), 0);
  EXPECT_EQ(intOf(v), 1u);
  // The slot stays free and kept for 42: another target gets another slot.
  EXPECT_EQ(CTargets::TargetIDtoSeq(42), -1);
  EXPECT_NE(ktcore::TakeTargetSeq(43), seq);

  // 42 runs again: the same slot and ring, mapped as its own.
  EXPECT_EQ(ktcore::TakeTargetSeq(42), seq);
  {
    std::lock_guard lock(ktcore::state().mapLock);
    ktcore::maps::setSlotTarget(seq, 42);
    ktcore::maps::globalSlot(seq)->AquirerId = 7;
    ktcore::maps::globalSlot(seq)->AquirerSeqId = th;
  }
  CTargets::AddTargetToHistoryList(seq);
  ASSERT_EQ(CTargets::PushValueV2(intSample(6), seq), 0);
  EXPECT_EQ(CTargets::TargetIDtoSeq(42), seq);
  EXPECT_EQ(CTargets::GraphSeqIDs(1, &id, &found), 1);
  EXPECT_EQ(found, seq);
  ASSERT_EQ(CTargets::PullValueV2(v, tick, seq, 0), 0);
  EXPECT_EQ(intOf(v), 6u);
  EXPECT_EQ(slot(seq)->RingHead, 6);
}

// A ring and summary files kept under a target id belong to the target they
// were made for (its stamp): the same target takes them up again; another
// target given that id (another layout opened) finds them emptied when its
// aquirer takes them up, and a graph never draws them meanwhile.
TEST_F(MapsTest, HistoryKeptUnderAnIdIsTakenUpOnlyByTheTargetItWasMadeFor) {
  writeTargetRecord(42, 100);
  auto stampAs = [](uint64_t stamp) {
    Key key;
    platform::registry::createKey(Hive::User, kCurrent, key);
    std::vector<uint8_t> b(8);
    put(b, 0, stamp, 8);
    key.writeBinary("Target42Stamp", b.data(), 8);
  };
  stampAs(0x1111222233334444u);
  join();
  const int th = runAquirer(7);
  const int32_t id = 42;
  auto start = [&] {
    const int seq = ktcore::TakeTargetSeq(42);
    EXPECT_NE(seq, -1);
    {
      std::lock_guard lock(ktcore::state().mapLock);
      ktcore::maps::setSlotTarget(seq, 42);
      ktcore::maps::globalSlot(seq)->AquirerId = 7;
      ktcore::maps::globalSlot(seq)->AquirerSeqId = th;
    }
    CTargets::AddTargetToHistoryList(seq);
    const int32_t seqs[] = {seq, -1};
    return std::pair{seq, ktcore::ClaimTargetHistories(seqs)};
  };
  auto samples = [](int seq) {
    int n = 0;
    for (int back = 0; back < 100; ++back) {
      SampleValueStruct v{};
      uint32_t tick = 0;
      if (CTargets::PullValueV2(v, tick, seq, back) != 0) break;
      n += tick != 0;
    }
    return n;
  };
  auto [seq, fresh] = start();
  EXPECT_EQ(fresh, 0) << "a new ring is the target's own";
  for (uint64_t i = 1; i <= 5; ++i) ASSERT_EQ(CTargets::PushValueV2(intSample(i), seq), 0);
  ASSERT_EQ(summary::create(summary::SummaryTarget{42, std::span<SummaryState, 4>(slot(seq)->SummaryState),
                                                   summary::LockRef(ktcore::state().mapLock)},
                            1),
            true);
  ASSERT_TRUE(fileExists(summary::filePath(42, 1)));
  EXPECT_EQ(ktcore::ReadHistoryIdentity(42), 0x1111222233334444u);

  // Stopped and started again as the same target: its history stays.
  CTargets::RemoveTargetFromHistoryList(seq, 0);
  int32_t found = -1;
  EXPECT_EQ(CTargets::GraphSeqIDs(1, &id, &found), 1);
  EXPECT_EQ(found, seq);
  std::tie(seq, fresh) = start();
  EXPECT_EQ(fresh, 0);
  EXPECT_EQ(samples(seq), 5);
  EXPECT_TRUE(fileExists(summary::filePath(42, 1)));

  // Another target takes id 42 while nothing runs it: a graph of it draws
  // nothing of the kept ring, and its aquirer's start empties ring and files.
  CTargets::RemoveTargetFromHistoryList(seq, 0);
  stampAs(0x5555666677778888u);
  found = -1;
  EXPECT_EQ(CTargets::GraphSeqIDs(1, &id, &found), 0);
  EXPECT_EQ(found, -1);
  int again = -1;
  std::tie(again, fresh) = start();
  EXPECT_EQ(again, seq);
  EXPECT_EQ(fresh, 1);
  EXPECT_EQ(samples(seq), 0);
  EXPECT_FALSE(fileExists(summary::filePath(42, 1)));
  EXPECT_EQ(ktcore::ReadHistoryIdentity(42), 0x5555666677778888u);
  EXPECT_EQ(ktcore::SlotStamp(*slot(seq)), 0x5555666677778888u);
  // Its own samples from then on.
  ASSERT_EQ(CTargets::PushValueV2(intSample(9), seq), 0);
  EXPECT_EQ(samples(seq), 1);
}

// A layout opened gives two targets each other's ids (their stamps go with
// them): each target's start takes its own ring and summary files from
// the slot and folder its old id kept, by exchanging them with what its
// slot and folder held, so the other's history waits for it in turn. No
// target starts fresh; until a target has taken its summary files up, they
// are never opened for it.
TEST_F(MapsTest, ATargetGivenAnotherIdTakesItsOwnHistoryAlong) {
  constexpr uint64_t kA = 0x1111222233334444u, kB = 0x5555666677778888u;
  writeTargetRecord(42, 100);
  writeTargetRecord(43, 100);
  auto stampAs = [](int32_t id, uint64_t stamp) {
    Key key;
    platform::registry::createKey(Hive::User, kCurrent, key);
    std::vector<uint8_t> b(8);
    put(b, 0, stamp, 8);
    key.writeBinary("Target" + std::to_string(id) + "Stamp", b.data(), 8);
  };
  stampAs(42, kA);
  stampAs(43, kB);
  join();
  const int th = runAquirer(7);
  auto start = [&](int32_t id) {
    const int seq = ktcore::TakeTargetSeq(id);
    EXPECT_NE(seq, -1);
    {
      std::lock_guard lock(ktcore::state().mapLock);
      ktcore::maps::setSlotTarget(seq, id);
      ktcore::maps::globalSlot(seq)->AquirerId = 7;
      ktcore::maps::globalSlot(seq)->AquirerSeqId = th;
    }
    CTargets::AddTargetToHistoryList(seq);
    const int32_t seqs[] = {seq, -1};
    return std::pair{seq, ktcore::ClaimTargetHistories(seqs)};
  };
  auto values = [](int seq) {
    std::vector<int64_t> out;
    for (int back = 0; back < 100; ++back) {
      SampleValueStruct v{};
      uint32_t tick = 0;
      if (CTargets::PullValueV2(v, tick, seq, back) != 0) break;
      if (tick != 0) out.push_back(v.AsInt64());
    }
    return out;
  };
  auto opens = [](int32_t id) {
    SampleValueStruct unused{};
    int32_t head = 0;
    summary::SummaryFile *f = CTargets::RRDOpen(id, 1, unused, head);
    CTargets::RRDClose(f);
    return f != nullptr;
  };
  std::map<int32_t, int> seqOf;
  for (const auto &[id, first] : {std::pair{42, 1}, std::pair{43, 11}}) {
    auto [seq, fresh] = start(id);
    ASSERT_EQ(fresh, 0);
    seqOf[id] = seq;
    for (int i = 0; i < (id == 42 ? 5 : 3); ++i) ASSERT_EQ(CTargets::PushValueV2(intSample(uint64_t(first + i)), seq), 0);
    ASSERT_TRUE(summary::create(summary::SummaryTarget{id, std::span<SummaryState, 4>(slot(seq)->SummaryState),
                                                       summary::LockRef(ktcore::state().mapLock)},
                                1));
    EXPECT_TRUE(opens(id));
  }
  const std::vector<int64_t> ofA{5, 4, 3, 2, 1}, ofB{13, 12, 11};
  ASSERT_EQ(values(seqOf[42]), ofA);
  ASSERT_EQ(values(seqOf[43]), ofB);
  for (int32_t id : {42, 43}) CTargets::RemoveTargetFromHistoryList(seqOf[id], 0);

  // The layout opened: target A is 43 now, B is 42.
  stampAs(42, kB);
  stampAs(43, kA);
  EXPECT_FALSE(opens(42)) << "files of another target under id 42";
  EXPECT_FALSE(opens(43)) << "files of another target under id 43";
  auto [seq42, fresh42] = start(42);
  EXPECT_EQ(fresh42, 0);
  EXPECT_EQ(values(seq42), ofB);
  EXPECT_EQ(ktcore::SlotStamp(*slot(seq42)), kB);
  EXPECT_EQ(ktcore::ReadHistoryIdentity(42), kB);
  EXPECT_TRUE(opens(42));
  EXPECT_TRUE(opens(43)) << "the exchange left A's files, with their identity, under id 43";
  auto [seq43, fresh43] = start(43);
  EXPECT_EQ(fresh43, 0);
  EXPECT_EQ(values(seq43), ofA);
  EXPECT_EQ(ktcore::SlotStamp(*slot(seq43)), kA);
  EXPECT_EQ(ktcore::ReadHistoryIdentity(43), kA);
  EXPECT_TRUE(opens(43));
  EXPECT_TRUE(fileExists(summary::filePath(42, 1)));
  EXPECT_TRUE(fileExists(summary::filePath(43, 1)));
}

// Every app ends (here in order; killed in tests/survive_xproc_test.cpp):
// the global map and the rings stay while the machine runs, and the next
// run's targets find their rings by name. A target taken off its aquirer
// meanwhile has its ring freed, one whose history size changed starts a new
// ring, and a map of another layout is not taken up at all.
TEST_F(MapsTest, RingsOutliveTheAppsWhenTheyFitTheNextRun) {
  auto configure = [](const std::vector<int32_t> &ids) {
    writeAquirers({{7, static_cast<uint32_t>(ids.size())}});
    Key key;
    platform::registry::createKey(Hive::User, kCurrent, key);
    key.writeBinary("Thread7TargetIDs", ids.data(), static_cast<uint32_t>(ids.size() * 4));
  };
  auto leave = [] {
    CTargets::UnmapAllHistoryMaps(0);
    CTargets::CloseHistoryList();
    CTargets::DestroyAllMaps();
    CTargets::CloseApp(kWindow, true);
    ktcore::state().liveness.close();
  };
  int th = -1;
  auto start = [&](int32_t target) {
    const int seq = ktcore::TakeTargetSeq(target);
    EXPECT_NE(seq, -1);
    {
      std::lock_guard lock(ktcore::state().mapLock);
      GlobalMapSlot *g = ktcore::maps::globalSlot(seq);
      ktcore::maps::setSlotTarget(seq, target);
      g->AquirerId = 7;
      g->AquirerSeqId = th;
    }
    CTargets::AddTargetToHistoryList(seq);
    return seq;
  };
  auto newest = [](int seq) {
    SampleValueStruct v{};
    uint32_t tick = 0;
    return CTargets::PullValueV2(v, tick, seq, 0) == 0 ? intOf(v) : 0;
  };
  configure({42, 43, 44});
  for (int32_t id : {42, 43, 44}) writeTargetRecord(id, 100);
  join();
  th = runAquirer(7);
  std::map<int32_t, int> seqs;
  for (int32_t id : {42, 43, 44}) {
    seqs[id] = start(id);
    for (uint64_t i = 1; i <= 3; ++i) ASSERT_EQ(CTargets::PushValueV2(intSample(id * 10 + i), seqs[id]), 0);
  }
  const int32_t mapId = table_->MapId;

  leave();
  configure({42, 44});  // 43 taken off (its record stays, as the console leaves it)
  writeTargetRecord(44, 50);
  join();
  EXPECT_EQ(table_->MapId, mapId);
  th = runAquirer(7);
  EXPECT_EQ(start(42), seqs[42]);
  EXPECT_EQ(slot(seqs[42])->RingHead, 3);
  EXPECT_EQ(newest(seqs[42]), 423u);
  EXPECT_EQ(ringBytes(seqs[43], mapId), -1);
  EXPECT_EQ(slot(seqs[43])->FreedTargetId, -1);
  EXPECT_EQ(start(44), seqs[44]);
  EXPECT_EQ(newest(seqs[44]), 0u);
  EXPECT_EQ(ringBytes(seqs[44], mapId), 50 * 24);

  // A map of another layout: none of it is taken up.
  leave();
  {
    platform::shm::SharedMap global = platform::shm::SharedMap::open(ktcore::maps::globalMapName(mapId));
    ASSERT_TRUE(global.valid());
    static_cast<GlobalMapSlot *>(global.data())[2].Unused1044 ^= 1;
  }
  join();
  th = runAquirer(7);
  const int again = start(42);
  EXPECT_EQ(slot(again)->RingHead, 0);
  EXPECT_EQ(newest(again), 0u);
}

// takeTargetSeq finds the slots through an index instead of a pass per
// target, and chooses as the pass does: the slot that kept the target's ring,
// else a slot never used (lowest first), else any free slot. A slot another
// process assigned (it moves the stamp) is seen.
TEST_F(MapsTest, SlotsAreTakenThroughAnIndexThatFollowsOtherProcesses) {
  writeAquirers({{7, 3}});  // 3 targets: 1003 slots
  join();
  const int th = runAquirer(7);
  auto take = [&](int32_t target) {
    std::lock_guard lock(ktcore::state().mapLock);
    const int seq = ktcore::maps::takeTargetSeq(target, 360);
    if (GlobalMapSlot *g = ktcore::maps::globalSlot(seq)) {
      ktcore::maps::setSlotTarget(seq, target);
      g->AquirerId = 7;
      g->AquirerSeqId = th;
    }
    return seq;
  };
  auto release = [&](int seq) {
    std::lock_guard lock(ktcore::state().mapLock);
    ktcore::maps::setSlotTarget(seq, -1);  // keeps FreedTargetId
  };
  // Slots 0..2 taken and let go by targets 40..42; slot 3 still used by 43.
  for (int32_t t = 40; t <= 43; ++t) ASSERT_EQ(take(t), t - 40);
  for (int seq = 0; seq < 3; ++seq) release(seq);

  struct Case {
    int32_t target;
    int want;
  } cases[] = {{41, 1}, {50, 4}, {40, 0}, {51, 5}, {42, 2}};
  for (int round = 0; round < 2; ++round) {  // the second: 50 and 51 get their kept slots back
    SCOPED_TRACE(round);
    for (const Case &c : cases) EXPECT_EQ(take(c.target), c.want) << c.target;
    for (int seq : {0, 1, 2, 4, 5}) release(seq);
  }
  // Another aquirer app gave never-used slot 6 to target 77 and let it go.
  {
    std::lock_guard lock(ktcore::state().mapLock);
    ktcore::maps::globalSlot(6)->FreedTargetId = 77;
    std::atomic_ref<uint32_t>(ktcore::maps::globalSlot(0)->Unused1044).fetch_add(1);
  }
  EXPECT_EQ(take(77), 6);
  // Once the never-used slots run out, a slot kept for another target is
  // given (its old ring dropped).
  const int slots = ktcore::maps::globalCount();
  int last = -1;
  for (int32_t t = 100; t < 100 + slots - 7; ++t) last = take(t);  // slots 7.. were never used
  EXPECT_EQ(last, slots - 1);
  EXPECT_EQ(take(999), 0);  // slot 0, kept for 40, is the lowest free one
  EXPECT_EQ(take(40), 1);   // and 40 takes the next free one, 41's
}

// Another process (the aquirer app) gives and frees slots while this one
// looks targets up: every answer follows its changes, whether the target
// moved to a new slot, its slot went to another target or it has none now,
// one by one and as a list.
TEST_F(MapsTest, TargetLookUpsFollowTheSlotsAnotherProcessGivesAndFrees) {
  writeAquirers({{7, 4}});
  join();
  const int th = runAquirer(7);
  const int a = loadTarget(40, 7, th);
  const int b = loadTarget(41, 7, th);
  const int c = CTargets::FindNextTargetSeqID();
  ASSERT_EQ(std::vector<int>({a, b, c}), std::vector<int>({0, 1, 2}));
  // In another process, under its own map lock.
  auto elsewhere = [th](std::vector<std::pair<int, int32_t>> changes) {
    const pid_t pid = fork();
    if (pid == 0) {
      {
        std::lock_guard lock(ktcore::state().mapLock);
        for (auto [seq, target] : changes) {
          ktcore::maps::setSlotTarget(seq, target);
          ktcore::maps::globalSlot(seq)->AquirerId = 7;
          ktcore::maps::globalSlot(seq)->AquirerSeqId = th;
        }
      }
      _exit(0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  };
  struct Want {
    int32_t target;
    int seq;
  };
  auto expect = [](std::initializer_list<Want> wants) {
    std::vector<int32_t> ids, seqs(wants.size(), -2);
    for (const Want &w : wants) {
      EXPECT_EQ(CTargets::TargetIDtoSeq(w.target), w.seq) << w.target;
      ids.push_back(w.target);
    }
    CTargets::TargetIDtoSeq(static_cast<int>(ids.size()), ids.data(), seqs.data());
    size_t k = 0;
    for (const Want &w : wants) EXPECT_EQ(seqs[k++], w.seq) << "in a list: " << w.target;
  };
  expect({{40, a}, {41, b}, {42, -1}, {-1, -1}});

  // 40's slot goes to 42 (this process still maps that ring), 40 gets a new
  // slot that this process has yet to map, 41 stops.
  elsewhere({{a, -1}, {a, 42}, {c, 40}, {b, -1}});
  expect({{40, -1}, {41, -1}, {42, a}});
  CTargets::AddTargetToHistoryList(c);  // as the console does when told to map it
  expect({{40, c}, {41, -1}, {42, a}});

  // 40 moves again, to the slot 41 left (mapped here), and 41 comes back in
  // 40's last one.
  elsewhere({{c, -1}, {b, 40}, {c, 41}});
  expect({{40, b}, {41, c}, {42, a}});

  // Slots this process gives itself keep its index right without a pass.
  {
    std::lock_guard lock(ktcore::state().mapLock);
    ktcore::maps::setSlotTarget(a, 43);
  }
  expect({{42, -1}, {43, a}, {40, b}});
}

// A ring that cannot be made leaves its target polling without history; the
// target's row says why, once, and the process goes on. Here another program
// made the ring index for 16 rings and filled it.
TEST_F(MapsTest, ATargetWhoseRingCannotBeMadeSaysSoOnItsRow) {
  join();
  platform::shm::SlabPool small = platform::shm::SlabPool::open(ktcore::maps::historyPoolName(table_->MapId), 16);
  ASSERT_TRUE(small.valid());
  for (int i = 0; i < 32; ++i)
    ASSERT_TRUE(small.createOrOpen("other" + std::to_string(i), 360 * sizeof(HistoryItem)).valid()) << i;
  const int th = runAquirer(7);
  const int seq = loadTarget(42, 7, th);
  EXPECT_FALSE(ktcore::maps::ringMapped(seq));
  {
    std::lock_guard lock(ktcore::state().mapLock);
    std::strcpy(ktcore::maps::globalSlot(seq)->InfoText, "Result :17");
  }
  const char *row = "Result :17 - No history: its ring cannot be mapped (vm.max_map_count or memory)";
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(CTargets::PushValueV2(intSample(1), seq), 2);
    EXPECT_STREQ(slot(seq)->InfoText, row);
  }
  SampleValueStruct v{};
  uint32_t tick = 0;
  EXPECT_EQ(CTargets::PullValueV2(v, tick, seq, 0), 1);
  // A program that only reads the ring (the console) finds no slot for the
  // target and asks by its id why.
  EXPECT_EQ(CTargets::TargetIDtoSeq(42), -1);
  const char *why = nullptr;
  CTargets::GetRingFailureStr(42, why);
  EXPECT_STREQ(why, "No history: its ring cannot be mapped (vm.max_map_count or memory)");
  CTargets::GetRingFailureStr(43, why);
  EXPECT_EQ(why, nullptr);

  // Room again: the next start maps the ring.
  ASSERT_TRUE(small.unlink("other0"));
  CTargets::RemoveTargetFromHistoryList(seq, 0);
  CTargets::GetRingFailureStr(42, why);
  EXPECT_EQ(why, nullptr);
  const int again = loadTarget(42, 7, th);
  EXPECT_TRUE(ktcore::maps::ringMapped(again));
  EXPECT_EQ(CTargets::PushValueV2(intSample(2), again), 0);
  CTargets::GetRingFailureStr(42, why);
  EXPECT_EQ(why, nullptr);
}

TEST_F(MapsTest, DestroyAllMapsWaitsForTheCountersToBalance) {
  join();
  std::string global = shmPath("KtrSharedGlobal-" + std::to_string(table_->MapId));
  table_->PostsSent = 10;
  table_->PostsRec = 9;
  table_->PipesSent = 4;
  table_->PipesRec = 4;
  table_->NoThreads = 3;
  uint32_t before = clock_.tickMs();
  CTargets::DestroyAllMaps();
  EXPECT_EQ(clock_.tickMs() - before, 5000u);
  EXPECT_EQ(table_->PostsSent, 0);
  EXPECT_EQ(table_->PostsRec, 0);
  EXPECT_EQ(table_->PipesSent, 0);
  EXPECT_EQ(table_->NoThreads, 0);
  EXPECT_EQ(table_->MapsNew, 1);
  const char *text = nullptr;
  CTargets::GetTargetInfoStr(0, text);
  EXPECT_STREQ(text, "Aquirer Not Running");
  EXPECT_EQ(CTargets::FindNextThreadSeqID(), -1);
  // The only app: the thread map goes, the global map stays for the next
  // run (CleanAppList takes it up or removes it).
  EXPECT_TRUE(fileExists(global));
  EXPECT_FALSE(fileExists(shmPath("KtrSharedThread-" + std::to_string(table_->MapId))));

  // Balanced counters: no wait.
  CTargets::GlobalMapOpen();
  CTargets::ThreadMapOpen();
  EXPECT_TRUE(fileExists(global));
  table_->PostsSent = table_->PostsRec = 6;
  before = clock_.tickMs();
  CTargets::DestroyAllMaps();
  EXPECT_EQ(clock_.tickMs(), before);
  EXPECT_EQ(table_->PostsSent, 6);
}

TEST_F(MapsTest, DestroyAllMapsKeepsTheNamesWhileOtherAppsRemain) {
  join();
  std::string global = shmPath("KtrSharedGlobal-" + std::to_string(table_->MapId));
  std::atomic_ref<int32_t>(table_->DllCount).fetch_add(1);  // another app is registered
  CTargets::DestroyAllMaps();
  std::atomic_ref<int32_t>(table_->DllCount).fetch_sub(1);
  EXPECT_TRUE(fileExists(global));
  EXPECT_EQ(CTargets::GetNoTargets(), 0);
}

TEST_F(MapsTest, GaugeSamplesReachTheRingAndTheLevelRecords) {
  join();
  int seq = loadTarget(42, 7, runAquirer(7));
  int32_t seqs[2] = {seq, -1};
  uint8_t alarm[2] = {0, 0};
  CTargets::RRDLoadV2(2, seqs, alarm);  // the four level files, made soon after
  summary::waitForLoadedFiles();
  std::string level1 = summary::filePath(42, 1);
  ASSERT_TRUE(fileExists(level1));
  EXPECT_FALSE(fileExists(summary::filePath(42, summary::kAlarmLevel)));
  int64_t start = clock_.wallSeconds();

  // A reader opens level 1 before any record is written.
  SampleValueStruct unused{}, out{};
  int32_t head = -1;
  summary::SummaryFile *early = CTargets::RRDOpen(42, 1, unused, head);
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(head, 0);

  // Samples 10..50, one a minute: the fifth closes the first 5-minute interval.
  for (uint64_t v = 10; v <= 50; v += 10) {
    clock_.advanceMs(60000);
    CTargets::HandleGauge(seq, intSample(v), false, summary::kModeAverage);
  }
  uint32_t tick = 0;
  ASSERT_EQ(CTargets::PullValueV2(out, tick, seq, 0), 0);
  EXPECT_EQ(intOf(out), 50u);
  ASSERT_EQ(CTargets::PullValueV2(out, tick, seq, 4), 0);
  EXPECT_EQ(intOf(out), 10u);

  // Counted from the slot's live index, the early reader sees the record
  // written since it opened the file.
  uint32_t time = 0;
  ASSERT_EQ(CTargets::RRDPullValue(early, 1, out, time, seq, 0, head), 0);
  EXPECT_EQ(out.Kind, kSampleKindDouble);
  EXPECT_DOUBLE_EQ(out.AsDouble(), 30.0);
  EXPECT_EQ(time, static_cast<uint32_t>(start + 300));
  // Counted from the head read at open (no ring for -1): record 0, which
  // the push has filled since.
  ASSERT_EQ(CTargets::RRDPullValue(early, 1, out, time, -1, 0, head), 0);
  EXPECT_DOUBLE_EQ(out.AsDouble(), 30.0);
  // One step further back is the never-written last record.
  ASSERT_EQ(CTargets::RRDPullValue(early, 1, out, time, seq, 1, head), 0);
  EXPECT_EQ(out.Kind, kSampleKindEmpty);
  EXPECT_EQ(time, 0u);
  EXPECT_TRUE(CTargets::RRDClose(early));

  // Level 2 has no record yet; its file is still all zeros.
  summary::SummaryFile *l2 = CTargets::RRDOpen(42, 2, unused, head);
  ASSERT_NE(l2, nullptr);
  ASSERT_EQ(CTargets::RRDPullValue(l2, 2, out, time, seq, 0, head), 0);
  EXPECT_EQ(time, 0u);
  CTargets::RRDClose(l2);

  // Across the next boundary: the second level-1 record averages 60..100.
  for (uint64_t v = 60; v <= 100; v += 10) {
    clock_.advanceMs(60000);
    CTargets::HandleGauge(seq, intSample(v), false, summary::kModeAverage);
  }
  summary::SummaryFile *late = CTargets::RRDOpen(42, 1, unused, head);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(head, 1);
  ASSERT_EQ(CTargets::RRDPullValue(late, 1, out, time, seq, 0, head), 0);
  EXPECT_DOUBLE_EQ(out.AsDouble(), 80.0);
  EXPECT_EQ(time, static_cast<uint32_t>(start + 600));
  ASSERT_EQ(CTargets::RRDPullValue(late, 1, out, time, seq, 1, head), 0);
  EXPECT_DOUBLE_EQ(out.AsDouble(), 30.0);
  CTargets::RRDClose(late);

  EXPECT_EQ(CTargets::RRDPullValue(nullptr, 1, out, time, seq, 0, head), 1);
  EXPECT_EQ(out.Kind, kSampleKindEmpty);
  CTargets::RRDClearTarget(42);
  EXPECT_FALSE(fileExists(level1));
  EXPECT_EQ(CTargets::RRDOpen(42, 1, unused, head), nullptr);
}

TEST_F(MapsTest, CoordinatePairsAndAlarmSamplesTakeTheirOwnPaths) {
  join();
  int seq = loadTarget(42, 7, runAquirer(7));
  int32_t seqs[1] = {seq};
  uint8_t alarm[1] = {1};
  CTargets::RRDLoadV2(1, seqs, alarm);  // an alarm target: only the alarm summary
  summary::waitForLoadedFiles();
  EXPECT_TRUE(fileExists(summary::filePath(42, summary::kAlarmLevel)));
  EXPECT_FALSE(fileExists(summary::filePath(42, 1)));

  clock_.advanceMs(1000);
  EXPECT_TRUE(CTargets::RRDPushValue(seq, intSample(2), summary::kPushAlarm, false, 0));
  SampleValueStruct unused{}, out{};
  int32_t head = -1;
  uint32_t time = 0;
  summary::SummaryFile *f = CTargets::RRDOpen(42, summary::kAlarmLevel, unused, head);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(CTargets::RRDPullValue(f, summary::kAlarmLevel, out, time, seq, 0, head), 0);
  EXPECT_EQ(intOf(out), 2u);
  EXPECT_EQ(time, static_cast<uint32_t>(clock_.wallSeconds()));
  CTargets::RRDClose(f);

  CTargets::HandleCoord(seq, 5130.25, 30.5);
  uint32_t tick = 0;
  ASSERT_EQ(CTargets::PullValueV2(out, tick, seq, 0), 0);
  double a = 0, b = 0;
  EXPECT_EQ(out.Kind, kSampleKindCoordinate);
  UnpackCoordinate(out, a, b);
  EXPECT_NEAR(a, 5130.25, 1e-6);
  EXPECT_NEAR(b, 30.5, 1e-6);
}

// An aquirer's round stores its graph targets' results together; what lands
// is what one HandleGauge per value stores: target 42 takes its values one
// by one, target 43 the same values a round at a time, and their rings, row
// texts and level-1 records must match.
TEST_F(MapsTest, ARoundStoredTogetherLandsAsValueByValue) {
  join();
  int th = runAquirer(7);
  int single = loadTarget(42, 7, th);
  int batched = loadTarget(43, 7, th);
  int32_t seqs[2] = {single, batched};
  uint8_t alarm[2] = {0, 0};
  CTargets::RRDLoadV2(2, seqs, alarm);

  // Values 10..100, one a minute: two level-1 records fall due. The first
  // round is not stored (only its text shows), as an aquirer's first round.
  for (uint64_t v = 10; v <= 100; v += 10) {
    clock_.advanceMs(60000);
    const bool first = v == 10;
    if (!first) CTargets::HandleGauge(single, intSample(v), true, summary::kModeMaximum);
    ktcore::RoundValue r;
    r.seqId = batched;
    r.sample = intSample(v);
    r.store = !first;
    r.rate = true;
    r.consolidation = summary::kModeMaximum;
    r.haveText = true;
    std::snprintf(r.text, sizeof r.text, "Result :%llu", static_cast<unsigned long long>(v));
    ktcore::RoundValue none;  // a slot that does not exist is passed over
    none.seqId = 1 << 30;
    none.store = true;
    ktcore::StoreRound(std::vector<ktcore::RoundValue>{r, none});
  }
  EXPECT_STREQ(slot(batched)->InfoText, "Result :100");
  EXPECT_EQ(slot(batched)->RingHead, slot(single)->RingHead);
  EXPECT_EQ(slot(batched)->RingHead, 9);
  for (int back = 0; back < 9; ++back) {
    SampleValueStruct a{}, b{};
    uint32_t ta = 0, tb = 0;
    ASSERT_EQ(CTargets::PullValueV2(a, ta, single, back), 0);
    ASSERT_EQ(CTargets::PullValueV2(b, tb, batched, back), 0);
    EXPECT_EQ(intOf(a), 100u - 10u * static_cast<uint64_t>(back));
    EXPECT_EQ(bytesOf(b.Value), bytesOf(a.Value)) << back;
    EXPECT_EQ(b.Kind, a.Kind);
    EXPECT_EQ(tb, ta);
  }
  for (int block = 0; block < 4; ++block)
    EXPECT_EQ(bytesOf(slot(batched)->SummaryState[block]), bytesOf(slot(single)->SummaryState[block])) << block;
  // The level files the load left to be made hold the records that waited
  // for them once they are made.
  summary::waitForLoadedFiles();
  SampleValueStruct unused{}, a{}, b{};
  int32_t headA = -1, headB = -1;
  uint32_t timeA = 0, timeB = 0;
  summary::SummaryFile *fa = CTargets::RRDOpen(42, 1, unused, headA);
  summary::SummaryFile *fb = CTargets::RRDOpen(43, 1, unused, headB);
  ASSERT_NE(fa, nullptr);
  ASSERT_NE(fb, nullptr);
  EXPECT_EQ(headB, headA);
  EXPECT_EQ(headA, 1);
  for (int back = 0; back < 2; ++back) {
    ASSERT_EQ(CTargets::RRDPullValue(fa, 1, a, timeA, single, back, headA), 0);
    ASSERT_EQ(CTargets::RRDPullValue(fb, 1, b, timeB, batched, back, headB), 0);
    EXPECT_NE(timeA, 0u);
    EXPECT_EQ(timeB, timeA);
    EXPECT_EQ(bytesOf(b), bytesOf(a));
  }
  CTargets::RRDClose(fa);
  CTargets::RRDClose(fb);
}

// The map lock under threads that outnumber the processors, with holds long
// enough (a sleep inside) that waiters go past spinning and sleep on it:
// never two holders at once, no increment lost, and every sleeper woken (a
// lost wake-up leaves a thread asleep for good, and the wait below runs out).
TEST(MapsLock, ManyThreadsKeepOneHolderAndEverySleeperWakes) {
  ktcore::MapLock lock;
  constexpr int kThreads = 24;
  constexpr int kRounds = 20000;
  std::atomic<int> inside{0}, overlaps{0}, finished{0};
  long counter = 0;  // plain on purpose: only the lock orders its updates
  std::mutex doneLock;
  std::condition_variable done;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        lock.lock();
        if (inside.exchange(1) != 0) ++overlaps;
        ++counter;
        if ((i + t) % 1000 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
        inside.store(0);
        lock.unlock();
      }
      std::lock_guard<std::mutex> g(doneLock);
      ++finished;
      done.notify_all();
    });
  {
    std::unique_lock<std::mutex> g(doneLock);
    if (!done.wait_for(g, std::chrono::minutes(3), [&] { return finished == kThreads; })) {
      // Threads asleep for good cannot be joined: say so and end the run.
      std::fprintf(stderr, "map lock: %d of %d threads never finished (a lost wake-up)\n", kThreads - finished.load(),
                   kThreads);
      std::fflush(stderr);
      std::abort();
    }
  }
  for (auto &th : threads) th.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(counter, static_cast<long>(kThreads) * kRounds);
  // The sleeping path ran, or the test showed nothing about wake-ups.
  EXPECT_GT(lock.sleeps(), 0u);
  // Free again: taken at once without waiting.
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}

}  // namespace
