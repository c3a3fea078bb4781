#include "console/grids/properties/property_pages.h"

#include <cstring>

#include "console/config/aquirer_lists.h"
#include "console/config/config_test_fixture.h"
#include "console/config/target_table.h"

namespace console::properties {
namespace {

using config::TargetRecord;

template <size_t N>
void Put(std::array<char, N> &field, const std::string &text) {
  std::memset(field.data(), 0, N);
  std::memcpy(field.data(), text.data(), std::min(text.size(), N - 1));
}

// The fixture definition, written to the real store and read back: aquirer 1
// runs a primary SNMP graph target (10), its secondary (11) and two alarm
// targets of the device (20 SNMP with two actions, 21 script).
class PropertyPagesTest : public config::testing::StoreTest {
 protected:
  void Store(const TargetRecord &r) {
    const auto bytes = config::SerializeTargetRecord(r);
    Current().writeBinary(config::ValueName("Target", r.TargetId), bytes.data(),
                          static_cast<uint32_t>(bytes.size()));
  }
  void SetUp() override {
    StoreTest::SetUp();
    TargetRecord p;
    p.TargetId = 10;
    p.MasterId = -1;
    p.SourceType = config::kSourceSnmp;
    p.ValueKind = kSampleKindUInt64;
    p.Consolidation = 1;
    p.RefreshRate = 5000;
    p.Timeout = 2000;
    p.HistorySize = 300;
    p.Multiplier = 1.5;
    p.LineColor = 0x0000FF;
    p.MarkType = 1;
    p.GraphId = 0;
    Put(p.Title, "ifInOctets");
    Put(p.Host, "127.0.0.1");
    Put(p.Community, "s3cret");
    Put(p.ObjectId, "1.3.6.1.2.1.2.2.1.10.1");
    TargetRecord s = p;
    s.TargetId = 11;
    s.MasterId = 10;
    s.RefreshRate = 9;
    s.Timeout = 9;
    Put(s.Title, "ifOutOctets");
    Put(s.Community, "other");
    TargetRecord a = p;
    a.TargetId = 20;
    a.Role = 1;
    a.GraphId = -1;
    a.AlarmOperator = '!';
    a.WarningValue.SetKind(kSampleKindDouble);
    const double warn = 2.5;
    std::memcpy(a.WarningValue.Value, &warn, 8);
    a.CriticalValue.SetInt32(7);
    Put(a.Title, "ping");
    TargetRecord b;
    b.TargetId = 21;
    b.MasterId = -1;
    b.Role = 1;
    b.GraphId = -1;
    b.SourceType = config::kSourceScript;
    b.ValueKind = kSampleKindDouble;
    b.RefreshRate = 60000;
    b.Timeout = 10000;
    b.HostTest = 1;
    b.AlarmOperator = '>';
    b.ValueMask = 3;
    Put(b.Title, "disk");
    Put(b.Host, "127.0.0.1");
    Put(b.ScriptFile, "a.vbs");
    Put(b.ScriptLanguage, "VBScript");
    b.ScriptOutput = 2;
    Put(b.ScriptArgs[0], "x");
    Put(b.ScriptArgs[1], "y");
    PutList("NumberThreads", "ThreadIDs", {1});
    PutList(config::ValueName("Thread", 1, "NumTargets"), config::ValueName("Thread", 1, "TargetIDs"),
            {10, 11, 20, 21});
    for (const TargetRecord &r : {p, s, a, b}) Store(r);
    config::LoadTargetTable(model.Targets);
    // Action lists of target 20: a back-end action enabled, a front-end one disabled.
    int32_t index = -1;
    ASSERT_TRUE(config::TargetIdToIndex(model.Targets, 20, index));
    model.Targets.Records[static_cast<size_t>(index)].Actions = {{4, 1, 1}, {7, 0, 0}};
    model.Notifications.Ids = {4};
    model.Notifications.Names = {"Mail ops"};
    config::NotificGraphicEntry lines;
    lines.Id = 7;
    lines.Type = 0;
    lines.Name = "Red lines";
    model.NotificGraphics.Entries.push_back(lines);

    const int32_t dev = model.Elements.AllocElementSlot();
    config::ElementSlot &d = *model.Elements.Slot(dev);
    d.Type = config::kElementDevice;
    d.SubType = 1 | (3 << 2);
    d.FQDN = "router.example";
    d.IP = "127.0.0.1";
    d.Mask = "255.0.0.0";
    d.HeadText = "public";
    d.Color = 0x00112233;
    d.FillColor = 0x00445566;
    d.Runtime = std::make_unique<config::DeviceRuntime>();
    d.Runtime->TargetIds = {20, 21};
    model.Elements.CommitElement(dev, 0);
    device = dev;

    model.Graphs.Grow(1);
    config::GraphRecord &g = model.Graphs.Slots[0];
    g.GraphID = 0;
    Put(g.Name, "Traffic");
    g.XScale = 1.0f;
    g.YScale = 2.0f;
    g.YMaxAuto = 1;
    const double ymin = 12.5;
    g.YMin.SetKind(kSampleKindDouble);
    std::memcpy(g.YMin.Value, &ymin, 8);
    g.ShowTitle = 1;
    g.Scales = 7;
    g.Mode = 9;
    g.WinBackColor = 0x00FFFFFF;
    g.BackColor = 0;
  }

  static TargetLive Live(const TargetRecord &r) {
    TargetLive l;
    l.StatusText = r.TargetId == 20 ? "Critical" : "OK";
    l.StatusColor = r.TargetId == 20 ? 0x000000FF : 0x0000FF00;
    l.DurationText = "00:01:00";
    l.Attempts = 3;
    l.LastTriedText = "12:00:00";
    l.InfoText = "up\tfast";
    l.HasSequence = true;
    l.AquirerText = "Running";
    l.AquirerColor = 0x0000FF00;
    return l;
  }

  config::ConsoleModel model;
  int32_t device = -1;
};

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
            "    Script Timeout|30|10000|2|-\n");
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
