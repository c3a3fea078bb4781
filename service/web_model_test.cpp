// The service's web model against a real store: a rich definition stored
// with the console's own layout writer loads field by field; item-dirty
// signals, alarm notifications, tracked devices and action levels change it
// as the console's edits and the aquirer app's notifications say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/config/action_store.h"
#include "console/config/aquirer_lists.h"
#include "console/config/store_values.h"
#include "console/config/element_table.h"
#include "console/config/graph_store.h"
#include "console/config/id_list.h"
#include "console/config/layout_file.h"
#include "console/config/target_record.h"
#include "console/config/target_table.h"
#include "platform/registry.h"
#include "service/service_hooks.h"
#include "service/service_pipe_helper.h"
#include "service/web_model.h"
#include "service/web_model_fixture.h"
#include "tests/test_root.h"

namespace ktservice {
namespace {

namespace reg = platform::registry;
using config::TargetRecord;
using namespace ktservice::fixture;

class WebModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config::LayoutSession session;
    session.HomePath = root_.path() + "/home/";
    ASSERT_EQ(config::StoreLayout(definition_, session), 0);
    model_.Load();
    model_.LoadServiceGraphsAndElements();
    model_.AttachDevicesAndRefresh();
  }

  reg::Key current() {
    reg::Key key;
    EXPECT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", key), reg::Status::Success);
    return key;
  }
  const config::ElementSlot &slot(int32_t i) { return *model_.elements().Slot(i); }
  std::vector<uint8_t> notification(int32_t target, double condition, const char *host, int32_t workspace) {
    std::vector<uint8_t> n(1320, 0);
    std::memcpy(&n[0], &target, 4);
    std::memcpy(&n[8], &condition, 8);
    std::strncpy(reinterpret_cast<char *>(&n[16]), host, 255);
    std::memcpy(&n[1312], &workspace, 4);
    return n;
  }

  kttest::TestRoot root_;
  config::LayoutContents definition_ = richDefinition();
  WebModel model_;
};

TEST_F(WebModelTest, RichDefinitionLoadsFieldByField) {
  // Workspaces in list order, with what the console stored.
  ASSERT_EQ(model_.workspaces().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const config::ServiceWorkspaceEntry &e = model_.workspaces()[i];
    const config::WorkspaceStoreRecord &r = definition_.Workspaces[i].Record;
    SCOPED_TRACE(e.Number);
    EXPECT_EQ(e.Number, definition_.Workspaces[i].Number);
    EXPECT_EQ(e.Title, config::TextOf(r.Title));
    EXPECT_EQ(e.SizeX, r.SizeX);
    EXPECT_EQ(e.SizeY, r.SizeY);
    EXPECT_EQ(e.Color, r.Color);
    EXPECT_EQ(e.SettingGraphFont, "Tahoma");
    EXPECT_EQ(e.SettingGraphFontSize, 9);
    EXPECT_EQ(e.SettingDeviceFont, "Verdana");
    EXPECT_EQ(e.SettingDeviceFontSize, 12);
    EXPECT_EQ(e.SettingModeOffViewers, r.SettingModeOffViewers);
    EXPECT_EQ(e.SettingModeOffWorkspace, r.SettingModeOffWorkspace);
    EXPECT_EQ(e.DefaultTextFont, "Arial");
    EXPECT_EQ(e.DefaultTextSize, 14);
    EXPECT_EQ(e.BackgroundStretch, 2);
    EXPECT_EQ(e.HasBackgroundPicture, i == 0);
    EXPECT_EQ(e.MapRef[0], r.MapRef[0]);
    EXPECT_EQ(e.MapRef[1], r.MapRef[1]);
  }
  const config::ServiceWorkspaceEntry &map = model_.workspaces()[0];
  EXPECT_TRUE(map.Calibrated);
  EXPECT_DOUBLE_EQ(map.MapScaleX, 20.0);
  EXPECT_DOUBLE_EQ(map.MapScaleY, 20.0);
  EXPECT_EQ(map.MapOffsetX, 100 - 3000 * 20);  // 50 degrees = 3000 minutes
  EXPECT_EQ(map.MapOffsetY, 100 - 600 * 20);
  // Unset references: both default coordinates are equal, so no calibration.
  EXPECT_FALSE(model_.workspaces()[1].Calibrated);
  EXPECT_EQ(model_.workspaces()[1].MapScaleX, 0.0);

  // Graphs in the slots of their ids; 3 graphs, so 53 slots... but id 120
  // needs 121.
  ASSERT_EQ(model_.graphs().SlotCount(), 121);
  for (const config::GraphRecord &g : definition_.Graphs) {
    const config::GraphRecord &m = model_.graphs().Slots[static_cast<size_t>(g.GraphID)];
    EXPECT_EQ(config::SerializeGraphRecord(m), config::SerializeGraphRecord(g)) << g.GraphID;
  }
  EXPECT_EQ(model_.graphs().Slots[1].GraphID, -1);

  // Elements by their stored numbers, with one free slot beyond.
  ASSERT_EQ(model_.elements().UsedBound(), 6);
  EXPECT_GT(model_.elements().SlotCount(), 6);
  for (size_t i = 0; i < definition_.Elements.size(); ++i)
    EXPECT_EQ(config::PackElementSlot(slot(static_cast<int32_t>(i))), definition_.Elements[i]) << i;

  // Targets: what the console's own loader builds from the store.
  config::TargetTable stored;
  config::LoadTargetTable(stored);
  ASSERT_EQ(model_.targets().Count(), 9);
  EXPECT_EQ(model_.targets().IdMap, stored.IdMap);
  for (int32_t i = 0; i < stored.Count(); ++i)
    EXPECT_TRUE(model_.targets().ToRecord(model_.targets().Records[static_cast<size_t>(i)]) ==
                fixture::webFields(stored.Records[static_cast<size_t>(i)]))
        << i;

  // Actions.
  EXPECT_EQ(model_.FindActionName(0, true, nullptr), "Mail ops");
  int32_t type = 9;
  EXPECT_EQ(model_.FindActionName(1, false, &type), "Siren");
  EXPECT_EQ(type, 2);
  EXPECT_EQ(model_.FindActionName(5, false, &type), "");
  EXPECT_EQ(type, -1);
  ASSERT_EQ(model_.frontEndActions().Count(), 2);
  const auto &lines = std::get<config::LinesAction>(model_.frontEndActions().Entries[0].Data);
  EXPECT_EQ(lines.Points.size(), 2u);
  EXPECT_EQ(lines.OkColor, 0xFF0000u);

  // Devices: alarm targets by host in any letter case; the tracker binding.
  ASSERT_TRUE(slot(1).Runtime);
  EXPECT_EQ(slot(1).Runtime->TargetIds, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(slot(4).Runtime->TargetIds, (std::vector<int32_t>{4, 5}));
  EXPECT_FALSE(slot(1).Tracker);
  ASSERT_TRUE(slot(5).Tracker);
  EXPECT_EQ(slot(5).Tracker->TrackerTargetId, 6);
  EXPECT_EQ(slot(5).Tracker->SequenceId, -1);
  // No aquirer runs: every attached target is Unknown.
  EXPECT_EQ(slot(1).Runtime->UnknownIds, (std::vector<int32_t>{2, 3}));
  EXPECT_FALSE(slot(0).Runtime);
}

TEST_F(WebModelTest, ShippedDefaultDefinitionLoads) {
  config::LayoutSession session;
  session.HomePath = root_.path() + "/home/";
  ASSERT_EQ(config::LoadLayoutFile(KT_SOURCE_DIR "/examples/default.ktd", session), 0);
  WebModel m;
  m.Load();
  m.LoadServiceGraphsAndElements();
  m.AttachDevicesAndRefresh();
  config::TargetTable stored;
  config::LoadTargetTable(stored);
  EXPECT_GT(m.workspaces().size(), 0u);
  EXPECT_EQ(m.targets().Count(), stored.Count());
  EXPECT_GT(stored.Count(), 0);
  std::vector<int32_t> ids;
  reg::Key key = current();
  ASSERT_EQ(config::ReadIdList(key, "NumberGraphs", "GraphIDs", ids), config::IdListResult::Read);
  for (int32_t id : ids) EXPECT_EQ(m.graphs().Slots[static_cast<size_t>(id)].GraphID, id);
  PlanInput plans = m.Plans();
  EXPECT_EQ(plans.Targets.size(), static_cast<size_t>(stored.Count()));
}

TEST_F(WebModelTest, ItemDirtySignalsChangeTheModel) {
  struct Case {
    const char *what;
    std::function<void(reg::Key &)> edit;  // the console's write to the store
    uint8_t kind;
    int32_t id;
    uint8_t change;
    std::function<void(WebModel &)> check;
  } cases[] = {
      {"graph re-read", [](reg::Key &k) { config::WriteU8Value(k, "Graph3Mode", 1); }, 0, 3, 0,
       [](WebModel &m) { EXPECT_EQ(m.graphs().Slots[3].Mode, 1); }},
      {"new graph past the table grows it by 100s",
       [](reg::Key &k) {
         config::WriteGraphRecord(graph(250, 2, "New"), 250, &k);
         config::AddGraphId(250, &k);
       },
       0, 250, 0,
       [](WebModel &m) {
         EXPECT_EQ(m.graphs().SlotCount(), 321);
         EXPECT_EQ(m.graphs().Slots[250].GraphID, 250);
       }},
      {"deleted graph frees its slot",
       [](reg::Key &) { config::RemoveGraphId(120); }, 0, 120, 1,
       [](WebModel &m) { EXPECT_EQ(m.graphs().Slots[120].GraphID, -1); }},
      {"element re-read", [](reg::Key &k) { k.writeDword("Element2RectLeft", 222); }, 1, 2, 0,
       [](WebModel &m) { EXPECT_EQ(m.elements().Slot(2)->Rect.Left, 222); }},
      {"new device past the used ones: no runtime until a full load",
       [](reg::Key &k) {
         config::WriteElementRecord(9, element(config::kElementDevice, 1, {1, 1, 5, 5}, "dev1.example"), &k);
       },
       1, 9, 0,
       [](WebModel &m) {
         EXPECT_EQ(m.elements().UsedBound(), 10);
         EXPECT_EQ(m.elements().Slot(9)->Type, config::kElementDevice);
         EXPECT_FALSE(m.elements().Slot(9)->Runtime);
         EXPECT_GT(m.elements().SlotCount(), 10);
       }},
      {"element stored free becomes free, keeping its texts",
       [](reg::Key &k) { config::WriteU8Value(k, "Element1Type", 255); }, 1, 1, 0,
       [](WebModel &m) {
         EXPECT_TRUE(m.elements().Slot(1)->IsFree());
         EXPECT_EQ(m.elements().Slot(1)->FQDN, "dev1.example");
       }},
      {"deleted target is no longer found", [](reg::Key &) {}, 2, 4, 1,
       [](WebModel &m) {
         int32_t at = -1;
         EXPECT_FALSE(m.FindTargetIndex(4, at));
         EXPECT_EQ(m.targets().Count(), 9);
       }},
      {"target re-read keeps its last condition",
       [](reg::Key &k) {
         TargetRecord t;
         config::ReadTargetRecord(2, t, &k);
         config::SetText(t.Title, "renamed");
         config::WriteTargetRecord(2, t, &k);
       },
       2, 2, 0,
       [](WebModel &m) {
         EXPECT_EQ(m.targets().Text(m.targets().Records[2].Title), "renamed");
         EXPECT_EQ(m.targets().Records[2].AlarmCondition, 1);
       }},
      {"unknown target reloads the table",
       [](reg::Key &k) {
         TargetRecord t = target(9, 16, -1, 2, kRoleGraph, "new", 3);
         config::WriteTargetRecord(9, t, &k);
         config::AddTargetToThread(16, 9, &k);
       },
       2, 9, 0,
       [](WebModel &m) {
         int32_t at = -1;
         EXPECT_TRUE(m.FindTargetIndex(9, at));
         EXPECT_EQ(m.targets().Count(), 10);
       }},
      {"workspace re-read recomputes its calibration",
       [](reg::Key &k) {
         k.writeString("Workspace2Title", "Renamed");
         int32_t p0[2] = {0, 0}, p1[2] = {100, 50};
         k.writeBinary("Workspace2MapRef0Point", p0, 8);
         k.writeBinary("Workspace2MapRef1Point", p1, 8);
         SampleValueStruct c0 = coord(0.0, 0.0), c1 = coord(10.0, 10.0);
         k.writeBinary("Workspace2MapRef0Coord", &c0, 16);
         k.writeBinary("Workspace2MapRef1Coord", &c1, 16);
       },
       3, 2, 0,
       [](WebModel &m) {
         const config::ServiceWorkspaceEntry &e = m.workspaces()[1];
         EXPECT_EQ(e.Title, "Renamed");
         EXPECT_TRUE(e.Calibrated);
         EXPECT_DOUBLE_EQ(e.MapScaleX, 10.0);
         EXPECT_DOUBLE_EQ(e.MapScaleY, 5.0);
       }},
      {"deleted workspace keeps its entry with number -1", [](reg::Key &) {}, 3, 7, 1,
       [](WebModel &m) {
         ASSERT_EQ(m.workspaces().size(), 3u);
         EXPECT_EQ(m.workspaces()[2].Number, -1);
       }},
      {"unknown workspace reloads the list",
       [](reg::Key &k) {
         config::WriteWorkspaceList({1, 2, 7, 9}, &k);
         k.writeString("Workspace9Title", "Nine");
       },
       3, 9, 0,
       [](WebModel &m) {
         ASSERT_EQ(m.workspaces().size(), 4u);
         EXPECT_EQ(m.workspaces()[3].Title, "Nine");
         EXPECT_EQ(m.workspaces()[3].SettingModeOffViewers, 2);
       }},
      {"front-end action re-read", [](reg::Key &) {
         config::NotificGraphicEntry e;
         config::ReadNotificGraphic(1, e);
         e.Name = "Horn";
         config::WriteNotificGraphic(1, e);
       },
       4, 1, 1,
       [](WebModel &m) { EXPECT_EQ(m.FindActionName(1, false, nullptr), "Horn"); }},
      {"unknown front-end action reloads the table",
       [](reg::Key &) {
         config::NotificGraphicEntry e;
         e.Id = 4;
         e.Type = 1;
         e.Workspace = 1;
         e.Name = "Ring";
         e.Data = config::HostCircleAction{};
         config::WriteNotificGraphic(4, e);
         config::AddNotificGraphicId(4);
       },
       4, 4, 1,
       [](WebModel &m) { EXPECT_EQ(m.FindFrontEndActionIndex(4), 2); }},
      {"back-end action change reloads the list",
       [](reg::Key &) {
         config::NotificationRecord r;
         r.Name = "Page";
         config::WriteNotification(3, r);
         config::AddNotificationId(3);
       },
       4, 3, 0,
       [](WebModel &m) { EXPECT_EQ(m.FindActionName(3, true, nullptr), "Page"); }},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    config::LayoutSession session;
    session.HomePath = root_.path() + "/home/";
    ASSERT_EQ(config::StoreLayout(definition_, session), 0);
    WebModel m;
    m.Load();
    m.LoadServiceGraphsAndElements();
    m.AttachDevicesAndRefresh();
    m.SetLastCondition(2, 1);
    reg::Key key = current();
    c.edit(key);
    ItemDirtyQueue q;
    q.append(c.id, c.change);
    m.ApplyItemDirtyQueue(c.kind, q);
    EXPECT_EQ(q.count(), 0);
    c.check(m);
  }
}

TEST_F(WebModelTest, QueuesApplyAtThe101stEntryAndKind5ReloadsAll) {
  setServiceHooks({&model_, nullptr, nullptr});
  InitItemDirtyQueues();
  auto dirty = [](uint8_t kind, int32_t id, uint8_t change) {
    std::vector<uint8_t> m = {16, 16, kind, 0, 0, 0, 0, change};
    std::memcpy(&m[3], &id, 4);
    ServicePipeHelper::PipingReceived(1, m);
  };
  reg::Key key = current();
  config::WriteU8Value(key, "Graph0Mode", 3);
  for (int32_t id = 0; id < 100; ++id) dirty(0, id, 0);
  dirty(0, 0, 0);  // already queued: not a new entry
  EXPECT_EQ(itemDirtyQueues()[0].count(), 100);
  EXPECT_EQ(model_.graphs().Slots[0].Mode, 2);  // still waiting
  dirty(0, 100, 0);                               // the 101st entry
  EXPECT_EQ(itemDirtyQueues()[0].count(), 0);
  EXPECT_EQ(model_.graphs().Slots[0].Mode, 3);

  // Kind 5: everything read again; queued signals are dropped.
  dirty(3, 2, 1);
  key.writeString("Workspace1Title", "Reloaded");
  config::WriteElementRecord(6, element(config::kElementDevice, 1, {1, 1, 5, 5}, "dev2"), &key);
  dirty(5, -1, 255);
  EXPECT_EQ(itemDirtyQueues()[3].count(), 0);
  EXPECT_EQ(model_.workspaces()[0].Title, "Reloaded");
  EXPECT_EQ(model_.workspaces()[1].Number, 2);
  ASSERT_TRUE(model_.elements().Slot(6)->Runtime);  // a device of a full load has its runtime
  EXPECT_EQ(model_.elements().Slot(6)->Runtime->TargetIds, (std::vector<int32_t>{5}));
  setServiceHooks({});
}

TEST_F(WebModelTest, AlarmNotificationsMoveDeviceStateLists) {
  // Devices 1 (targets 2, 3) and 4 (targets 4, 5) start Unknown.
  struct Step {
    int32_t target;
    double condition;
    const char *host;
    std::vector<int32_t> critical, warning, unknown;
    uint8_t active;
  } steps[] = {
      {2, 1.0, "DEV1.EXAMPLE", {2}, {}, {3}, 1},
      {3, 1.0, "10.0.0.1", {2, 3}, {}, {}, 1},
      {2, 2.0, "dev1.example", {3}, {2}, {}, 1},
      {3, 0.0, "dev1.example", {}, {2}, {}, 0},
      {2, 0.0, "dev1.example", {}, {}, {}, 0},
      {2, 5.0, "dev1.example", {}, {}, {2}, 1},  // Failure counts as Unknown
      {4, 1.0, "dev1.example", {}, {}, {2}, 1},  // not attached to device 1: no change
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(std::to_string(s.target) + " " + std::to_string(s.condition));
    std::vector<uint8_t> n = notification(s.target, s.condition, s.host, 1);
    model_.ApplyAlarmNotification(n.data());
    const config::DeviceRuntime &rt = *slot(1).Runtime;
    EXPECT_EQ(rt.CriticalIds, s.critical);
    EXPECT_EQ(rt.WarningIds, s.warning);
    EXPECT_EQ(rt.UnknownIds, s.unknown);
    EXPECT_EQ(rt.AlarmActive, s.active);
  }
  // Another workspace's notification does not reach the device.
  std::vector<uint8_t> other = notification(2, 1.0, "dev1.example", 2);
  model_.ApplyAlarmNotification(other.data());
  EXPECT_TRUE(slot(1).Runtime->CriticalIds.empty());
  // Device 4 never moved.
  EXPECT_EQ(slot(4).Runtime->UnknownIds, (std::vector<int32_t>{4, 5}));
}

TEST_F(WebModelTest, AConditionRefreshKeepsWhatNotificationsSetWhileItRead) {
  auto condition = [&](int32_t id) {
    int32_t at = -1;
    EXPECT_TRUE(model_.FindTargetIndex(id, at));
    return model_.targets().Records[static_cast<size_t>(at)].AlarmCondition;
  };
  const std::vector<int32_t> ids = model_.StartConditionRefresh();
  // The alarm targets of the devices, and no graph's target.
  for (int32_t id : {2, 3, 4, 5}) EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
  for (int32_t id : ids) {
    int32_t at = -1;
    ASSERT_TRUE(model_.FindTargetIndex(id, at));
    EXPECT_EQ(model_.targets().Records[static_cast<size_t>(at)].Role, kRoleAlarm) << id;
  }
  // Target 3 goes Warning by a notification while the rings are read;
  // the read found it (and every other) Critical, older than that.
  model_.ApplyAlarmNotification(notification(3, 2.0, "dev1.example", 1).data());
  model_.SetLastCondition(3, 2);
  model_.FinishConditionRefresh(ids, std::vector<int32_t>(ids.size(), 1));
  EXPECT_EQ(condition(3), 2);
  for (int32_t id : {2, 4, 5}) EXPECT_EQ(condition(id), 1) << id;
  // The next refresh, with no notification meanwhile, stores every one.
  const std::vector<int32_t> again = model_.StartConditionRefresh();
  model_.FinishConditionRefresh(again, std::vector<int32_t>(again.size(), 0));
  for (int32_t id : {2, 3, 4, 5}) EXPECT_EQ(condition(id), 0) << id;
  // Outside a refresh a notification is noted nowhere: a later refresh's
  // read stands.
  model_.SetLastCondition(2, 1);
  const std::vector<int32_t> third = model_.StartConditionRefresh();
  model_.FinishConditionRefresh(third, std::vector<int32_t>(third.size(), 2));
  EXPECT_EQ(condition(2), 2);
}

TEST_F(WebModelTest, ActionLevelsFollowLastConditions) {
  // Target 2 (front-end 0 and 1 enabled), 4 (front-end 0), 5 (front-end 1, disabled).
  struct Case {
    int32_t c2, c4, c5;
    std::vector<int32_t> levels;
  } cases[] = {
      {0, 0, 1, {1, 1}},
      {2, 0, 1, {3, 3}},
      {0, 1, 1, {4, 1}},
      {7, 0, 0, {2, 2}},
  };
  for (const Case &c : cases) {
    model_.SetLastCondition(2, c.c2);
    model_.SetLastCondition(4, c.c4);
    model_.SetLastCondition(5, c.c5);
    model_.ComputeActionLevels(1);
    EXPECT_EQ(model_.actionLevels(), c.levels);
  }
  model_.ComputeActionLevels(2);
  EXPECT_EQ(model_.actionLevels(), (std::vector<int32_t>{0, 0}));
}

TEST_F(WebModelTest, TrackedDevicePlacementIsClampedAndKeepsSize) {
  // Workspace 1: 20 units a minute, offset (-59900, -11900).
  struct Case {
    SampleValueStruct sample;
    config::ElementRect rect;
  } cases[] = {
      {coord(5005.0, 1002.0), {200, 140, 232, 172}},  // 5 and 2 minutes past the first reference
      {coord(4900.0, 900.0), {0, 0, 32, 32}},         // west and north of the map: raised to 0
  };
  for (const Case &c : cases) {
    model_.PlaceTrackedDevice(5, 0, c.sample);
    EXPECT_EQ(slot(5).Rect, c.rect);
  }
  // An uncalibrated workspace leaves the device where it is.
  model_.PlaceTrackedDevice(5, 1, coord(5005.0, 1002.0));
  EXPECT_EQ(slot(5).Rect, (config::ElementRect{0, 0, 32, 32}));
}

// Any app of the user can send item-dirty notices: an id no table can hold is
// dropped where it comes in and where a queue is applied, instead of growing
// the tables until memory runs out.
TEST_F(WebModelTest, ItemDirtyIdsPastTheTablesAreDropped) {
  setServiceHooks({&model_, nullptr, nullptr});
  InitItemDirtyQueues();
  const int32_t graphs = model_.graphs().SlotCount();
  const int32_t elements = model_.elements().SlotCount();
  struct Case {
    uint8_t kind;
    int32_t id;
  } cases[] = {{0, 0x7FFFFFFF}, {0, 0x10000}, {1, 0x7FFFFFFF}, {1, 0x10000}, {2, 0x7FFFFFFF}, {0, -7}, {1, -7}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.id));
    std::vector<uint8_t> m = {16, 16, c.kind, 0, 0, 0, 0, 0};
    std::memcpy(&m[3], &c.id, 4);
    ServicePipeHelper::PipingReceived(1, m);
    EXPECT_EQ(itemDirtyQueues()[c.kind].count(), 0);  // never queued
    ItemDirtyQueue direct;                               // nor applied when queued by other means
    direct.append(c.id, 0);
    model_.ApplyItemDirtyQueue(c.kind, direct);
    EXPECT_EQ(model_.graphs().SlotCount(), graphs);
    EXPECT_EQ(model_.elements().SlotCount(), elements);
  }
  // An id inside the tables still grows them.
  ItemDirtyQueue near;
  near.append(graphs + 5, 0);
  model_.ApplyItemDirtyQueue(0, near);
  EXPECT_GT(model_.graphs().SlotCount(), graphs + 5);
  setServiceHooks({});
}

// A stored graph list naming an id past the graph table (a damaged or hostile
// store) loads the other graphs; the id is skipped.
TEST_F(WebModelTest, StoredGraphIdsPastTheTableAreSkipped) {
  reg::Key key = current();
  std::vector<int32_t> ids;
  ASSERT_EQ(config::ReadIdList(key, "NumberGraphs", "GraphIDs", ids), config::IdListResult::Read);
  ASSERT_FALSE(ids.empty());
  const int32_t first = ids.front();
  for (int32_t bad : {0x10000, 0x7FFFFFFF, -3}) {
    SCOPED_TRACE(bad);
    std::vector<int32_t> stored = ids;
    stored.push_back(bad);
    ASSERT_EQ(config::WriteIdList(key, "NumberGraphs", "GraphIDs", stored), reg::Status::Success);
    WebModel m;
    m.Load();
    m.LoadServiceGraphsAndElements();
    ASSERT_GT(m.graphs().SlotCount(), first);
    EXPECT_EQ(m.graphs().Slots[static_cast<size_t>(first)].GraphID, first);
    EXPECT_LE(m.graphs().SlotCount(), config::kMaxGraphId + 1);
  }
}

}  // namespace
}  // namespace ktservice
