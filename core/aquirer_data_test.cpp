// What an aquirer reads of the registry: the lists' size rules, the target
// settings by record offset, the action lists and notification defaults, and
// the host-check table.
#include "core/aquirer_data.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/aquirer_test_fixture.h"

namespace {

using namespace kttest;

class AquirerData : public AquirerFixture {};

TEST_F(AquirerData, ListsAreReadOnlyWithTheirExactSize) {
  writeAquirer(3, {{.id = 31}, {.id = 32}});
  std::vector<int32_t> ids;
  EXPECT_EQ(ktcore::ReadThreadCount(), 1);
  EXPECT_EQ(ktcore::ReadThreadIds(1, ids), 0);
  EXPECT_EQ(ids, (std::vector<int32_t>{3}));
  EXPECT_EQ(ktcore::ReadThreadIds(2, ids), 1);  // stored size is 4, not 8
  EXPECT_EQ(ktcore::ReadThreadTargetCount(3), 2);
  EXPECT_EQ(ktcore::ReadThreadTargetIds(3, 2, ids), 0);
  EXPECT_EQ(ids, (std::vector<int32_t>{31, 32}));
  EXPECT_EQ(ktcore::ReadThreadTargetIds(3, 3, ids), 1);
  // A garbled count (here half a gigabyte of ids) is refused by the stored
  // size before anything is sized by it.
  EXPECT_EQ(ktcore::ReadThreadTargetIds(3, INT32_MAX / 4, ids), 1);
  EXPECT_EQ(ids, (std::vector<int32_t>{31, 32}));
  EXPECT_EQ(ktcore::ReadThreadTargetCount(4), 0);

  uint8_t type = 77;
  ktcore::ReadTargetSourceType(99, type);
  EXPECT_EQ(type, 77);  // unreadable: unchanged
  ktcore::ReadTargetSourceType(31, type);
  EXPECT_EQ(type, 1);

  uint32_t up[3] = {7, 7, 7};
  ktcore::ReadTargetUptime(31, up);
  EXPECT_EQ(up[0] + up[1] + up[2], 0u);  // missing values read 0
  const uint32_t w[3] = {10, 20, 30};
  ktcore::WriteTargetUptime(31, w);
  ktcore::ReadTargetUptime(31, up);
  EXPECT_EQ(up[2], 30u);
  uint32_t raw = 0;
  EXPECT_EQ(currentKey().readDword("Target31UpTime1", raw), reg::Status::Success);
  EXPECT_EQ(raw, 20u);
}

TEST_F(AquirerData, SettingsComeFromTheRecordsAndTheFirstTarget) {
  writeAquirer(3, {{.id = 31, .role = 1, .valueKind = 0x40, .graphType = 0, .refresh = 5000, .host = "gw",
                    .title = "ping", .warning = 5, .critical = 9, .op = '<', .hostTest = 1, .workspace = 4, .mask = 6},
                   {.id = 32, .host = "ignored", .title = "other"},
                   {.id = 33}});
  // Target 33's record is missing: its settings stay zero.
  currentKey().deleteValue("Target33");
  ktcore::AquirerTargets t;
  t.TargetIds = {31, 32, 33};
  ASSERT_EQ(ktcore::LoadTargetSettings(t), 0);
  EXPECT_EQ(t.Names, (std::vector<std::string>{"ping", "other", ""}));
  EXPECT_EQ(t.ValueKinds[0], 0x40);
  EXPECT_EQ(t.RateFlags, (std::vector<uint8_t>{1, 0, 0}));
  EXPECT_EQ(t.AlarmFlags, (std::vector<uint8_t>{1, 0, 0}));
  EXPECT_EQ(intOf(t.WarningValues[0]), 5u);
  EXPECT_EQ(intOf(t.CriticalValues[0]), 9u);
  EXPECT_EQ(t.Operators[0], '<');
  EXPECT_EQ(t.HostChecks[0], 1);
  EXPECT_EQ(t.Workspaces[0], 4u);
  EXPECT_EQ(t.Masks[0], 6);
  EXPECT_EQ(t.Host, "gw");
  EXPECT_EQ(t.RefreshRate, 5000u);
  EXPECT_EQ(t.Timeout, 1000);
  EXPECT_EQ(t.SourceType, 1);

  // A store without the optional Notifications key reads as one without
  // actions; a store without even the settings key still sizes every array
  // (the thread indexes them by target).
  reg::deleteKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Notifications");
  ktcore::AquirerTargets u;
  u.TargetIds = {31};
  EXPECT_EQ(ktcore::LoadTargetSettings(u), 0);
  EXPECT_EQ(u.Names, std::vector<std::string>{"ping"});
  reg::deleteKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current");
  ktcore::AquirerTargets v;
  v.TargetIds = {31, 32};
  EXPECT_NE(ktcore::LoadTargetSettings(v), 0);
  EXPECT_EQ(v.Names.size(), 2u);
  EXPECT_EQ(v.Masks.size(), 2u);
  EXPECT_EQ(v.AlarmFlags.size(), 2u);
}

// The aquirer's count of targets reports no failure for a store that is
// read but lacks the value (the aquirer then says "No Targets found"); a
// store that cannot be read is reported from that same read.
TEST_F(AquirerData, ACountReportsOnlyAStoreThatCouldNotBeRead) {
  writeAquirer(4, {{.id = 41}});
  std::string failure = "x";
  EXPECT_EQ(ktcore::ReadThreadTargetCount(4, &failure), 1);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(ktcore::ReadThreadTargetCount(9, &failure), 0);  // no such aquirer: no failure
  EXPECT_EQ(failure, "");
}

// Reads the target's action lists with a quarter of a gigabyte of address
// space to spare: 0 when they read as one empty list.
int readActionsWithLittleSpace(int32_t targetId) {
  long pages = 0;
  if (FILE *f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256u << 20);
  const rlimit space{limit, limit};
  setrlimit(RLIMIT_AS, &space);
  std::vector<ktcore::ActionStoreStruct> read;
  ktcore::LoadTargetActionLists({targetId}, read);
  return read.size() == 1 && read[0].Actions.empty() ? 0 : 1;
}

TEST_F(AquirerData, ActionListsKeepEnabledBackEndActionsWithTheirDefaults) {
  writeAction(1, "a.js", 2, 30);
  writeAction(2, "b.js", 3, 180);
  {
    reg::Key key;
    reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Notifications", key);
    key.writeString("Notification4File", "d.js");  // no other values: defaults
    key.writeString("Notification4OnHost", "agent7");
    uint8_t wait = 1;
    key.setValue("Notification4WaitForHost", reg::REG_DWORD, &wait, 1);
  }
  // 1 enabled back-end; 2 disabled; 3 front-end; 5 unreadable (no file); 4 defaults.
  writeAquirer(3, {{.id = 31, .actions = {{1, 1, 1}, {2, 1, 0}, {3, 0, 1}, {5, 1, 1}, {4, 1, 1}}}, {.id = 32}});
  std::vector<ktcore::ActionStoreStruct> lists;
  ktcore::LoadTargetActionLists({31, 32}, lists);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_TRUE(lists[1].Actions.empty());
  ASSERT_EQ(lists[0].Actions.size(), 3u);
  const ktcore::TargetActionStruct &a = lists[0].Actions[0];
  EXPECT_EQ(a.ActionId, 1);
  EXPECT_EQ(a.File, "a.js");
  EXPECT_EQ(a.OnAttempt, 2);
  EXPECT_EQ(a.ReNotifyMins, 30);
  EXPECT_EQ(a.Enabled, 1);
  const ktcore::TargetActionStruct &bad = lists[0].Actions[1];
  EXPECT_EQ(bad.ActionId, -1);
  EXPECT_EQ(bad.Enabled, 0);
  EXPECT_EQ(bad.OnAttempt, 0);
  const ktcore::TargetActionStruct &d = lists[0].Actions[2];
  EXPECT_EQ(d.OnAttempt, 3);
  EXPECT_EQ(d.ReNotifyMins, 180);
  EXPECT_EQ(d.OnHost, "agent7");
  EXPECT_EQ(d.WaitForHost, 1);

  // A list whose stored size is not count x 8 counts as no entries.
  uint8_t shortList[12] = {1, 0, 0, 0, 1, 1};
  currentKey().writeBinary("Target31Notifications", shortList, sizeof shortList);
  ktcore::LoadTargetActionLists({31}, lists);
  EXPECT_TRUE(lists[0].Actions.empty());

  // A damaged count (2 GB of entries) with the same short list: still no
  // entries, and no buffer for the count is made first.
  std::vector<uint8_t> record(3384);
  uint32_t size = 3384;
  ASSERT_EQ(currentKey().queryValue("Target31", nullptr, record.data(), &size), reg::Status::Success);
  putLe(record, 3372, 0x0FFFFFFF, 4);
  currentKey().writeBinary("Target31", record.data(), size);
  EXPECT_EXIT(std::_Exit(readActionsWithLittleSpace(31)), ::testing::ExitedWithCode(0), "");
}

TEST_F(AquirerData, HostChecksMatchByAddressOrNameWithinTheirWorkspace) {
  ktcore::RegisterHostCheck(3, 1, "10.0.0.5");
  ktcore::RegisterHostCheck(4, 1, "10.0.0.5");  // same host and workspace: replaces
  ktcore::RegisterHostCheck(5, 2, "10.0.0.5");
  ktcore::RegisterHostCheck(6, 1, "no-such-host.invalid");
  EXPECT_EQ(ktcore::FindHostCheck("10.0.0.5", 1), 4);
  EXPECT_EQ(ktcore::FindHostCheck("10.0.0.5", 2), 5);
  EXPECT_EQ(ktcore::FindHostCheck("NO-SUCH-HOST.invalid", 1), 6);
  EXPECT_EQ(ktcore::FindHostCheck("10.0.0.6", 1), -1);
  EXPECT_EQ(ktcore::UnregisterHostCheck(4, 2), 1);
  EXPECT_EQ(ktcore::UnregisterHostCheck(4, 1), 0);
  EXPECT_EQ(ktcore::FindHostCheck("10.0.0.5", 1), -1);
  ktcore::ClearHostChecks();
  EXPECT_EQ(ktcore::FindHostCheck("10.0.0.5", 2), -1);
}

}  // namespace

// A thousand aquirers stopping at once each store their targets' counters:
// written value by value, a few writers waited past the store's busy wait
// and their targets' counters were lost ("database is locked").
TEST_F(AquirerData, AThousandAquirersStoppingAtOnceKeepEveryTargetsUptime) {
  constexpr int kAquirers = 1000, kTargets = 100;
  std::vector<std::thread> threads;
  for (int a = 0; a < kAquirers; ++a)
    threads.emplace_back([a] {
      std::vector<ktcore::TargetUptime> uptimes;
      for (int t = 0; t < kTargets; ++t) uptimes.push_back({a * kTargets + t, {uint32_t(a), uint32_t(t), 7}});
      ktcore::WriteTargetUptimes(uptimes);
    });
  for (auto &t : threads) t.join();
  int missing = 0;
  for (int a = 0; a < kAquirers; ++a)
    for (int t = 0; t < kTargets; ++t) {
      uint32_t up[3] = {0, 0, 0};
      ktcore::ReadTargetUptime(a * kTargets + t, up);
      if (up[0] != uint32_t(a) || up[1] != uint32_t(t) || up[2] != 7) ++missing;
    }
  EXPECT_EQ(missing, 0);
}
