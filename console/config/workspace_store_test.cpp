#include "console/config/workspace_store.h"

#include "console/config/layout_test_support.h"

namespace config::testing {
namespace {

using WorkspaceStoreTest = StoreTest;

TEST_F(WorkspaceStoreTest, MissingValuesReadAsTheDefaults) {
  WorkspaceStoreRecord w;
  ASSERT_EQ(ReadWorkspaceRecord(3, w, 0), 0);
  EXPECT_EQ(TextOf(w.Title), "Untitled");
  EXPECT_EQ(w.SizeX, 1000);
  EXPECT_EQ(w.SizeY, 500);
  EXPECT_EQ(w.Color, 0xFFFFFFu);
  EXPECT_EQ(w.Scale, 1.0);
  EXPECT_EQ(w.ScaleType, 2);
  EXPECT_EQ(TextOf(w.SettingGraphFont), "Tahoma");
  EXPECT_EQ(w.SettingGraphFontSize, 11);
  EXPECT_EQ(w.DefaultHistorySize, 360);
  EXPECT_EQ(w.DefaultGraphWidth, 200);
  EXPECT_EQ(w.DefaultGraphHeight, 80);
  EXPECT_EQ(w.BackgroundPicture, "");
  EXPECT_EQ(w.BackgroundStretch, 1);
  EXPECT_EQ(w.MapRef[0].PointX, -1);
  EXPECT_EQ(w.MapRef[1].PointY, -1);
  EXPECT_EQ(w.MapRef[0].Coord.GetKind(), kSampleKindCoordinate);
}

TEST_F(WorkspaceStoreTest, OddValueFormsAndProfiles) {
  WorkspaceStoreRecord w = MakeWorkspace("Lab", "/pics/lab.png");
  w.DefaultGraphHasTitle = 1;
  w.DefaultGraphScales = 2;
  w.DefaultHostSubType = 0x0C;
  WriteWorkspaceRecord(5, w, 0);
  uint32_t type = 0, size = 0;
  Current().queryValue("Workspace5DefaultGraphScales", &type, nullptr, &size);
  EXPECT_EQ(type, platform::registry::REG_DWORD);
  EXPECT_EQ(size, 1u);
  Current().queryValue("Workspace5BackgroundPicture", &type, nullptr, &size);
  EXPECT_EQ(type, platform::registry::REG_DWORD);
  EXPECT_EQ(size, 14u);
  Current().queryValue("Workspace5ScaleType", &type, nullptr, &size);
  EXPECT_EQ(type, platform::registry::REG_BINARY);
  EXPECT_EQ(size, 4u);
  WorkspaceStoreRecord back;
  ReadWorkspaceRecord(5, back, 0);
  EXPECT_EQ(back, w);

  Current().setValue("Workspace5DefaultGraphScales", platform::registry::REG_DWORD, "\x07", 1);
  ReadWorkspaceRecord(5, back, 0);
  EXPECT_EQ(back.DefaultGraphScales, 1);

  // Profiles: written under Profiles, Current untouched.
  WriteWorkspaceRecord(8, w, 1);
  EXPECT_FALSE(Exists("Workspace8Title"));
  WorkspaceStoreRecord profile;
  ReadWorkspaceRecord(8, profile, 1);
  EXPECT_EQ(TextOf(profile.Title), "Lab");

  DeleteWorkspaceValues(5);
  EXPECT_FALSE(Exists("Workspace5Title"));
  EXPECT_FALSE(Exists("Workspace5BackgroundPicture"));
  EXPECT_TRUE(Exists("Workspace5ScaleType"));
  EXPECT_TRUE(Exists("Workspace5ScaleOld"));
  EXPECT_TRUE(Exists("Workspace5MapRef1Point"));
  EXPECT_TRUE(Exists("Workspace5MapRef0Coord"));
}

TEST(WorkspaceRecordBytes, FieldsSitAtTheirOffsets) {
  WorkspaceStoreRecord w{};
  SetText(w.Title, "T");
  w.SizeX = 0x01020304;
  w.SettingModeOffViewers = 2;
  w.DefaultTextSize = 9;
  w.DefaultHostSubType = 0x0C;
  w.Scale = 2.0;
  w.BackgroundPicture = "p";
  w.BackgroundStretch = 2;
  w.MapRef[1].PointX = 7;
  const auto b = SerializeWorkspaceRecord(w);
  Bytes::Record want(1000);
  want.text(0, "T").i32(44, 0x01020304).i32(64, 2).u8(844, 9).i32(912, 0x0C).f64(920, 2.0).i32(948, 2);
  want.i32(952, -1).i32(956, -1).i32(976, 7).i32(980, -1);  // unset map points are (-1, -1)
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), want.b);
}

}  // namespace
}  // namespace config::testing
