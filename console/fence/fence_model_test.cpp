// The fence model: cells of every alarm kind and zone read back, thresholds
// per level written into the target, the energizer list from a controller
// emulated by snmpd, the table operations and the zones a second wizard run
// finds again.
#include <gtest/gtest.h>

#include <cstring>

#include "console/config/aquirer_lists.h"
#include "console/config/config_test_fixture.h"
#include "console/config/front_end_actions.h"
#include "console/config/target_table.h"
#include "console/fence/fence_agent_fixture.h"
#include "console/fence/fence_model.h"
#include "console/messages/grid_messages.h"

namespace {

class RecordingHooks : public console::TargetOpsHooks {
 public:
  bool ViewExists() override { return true; }
  void SendToView(uint32_t m, uintptr_t, intptr_t l) override { told.emplace_back(m, l); }
  void PostToView(uint32_t m, uintptr_t, intptr_t l) override { told.emplace_back(m, l); }
  void PostToSideBar(uint32_t, uintptr_t, intptr_t) override {}
  void StartThreadWithViewMode(int32_t) override {}
  std::vector<std::pair<uint32_t, intptr_t>> told;
};

// Written from the kind table: kind, zone (-1 for kinds without zones),
// the cell of energizer 3 (row 2), or "" where the kind has no column.
struct CellCase {
  int Kind;
  int Zone;
  const char *Oid;
};
const CellCase kCells[] = {
    {0, -1, ".1.3.6.1.4.1.17345.16.2.1.0.2"},   {1, -1, ".1.3.6.1.4.1.17345.16.2.1.6.2"},
    {2, -1, ".1.3.6.1.4.1.17345.16.2.1.1.2"},   {3, -1, ".1.3.6.1.4.1.17345.16.2.1.7.2"},
    {4, -1, ".1.3.6.1.4.1.17345.16.2.1.24.2"},  {5, 0, ".1.3.6.1.4.1.17345.16.2.1.10.2"},
    {5, 1, ".1.3.6.1.4.1.17345.16.2.1.11.2"},   {5, 2, ".1.3.6.1.4.1.17345.16.2.1.12.2"},
    {5, 3, ".1.3.6.1.4.1.17345.16.2.1.13.2"},   {6, 0, ".1.3.6.1.4.1.17345.16.2.1.16.2"},
    {6, 1, ".1.3.6.1.4.1.17345.16.2.1.17.2"},   {6, 2, ".1.3.6.1.4.1.17345.16.2.1.18.2"},
    {6, 3, ".1.3.6.1.4.1.17345.16.2.1.19.2"},   {7, 0, ".1.3.6.1.4.1.17345.16.2.1.2.2"},
    {7, 1, ".1.3.6.1.4.1.17345.16.2.1.3.2"},    {7, 2, ".1.3.6.1.4.1.17345.16.2.1.4.2"},
    {7, 3, ".1.3.6.1.4.1.17345.16.2.1.5.2"},    {8, -1, ".1.3.6.1.4.1.17345.16.2.1.8.2"},
    {9, -1, ".1.3.6.1.4.1.17345.16.2.1.9.2"},   {10, -1, ".1.3.6.1.4.1.17345.16.2.1.15.2"},
    {11, 0, ""},                                {11, 1, ""},
    {11, 2, ".1.3.6.1.4.1.17345.16.2.1.20.2"},  {11, 3, ".1.3.6.1.4.1.17345.16.2.1.21.2"},
    {12, 0, ".1.3.6.1.4.1.17345.16.2.1.22.2"},  {12, 1, ".1.3.6.1.4.1.17345.16.2.1.23.2"},
    {12, 2, ""},                                {12, 3, ""},
    {5, -1, ""},                                {13, -1, ""},
};

TEST(FenceCells, EveryKindAndZoneFormsItsCellAndReadsBack) {
  for (const CellCase &c : kCells) {
    SCOPED_TRACE(std::to_string(c.Kind) + "/" + std::to_string(c.Zone));
    const auto oid = fence::FenceAlarmOid(c.Kind, 3, c.Zone);
    if (*c.Oid == 0) {
      EXPECT_FALSE(oid.has_value());
      continue;
    }
    ASSERT_TRUE(oid.has_value());
    EXPECT_EQ(*oid, c.Oid);
    int column = -1, row = -1, kind = -1, zone = -2;
    ASSERT_TRUE(fence::ParseFenceOid(*oid, column, row));
    EXPECT_EQ(row + 1, 3);
    ASSERT_TRUE(fence::FenceKindOfColumn(column, kind, zone));
    EXPECT_EQ(kind, c.Kind);
    EXPECT_EQ(zone, c.Zone);
  }
  // Kinds without zones ignore the zone given.
  EXPECT_EQ(fence::FenceAlarmOid(3, 3, 2).value_or(""), ".1.3.6.1.4.1.17345.16.2.1.7.2");
  // Energizer 1 is row 0; energizers outside 1-32 form nothing.
  EXPECT_EQ(fence::FenceAlarmOid(7, 1, 3).value_or(""), ".1.3.6.1.4.1.17345.16.2.1.5.0");
  EXPECT_EQ(fence::FenceAlarmOid(0, 32, -1).value_or(""), ".1.3.6.1.4.1.17345.16.2.1.0.31");
  EXPECT_FALSE(fence::FenceAlarmOid(0, 0, -1).has_value());
  EXPECT_FALSE(fence::FenceAlarmOid(0, 33, -1).has_value());
  int kind = 0, zone = 0;
  EXPECT_FALSE(fence::FenceKindOfColumn(14, kind, zone));
  EXPECT_FALSE(fence::FenceKindOfColumn(25, kind, zone));
  int column = 0, row = 0;
  EXPECT_FALSE(fence::ParseFenceOid("7", column, row));
  EXPECT_FALSE(fence::ParseFenceOid(".1.3.x.2", column, row));
  EXPECT_FALSE(fence::ParseFenceOid(".1.3.6.", column, row));
}

TEST(FenceCells, NamesRefreshAndValuesOfTheKinds) {
  struct Row {
    const char *Name;
    int32_t Refresh;
    int32_t Value;
  };
  const Row rows[] = {{"Energizer OFF", 3000, 0},       {"Mains power OFF", 10000, 0},
                      {"Fence Voltage LOW", 3000, 0},   {"Lid OPEN", 3000, 1},
                      {"Battery LOW", 10000, 1},        {"Zone BYPASSED", 10000, 1},
                      {"Zone Alarm ACTIVE", 1000, 1},   {"Zone Memory Alarm ACTIVE", 1000, 1},
                      {"Service Unit", 10000, 1},       {"Comms Failure", 10000, 0},
                      {"Sync Lost", 10000, 1},          {"Gate Immedate", 10000, 1},
                      {"Check Fence", 10000, 1}};
  for (int k = 0; k < fence::kKindCount; ++k) {
    const fence::FenceAlarmKind *kind = fence::FindFenceAlarmKind(k);
    ASSERT_NE(kind, nullptr);
    EXPECT_STREQ(kind->Name, rows[k].Name);
    EXPECT_EQ(kind->RefreshMs, rows[k].Refresh);
    EXPECT_EQ(kind->Value, rows[k].Value);
  }
  EXPECT_EQ(fence::FindFenceAlarmKind(13), nullptr);
  EXPECT_STREQ(fence::FenceZoneName(0), "Fence 1");
  EXPECT_STREQ(fence::FenceZoneName(3), "Gate 2");
  EXPECT_EQ(fence::FindFenceZone("Gate 1"), 2);
  EXPECT_EQ(fence::FindFenceZone("gate 1"), -1);
}

class FenceStoreTest : public config::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    m.Workspaces.ShownNumber = 0;
    config::LoadTargetTable(m.Targets);
  }
  std::vector<uint8_t> stored(int32_t id) { return Raw("Target" + std::to_string(id)); }
  static int32_t le32(const std::vector<uint8_t> &b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  }
  static std::string text(const std::vector<uint8_t> &b, size_t at) {
    return std::string(reinterpret_cast<const char *>(b.data() + at));
  }
  int32_t alarm(int kind, int energizer, int zone, int level, const std::string &name, int32_t index = -1,
                const std::string &host = "10.1.1.9") {
    fence::FenceAlarmRequest r;
    r.TargetIndex = index;
    r.Kind = kind;
    r.EnergizerNumber = energizer;
    r.Host = host;
    r.Name = name;
    r.Community = "fencecom";
    r.Zone = zone;
    r.Level = level;
    return fence::CreateFenceAlarm(m, hooks, r);
  }
  config::ConsoleModel m;
  RecordingHooks hooks;
};

TEST_F(FenceStoreTest, AnAlarmIsAnSnmpTargetWithTheThresholdsOfItsLevel) {
  struct Case {
    int Kind, Energizer, Zone, Level;
    const char *Oid;
    int32_t Refresh, Warning, Critical;
  };
  const Case cases[] = {
      {3, 3, -1, fence::kLevelCritical, ".1.3.6.1.4.1.17345.16.2.1.7.2", 3000, 255, 1},
      {9, 1, -1, fence::kLevelWarning, ".1.3.6.1.4.1.17345.16.2.1.9.0", 10000, 0, 255},
      {6, 2, 1, fence::kLevelCritical, ".1.3.6.1.4.1.17345.16.2.1.17.1", 1000, 255, 1},
      {1, 2, -1, fence::kLevelWarning, ".1.3.6.1.4.1.17345.16.2.1.6.1", 10000, 0, 255},
  };
  for (const Case &c : cases) {
    const int32_t id = alarm(c.Kind, c.Energizer, c.Zone, c.Level, "A");
    ASSERT_GE(id, 0);
    const std::vector<uint8_t> b = stored(id);
    ASSERT_EQ(b.size(), 3384u);
    SCOPED_TRACE(c.Oid);
    EXPECT_EQ(b[14], 1);  // SNMP
    EXPECT_EQ(b[15], 1);  // alarm
    EXPECT_EQ(le32(b, 20), 10000);
    EXPECT_EQ(le32(b, 24), c.Refresh);
    EXPECT_EQ(le32(b, 48), 1);  // and value with 1
    EXPECT_EQ(text(b, 52), "10.1.1.9");
    EXPECT_EQ(text(b, 562), "fencecom");
    EXPECT_EQ(text(b, 817), c.Oid);
    EXPECT_EQ(le32(b, 3168), c.Warning);
    EXPECT_EQ(le32(b, 3184), c.Critical);
    EXPECT_EQ(b[3200], '=');
  }
  // A kind and zone that form no cell write nothing.
  const int32_t before = m.Targets.Count();
  EXPECT_EQ(alarm(11, 1, 0, fence::kLevelCritical, "none"), -1);
  EXPECT_EQ(alarm(12, 1, -1, fence::kLevelCritical, "none"), -1);
  EXPECT_EQ(m.Targets.Count(), before);
}

TEST_F(FenceStoreTest, RewritingAnAlarmKeepsItsIdAndActionsAndExchangesTheThresholds) {
  const int32_t id = alarm(7, 1, 1, fence::kLevelCritical, "North");
  ASSERT_GE(id, 0);
  ASSERT_EQ(config::AddActionToTarget(m.Targets, id, 4, config::kActionFrontEnd, 1), 0);
  config::SaveTargetById(m.Targets, id);
  int32_t index = -1;
  ASSERT_TRUE(config::TargetIdToIndex(m.Targets, id, index));
  EXPECT_EQ(alarm(7, 1, 1, fence::kLevelWarning, "North fence", index), id);
  const std::vector<uint8_t> b = stored(id);
  EXPECT_EQ(le32(b, 3168), 1);
  EXPECT_EQ(le32(b, 3184), 255);
  EXPECT_EQ(text(b, 3217), "North fence");
  EXPECT_EQ(le32(b, 3372), 1);  // the action stays attached
  EXPECT_EQ(m.Targets.Records[size_t(index)].Actions.size(), 1u);
}

TEST(FenceTable, OperationsKeepAddressesUniqueAndSlotsByNumber) {
  fence::FenceControllerTable t;
  EXPECT_EQ(fence::AddFenceController(t, "10.0.0.5", "Tolmar Management System A"), 0);
  EXPECT_EQ(fence::AddFenceController(t, "10.0.0.6", ""), 1);
  EXPECT_EQ(fence::AddFenceController(t, "10.0.0.5", "other"), 0);
  EXPECT_EQ(t.Entries[0].Description, "Tolmar Management System A");
  EXPECT_EQ(fence::FindFenceController(t, "10.0.0.6"), 1);
  EXPECT_EQ(fence::FindFenceController(t, "10.0.0.60"), -1);
  EXPECT_EQ(fence::AddEnergizerSlot(t, 0, 4), 0);
  EXPECT_EQ(fence::AddEnergizerSlot(t, 0, 2), 1);
  EXPECT_EQ(fence::AddEnergizerSlot(t, 0, 4), 0);
  EXPECT_EQ(fence::AddEnergizerSlot(t, 7, 4), -1);
  EXPECT_FALSE(t.Entries[0].Energizers[1].Zones[3].Name.has_value());
  EXPECT_EQ(t.Entries[0].Energizers[1].Zones[3].LinesAction, -1);
  EXPECT_EQ(t.Entries[0].Energizers[1].Zones[3].AlarmTarget, -1);
  EXPECT_FALSE(fence::AnyZoneNamed(t));
  t.Entries[0].Energizers[1].Zones[2].Name = "Yard gate";
  EXPECT_TRUE(fence::AnyZoneNamed(t));
  EXPECT_EQ(fence::RemoveEnergizerSlot(t, 0, 9), 1);
  EXPECT_EQ(fence::RemoveEnergizerSlot(t, 0, 4), 0);
  ASSERT_EQ(t.Entries[0].EnergizerCount(), 1);
  EXPECT_EQ(t.Entries[0].Energizers[0].Number, 2);
  EXPECT_EQ(fence::RemoveFenceController(t, 0), 0);
  EXPECT_EQ(t.Entries[0].Address, "10.0.0.6");
  fence::ClearFenceControllers(t);
  EXPECT_EQ(t.Count(), 0);
}

TEST_F(FenceStoreTest, ExistingZonesAreFoundByTheirMemoryAlarmsAndLinesActions) {
  // Energizer 2 of 10.1.1.9: "Gate 2" (column 5) with a Lines action, "Fence 1"
  // (column 2) without; a bypass alarm (column 10), energizer 1's and
  // another controller's memory alarms are not taken.
  config::LinesColors colors;
  const int32_t at = config::SetLinesAction(m, -1, "Gate 2 line", {{5, 6}, {7, 8}}, colors);
  const int32_t linesId = m.NotificGraphics.Entries[size_t(at)].Id;
  const int32_t gate = alarm(7, 2, 3, fence::kLevelCritical, "Back gate");
  config::AddActionToTarget(m.Targets, gate, linesId, config::kActionFrontEnd, 1);
  const int32_t fence1 = alarm(7, 2, 0, fence::kLevelCritical, "Paddock");
  alarm(5, 2, 1, fence::kLevelWarning, "Bypass (x)");
  alarm(7, 1, 1, fence::kLevelCritical, "Energizer one");
  alarm(7, 2, 2, fence::kLevelCritical, "Elsewhere", -1, "10.1.1.10");
  fence::FenceControllerTable t;
  fence::AddFenceController(t, "10.1.1.9", "");
  fence::AddEnergizerSlot(t, 0, 2);
  fence::LoadExistingZones(t, m, 0, 0, 2);
  const fence::EnergizerSlot &s = t.Entries[0].Energizers[0];
  EXPECT_EQ(s.Zones[0].Name.value_or("-"), "Paddock");
  EXPECT_FALSE(s.Zones[1].Name.has_value());
  EXPECT_FALSE(s.Zones[2].Name.has_value());
  EXPECT_EQ(s.Zones[3].Name.value_or("-"), "Back gate");
  int32_t index = -1;
  ASSERT_TRUE(config::TargetIdToIndex(m.Targets, gate, index));
  EXPECT_EQ(s.Zones[3].AlarmTarget, index);
  EXPECT_EQ(s.Zones[3].LinesAction, linesId);
  EXPECT_EQ(s.Zones[3].Points, (std::vector<config::PickedPoint>{{5, 6}, {7, 8}}));
  ASSERT_TRUE(config::TargetIdToIndex(m.Targets, fence1, index));
  EXPECT_EQ(s.Zones[0].AlarmTarget, index);
  EXPECT_EQ(s.Zones[0].LinesAction, -1);
  EXPECT_TRUE(s.Zones[0].Points.empty());
}

TEST(FenceAgentTest, TheEnergizerListReadsColumnNineUpToThirtyTwo) {
  fencetest::FenceAgent agent;
  agent.setCells(fencetest::FenceAgent::Table({0, 1, 3, 31}));
  ASSERT_TRUE(agent.start("fence62", "Tolmar Management System 4.1"));
  bool failed = true;
  EXPECT_EQ(fence::ReadPresentEnergizers(agent.agent(), "fence62", &failed), (std::vector<int>{1, 2, 4, 32}));
  EXPECT_FALSE(failed);
  EXPECT_EQ(fence::SnmpGetInteger(agent.agent(), "fence62", fence::CellOid(9, 4)), 1);
  EXPECT_EQ(fence::SnmpGetInteger(agent.agent(), "fence62", fence::CellOid(9, 3)), 0);
  // A cell the agent does not serve reads as -1.
  EXPECT_EQ(fence::SnmpGetInteger(agent.agent(), "fence62", fence::CellOid(30, 1)), -1);
  // A failing first row gives an empty list at once, whatever later rows
  // would answer.
  auto cells = fencetest::FenceAgent::Table({0, 1, 3, 31});
  cells.erase({9, 0});
  agent.setCells(cells);
  EXPECT_TRUE(fence::ReadPresentEnergizers(agent.agent(), "fence62", &failed).empty());
  EXPECT_TRUE(failed);
  // A walk that fails half-way keeps what it found.
  cells = fencetest::FenceAgent::Table({0, 1, 3, 31});
  cells.erase({9, 2});
  agent.setCells(cells);
  EXPECT_EQ(fence::ReadPresentEnergizers(agent.agent(), "fence62", &failed), (std::vector<int>{1, 2}));
  EXPECT_TRUE(failed);
}

}  // namespace
