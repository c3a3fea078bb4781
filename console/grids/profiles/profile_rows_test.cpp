// The profile rows against the texts and bits the stored profiles use: each
// row's value text for a record, read back into a record, the edits of the
// shown workspace's rows, the device subtype byte and the title's width.
#include "console/grids/profiles/profile_rows.h"

#include <gtest/gtest.h>

#include "console/config/target_record.h"

namespace console::profiles {
namespace {

config::WorkspaceStoreRecord sample() {
  config::WorkspaceStoreRecord r;
  r.SizeX = 1200;
  r.SizeY = 900;
  r.Color = 0x00112233;
  r.BackgroundPicture = "/srv/maps/site.bmp";
  r.BackgroundStretch = 2;
  r.SettingFocusColor = 0x0000FF00;
  config::SetText(r.SettingGraphFont, "DejaVu Sans");
  r.SettingGraphFontSize = 12;
  r.SettingModeOffWorkspace = 1;
  r.SettingModeOffViewers = 2;
  r.DefaultGraphHasTitle = 0;
  r.DefaultGraphScales = 2;
  r.DefaultHistorySize = 120;
  r.DefaultTextAlignment = 2;
  r.DefaultTextHasBorder = 1;
  r.DefaultLineWidth = 3;
  r.DefaultHostSubType = 0x15;
  return r;
}

TEST(ProfileRows, TheRowTableInOrderWithItsGroups) {
  const std::vector<RowSpec> &rows = RowTable();
  ASSERT_EQ(rows.size(), 43u);
  EXPECT_STREQ(rows.front().Label, "X-Size");
  EXPECT_STREQ(rows.back().Label, "Default Device Shape");
  int groups = 0;
  for (const RowSpec &r : rows) groups += r.Kind == kGroup;
  EXPECT_EQ(groups, 6);
  EXPECT_EQ(FindRow("Default Device Draw Dash")->Kind, kCheck);
  EXPECT_EQ(FindRow("Mode Off Viewers")->Image, 79);
  EXPECT_EQ(ChoiceList(Choices::FontSizes, {}).size(), 15u);
  EXPECT_EQ(ChoiceList(Choices::FontNames, {"A", "B"}), (std::vector<std::string>{"A", "B"}));
}

TEST(ProfileRows, ValuesShowAndReadBackAsTheStoredSettings) {
  const config::WorkspaceStoreRecord r = sample();
  const struct {
    const char *label, *text;
  } shown[] = {
      {"X-Size", "1200"},          {"Y-Size", "900"},
      {"Background Picture", "/srv/maps/site.bmp"},
      {"Picture Stretch", "Complete"},
      {"Graph Font", "DejaVu Sans"}, {"Graph Font Size", "12"},
      {"Mode Off Workspace", "5Min Refresh"}, {"Mode Off Viewers", "Off"},
      {"Graph Has Title", "No"},     {"Graph Axis Scales", "Full"},
      {"Default History Size", "120"}, {"Default Alignment", "Right"},
      {"Text Has Border", "Yes"},    {"Default Line Width", "3"},
      {"Default Device Draw Dash", "Disabled"}, {"Default Device Shape", "Symbol Only"},
  };
  config::WorkspaceStoreRecord back;
  for (const auto &s : shown) {
    const RowValue v = ValueOf(r, *FindRow(s.label));
    EXPECT_EQ(v.Text, s.text) << s.label;
    EXPECT_TRUE(ReadRow(back, s.label, v.Text, v.Colour)) << s.label;
  }
  const RowValue colour = ValueOf(r, *FindRow("Background Color"));
  EXPECT_EQ(colour.Text, "");
  EXPECT_EQ(colour.Colour, 0x00112233u);
  EXPECT_TRUE(ReadRow(back, "Focus Color", "", 0x0000FF00));
  EXPECT_TRUE(ReadRow(back, "Background Color", "", colour.Colour));
  EXPECT_EQ(ValueOf(r, *FindRow("Settings")).Colour, kGroupColour);
  EXPECT_FALSE(ReadRow(back, "Settings", "", kGroupColour));
  for (const auto &s : shown) EXPECT_EQ(ValueOf(back, *FindRow(s.label)).Text, s.text) << s.label;
  EXPECT_EQ(back.DefaultHostSubType, 0x15);
  EXPECT_EQ(back.Color, 0x00112233u);
}

// "Symbol Only" with dashing off is the byte 0x15; a dash change touches bits
// 0 and 1 only, a shape change bits 2 to 4 only.
TEST(ProfileRows, TheDeviceSubtypeBits) {
  config::WorkspaceStoreRecord r;
  r.DefaultHostSubType = 0;
  ReadRow(r, "Default Device Shape", "Symbol Only", kNoColour);
  ReadRow(r, "Default Device Draw Dash", "Disabled", kNoColour);
  EXPECT_EQ(r.DefaultHostSubType, 0x15);
  const struct {
    int32_t before;
    bool disabled;
    int32_t after;
  } dashes[] = {{0x17, false, 0x14}, {0x16, true, 0x15}, {0xE3, false, 0xE0}, {0x02, true, 0x01}};
  for (const auto &d : dashes) EXPECT_EQ(WithDash(d.before, d.disabled), d.after) << d.before;
  EXPECT_EQ(WithShape(0x11, "Rectangle"), 0x05);
  EXPECT_EQ(WithShape(0x1F, "Round Rect"), 0x03);
  EXPECT_EQ(WithShape(0x03, "no such shape"), 0x03);
  r.DefaultHostSubType = 0x1A;  // shape 6, dash bits 2
  EXPECT_EQ(ValueOf(r, *FindRow("Default Device Shape")).Text, "");
  EXPECT_EQ(ValueOf(r, *FindRow("Default Device Draw Dash")).Text, "");
}

TEST(ProfileRows, ValuesOutsideTheChoicesShowNoName) {
  config::WorkspaceStoreRecord r;
  r.SettingModeOffViewers = 5;
  r.BackgroundStretch = 3;
  r.DefaultTextAlignment = 3;
  r.DefaultGraphScales = 3;
  EXPECT_EQ(ValueOf(r, *FindRow("Mode Off Viewers")).Text, "Unknown");
  EXPECT_EQ(ValueOf(r, *FindRow("Picture Stretch")).Text, "");
  EXPECT_EQ(ValueOf(r, *FindRow("Default Alignment")).Text, "");
  EXPECT_EQ(ValueOf(r, *FindRow("Graph Axis Scales")).Text, "");
  // Reading such a text leaves the field; a mode becomes -1.
  ReadRow(r, "Picture Stretch", "", kNoColour);
  ReadRow(r, "Mode Off Viewers", "Unknown", kNoColour);
  EXPECT_EQ(r.BackgroundStretch, 3);
  EXPECT_EQ(r.SettingModeOffViewers, -1);
}

TEST(ProfileRows, EditsOfTheShownWorkspace) {
  config::WorkspaceStoreRecord r = sample();
  EXPECT_TRUE(ApplyEdit(r, "Mode Off Viewers", "5min refresh"));  // any letter case
  EXPECT_EQ(r.SettingModeOffViewers, 1);
  EXPECT_TRUE(ApplyEdit(r, "Mode Off Workspace", "sometimes"));
  EXPECT_EQ(r.SettingModeOffWorkspace, -1);
  r.DefaultTextAlignment = 0x40 | 2;
  EXPECT_TRUE(ApplyEdit(r, "Default Alignment", "Left"));
  EXPECT_EQ(r.DefaultTextAlignment, 0x41);
  EXPECT_FALSE(ApplyEdit(r, "Picture Stretch", "Tiled"));
  EXPECT_EQ(r.BackgroundStretch, 2);
  EXPECT_TRUE(ApplyEdit(r, "Text Has Border", "yes"));  // only "Yes" is yes
  EXPECT_EQ(r.DefaultTextHasBorder, 0);
  EXPECT_TRUE(ApplyEdit(r, "X-Size", "2500 px"));
  EXPECT_EQ(r.SizeX, 2500);
  EXPECT_TRUE(ApplyEdit(r, "Background Picture", ""));
  EXPECT_TRUE(r.BackgroundPicture.empty());
  r.DefaultHostSubType = 0x11;
  EXPECT_TRUE(ApplyEdit(r, "Default Device Shape", "Rectangle"));
  EXPECT_EQ(r.DefaultHostSubType, 0x05);
  EXPECT_FALSE(ApplyEdit(r, "Background Color", ""));
  EXPECT_FALSE(ApplyEdit(r, "Settings", "x"));
}

TEST(ProfileRows, TitlesAreCutToTheStoredWidthAtACharacterBoundary) {
  EXPECT_EQ(CutTitle("short"), "short");
  EXPECT_EQ(CutTitle(std::string(40, 'a')), std::string(29, 'a'));
  // "é" is two bytes: one starting at byte 28 does not fit in 29.
  const std::string accented = std::string(28, 'a') + "\xC3\xA9" + "bc";
  EXPECT_EQ(CutTitle(accented), std::string(28, 'a'));
  const std::string fits = std::string(27, 'a') + "\xC3\xA9" + "bc";
  EXPECT_EQ(CutTitle(fits), std::string(27, 'a') + "\xC3\xA9");
  EXPECT_EQ(LeadingNumber("250px"), 250);
  EXPECT_EQ(LeadingNumber("px"), 0);
  EXPECT_EQ(LeadingNumber("-5"), -5);
}

}  // namespace
}  // namespace console::profiles
