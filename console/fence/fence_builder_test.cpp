// The fence alarm builder over a real store: what the add-controller
// wizard's Finish creates, and what a second run through the add-energizer
// wizard rewrites, keeps and adds.
#include <gtest/gtest.h>

#include <map>

#include "console/config/app_settings.h"
#include "console/config/config_test_fixture.h"
#include "console/config/front_end_actions.h"
#include "console/config/target_table.h"
#include "console/fence/fence_builder.h"

namespace {

class Hooks : public fence::FenceBuildHooks {
 public:
  bool ViewExists() override { return true; }
  void SendToView(uint32_t, uintptr_t, intptr_t) override {}
  void PostToView(uint32_t m, uintptr_t, intptr_t l) override {
    if (m == 6095) changed.push_back(static_cast<int32_t>(l));
  }
  void PostToSideBar(uint32_t, uintptr_t, intptr_t) override {}
  void StartThreadWithViewMode(int32_t) override {}
  int32_t AddControllerDevice(const config::ElementRect &rect, const std::string &address,
                              const std::string &community) override {
    devices.emplace_back(rect, address);
    communities.push_back(community);
    return 7;
  }
  void SelectElement(int32_t index) override { selected = index; }
  std::string HomePath() override { return "/opt/kt/"; }
  std::vector<std::pair<config::ElementRect, std::string>> devices;
  std::vector<std::string> communities;
  int32_t selected = -1;
  std::vector<int32_t> changed;
};

struct Alarm {
  int32_t Id;
  std::string Oid;
  int32_t Warning, Critical;
  std::vector<int32_t> Actions;
};

class FenceBuilderTest : public config::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    config::LoadTargetTable(m.Targets);
  }
  // Every target by name.
  std::map<std::string, Alarm> alarms() {
    std::map<std::string, Alarm> out;
    for (const config::TargetRecord &t : m.Targets.Records) {
      Alarm a{t.TargetId, std::string(config::TextOf(t.ObjectId)), t.WarningValue.AsInt32(),
              t.CriticalValue.AsInt32(), {}};
      for (const auto &e : t.Actions) a.Actions.push_back(e.ActionId);
      out[std::string(config::TextOf(t.Title))] = a;
    }
    return out;
  }
  const config::NotificGraphicEntry *action(const std::string &name) {
    for (const auto &e : m.NotificGraphics.Entries)
      if (e.Name == name) return &e;
    return nullptr;
  }
  config::ConsoleModel m;
  Hooks hooks;
};

const std::string P = ".1.3.6.1.4.1.17345.16.2.1.";

TEST_F(FenceBuilderTest, AddControllerMakesTheDeviceActionsAndAlarmsOfEveryNamedZone) {
  fence::FenceControllerTable t;
  fence::AddFenceController(t, "10.3.3.3", "Tolmar Management System 4");
  fence::AddEnergizerSlot(t, 0, 1);
  fence::AddEnergizerSlot(t, 0, 2);
  fence::AddEnergizerSlot(t, 0, 3);
  t.Entries[0].Energizers[0].Zones[2].Name = "East gate";
  t.Entries[0].Energizers[0].Zones[2].Points = {{10, 10}, {40, 10}};
  t.Entries[0].Energizers[1].Zones[1].Name = "North";
  ASSERT_EQ(fence::BuildControllerMonitoring(m, hooks, t, "fence62", 0, config::ElementRect{50, 60, 135, 145}), 1);

  // The device at the given place, selected; the community remembered.
  ASSERT_EQ(hooks.devices.size(), 1u);
  EXPECT_EQ(hooks.devices[0].first, (config::ElementRect{50, 60, 135, 145}));
  EXPECT_EQ(hooks.devices[0].second, "10.3.3.3");
  EXPECT_EQ(hooks.communities, std::vector<std::string>{"fence62"});  // the device's head text
  EXPECT_EQ(hooks.selected, 7);
  std::string remembered;
  config::ReadSettingString("WizHarvikDefaultCommunity", remembered);
  EXPECT_EQ(remembered, "fence62");

  // One Sound action with the two sounds; a Lines action per named zone.
  const config::NotificGraphicEntry *sound = action("Sound Alarm");
  ASSERT_NE(sound, nullptr);
  const auto &s = std::get<config::SoundAction>(sound->Data);
  EXPECT_EQ(s.CriticalSnd, "/opt/kt/Web/AlarmSounds/Critical/Siren.wav");
  EXPECT_EQ(s.WarningSnd, "/opt/kt/Web/AlarmSounds/Warning/Beep3.wav");
  EXPECT_EQ(s.OkSnd, "");
  EXPECT_EQ(s.UnknownSnd, "");
  const config::NotificGraphicEntry *gate = action("East gate");
  ASSERT_NE(gate, nullptr);
  const auto &lines = std::get<config::LinesAction>(gate->Data);
  EXPECT_EQ(lines.Points, (std::vector<config::PickedPoint>{{10, 10}, {40, 10}}));
  EXPECT_EQ(lines.OkColor, 0x00FF00u);
  EXPECT_EQ(lines.WarningColor, 0x00C0FFu);
  EXPECT_EQ(lines.CriticalColor, 0x0000FFu);
  EXPECT_EQ(lines.UnknownColor, 0xC0C0C0u);
  const int32_t north = action("North")->Id;

  // Energizer 1 (only "Gate 1" named): the zone alarm, its bypass, no
  // service alarm, the seven energizer-wide alarms with the sound and the
  // gate's line. Energizer 2 ("Fence 2"): with a service alarm. Energizer
  // 3: nothing.
  const auto a = alarms();
  struct Expect {
    const char *Name;
    std::string Oid;
    int32_t Warning, Critical;
    std::vector<int32_t> Actions;
  };
  const std::vector<Expect> expected = {
      {"East gate", P + "4.0", 255, 1, {gate->Id, sound->Id}},
      {"Bypass (East gate)", P + "12.0", 1, 255, {gate->Id, sound->Id}},
      {"Energizer OFF (Energizer 1)", P + "0.0", 0, 255, {sound->Id, gate->Id}},
      {"Low Voltage (Energizer 1)", P + "1.0", 0, 255, {sound->Id, gate->Id}},
      {"Mains OFF (Energizer 1)", P + "6.0", 0, 255, {sound->Id, gate->Id}},
      {"Tamper (Energizer 1)", P + "7.0", 1, 255, {sound->Id, gate->Id}},
      {"Service Unit (Energizer 1)", P + "8.0", 1, 255, {sound->Id, gate->Id}},
      {"Comms Failure (Energizer 1)", P + "9.0", 0, 255, {sound->Id, gate->Id}},
      {"Battery Low (Energizer 1)", P + "24.0", 1, 255, {sound->Id, gate->Id}},
      {"North", P + "3.1", 255, 1, {north, sound->Id}},
      {"Bypass (North)", P + "11.1", 1, 255, {north, sound->Id}},
      {"Service Fence (North)", P + "23.1", 1, 255, {north, sound->Id}},
      {"Energizer OFF (Energizer 2)", P + "0.1", 0, 255, {sound->Id, north}},
  };
  for (const Expect &e : expected) {
    SCOPED_TRACE(e.Name);
    ASSERT_EQ(a.count(e.Name), 1u);
    const Alarm &got = a.at(e.Name);
    EXPECT_EQ(got.Oid, e.Oid);
    EXPECT_EQ(got.Warning, e.Warning);
    EXPECT_EQ(got.Critical, e.Critical);
    EXPECT_EQ(got.Actions, e.Actions);
    // Stored with its actions.
    EXPECT_EQ(Raw("Target" + std::to_string(got.Id) + "Notifications").size(), e.Actions.size() * 8);
  }
  EXPECT_EQ(a.size(), 2u + 7u + 3u + 7u);
  EXPECT_EQ(a.count("Energizer OFF (Energizer 3)"), 0u);

  // A second controller reuses the Sound action.
  const size_t actions = m.NotificGraphics.Entries.size();
  fence::FenceControllerTable t2;
  fence::AddFenceController(t2, "10.3.3.4", "");
  fence::AddEnergizerSlot(t2, 0, 1);
  t2.Entries[0].Energizers[0].Zones[0].Name = "South";
  fence::BuildControllerMonitoring(m, hooks, t2, "fence62", 0, std::nullopt);
  EXPECT_EQ(hooks.devices.back().first, (config::ElementRect{20, 20, 100, 100}));
  EXPECT_EQ(m.NotificGraphics.Entries.size(), actions + 1);  // South's line only
  EXPECT_EQ(alarms().at("South").Actions, (std::vector<int32_t>{action("South")->Id, sound->Id}));
}

TEST_F(FenceBuilderTest, AddEnergizerRewritesZonesSetUpBeforeAndAddsOnlyWhatIsNew) {
  fence::FenceControllerTable t;
  fence::AddFenceController(t, "10.3.3.3", "");
  fence::AddEnergizerSlot(t, 0, 1);
  t.Entries[0].Energizers[0].Zones[0].Name = "West";
  t.Entries[0].Energizers[0].Zones[0].Points = {{1, 1}, {2, 2}};
  fence::BuildControllerMonitoring(m, hooks, t, "fence62", 0, std::nullopt);
  const auto first = alarms();
  const int32_t westLines = action("West")->Id;
  ASSERT_EQ(first.size(), 3u + 7u);

  // The add-energizer wizard on energizer 1: the zone found again, renamed
  // and redrawn; "Gate 2" named for the first time.
  fence::FenceControllerTable e;
  fence::AddFenceController(e, "10.3.3.3", "");
  fence::AddEnergizerSlot(e, 0, 1);
  fence::LoadExistingZones(e, m, 0, 0, 1);
  ASSERT_EQ(e.Entries[0].Energizers[0].Zones[0].Name.value_or(""), "West");
  ASSERT_EQ(e.Entries[0].Energizers[0].Zones[0].LinesAction, westLines);
  e.Entries[0].Energizers[0].Zones[0].Name = "West fence";
  e.Entries[0].Energizers[0].Zones[0].Points = {{3, 3}, {4, 4}, {5, 5}};
  e.Entries[0].Energizers[0].Zones[3].Name = "Gate B";
  hooks.changed.clear();
  fence::BuildEnergizerMonitoring(m, hooks, e);
  const auto after = alarms();
  const int32_t sound = action("Sound Alarm")->Id;
  const int32_t gateLines = action("Gate B")->Id;

  // Replacement rules, one row per target.
  struct Rule {
    const char *Name;
    int32_t Id;  // -1: a new target
    std::vector<int32_t> Actions;
  };
  const Rule rules[] = {
      {"West fence", first.at("West").Id, {westLines, sound}},        // rewritten in place, actions kept
      {"Bypass (West)", first.at("Bypass (West)").Id, {westLines, sound}},  // untouched
      {"Gate B", -1, {gateLines, sound}},                              // new zone alarm
      {"Bypass (Gate B)", -1, {gateLines, sound}},                     // new zone: its bypass
  };
  for (const Rule &r : rules) {
    SCOPED_TRACE(r.Name);
    ASSERT_EQ(after.count(r.Name), 1u);
    if (r.Id >= 0) {
      EXPECT_EQ(after.at(r.Name).Id, r.Id);
    }
    EXPECT_EQ(after.at(r.Name).Actions, r.Actions);
  }
  EXPECT_EQ(after.count("West"), 0u);
  EXPECT_EQ(after.count("Service Fence (West fence)"), 0u);
  EXPECT_EQ(after.count("Service Fence (Gate B)"), 0u);  // a gate has none
  // No second set of energizer-wide alarms: the slot had an alarm before.
  EXPECT_EQ(after.size(), first.size() + 2);
  // The West line rewritten in place with the new points.
  EXPECT_EQ(action("West fence")->Id, westLines);
  EXPECT_EQ(std::get<config::LinesAction>(action("West fence")->Data).Points,
            (std::vector<config::PickedPoint>{{3, 3}, {4, 4}, {5, 5}}));
  // The rewritten zone alarm is announced too.
  EXPECT_NE(std::find(hooks.changed.begin(), hooks.changed.end(), first.at("West").Id), hooks.changed.end());
  // The community is the one the console knows for the controller.
  int32_t index = -1;
  ASSERT_TRUE(config::TargetIdToIndex(m.Targets, after.at("Gate B").Id, index));
  EXPECT_EQ(config::TextOf(m.Targets.Records[size_t(index)].Community), "fence62");
}

TEST_F(FenceBuilderTest, AnEnergizerWithoutNamedZonesGetsNothing) {
  fence::FenceControllerTable t;
  fence::AddFenceController(t, "10.3.3.3", "");
  fence::AddEnergizerSlot(t, 0, 5);
  fence::BuildEnergizerMonitoring(m, hooks, t);
  EXPECT_TRUE(alarms().empty());
  EXPECT_EQ(action("Sound Alarm") != nullptr, true);  // the shared sound exists either way
}

}  // namespace

// The controller's device never lands under a graph window or on another
// device of the shown workspace: the default workspace's four graphs start
// at 20,20, a New Workspace layout puts the localhost device there.
TEST_F(FenceBuilderTest, TheControllersDeviceGoesToTheNearestPlaceNoGraphOrDeviceCovers) {
  m.Workspaces.ShownNumber = 1;
  m.Graphs.Grow(8);
  const auto addGraph = [this](int32_t slot, int32_t workspace, config::ElementRect rect) {
    config::GraphRecord &g = m.Graphs.Slots[size_t(slot)];
    g.GraphID = slot;
    g.Workspace = workspace;
    g.Rect = rect;
  };
  const auto addDevice = [this](int32_t workspace, config::ElementRect rect) {
    config::ElementDefaults d;
    d.Workspace = workspace;
    m.Elements.CommitElement(m.Elements.AddElement(config::kElementDevice, rect, {}, 2, d), 0);
  };
  const auto place = [this](std::optional<config::ElementRect> at) {
    fence::FenceControllerTable t;
    fence::AddFenceController(t, "10.3.3.3", "");
    fence::BuildControllerMonitoring(m, hooks, t, "fence62", 0, at);
    return hooks.devices.back().first;
  };

  // An empty workspace: where it always went.
  EXPECT_EQ(place(std::nullopt), (config::ElementRect{20, 20, 100, 100}));
  // The default workspace: four graphs in two rows from 20,20; the nearest
  // free place is under the lower row (right of it is farther).
  addGraph(0, 1, {20, 20, 490, 235});
  addGraph(1, 1, {510, 20, 980, 235});
  addGraph(2, 1, {20, 265, 490, 480});
  addGraph(3, 1, {510, 265, 980, 480});
  addGraph(4, 2, {20, 480, 490, 700});  // another workspace's graph is no obstacle
  EXPECT_EQ(place(std::nullopt), (config::ElementRect{20, 480, 100, 560}));
  // A place the opener picked on a graph moves off it too; one beside the
  // graphs stays.
  EXPECT_EQ(place(config::ElementRect{400, 100, 480, 180}), (config::ElementRect{400, 480, 480, 560}));
  EXPECT_EQ(place(config::ElementRect{1000, 100, 1080, 180}), (config::ElementRect{1000, 100, 1080, 180}));

  // A New Workspace layout: the localhost device at 20,20 on workspace 3.
  m.Workspaces.ShownNumber = 3;
  addDevice(3, {20, 20, 100, 100});
  addDevice(4, {100, 20, 180, 100});  // another workspace's device is no obstacle
  EXPECT_EQ(place(std::nullopt), (config::ElementRect{100, 20, 180, 100}));
}
