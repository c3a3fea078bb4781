// The service's compact target table against the console's record table: a
// row gives back every field of the stored record that the web model reads,
// the loads follow the stored lists as the console's loader does (targets
// listed twice, missing records, ids out of range), and texts are kept once
// and stay right through reloads and many edits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/config/config_keys.h"
#include "console/config/id_list.h"
#include "console/config/store_values.h"
#include "console/config/target_record.h"
#include "console/config/target_table.h"
#include "platform/registry.h"
#include "service/web_model_fixture.h"
#include "service/web_target_table.h"
#include "tests/test_root.h"

namespace ktservice {
namespace {

namespace reg = platform::registry;
using config::TargetRecord;

// A record with every field set, each to a value of its own.
TargetRecord fullRecord(int32_t id) {
  TargetRecord r;
  r.MasterId = 7;
  r.TargetId = id;
  r.Workspace = 3;
  r.ValueKind = kSampleKindDouble;
  r.Consolidation = 2;
  r.SourceType = config::kSourceScriptRemote;
  r.Role = 1;
  r.GraphType = 1;
  r.Timeout = 1500;
  r.RefreshRate = 4000;
  r.Multiplier = 2.5;
  r.Offset = -1.25;
  r.ValueMask = 0x0F0F;
  config::SetText(r.Host, "host-" + std::to_string(id));
  config::SetText(r.RemoteHost, "remote.example");
  config::SetText(r.Community, "private");
  config::SetText(r.ObjectId, ".1.3.6.1.2.1.1.3.0");
  r.MaxValue.SetInt32(900);
  config::SetText(r.ScriptFile, "/opt/probe.js");
  config::SetText(r.ScriptLanguage, "JScript");
  for (size_t i = 0; i < r.ScriptArgs.size(); ++i) config::SetText(r.ScriptArgs[i], "arg" + std::to_string(i));
  r.ScriptOutput = 4;
  config::SetText(r.CounterPath, "\\Processor(_Total)\\% Processor Time");
  r.HistorySize = 360;
  r.WarningValue.SetInt32(70);
  r.CriticalValue.SetInt32(90);
  r.AlarmOperator = '>';
  r.HostTest = 1;
  r.AquirerId = 12;
  r.GraphId = 5;
  r.LineColor = 0x00AABBCC;
  r.MarkType = 1;
  config::SetText(r.Title, "title " + std::to_string(id));
  r.AlarmCondition = 2;
  r.Actions = {{3, 1, 1}, {8, 0, 0}};
  return r;
}

TEST(WebTargetTable, ARowGivesBackEveryFieldTheWebReads) {
  WebTargetTable table;
  const TargetRecord record = fullRecord(42);
  const WebTarget row = table.FromRecord(record);
  const TargetRecord back = table.ToRecord(row);
  EXPECT_TRUE(back == fixture::webFields(record));
  // Compared as stored bytes too, so a field operator== would miss shows.
  EXPECT_EQ(config::SerializeTargetRecord(back), config::SerializeTargetRecord(fixture::webFields(record)));
  EXPECT_EQ(back.AlarmCondition, 2);
  // The fields it leaves out are the ones only the console and aquirers read.
  EXPECT_EQ(back.Timeout, 0);
  EXPECT_EQ(config::TextOf(back.Community), "");
  // A text as long as its field (no room lost to the pool).
  TargetRecord longText = record;
  config::SetText(longText.ScriptArgs[5], std::string(300, 'x'));
  EXPECT_EQ(config::TextOf(table.ToRecord(table.FromRecord(longText)).ScriptArgs[5]), std::string(254, 'x'));
}

TEST(WebTargetTable, TextsSharedByTargetsAreKeptOnce) {
  WebTargetTable table;
  std::vector<WebTarget> rows;
  for (int32_t id = 0; id < 1000; ++id) {
    TargetRecord r = fullRecord(id);
    config::SetText(r.Host, "shared.example");
    rows.push_back(table.FromRecord(r));
  }
  // Empty, the shared host, remote host, object id, script file, language,
  // six arguments, counter path, and 1000 titles.
  EXPECT_EQ(table.Texts().Count(), 1u + 12u + 1000u);
  EXPECT_EQ(rows[0].Host, rows[999].Host);
  EXPECT_EQ(table.Text(rows[999].Title), "title 999");
  EXPECT_EQ(rows[0].CounterPath, table.FromRecord(fullRecord(5)).CounterPath);
}

class WebTargetTableStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(reg::createKey(reg::Hive::User, std::string(config::ConfigKeyPaths::Current), key_), reg::Status::Success);
  }
  void listAquirers(const std::vector<int32_t> &ids) {
    ASSERT_EQ(config::WriteIdList(key_, "NumberThreads", "ThreadIDs", ids), reg::Status::Success);
  }
  void listTargets(int32_t aquirer, const std::vector<int32_t> &ids) {
    ASSERT_EQ(config::WriteIdList(key_, config::ValueName("Thread", aquirer, "NumTargets"),
                                  config::ValueName("Thread", aquirer, "TargetIDs"), ids),
              reg::Status::Success);
  }
  void store(int32_t id, TargetRecord r) { ASSERT_EQ(config::WriteTargetRecord(id, r, &key_), reg::Status::Success); }

  // Both tables from the store, row by row.
  void expectLikeTheConsolesTable(const WebTargetTable &table) {
    config::TargetTable console;
    config::LoadTargetTable(console);
    ASSERT_EQ(table.Count(), console.Count());
    EXPECT_EQ(table.IdMap, console.IdMap);
    for (int32_t i = 0; i < console.Count(); ++i)
      EXPECT_TRUE(table.ToRecord(table.Records[static_cast<size_t>(i)]) ==
                  fixture::webFields(console.Records[static_cast<size_t>(i)]))
          << "row " << i;
  }

  kttest::TestRoot root_;
  reg::Key key_;
};

TEST_F(WebTargetTableStore, LoadsTheStoredListsAsTheConsolesTableDoes) {
  // Aquirer 1: targets 0, 3 and 9 (9 has no record: a zeroed row); aquirer
  // 2: target 3 again (the map names the later row), -4 and an id past the
  // largest (both skipped); aquirer 5: an unreadable list.
  listAquirers({1, 2, 5});
  listTargets(1, {0, 3, 9});
  listTargets(2, {3, -4, config::kMaxTargetId + 1});
  ASSERT_EQ(key_.writeDword("Thread5NumTargets", 3), reg::Status::Success);
  store(0, fullRecord(0));
  store(3, fullRecord(3));

  WebTargetTable table;
  table.Load();
  expectLikeTheConsolesTable(table);
  ASSERT_EQ(table.Count(), 4);
  EXPECT_EQ(table.IdMap[3], 3);
  EXPECT_EQ(table.Records[3].AquirerId, 2);
  EXPECT_EQ(table.Text(table.Records[1].Title), "title 3");
  EXPECT_EQ(table.Text(table.Records[2].Title), "");
  EXPECT_EQ(table.Records[2].TargetId, 9);
}

// A definition large enough to be read by several threads gives the same
// table as the console's loader: rows in the listed order, across the parts
// the threads read, with their own texts (and a target listed again in a
// later part named by the later row); a reload of it keeps every row.
TEST_F(WebTargetTableStore, ALargeDefinitionReadInPartsGivesTheConsolesTable) {
  constexpr int32_t kTargets = 20000;
  std::vector<int32_t> first, second;
  for (int32_t id = 0; id < kTargets / 2; ++id) first.push_back(id);
  for (int32_t id = kTargets / 2; id < kTargets; ++id) second.push_back(id);
  second.push_back(7);
  second.push_back(kTargets + 5);  // no record: a zeroed row
  {
    reg::Transaction many(reg::Hive::User);
    listAquirers({1, 2});
    listTargets(1, first);
    listTargets(2, second);
    for (int32_t id = 0; id < kTargets; ++id) {
      TargetRecord r = fullRecord(id);
      config::SetText(r.Host, "host-" + std::to_string(id % 97));
      store(id, r);
    }
    ASSERT_EQ(many.commit(), reg::Status::Success);
  }
  WebTargetTable table;
  table.Load();
  ASSERT_EQ(table.Count(), kTargets + 2);
  expectLikeTheConsolesTable(table);
  EXPECT_EQ(table.IdMap[7], kTargets);
  EXPECT_EQ(table.Records[kTargets].AquirerId, 2);
  EXPECT_EQ(table.Text(table.Records[kTargets - 1].Title), "title " + std::to_string(kTargets - 1));
  EXPECT_EQ(table.Text(table.Records[kTargets + 1].Title), "");
  // Texts shared across the parts are kept once.
  EXPECT_EQ(table.Records[3].Host, table.Records[3 + 97 * 150].Host);

  table.Reload();
  ASSERT_EQ(table.Count(), kTargets + 2);
  expectLikeTheConsolesTable(table);
}

TEST_F(WebTargetTableStore, AReloadKeepsKnownRowsAndReadsNewOnes) {
  listAquirers({1});
  listTargets(1, {0, 1});
  store(0, fullRecord(0));
  store(1, fullRecord(1));
  WebTargetTable table;
  table.Load();
  table.Records[0].AlarmCondition = 1;

  // Target 0's record changes in the store, target 2 is added: the reload
  // keeps row 0 as it was (its condition too) and reads target 2.
  TargetRecord changed = fullRecord(0);
  config::SetText(changed.Title, "changed");
  store(0, changed);
  store(2, fullRecord(2));
  listTargets(1, {0, 1, 2});
  table.Reload();
  ASSERT_EQ(table.Count(), 3);
  EXPECT_EQ(table.Text(table.Records[0].Title), "title 0");
  EXPECT_EQ(table.Records[0].AlarmCondition, 1);
  EXPECT_EQ(table.Text(table.Records[1].Host), "host-1");
  EXPECT_EQ(table.Text(table.Records[2].Title), "title 2");

  // Without the aquirer list a reload changes nothing.
  ASSERT_EQ(key_.deleteValue("ThreadIDs"), reg::Status::Success);
  table.Reload();
  EXPECT_EQ(table.Count(), 3);
  EXPECT_EQ(table.Text(table.Records[2].Title), "title 2");
}

TEST_F(WebTargetTableStore, ManyEditsOfOneTargetKeepTheTextsRightAndThePoolBounded) {
  listAquirers({1});
  listTargets(1, {0, 1});
  store(0, fullRecord(0));
  store(1, fullRecord(1));
  WebTargetTable table;
  table.Load();

  for (int n = 0; n < 5000; ++n) {
    TargetRecord r = fullRecord(1);
    config::SetText(r.Title, "edit " + std::to_string(n));
    store(1, r);
    table.RereadRow(1, &key_);
  }
  EXPECT_EQ(table.Text(table.Records[1].Title), "edit 4999");
  EXPECT_EQ(table.Text(table.Records[0].Title), "title 0");
  EXPECT_EQ(table.Text(table.Records[0].ScriptArgs[5]), "arg5");
  EXPECT_LT(table.Texts().Count(), 2000u);

  // A record that is gone leaves the row as it was.
  ASSERT_EQ(key_.deleteValue("Target1"), reg::Status::Success);
  table.RereadRow(1, &key_);
  EXPECT_EQ(table.Text(table.Records[1].Title), "edit 4999");
  EXPECT_EQ(table.Records[1].RefreshRate, 4000);
}

}  // namespace
}  // namespace ktservice
