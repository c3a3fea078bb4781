#include "console/grids/properties/property_pages.h"

#include <cstring>

#include "console/config/workspace_store.h"
#include "console/grids/properties/property_test_fixture.h"

namespace console::properties {
namespace {

using config::TargetRecord;

using testing::PropertyPagesTest;
using testing::Put;

TEST_F(PropertyPagesTest, DevicePageWithTwoAlarmTargets) {
  const auto page = BuildElementPage(model, device, &Live);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(DumpPage(*page),
            "Element|0|0|0|00C0C0C0\n"
            "  Type|1|Device|0|00C0C0C0\n"
            "  FQDN|3|router.example|0|-\n"
            "  IP|4|127.0.0.1|6|-\n"
            "  Mask|5|255.0.0.0|6|-\n"
            "  Note|44||0|-\n"
            "  SNMP Community Name|34|******|0|-|secret\n"
            "  Picture|93|<None>|4|-\n"
            "  Border Color|58||5|00112233\n"
            "  Device Fill Color|59||5|00445566\n"
            "  Draw Dash|111|Disabled|7|-\n"
            "  Shape|112|Diamond|1|-\n"
            "  Alarms: Target ID|11|20|0|00C0C0C0\n"
            "    Target Title|12|ping|0|-\n"
            "    Primary Target ID|13|Is Primary|0|00C0C0C0\n"
            "    Status|38|Critical|0|000000FF\n"
            "    Duration|39|00:01:00|0|00C0C0C0\n"
            "    Attempts|40|3|0|00C0C0C0\n"
            "    Last Tried|41|12:00:00|0|00C0C0C0\n"
            "    Info|14|up;fast|0|00C0C0C0\n"
            "    Aquirer Status|65|Running|0|0000FF00\n"
            "    Type|1|SNMP|1|-\n"
            "    Value Type|97|Integer (64 bit unsigned)|1|-\n"
            "    SNMP MIB/OID|42|1.3.6.1.2.1.2.2.1.10.1|4|-\n"
            "    Host Test|103|No|1|-\n"
            "    Alarm Operator|43|<>|1|-\n"
            "    Alarm Warn Value|66|2.5|0|-\n"
            "    Alarm Critical Value|67|7|0|-\n"
            "    and Value With|110|none|0|-\n"
            "    Refresh Rate|18|5000 ms|2|-\n"
            "    Actions|106|2|0|00C0C0C0\n"
            "      Action Name (0)|107|Mail ops|0|00C0C0C0\n"
            "        Action Type|108|Backend|0|00C0C0C0\n"
            "        Action State|109|Enabled|1|-\n"
            "      Action Name (1)|107|Red lines|0|00C0C0C0\n"
            "        Action Type|108|Frontend|0|00C0C0C0\n"
            "        Action State|109|Disabled|1|-\n"
            "    SNMP Timeout|30|2000|2|-\n"
            "  Alarms: Target ID|11|21|0|00C0C0C0\n"
            "    Target Title|12|disk|0|-\n"
            "    Primary Target ID|13|Is Primary|0|00C0C0C0\n"
            "    Status|38|OK|0|0000FF00\n"
            "    Duration|39|00:01:00|0|00C0C0C0\n"
            "    Attempts|40|3|0|00C0C0C0\n"
            "    Last Tried|41|12:00:00|0|00C0C0C0\n"
            "    Info|14|up;fast|0|00C0C0C0\n"
            "    Aquirer Status|65|Running|0|0000FF00\n"
            "    Type|1|Script|1|-\n"
            "    Value Type|97|Floating Point (64 bit)|1|-\n"
            "    Details|42|{File}a.vbs {Lang}VBScript {out}2{in:0}x{in:1}y{in:2}{in:3}{in:4}{in:5}|4|-\n"
            "    Host Test|103|Yes|1|-\n"
            "    Alarm Operator|43|>|1|-\n"
            "    Alarm Warn Value|66|<type unknown>|0|-\n"
            "    Alarm Critical Value|67|<type unknown>|0|-\n"
            "    and Value With|110|3|0|-\n"
            "    Refresh Rate|18|60000 ms|2|-\n"
            "    Actions|106|0|0|00C0C0C0\n"
            "    Script Timeout|30|10000|2|-\n"
            "  Coords: Target ID|11|30|0|00C0C0C0\n"
            "    Last Updated|41|12:00:00|0|00C0C0C0\n"
            "    Info|14|up;fast|0|00C0C0C0\n"
            "    Aquirer Status|65|Running|0|0000FF00\n"
            "    Latitude|116|  51 30.000 N|0|00C0C0C0\n"
            "    Longitude|117|000 07.500 W|0|00C0C0C0\n"
            "    Refresh Rate|18|30000 ms|2|-\n"
            "    SNMP Timeout|30|2000|2|-\n");
}

// The alarm page of the alarm list: one alarm target alone as the page,
// with its host; a tracker target as its coordinates group; nothing for a
// graph target, an unknown id or none.
TEST_F(PropertyPagesTest, AlarmPageShowsOneAlarmOrTrackerTargetAlone) {
  const auto alarm = BuildAlarmPage(model, 21, &Live);
  ASSERT_NE(alarm, nullptr);
  const std::string dump = DumpPage(*alarm);
  EXPECT_EQ(dump.substr(0, dump.find("    Status|")),
            "Alarms: Target ID|11|21|0|00C0C0C0\n"
            "  Target Title|12|disk|0|-\n"
            "  Host|39|127.0.0.1|0|-\n"
            "  Primary Target ID|13|Is Primary|0|00C0C0C0\n"
            "  Status|38|OK|0|0000FF00\n"
            "  Duration|39|00:01:00|0|00C0C0C0\n"
            "  Attempts|40|3|0|00C0C0C0\n"
            "  Last Tried|41|12:00:00|0|00C0C0C0\n"
            "  Info|14|up;fast|0|00C0C0C0\n"
            "  Aquirer Status|65|Running|0|0000FF00\n"
            "  Type|1|Script|1|-\n"
            "  Value Type|97|Floating Point (64 bit)|1|-\n"
            "  Details|42|{File}a.vbs {Lang}VBScript {out}2{in:0}x{in:1}y{in:2}{in:3}{in:4}{in:5}|4|-\n"
            "  Host Test|103|Yes|1|-\n"
            "  Alarm Operator|43|>|1|-\n"
            "  Alarm Warn Value|66|<type unknown>|0|-\n"
            "  Alarm Critical Value|67|<type unknown>|0|-\n"
            "  and Value With|110|3|0|-\n"
            "  Refresh Rate|18|60000 ms|2|-\n"
            "  Actions|106|0|0|00C0C0C0\n"
            "  Script Timeout|30|10000|2|-\n");
  const auto tracker = BuildAlarmPage(model, 30, &Live);
  ASSERT_NE(tracker, nullptr);
  EXPECT_EQ(tracker->Label, "Coords: Target ID");
  for (int32_t none : {10, 99, -1}) EXPECT_EQ(BuildAlarmPage(model, none, &Live), nullptr) << none;
}

// The workspace page from a workspace record written to the store and read
// back: every row in order, one reference point set and one not.
TEST_F(PropertyPagesTest, WorkspacePageFromTheStoredWorkspace) {
  config::WorkspaceStoreRecord w;
  Put(w.Title, "Site A");
  w.SizeX = 1600;
  w.SizeY = 1200;
  w.Color = 0x00FFEEDD;
  w.SettingFocusColor = 0x0000FF00;
  w.SettingFlashColor = 0x000000FF;
  Put(w.SettingGraphFont, "Sans");
  w.SettingGraphFontSize = 9;
  w.SettingGraphFontColor = 0x00101010;
  Put(w.SettingDeviceFont, "Serif");
  w.SettingDeviceFontSize = 12;
  w.SettingDeviceFontColor = 0x00202020;
  w.SettingModeOffWorkspace = 1;
  w.SettingModeOffViewers = 7;  // out of the table
  w.DefaultTextSize = 14;
  w.DefaultTextHasBorder = 1;
  w.DefaultTextAlignment = 2;
  w.DefaultTextColor = 0x00303030;
  w.DefaultTextFillColor = 0x00404040;
  w.DefaultTextBorderColor = 0x00505050;
  w.DefaultGraphHasTitle = 0;
  w.DefaultHistorySize = 100;
  w.DefaultGraphWidth = 200;
  w.DefaultGraphHeight = 80;
  w.DefaultGraphWinBackColor = 0x00606060;
  w.DefaultGraphBackColor = 0x00707070;
  w.DefaultLineWidth = 3;
  w.DefaultLineColor = 0x00808080;
  w.DefaultCloudColor = 0x00909090;
  w.DefaultCloudFillColor = 0x00A0A0A0;
  w.DefaultHostBorderColor = 0x00B0B0B0;
  w.DefaultHostFillColor = 0x00D0D0D0;
  w.DefaultHostSubType = 1 | (2 << 2);
  w.BackgroundPicture = "/srv/map.png";
  w.BackgroundStretch = 1;
  ASSERT_EQ(config::WriteWorkspaceRecord(3, w, 0), 0);
  WorkspacePageSource source;
  ASSERT_EQ(config::ReadWorkspaceRecord(3, source.Settings, 0), 0);
  source.Title = "Site A";
  source.MapRef[0].PointX = 40;
  source.MapRef[0].PointY = 60;
  PackCoordinate(-7.5, 5130.0, source.MapRef[0].Coord);
  const auto page = BuildWorkspacePage(source, {"Sans", "Serif"});
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(DumpPage(*page),
            "Workspace|48|Site A|0|-\n"
            "  X-Size|49|1600|2|-\n"
            "  Y-Size|50|1200|2|-\n"
            "  Background Color|74||5|00FFEEDD\n"
            "  Background Picture|104|/srv/map.png|4|-\n"
            "  Picture Stretch|105|Maintain Aspect Ratio|1|-\n"
            "  Reference Coordinates|75||0|00C0C0C0\n"
            "    First Reference Point|114||0|00C0C0C0\n"
            "      Point|115|40,60|4|-\n"
            "      Latitude|116|  51 30.000 N|0|-\n"
            "      Longitude|117|000 07.500 W|0|-\n"
            "    Second Reference Point|114||0|00C0C0C0\n"
            "      Point|115|none,none|4|-\n"
            "      Latitude|116|  00 00.000 |0|-\n"
            "      Longitude|117|000 00.000 |0|-\n"
            "  Settings|75||0|00C0C0C0\n"
            "    Focus Color|76||5|0000FF00\n"
            "    Flash Color|113||5|000000FF\n"
            "    Graph Font|98|Sans|1|-\n"
            "    Graph Font Size|99|9|1|-\n"
            "    Graph Font Color|77||5|00101010\n"
            "    Device Font|100|Serif|1|-\n"
            "    Device Font Size|101|12|1|-\n"
            "    Device Font Color|102||5|00202020\n"
            "    Mode Off Workspace|78|5Min Refresh|1|-\n"
            "    Mode Off Viewers|79|Unknown|1|-\n"
            "  Graph Defaults|80||0|00C0C0C0\n"
            "    Graph Has Title|69|No|1|-\n"
            "    Default History Size|19|100|2|-\n"
            "    Default Graph Width|81|200|2|-\n"
            "    Default Graph Height|82|80|2|-\n"
            "    Default Graph Win Color|72||5|00606060\n"
            "    Default Graph Back Color|73||5|00707070\n"
            "  Text Defaults|83||0|00C0C0C0\n"
            "    Default Font|51|Tahoma|1|-\n"
            "    Default Font Size|52|14|1|-\n"
            "    Text Has Border|84|Yes|1|-\n"
            "    Default Alignment|60|Right|1|-\n"
            "    Default Text Color|61||5|00303030\n"
            "    Default Text Fill Color|62||5|00404040\n"
            "    Default Text Border Color|61||5|00505050\n"
            "  Line Defaults|86||0|00C0C0C0\n"
            "    Default Line Width|63|3|2|-\n"
            "    Default Line Color|64||5|00808080\n"
            "  Cloud Defaults|87||0|00C0C0C0\n"
            "    Default Cloud Color|56||5|00909090\n"
            "    Default Cloud Fill Color|57||5|00A0A0A0\n"
            "  Device Defaults|88||0|00C0C0C0\n"
            "    Default Device Border Color|58||5|00B0B0B0\n"
            "    Default Device Fill Color|59||5|00D0D0D0\n"
            "    Default Device Draw Dash|111|Disabled|7|-\n"
            "    Default Device Shape|112|Circle|1|-\n");
  // The size rows offer the fifteen font sizes, the font rows the fonts.
  EXPECT_EQ(page->Children[6]->Children[3]->Choices.size(), 15u);
  EXPECT_EQ(page->Children[6]->Children[2]->Choices, (std::vector<std::string>{"Sans", "Serif"}));
}

TEST_F(PropertyPagesTest, GraphPageWithPrimaryAndSecondaryTarget) {
  EXPECT_EQ(GraphTargetIds(model, 0), (std::vector<int32_t>{10, 11}));
  const auto page = BuildGraphPage(model, 0, GraphTargetIds(model, 0), false, &Live);
  ASSERT_NE(page, nullptr);
  const std::string target10 =
      "  Target ID|11|10|0|00C0C0C0\n"
      "    Target Title|12|ifInOctets|0|-\n"
      "    Primary Target ID|13|Is Primary|0|00C0C0C0\n"
      "    Info|14|up;fast|0|00C0C0C0\n"
      "    Aquirer Status|65|Running|0|0000FF00\n"
      "    Type|1|SNMP|1|-\n"
      "    Value Type|97|Integer (64 bit unsigned)|1|-\n"
      "    Consolidation Method|96|Maximum|1|-\n"
      "    Color|15||5|000000FF\n"
      "    Mark Type|16|Bar|1|-\n"
      "    Graph Type|17|Counter|1|-\n"
      "    Refresh Rate|18|5000|2|-\n"
      "    History Size|19|300|2|-\n"
      "    Max Value|20|0.0000|0|-\n"
      "    Multiplier|21|1.5000|2|-\n"
      "    Offset|22|0.0000|2|-\n"
      "    SNMP Host|33|router.example|0|-\n"
      "    SNMP Community|34|******|0|-|secret\n"
      "    SNMP MIB/OID|35|1.3.6.1.2.1.2.2.1.10.1|4|-\n"
      "    SNMP Timeout|30|2000|2|-\n";
  const std::string target11 =
      "  Target ID|11|11|0|00C0C0C0\n"
      "    Target Title|12|ifOutOctets|0|-\n"
      "    Primary Target ID|13|10|0|00C0C0C0\n"
      "    Info|14|up;fast|0|00C0C0C0\n"
      "    Aquirer Status|65|Running|0|0000FF00\n"
      "    Type|1|SNMP|1|-\n"
      "    Value Type|97|Integer (64 bit unsigned)|1|-\n"
      "    Consolidation Method|96|Maximum|1|-\n"
      "    Color|15||5|000000FF\n"
      "    Mark Type|16|Bar|1|-\n"
      "    Graph Type|17|Counter|1|-\n"
      "    Refresh Rate|18|5000|0|00C0C0C0\n"
      "    History Size|19|300|2|-\n"
      "    Max Value|20|0.0000|0|-\n"
      "    Multiplier|21|1.5000|2|-\n"
      "    Offset|22|0.0000|2|-\n"
      "    SNMP Host|33|127.0.0.1|0|00C0C0C0\n"
      "    SNMP Community|34|*****|0|00C0C0C0|secret\n"
      "    SNMP MIB/OID|35|1.3.6.1.2.1.2.2.1.10.1|4|-\n"
      "    SNMP Timeout|30|2000|0|00C0C0C0\n";
  EXPECT_EQ(DumpPage(*page),
            "Graph|6|0|0|00C0C0C0\n"
            "  Title|7|Traffic|0|-\n"
            "  Display Recording|68|Unknown|1|-\n"
            "  Graph Has Title|69|Yes|1|-\n"
            "  Graph Axis Scales|70|Indicator|1|-\n"
            "  XScale|8|1.0000|2|-\n"
            "  YScale|9|2.0000|2|-\n"
            "  YMax|10|<Auto>|2|-\n"
            "  YMin|10|12.5000|2|-\n"
            "  Graph Win Color|72||5|00FFFFFF\n"
            "  Graph Back Color|73||5|00000000\n" +
                target10 + target11);

  // Overview mode: only the scale rows and the groups, the groups read-only.
  const auto overview = BuildGraphPage(model, 0, {10}, true, &Live);
  ASSERT_NE(overview, nullptr);
  const std::string dump = DumpPage(*overview);
  EXPECT_EQ(dump.substr(0, dump.find("  Target ID")),
            "Graph|6|0|0|00C0C0C0\n"
            "  XScale|8|1.0000|2|-\n"
            "  YScale|9|2.0000|2|-\n"
            "  YMax|10|<Auto>|2|-\n"
            "  YMin|10|12.5000|2|-\n");
  EXPECT_EQ(dump.find("Max Value|"), std::string::npos);
  EXPECT_NE(dump.find("    Type|1|SNMP|0|00C0C0C0\n"), std::string::npos);
  EXPECT_NE(dump.find("    Refresh Rate|18|5000|0|00C0C0C0\n"), std::string::npos);
}

TEST(PropertyNames, StoredIndexesOutsideTheTablesShowUnknown) {
  EXPECT_EQ(ShapeName(5), "Symbol Only");
  for (int bad : {6, 7, -1}) EXPECT_EQ(ShapeName(bad), "Unknown") << bad;
  EXPECT_EQ(AlignmentName(2), "Right");
  EXPECT_EQ(AlignmentName(3), "Unknown");
  EXPECT_EQ(ModeName(-1), "Unknown");
  EXPECT_EQ(RecordingName(5), "Unknown");
  EXPECT_EQ(SourceTypeName(0), "PerfMon");
  EXPECT_EQ(SourceTypeName(1), "SNMP");
  EXPECT_EQ(SourceTypeName(5), "Unknown");
  EXPECT_EQ(ValueKindName(0x20), "Unknown?");
  EXPECT_EQ(ConsolidationName(3), "Unknown?");
  SampleValueStruct big{};
  big.SetKind(kSampleKindUInt64);
  const uint64_t five = 5000000000ull;
  std::memcpy(big.Value, &five, 8);
  EXPECT_EQ(FormatThresholdValue(big), "5000000000");
  EXPECT_EQ(FormatPointText(-1, 7), "none,none");
  EXPECT_EQ(FormatPointText(3, 4), "3,4");
}

TEST(PropertyNames, ElementPagesOfOtherKinds) {
  config::ConsoleModel model;
  const int32_t line = model.Elements.AllocElementSlot();
  auto &l = *model.Elements.Slot(line);
  l.Type = config::kElementLine;
  l.SubType = 1;
  l.Rect = {0, 0, 100, 4};
  model.Elements.CommitElement(line, 0);
  const int32_t text = model.Elements.AllocElementSlot();
  auto &t = *model.Elements.Slot(text);
  t.Type = config::kElementText;
  t.SubType = 6;
  model.Elements.CommitElement(text, 0);
  const std::string lineDump = DumpPage(*BuildElementPage(model, line, {}));
  EXPECT_NE(lineDump.find("  Line Width|63|4|2|-\n"), std::string::npos) << lineDump;
  const std::string textDump = DumpPage(*BuildElementPage(model, text, {}));
  EXPECT_NE(textDump.find("  Alignment|60|Right|1|-\n  Border|84|Present|1|-\n"), std::string::npos) << textDump;
  t.SubType = 3;
  EXPECT_NE(DumpPage(*BuildElementPage(model, text, {})).find("Alignment|60|Unknown|"), std::string::npos);
  EXPECT_EQ(BuildElementPage(model, 99, {}), nullptr);
}

}  // namespace
}  // namespace console::properties
