#include "console/config/aquirer_lists.h"

#include <cstring>

#include "console/config/config_test_fixture.h"

namespace config {
namespace {

using testing::Recorded;
using Log = std::vector<Recorded>;

class AquirerListsTest : public testing::StoreTest {
 protected:
  // A target as a wizard makes it: own fields from its id, shared fields
  // from `shared`, written and then listed under the aquirer.
  void Create(int32_t aquirer, int32_t id, int32_t master, const char *shared) {
    TargetRecord r;
    r.MasterId = master;
    r.AquirerId = aquirer;
    r.SourceType = kSourceSnmp;
    r.Timeout = 1000 + id;
    r.RefreshRate = 5000 + id;
    SetText(r.Host, std::string(shared) + ".host");
    SetText(r.RemoteHost, std::string(shared) + ".agent");
    SetText(r.Community, std::string(shared) + ".community");
    SetText(r.ScriptFile, std::string(shared) + ".js");
    SetText(r.ScriptLanguage, "JScript");
    for (auto &arg : r.ScriptArgs) SetText(arg, shared);
    SetText(r.ObjectId, "1.3.6." + std::to_string(id));
    SetText(r.Title, "title" + std::to_string(id));
    r.HistorySize = 360 + id;
    WriteTargetRecord(id, r);
    ASSERT_TRUE(AddTargetToThread(aquirer, id));
  }
  // The aquirer of the examples: targets 4 (master), 7 and 9 on aquirer 1.
  void MakeAquirer1() {
    Create(1, 4, -1, "m4");
    Create(1, 7, 4, "m4");
    Create(1, 9, 4, "m4");
    LoadTargetTable(table);
    fake.log.clear();
  }
  TargetRecord Stored(int32_t id) {
    const auto bytes = Raw(ValueName("Target", id));
    EXPECT_EQ(bytes.size(), kTargetRecordSize);
    TargetRecord r;
    int32_t count = 0;
    if (bytes.size() == kTargetRecordSize) DeserializeTargetRecord(bytes.data(), r, count);
    return r;
  }
  static int32_t MasterIdAt(const std::vector<uint8_t> &bytes) {
    int32_t v;
    std::memcpy(&v, bytes.data(), 4);
    return v;
  }

  TargetTable table;
};

TEST_F(AquirerListsTest, CreatingAnAquirerWritesBothLists) {
  MakeAquirer1();
  Create(2, 11, -1, "m11");
  EXPECT_EQ(RawDword("NumberThreads"), 2u);
  EXPECT_EQ(Raw("ThreadIDs"), Ids({1, 2}));
  EXPECT_EQ(RawDword("Thread1NumTargets"), 3u);
  EXPECT_EQ(Raw("Thread1TargetIDs"), Ids({4, 7, 9}));
  EXPECT_EQ(RawDword("Thread2NumTargets"), 1u);
  EXPECT_EQ(Raw("Thread2TargetIDs"), Ids({11}));
  // Adding again changes nothing; nothing is announced by the list editor.
  fake.log.clear();
  EXPECT_TRUE(AddTargetToThread(2, 11));
  EXPECT_EQ(Raw("ThreadIDs"), Ids({1, 2}));
  EXPECT_EQ(Raw("Thread2TargetIDs"), Ids({11}));
  EXPECT_TRUE(fake.log.empty());

  LoadTargetTable(table);
  EXPECT_EQ(FindThreadMasterTarget(table, 1), 4);
  EXPECT_EQ(FindThreadMasterTarget(table, 2), 11);
  EXPECT_EQ(FindThreadMasterTarget(table, 3), -1);
  EXPECT_EQ(CountLinkedTargets(table, 4), 2);
  EXPECT_EQ(GetLinkedTarget(table, 4, 1), 9);
  EXPECT_EQ(GetLinkedTarget(table, 4, 2), -1);
}

TEST_F(AquirerListsTest, AddRefusesADamagedList) {
  MakeAquirer1();
  Current().writeDword("Thread1NumTargets", 5);
  EXPECT_FALSE(AddTargetToThread(1, 12));
  EXPECT_EQ(Raw("Thread1TargetIDs"), Ids({4, 7, 9}));
  EXPECT_EQ(RawDword("Thread1NumTargets"), 5u);
}

TEST_F(AquirerListsTest, RemovingTheMasterHandsOver) {
  MakeAquirer1();
  RemoveTargetFromThread(table, 4, false);

  EXPECT_EQ(RawDword("NumberThreads"), 1u);
  EXPECT_EQ(Raw("ThreadIDs"), Ids({1}));
  EXPECT_EQ(RawDword("Thread1NumTargets"), 2u);
  EXPECT_EQ(Raw("Thread1TargetIDs"), Ids({7, 9}));

  // Target 7 is the master with 4's shared settings and its own others.
  const TargetRecord old = Stored(4);
  const TargetRecord seven = Stored(7);
  EXPECT_EQ(seven.MasterId, -1);
  EXPECT_EQ(seven.TargetId, 7);
  EXPECT_EQ(seven.Timeout, 1004);
  EXPECT_EQ(seven.RefreshRate, 5004);
  EXPECT_EQ(TextOf(seven.Host), "m4.host");
  EXPECT_EQ(TextOf(seven.RemoteHost), "m4.agent");
  EXPECT_EQ(TextOf(seven.Community), "m4.community");
  EXPECT_EQ(TextOf(seven.ScriptFile), "m4.js");
  EXPECT_EQ(seven.ScriptArgs, old.ScriptArgs);
  EXPECT_EQ(TextOf(seven.ObjectId), "1.3.6.7");
  EXPECT_EQ(TextOf(seven.Title), "title7");
  EXPECT_EQ(seven.HistorySize, 367);

  // Target 9 names the new master and is otherwise unchanged.
  const auto nineBytes = Raw("Target9");
  EXPECT_EQ(MasterIdAt(nineBytes), 7);
  TargetRecord nine = Stored(9);
  EXPECT_EQ(nine.Timeout, 1009);
  EXPECT_EQ(TextOf(nine.Title), "title9");

  // The old record stays until its id is handed out again.
  EXPECT_EQ(old.MasterId, -1);

  EXPECT_EQ(fake.log, (Log{{"dirty", 7, 0}, {"view", 7, 0}, {"view", 9, 0}, {"restart", 1, 0}, {"dirty", 4, 1}}));

  int32_t index = -1;
  EXPECT_FALSE(TargetIdToIndex(table, 4, index));
  EXPECT_EQ(table.Count(), 2);
  EXPECT_EQ(FindThreadMasterTarget(table, 1), 7);
  EXPECT_EQ(CountLinkedTargets(table, 7), 1);  // the in-memory copy follows the stored one
  EXPECT_EQ(GetLinkedTarget(table, 7, 0), 9);
}

TEST_F(AquirerListsTest, RemovingALaterTargetChangesNoRecord) {
  MakeAquirer1();
  const auto four = Raw("Target4"), seven = Raw("Target7");
  RemoveTargetFromThread(table, 9, false);
  EXPECT_EQ(Raw("Thread1TargetIDs"), Ids({4, 7}));
  EXPECT_EQ(RawDword("Thread1NumTargets"), 2u);
  EXPECT_EQ(Raw("Target4"), four);
  EXPECT_EQ(Raw("Target7"), seven);
  EXPECT_EQ(fake.log, (Log{{"restart", 1, 0}, {"dirty", 9, 1}}));
  EXPECT_EQ(table.Count(), 2);
}

TEST_F(AquirerListsTest, RemovingTheOnlyTargetDropsTheAquirer) {
  MakeAquirer1();
  Create(2, 11, -1, "m11");
  LoadTargetTable(table);
  fake.log.clear();
  RemoveTargetFromThread(table, 11, false);
  EXPECT_EQ(RawDword("NumberThreads"), 1u);
  EXPECT_EQ(Raw("ThreadIDs"), Ids({1}));
  EXPECT_FALSE(Exists("Thread2NumTargets"));
  EXPECT_FALSE(Exists("Thread2TargetIDs"));  // nothing of the aquirer stays
  EXPECT_EQ(fake.log, (Log{{"stop", 2, 0}, {"dirty", 11, 1}}));
  EXPECT_EQ(table.Count(), 3);
}

TEST_F(AquirerListsTest, QuietRemovalSendsNoAquirerRequest) {
  MakeAquirer1();
  RemoveTargetFromThread(table, 7, true);
  EXPECT_EQ(Raw("Thread1TargetIDs"), Ids({4, 9}));
  EXPECT_EQ(fake.log, (Log{{"dirty", 7, 1}}));
}

TEST_F(AquirerListsTest, ATargetMissingFromItsStoredListIsOnlyAnnounced) {
  MakeAquirer1();
  PutList("Thread1NumTargets", "Thread1TargetIDs", {4, 9});
  RemoveTargetFromThread(table, 7, false);
  EXPECT_EQ(Raw("Thread1TargetIDs"), Ids({4, 9}));
  EXPECT_EQ(fake.log, (Log{{"dirty", 7, 1}}));

  // A damaged list counts as empty: nothing written, only the announcement.
  fake.log.clear();
  Current().writeDword("Thread1NumTargets", 3);
  RemoveTargetFromThread(table, 4, false);
  EXPECT_EQ(Raw("Thread1TargetIDs"), Ids({4, 9}));
  EXPECT_EQ(RawDword("Thread1NumTargets"), 3u);
  EXPECT_EQ(fake.log, (Log{{"dirty", 4, 1}}));

  // A target the table does not hold is left alone altogether.
  fake.log.clear();
  RemoveTargetFromThread(table, 50, false);
  EXPECT_TRUE(fake.log.empty());
}

TEST_F(AquirerListsTest, MovingATargetBetweenAquirers) {
  MakeAquirer1();
  Create(2, 11, -1, "m11");
  LoadTargetTable(table);
  fake.log.clear();

  // Off aquirer 1 (which is restarted), onto aquirer 2 under its master.
  RemoveTargetFromThread(table, 9, false);
  TargetRecord moved = Stored(9);
  moved.AquirerId = 2;
  moved.MasterId = FindThreadMasterTarget(table, 2);
  TargetRecord master = Stored(11);
  CopySharedTargetFields(master, moved);
  WriteTargetRecord(9, moved);
  ASSERT_TRUE(AddTargetToThread(2, 9));
  ReloadTargetTable(table);

  EXPECT_EQ(Raw("ThreadIDs"), Ids({1, 2}));
  EXPECT_EQ(Raw("Thread1TargetIDs"), Ids({4, 7}));
  EXPECT_EQ(RawDword("Thread1NumTargets"), 2u);
  EXPECT_EQ(Raw("Thread2TargetIDs"), Ids({11, 9}));
  EXPECT_EQ(RawDword("Thread2NumTargets"), 2u);
  const TargetRecord stored = Stored(9);
  EXPECT_EQ(stored.MasterId, 11);
  EXPECT_EQ(stored.AquirerId, 2);
  EXPECT_EQ(TextOf(stored.Host), "m11.host");
  EXPECT_EQ(TextOf(stored.Title), "title9");

  int32_t index = -1;
  ASSERT_TRUE(TargetIdToIndex(table, 9, index));
  EXPECT_EQ(table.Records[static_cast<size_t>(index)].AquirerId, 2);
  EXPECT_EQ(GetLinkedTarget(table, 11, 0), 9);
}

TEST_F(AquirerListsTest, ListReadersReportTheSizeTest) {
  MakeAquirer1();
  EXPECT_EQ(ReadThreadCount(), 1);
  std::vector<int32_t> ids;
  EXPECT_EQ(ReadThreadIds(ids, 1), 0);
  EXPECT_EQ(ids, std::vector<int32_t>{1});
  EXPECT_EQ(ReadThreadIds(ids, 2), 1);
  EXPECT_EQ(ReadThreadTargetCount(1), 3);
  EXPECT_EQ(ReadThreadTargetCount(8), 0);
  EXPECT_EQ(ReadThreadTargetIds(1, ids, 3), 0);
  EXPECT_EQ(ids, (std::vector<int32_t>{4, 7, 9}));
  EXPECT_EQ(ReadThreadTargetIds(1, ids, 2), -1);
  EXPECT_EQ(ReadThreadTargetIds(8, ids, 1), 2);  // the read fails: not found
  platform::registry::deleteKey(platform::registry::Hive::User, ConfigKeyPaths::Current);
  EXPECT_EQ(ReadThreadTargetIds(1, ids, 3), 1);
  EXPECT_EQ(ReadThreadCount(), 0);
}

TEST_F(AquirerListsTest, RestampChangesOnlyTheMasterId) {
  MakeAquirer1();
  auto before = Raw("Target9");
  EXPECT_EQ(RestampTargetMaster(9, 21), platform::registry::Status::Success);
  auto after = Raw("Target9");
  EXPECT_EQ(MasterIdAt(after), 21);
  std::memcpy(after.data(), before.data(), 4);
  EXPECT_EQ(after, before);
  EXPECT_TRUE(fake.log.empty());
  EXPECT_EQ(RestampTargetMaster(30, 4), platform::registry::Status::NotFound);
  EXPECT_FALSE(Exists("Target30"));
}

}  // namespace
}  // namespace config
