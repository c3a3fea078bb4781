#include "console/canvas/canvas_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console/config/config_keys.h"
#include "console/config/workspace_store.h"
#include "platform/registry.h"
#include "service/web_model.h"
#include "tests/test_root.h"

namespace {

using namespace canvas;
namespace reg = platform::registry;

constexpr uint32_t SZ = 1, BIN = 3, DW = 4;

CanvasSettings sample() {
  CanvasSettings s;
  s.SizeX = 1600;
  s.SizeY = 900;
  s.Color = 0x112233;
  s.FocusColor = 0x00FF01;
  s.FlashColor = 0xFEFEFE;
  s.GraphFont = "Verdana";
  s.GraphFontSize = 9;
  s.GraphFontColor = 0x010203;
  s.DeviceFont = "Arial";
  s.DeviceFontSize = 12;
  s.DeviceFontColor = 0x0A0B0C;
  s.ModeOffWorkspace = 1;
  s.ModeOffViewers = 2;
  s.DefaultTextFont = "Courier New";
  s.DefaultTextSize = 16;
  s.DefaultTextHasBorder = 1;
  s.DefaultTextAlignment = 2;
  s.DefaultTextColor = 0x102030;
  s.DefaultTextFillColor = 0x405060;
  s.DefaultTextBorderColor = 0x708090;
  s.DefaultGraphHasTitle = 0;
  s.DefaultGraphScales = 3;
  s.DefaultHistorySize = 720;
  s.DefaultGraphWidth = 250;
  s.DefaultGraphHeight = 90;
  s.DefaultGraphWinBackColor = 0xA1A2A3;
  s.DefaultGraphBackColor = 0xB1B2B3;
  s.DefaultLineWidth = 3;
  s.DefaultLineColor = 0xC1C2C3;
  s.DefaultCloudColor = 0xD1D2D3;
  s.DefaultCloudFillColor = 0xE1E2E3;
  s.DefaultHostBorderColor = 0xF1F2F3;
  s.DefaultHostFillColor = 0x0F0E0D;
  s.DefaultHostSubType = 0x09;
  s.BackgroundPicture = "/maps/site.bmp";
  s.BackgroundStretch = 1;
  return s;
}

config::WorkspaceTable entryFor(int32_t number) {
  config::WorkspaceTable t;
  config::WorkspaceEntry e;
  e.Number = number;
  e.Scale = 1.5;
  e.ScaleType = 3;
  e.ScaleOld = 0.75;
  e.MapRef[0].PointX = 100;
  e.MapRef[0].PointY = 200;
  e.MapRef[0].Coord.SetKind(kSampleKindCoordinate);
  e.TrackerBar = {4, 7, 1};
  t.Entries.push_back(e);
  return t;
}

std::map<std::string, reg::ValueInfo> storedValues() {
  reg::Key k;
  EXPECT_EQ(reg::openKey(reg::Hive::User, config::ConfigKeyPaths::Current, k), reg::Status::Success);
  std::vector<reg::ValueInfo> values;
  k.enumValues(values);
  std::map<std::string, reg::ValueInfo> out;
  for (const auto &v : values) out[v.name] = v;
  return out;
}

std::vector<uint8_t> bytesOf(const std::string &name) {
  reg::Key k;
  reg::openKey(reg::Hive::User, config::ConfigKeyPaths::Current, k);
  std::vector<uint8_t> b;
  k.readBinary(name, b);
  return b;
}

TEST(CanvasSettings, EveryValueHasItsTypeAndSize) {
  kttest::TestRoot root;
  SaveSettings(3, sample(), entryFor(3));
  struct Row {
    const char *name;
    uint32_t type;
    uint32_t size;
  } table[] = {
      {"Workspace3SizeX", DW, 4},
      {"Workspace3SizeY", DW, 4},
      {"Workspace3Color", DW, 4},
      {"Workspace3SettingFocusColor", DW, 4},
      {"Workspace3SettingFlashColor", DW, 4},
      {"Workspace3SettingGraphFont", SZ, 8},  // "Verdana" + NUL
      {"Workspace3SettingGraphFontSize", BIN, 1},
      {"Workspace3SettingGraphFontColor", DW, 4},
      {"Workspace3SettingDeviceFont", SZ, 6},
      {"Workspace3SettingDeviceFontSize", BIN, 1},
      {"Workspace3SettingDeviceFontColor", DW, 4},
      {"Workspace3SettingModeOffWorkspace", BIN, 4},
      {"Workspace3SettingModeOffViewers", BIN, 4},
      {"Workspace3DefaultTextFont", SZ, 12},
      {"Workspace3DefaultTextSize", BIN, 1},
      {"Workspace3DefaultTextHasBorder", BIN, 1},
      {"Workspace3DefaultTextAlignment", DW, 4},
      {"Workspace3DefaultTextColor", DW, 4},
      {"Workspace3DefaultTextFillColor", DW, 4},
      {"Workspace3DefaultTextBorderColor", DW, 4},
      {"Workspace3DefaultGraphHasTitle", BIN, 1},
      {"Workspace3DefaultGraphScales", BIN, 1},
      {"Workspace3DefaultHistorySize", BIN, 4},
      {"Workspace3DefaultGraphWidth", DW, 4},
      {"Workspace3DefaultGraphHeight", DW, 4},
      {"Workspace3DefaultGraphWinBackColor", DW, 4},
      {"Workspace3DefaultGraphBackColor", DW, 4},
      {"Workspace3DefaultLineWidth", DW, 4},
      {"Workspace3DefaultLineColor", DW, 4},
      {"Workspace3DefaultCloudColor", DW, 4},
      {"Workspace3DefaultCloudFillColor", DW, 4},
      {"Workspace3DefaultHostBorderColor", DW, 4},
      {"Workspace3DefaultHostFillColor", DW, 4},
      {"Workspace3DefaultHostSubType", BIN, 1},
      {"Workspace3BackgroundPicture", DW, 15},  // the path + NUL, under the dword type
      {"Workspace3BackgroundStretch", DW, 4},
      {"Workspace3Scale", BIN, 8},
      {"Workspace3ScaleType", BIN, 4},
      {"Workspace3ScaleOld", BIN, 8},
      {"Workspace3MapRef0Point", BIN, 8},
      {"Workspace3MapRef0Coord", BIN, 16},
      {"Workspace3MapRef1Point", BIN, 8},
      {"Workspace3MapRef1Coord", BIN, 16},
      {"Workspace3TrackerBarInfo", BIN, 12},
  };
  auto stored = storedValues();
  EXPECT_EQ(stored.size(), std::size(table));
  for (const Row &r : table) {
    ASSERT_TRUE(stored.count(r.name)) << r.name;
    EXPECT_EQ(stored[r.name].type, r.type) << r.name;
    EXPECT_EQ(stored[r.name].size, r.size) << r.name;
  }
  EXPECT_EQ(bytesOf("Workspace3BackgroundPicture"),
            (std::vector<uint8_t>{'/', 'm', 'a', 'p', 's', '/', 's', 'i', 't', 'e', '.', 'b', 'm', 'p', 0}));
  EXPECT_EQ(bytesOf("Workspace3MapRef0Point"), (std::vector<uint8_t>{100, 0, 0, 0, 200, 0, 0, 0}));
  EXPECT_EQ(bytesOf("Workspace3TrackerBarInfo"), (std::vector<uint8_t>{4, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(bytesOf("Workspace3ScaleType"), (std::vector<uint8_t>{3, 0, 0, 0}));
  EXPECT_EQ(bytesOf("Workspace3DefaultHistorySize"), (std::vector<uint8_t>{0xD0, 0x02, 0, 0}));
  double scale = 0;
  auto sb = bytesOf("Workspace3Scale");
  std::memcpy(&scale, sb.data(), 8);
  EXPECT_EQ(scale, 1.5);
}

TEST(CanvasSettings, ReloadedByTheViewAndTheServiceAlike) {
  kttest::TestRoot root;
  CanvasSettings s = sample();
  SaveSettings(3, s, entryFor(3));
  config::WorkspaceStoreRecord record;
  ASSERT_EQ(config::ReadWorkspaceRecord(3, record, 0), 0);
  CanvasSettings back = CanvasSettings::FromRecord(record);
  EXPECT_EQ(back.DefaultTextFillColor, 0x405060u);
  EXPECT_EQ(back.GraphFont, "Verdana");
  EXPECT_EQ(back.DefaultTextFont, "Courier New");
  EXPECT_EQ(back.DefaultHostSubType, 0x09);
  EXPECT_EQ(back.DefaultHistorySize, 720);
  EXPECT_EQ(back.ModeOffWorkspace, 1);
  EXPECT_EQ(back.BackgroundPicture, "/maps/site.bmp");
  EXPECT_EQ(record.Scale, 1.5);
  EXPECT_EQ(record.ScaleType, 3);
  EXPECT_EQ(record.MapRef[0].PointX, 100);
  EXPECT_EQ(record.MapRef[1].PointX, -1);
  // Every setting the record carries comes back as saved.
  CanvasSettings expect = s;
  SaveSettings(3, back, entryFor(3));
  config::WorkspaceStoreRecord again;
  config::ReadWorkspaceRecord(3, again, 0);
  EXPECT_TRUE(again == record);

  // The service reads the viewers' mode of the listed workspaces.
  config::WriteWorkspaceList({3});
  config::WriteWorkspaceCount(1);
  ktservice::WebModel model;
  model.Load();
  auto plans = model.Plans();
  ASSERT_EQ(plans.Workspaces.size(), 1u);
  EXPECT_EQ(plans.Workspaces[0].Number, 3);
  EXPECT_EQ(plans.Workspaces[0].SettingModeOffViewers, expect.ModeOffViewers);
}

TEST(CanvasSettings, EverySettingGoesIntoTheRecordAndBack) {
  kttest::TestRoot root;
  // Workspace 3 as the settings are; workspace 4 as they come back from a
  // record they were put into: the two write the same values.
  SaveSettings(3, sample(), config::WorkspaceTable{});
  config::WorkspaceStoreRecord record = config::DefaultWorkspaceRecord();
  sample().IntoRecord(record);
  SaveSettings(4, CanvasSettings::FromRecord(record), config::WorkspaceTable{});
  const std::map<std::string, reg::ValueInfo> values = storedValues();
  size_t compared = 0;
  for (const auto &[name, info] : values) {
    if (name.rfind("Workspace3", 0) != 0) continue;
    const std::string back = "Workspace4" + name.substr(10);
    ASSERT_EQ(values.count(back), 1u) << back;
    EXPECT_EQ(values.at(back).type, info.type) << back;
    EXPECT_EQ(bytesOf(back), bytesOf(name)) << back;
    ++compared;
  }
  EXPECT_EQ(compared, 36u);
}

TEST(CanvasSettings, NoPictureDeletesItsValueAndNoEntryWritesNoZoom) {
  kttest::TestRoot root;
  SaveSettings(3, sample(), entryFor(3));
  CanvasSettings s = sample();
  s.BackgroundPicture.clear();
  SaveSettings(3, s, {});
  auto stored = storedValues();
  EXPECT_EQ(stored.count("Workspace3BackgroundPicture"), 0u);
  SaveSettings(5, s, entryFor(3));
  stored = storedValues();
  EXPECT_EQ(stored.count("Workspace5SizeX"), 1u);
  EXPECT_EQ(stored.count("Workspace5Scale"), 0u);
  EXPECT_EQ(stored.count("Workspace5TrackerBarInfo"), 0u);
}

}  // namespace
