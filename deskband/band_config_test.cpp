// The band's target and workspace tables, built with the store's readers.
#include <gtest/gtest.h>

#include "console/config/target_record.h"
#include "deskband/band_config.h"
#include "platform/registry.h"
#include "tests/test_root.h"

namespace {

namespace reg = platform::registry;

class BandTables : public ::testing::Test {
 protected:
  void SetUp() override {
    band::ResetBandTablesForTesting();
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur_), reg::Status::Success);
  }
  void TearDown() override { band::ResetBandTablesForTesting(); }
  void list(const std::string &name, std::vector<int32_t> ids) {
    cur_.writeBinary(name, ids.data(), static_cast<uint32_t>(ids.size() * 4));
  }
  void record(int32_t id, int32_t storedAquirer, int32_t workspace, int32_t actions = 0) {
    config::TargetRecord r;
    r.TargetId = 999;
    r.AquirerId = storedAquirer;
    r.Workspace = workspace;
    for (int i = 0; i < actions; ++i) r.Actions.push_back({i, 1, 1});
    auto bytes = config::SerializeTargetRecord(r);
    cur_.writeBinary("Target" + std::to_string(id), bytes.data(), static_cast<uint32_t>(bytes.size()));
    auto list = config::SerializeActionList(r.Actions);
    cur_.writeBinary("Target" + std::to_string(id) + "Notifications", list.data(), static_cast<uint32_t>(list.size()));
  }
  void aquirers(std::vector<int32_t> ids) {
    cur_.writeDword("NumberThreads", static_cast<uint32_t>(ids.size()));
    list("ThreadIDs", ids);
  }
  void targets(int32_t aquirer, std::vector<int32_t> ids) {
    cur_.writeDword("Thread" + std::to_string(aquirer) + "NumTargets", static_cast<uint32_t>(ids.size()));
    list("Thread" + std::to_string(aquirer) + "TargetIDs", ids);
  }

  kttest::TestRoot root_;
  reg::Key cur_;
};

TEST_F(BandTables, RecordsInListOrderStampedWithTheirAquirer) {
  aquirers({4, 2});
  targets(4, {3, 1});
  targets(2, {5, 3});  // target 3 listed twice
  record(1, 77, 10);
  record(3, 77, 11);
  record(5, 77, 10, 2);
  band::LoadBandGraphList();
  auto t = band::BandTargets();
  ASSERT_EQ(t->Records.size(), 4u);
  std::vector<std::pair<int32_t, int32_t>> got;
  for (const auto &r : t->Records) got.emplace_back(r.TargetId, r.AquirerId);
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, int32_t>>{{3, 4}, {1, 4}, {5, 2}, {3, 2}}));
  EXPECT_EQ(t->Index, (std::vector<int32_t>{-1, 1, -1, 3, -1, 2}));  // 3 points to the later record
  EXPECT_EQ(t->find(5)->Actions.size(), 2u);
  EXPECT_EQ(t->find(2), nullptr);
  EXPECT_EQ(t->find(6), nullptr);
}

TEST_F(BandTables, BadListsAndMissingRecords) {
  aquirers({4, 2});
  targets(4, {1});
  targets(2, {5});
  record(1, 4, 10);
  record(5, 2, 10);
  band::LoadBandGraphList();
  auto first = band::BandTargets();
  ASSERT_EQ(first->Records.size(), 2u);

  // ThreadIDs shorter than NumberThreads x 4: the table stays.
  cur_.writeDword("NumberThreads", 3);
  band::LoadBandGraphList();
  EXPECT_EQ(band::BandTargets(), first);

  // An aquirer whose count is 3 but whose list holds 8 bytes adds nothing; a
  // listed target without a record is left out; a record whose action list
  // is missing enters without actions.
  aquirers({4, 2, 6});
  cur_.writeDword("Thread4NumTargets", 3);
  list("Thread4TargetIDs", {1, 7});
  targets(6, {8, 9});
  record(9, 6, 12, 3);
  cur_.deleteValue("Target9Notifications");
  band::LoadBandGraphList();
  auto t = band::BandTargets();
  std::vector<int32_t> ids;
  for (const auto &r : t->Records) ids.push_back(r.TargetId);
  EXPECT_EQ(ids, (std::vector<int32_t>{5, 9}));
  EXPECT_TRUE(t->find(9)->Actions.empty());
  // The earlier snapshot is still whole for whoever holds it.
  EXPECT_EQ(first->Records.size(), 2u);
}

TEST_F(BandTables, WorkspacesWithTheirModeOffViewers) {
  cur_.writeDword("WorkspaceCount", 3);
  list("WorkspaceNos", {0, 4, 9});
  cur_.writeDword("Workspace4SettingModeOffViewers", 1);
  cur_.writeDword("Workspace9SettingModeOffViewers", 0);
  band::LoadBandWorkspaces();
  auto w = band::BandWorkspaces();
  ASSERT_EQ(w->Workspaces.size(), 3u);
  EXPECT_EQ(w->Workspaces[0].Id, 0);
  EXPECT_EQ(w->Workspaces[0].ModeOffViewers, 2);  // missing: Off
  EXPECT_EQ(w->Workspaces[1].ModeOffViewers, 1);
  EXPECT_EQ(w->Workspaces[2].ModeOffViewers, 0);
  cur_.writeDword("WorkspaceCount", 4);
  band::LoadBandWorkspaces();
  EXPECT_TRUE(band::BandWorkspaces()->Workspaces.empty());
}

}  // namespace
