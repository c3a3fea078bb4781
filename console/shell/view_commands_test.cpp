// The view's command decisions without widgets: the command tables, the
// message-box settings table against its stored settings, the scale and zoom
// modes, the picking keys, the wheel steps and the print page arithmetic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/config/app_settings.h"
#include "console/shell/view_commands.h"
#include "tests/test_root.h"

namespace console {
namespace {

using config::InsertKind;

TEST(ViewCommandTables, InsertKindsOverrideModesAndAlignMasks) {
  struct Insert {
    int32_t menu, button;
    InsertKind kind;
  } inserts[] = {{32955, 32861, InsertKind::Line},
                 {32956, 32864, InsertKind::Device},
                 {32957, 32865, InsertKind::Text},
                 {32958, 32866, InsertKind::Cloud},
                 {32959, 32867, InsertKind::Graph}};
  for (const Insert &i : inserts) {
    EXPECT_EQ(cmd::InsertKindOf(i.menu), i.kind) << i.menu;
    EXPECT_EQ(cmd::InsertKindOf(i.button), i.kind) << i.button;
  }
  EXPECT_EQ(cmd::InsertKindOf(32875), InsertKind::None);  // Insert Alarm is the Add Alarm wizard

  const int32_t menus[] = {32961, 32962, 32963, 33013, 33014}, buttons[] = {32881, 32882, 32883, 33011, 33012};
  for (int32_t mode = 0; mode < 5; ++mode) {
    EXPECT_EQ(cmd::OverrideModeOf(menus[mode]), mode);
    EXPECT_EQ(cmd::OverrideModeOf(buttons[mode]), mode);
  }
  EXPECT_EQ(cmd::OverrideModeOf(32960), -1);

  const std::pair<int32_t, uint32_t> masks[] = {{33015, 2},  {33018, 1},  {33017, 4},  {33016, 8}, {33019, 16},
                                                {33020, 32}, {33022, 48}, {33023, 36}, {33025, 18}};
  for (auto [id, mask] : masks) EXPECT_EQ(cmd::AlignMaskOf(id), mask) << id;
  EXPECT_EQ(cmd::AlignMaskOf(33021), 0u);  // the Alignment tool bar's toggle
  EXPECT_EQ(cmd::AlignCommands().front(), 33015);
  EXPECT_EQ(cmd::AlignCommands().size(), 9u);
}

TEST(MessageBoxSettingsTable, ReadsEveryRowTogglesAndStoresUnderItsName) {
  kttest::TestRoot root;
  const std::vector<std::pair<int32_t, std::string>> expected = {
      {33052, "MsgBoxDelItems"},          {33042, "MsgBoxDelWorkspace"},     {33043, "MsgBoxTargetListDeleteTarget"},
      {33044, "MsgBoxHostTestWarning"},   {33045, "MsgBoxSaveWarning"},      {33046, "MsgBoxUptimeCounters"},
      {33047, "MsgBoxHistoryDestroy"},    {33048, "MsgBoxStartWizSNMPErrors"}, {33049, "MsgBoxAlerterFullOpen"},
      {33041, "MsgBoxResolveFQDN"},       {33050, "MsgBoxResolveIP"},        {33051, "MsgBoxLogReload"},
      {33053, "MsgBoxNotifWarning"},      {33054, "MsgBoxActionLinesHelp"},  {33055, "MsgBoxFileNewActionDel"},
      {33056, "MsgBoxDeviceTargetDel"},   {33057, "MsgBoxChangeAlarmsHost"}, {33058, "MsgBoxHarvikWizLinesHelp"},
  };
  const std::vector<MessageBoxSettings::Row> rows = MessageBoxSettings::Rows();
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].Command, expected[i].first) << i;
    EXPECT_EQ(std::string(rows[i].Name), expected[i].second) << i;
  }

  // Missing settings read as 0 (shown, checked); a stored 5 counts as set.
  ASSERT_EQ(config::WriteSettingDword("MsgBoxLogReload", 5), 0);
  MessageBoxSettings table;
  table.Build();
  EXPECT_EQ(table.Count(), 18);
  EXPECT_TRUE(table.Checked(33055));
  EXPECT_FALSE(table.Checked(33051));
  EXPECT_FALSE(table.Checked(33059));  // in the range, not in the table
  EXPECT_FALSE(table.Toggle(33059));

  // "Delete Actions on New" unchecked by its command: stored as 1.
  int notices = 0;
  config::SetSettingsChangedNotice([&notices] { ++notices; });
  EXPECT_TRUE(table.Toggle(33055));
  EXPECT_FALSE(table.Checked(33055));
  int32_t stored = -1;
  ASSERT_EQ(config::ReadSettingDword("MsgBoxFileNewActionDel", stored), 0);
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(table.Toggle(33051));  // 5 becomes 0
  ASSERT_EQ(config::ReadSettingDword("MsgBoxLogReload", stored), 0);
  EXPECT_EQ(stored, 0);
  config::SetSettingsChangedNotice(nullptr);

  MessageBoxSettings again;
  again.Build();
  EXPECT_FALSE(again.Checked(33055));
  EXPECT_TRUE(again.Checked(33051));
}

config::WorkspaceEntry fixedEntry(double scale) {
  config::WorkspaceEntry e;
  e.ScaleType = 1;
  e.Scale = scale;
  e.ScaleOld = 0.25;
  return e;
}

TEST(ScaleModes, FitToWidthOrHeightAndBackToTheFixedZoom) {
  // Window 800 x 600, page 1000 x 500: to the width 0.8 (400 high, fits).
  config::WorkspaceEntry e = fixedEntry(1.5);
  ScaleToFit(e, true, 800, 600, 1000, 500, 17);
  EXPECT_EQ(e.ScaleType, 2);
  EXPECT_FLOAT_EQ(static_cast<float>(e.Scale), 0.8f);
  EXPECT_DOUBLE_EQ(e.ScaleOld, 1.5);
  ScaleToFit(e, true, 800, 600, 1000, 500, 17);  // twice: back
  EXPECT_EQ(e.ScaleType, 1);
  EXPECT_DOUBLE_EQ(e.Scale, 1.5);

  // Width, then height, then height again: the factor before the first.
  e = fixedEntry(1.5);
  ScaleToFit(e, true, 800, 600, 1000, 500, 17);
  ScaleToFit(e, false, 800, 600, 1000, 500, 17);
  EXPECT_EQ(e.ScaleType, 3);
  EXPECT_DOUBLE_EQ(e.ScaleOld, 1.5);
  // To the height 600/500 = 1.2 makes the page 1200 wide: room for the bar.
  EXPECT_FLOAT_EQ(static_cast<float>(e.Scale), (600.0f - 17) / 500);
  ScaleToFit(e, false, 800, 600, 1000, 500, 17);
  EXPECT_EQ(e.ScaleType, 1);
  EXPECT_DOUBLE_EQ(e.Scale, 1.5);

  // A page that, fitted to the width, is taller than the window.
  e = fixedEntry(1.0);
  ScaleToFit(e, true, 800, 600, 1000, 2000, 17);
  EXPECT_FLOAT_EQ(static_cast<float>(e.Scale), (800.0f - 17) / 1000);
  // The single-precision factor itself, not a double one.
  EXPECT_EQ(e.Scale, static_cast<double>(783.0f / 1000.0f));
}

TEST(ScaleModes, ZoomToolsToggleWithoutTouchingTheSavedFactor) {
  config::WorkspaceEntry e = fixedEntry(2.0);
  EXPECT_FALSE(ToggleZoomTool(e, 4));
  EXPECT_EQ(e.ScaleType, 4);
  EXPECT_FALSE(ToggleZoomTool(e, 5));
  EXPECT_EQ(e.ScaleType, 5);
  EXPECT_TRUE(ToggleZoomTool(e, 5));
  EXPECT_EQ(e.ScaleType, 1);
  EXPECT_DOUBLE_EQ(e.Scale, 2.0);
  EXPECT_DOUBLE_EQ(e.ScaleOld, 0.25);
}

TEST(PickingKeys, ArrowsMoveTheLastPointAndOtherKeysEndPicking) {
  EXPECT_EQ(PickKeyOf(0x01000003), PickKey::RemoveLast);  // Backspace
  EXPECT_EQ(PickKeyOf(0x01000007), PickKey::RemoveLast);  // Delete
  EXPECT_EQ(PickKeyOf('A'), PickKey::EndPicking);
  config::PickedPointList points;
  EXPECT_FALSE(MovePickedPoint(points, PickKey::Left));  // no point: nothing
  points.Points = {{10, 10}, {40, 50}};
  const std::pair<int, config::PickedPoint> moves[] = {
      {0x01000012, {39, 50}}, {0x01000013, {39, 49}}, {0x01000014, {40, 49}}, {0x01000015, {40, 50}}};
  for (auto [key, after] : moves) {
    EXPECT_TRUE(MovePickedPoint(points, PickKeyOf(key)));
    EXPECT_EQ(points.Points.back(), after) << key;
    EXPECT_EQ(points.Points.front(), (config::PickedPoint{10, 10}));
  }
}

TEST(MouseWheel, OneLineStepPerTenUnits) {
  EXPECT_EQ(WheelLineSteps(120), 12);
  EXPECT_EQ(WheelLineSteps(-120), -12);
  EXPECT_EQ(WheelLineSteps(9), 0);
  EXPECT_EQ(WheelLineSteps(-25), -2);
}

TEST(PrintPages, CountsKindsAndLinesPerPage) {
  // 130 lines at 60 a page: 3 pages; 120: 2; empty: 0.
  EXPECT_EQ(PrintPageCount(130, 60), 3);
  EXPECT_EQ(PrintPageCount(120, 60), 2);
  EXPECT_EQ(PrintPageCount(1, 60), 1);
  EXPECT_EQ(PrintPageCount(0, 60), 0);
  EXPECT_EQ(PrintPageCount(5, 0), 5);  // never divides by zero

  struct Case {
    int32_t vertRes, height, printerDpi, screenDpi, lines;
  } cases[] = {
      // 600 dpi from a 96 dpi screen scales by 6.25, not 6: 6600 / (16 x 6.25) - 2.
      {6600, 13, 600, 96, 64},
      {1100, 13, 96, 96, 66},      // 1100 / 16 = 68.75
      {6600, 13, 72, 96, 548},     // a printer below the screen's resolution: 6600 / 12 - 2
      {300, 500, 300, 96, 1},      // a font taller than the page: at least 1
      {6600, 13, 0, 96, 1},        // a zero resolution: no division by it
      {6600, 13, 600, 0, 1},
      {0, 13, 600, 96, 1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(PrintLinesPerPage(c.vertRes, c.height, c.printerDpi, c.screenDpi), c.lines)
        << c.vertRes << " " << c.printerDpi << "/" << c.screenDpi;

  for (int32_t kind : {0, 1, 2, 18, 19}) EXPECT_TRUE(PrintKindIsOnePage(kind)) << kind;
  for (int32_t kind : {3, 4, 5, 14, 20, 21, 25}) EXPECT_FALSE(PrintKindIsOnePage(kind)) << kind;
  for (int32_t kind = 0; kind < kPrintKindCount; ++kind) {
    const bool end = kind == 6 || kind == 15 || kind == 16 || kind == 17 || kind == 22 || kind == 23 || kind == 24 ||
                     kind == 26;
    EXPECT_EQ(PrintKindHasEnd(kind), end) << kind;
  }
}

}  // namespace
}  // namespace console
