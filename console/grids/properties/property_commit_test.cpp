// Commits of edited cells through the real store: for each row, which bytes
// of the stored 3384-byte record change (every other byte stays), what the
// aquirer app is asked (reload 4, restart 5, history clear 18) and which
// console messages go out.
#include "console/grids/properties/property_commit.h"

#include <algorithm>
#include <set>

#include "console/config/target_record.h"
#include "console/grids/properties/property_test_fixture.h"

namespace console::properties {
namespace {

using testing::PropertyPagesTest;
using testing::Put;

class RecordingSink : public CommitSink {
 public:
  void Reload(int32_t a) override { log.push_back("reload " + std::to_string(a)); }
  void Restart(int32_t a) override { log.push_back("restart " + std::to_string(a)); }
  void HistoryClear(int32_t t) override { log.push_back("clear " + std::to_string(t)); }
  void ItemDirty(const config::ItemDirtyChange &c) override {
    log.push_back("dirty " + std::to_string(c.GraphId) + "," + std::to_string(c.ElementIndex));
  }
  void TargetListChanged(int32_t t) override { log.push_back("listed " + std::to_string(t)); }
  void TargetEdited(int32_t t) override { log.push_back("edited " + std::to_string(t)); }
  void GraphTargetsChanged(int32_t g) override { log.push_back("graph told " + std::to_string(g)); }
  void GraphChanged(int32_t g) override { log.push_back("graph " + std::to_string(g)); }
  void ElementChanged(int32_t e) override { log.push_back("element " + std::to_string(e)); }
  void AddressChanged(int32_t e, const std::string &host, int direction) override {
    log.push_back("address " + std::to_string(e) + " " + host + " " + std::to_string(direction));
  }
  int ConfirmHistoryChange(int32_t t) override {
    log.push_back("history? " + std::to_string(t));
    if (historyAnswer == 3) HistoryClear(t);
    return historyAnswer == 2 ? 1 : 0;  // 1 No, 2 Cancel, 3 Yes
  }
  bool RunTypeChangeWizard(int32_t t, int chosen, const std::string &host, const std::string &community,
                           bool graph) override {
    log.push_back("type wizard " + std::to_string(t) + " " + std::to_string(chosen) + " " + host + " " +
                  community + (graph ? " graph" : " alarm"));
    return wizardAnswer;
  }
  bool ConfirmHostTest(const std::string &title) override {
    log.push_back("host test? " + title);
    return hostTestAnswer;
  }
  std::vector<std::string> log;
  int historyAnswer = 1;
  bool wizardAnswer = false;
  bool hostTestAnswer = true;
};

class PropertyCommitTest : public PropertyPagesTest {
 protected:
  // The store holds what the model holds (aquirer ids and action lists as
  // the loader and the fixture made them) before any edit.
  void SetUp() override {
    PropertyPagesTest::SetUp();
    for (config::TargetRecord r : model.Targets.Records)
      ASSERT_EQ(config::WriteTargetRecord(r.TargetId, r), platform::registry::Status::Success);
  }
  std::array<uint8_t, 3384> storedBytes(int32_t id) {
    std::array<uint8_t, 3384> out{};
    const std::vector<uint8_t> raw = Raw(config::ValueName("Target", id));
    EXPECT_EQ(raw.size(), 3384u);
    std::copy_n(raw.begin(), std::min<size_t>(raw.size(), 3384), out.begin());
    return out;
  }
  // The byte offsets where two stored records differ, as [first, last] runs.
  static std::vector<std::pair<size_t, size_t>> runs(const std::array<uint8_t, 3384> &a,
                                                     const std::array<uint8_t, 3384> &b) {
    std::vector<std::pair<size_t, size_t>> out;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] == b[i]) continue;
      if (!out.empty() && out.back().second + 1 == i)
        out.back().second = i;
      else
        out.push_back({i, i});
    }
    return out;
  }
  CommitOutcome commit(int32_t target, const std::string &label, const std::string &text, int32_t action = -1) {
    CommitPlace place;
    place.Graph = target == 10 || target == 11 ? 0 : -1;
    place.Element = place.Graph == -1 ? device : -1;
    place.Target = target;
    place.ActionIndex = action;
    return CommitRow(model, place, label, text, sink);
  }
  RecordingSink sink;
};

// The table: row, text, the byte runs of the stored record that change
// (offsets of the stored layout), what is asked of the aquirer app and told.
TEST_F(PropertyCommitTest, EachTargetRowChangesItsOwnBytesAndAsksWhatItNeeds) {
  struct Case {
    int32_t Target;
    const char *Label;
    std::string Text;
    std::vector<std::pair<size_t, size_t>> Runs;
    std::vector<std::string> Log;
    int32_t Action = -1;
  };
  const std::string longName(300, 'n');
  const std::vector<Case> cases = {
      {10, "Target Title", "inbound", {{3218, 3226}}, {"edited 10", "listed 10"}},
      // 150 characters kept, the field's NUL stays, the action list after it intact.
      {10, "Target Title", longName, {{3217, 3217}, {3219, 3221}, {3223, 3366}}, {"edited 10", "listed 10"}},
      {10, "History Size", "500", {{3160, 3160}}, {"restart 1"}},
      {10, "History Size", "500", {}, {}},  // unchanged: nothing
      {10, "Multiplier", "2", {{38, 39}}, {"graph told 0"}},
      {10, "Mark Type", "Line", {{3216, 3216}}, {"graph told 0"}},
      {10, "SNMP MIB/OID", "1.3.6.1.2.1.1.3.0", {{829, 829}, {831, 831}, {833, 838}}, {"reload 1"}},
      // Only the case differs: still a change of the community.
      {10, "SNMP Community", "S3CRET", {{562, 562}, {564, 567}}, {"listed 10", "listed 10", "reload 1"}},
      {20, "Alarm Critical Value", "5000000000", {{3184, 3188}}, {"reload 1", "listed 20"}},
      {20, "Alarm Critical Value", "-1", {}, {}},
      {20, "Alarm Operator", "=", {{3200, 3200}}, {"reload 1", "listed 20"}},
      {20, "and Value With", "255", {{48, 48}}, {"reload 1", "listed 20"}},
      {20, "Action State", "Enabled", {}, {"reload 1", "listed 20"}, 1},  // the list, not the record
      {20, "Value Type", "Floating Point (64 bit)", {{12, 12}}, {"reload 1", "listed 20"}},
      {11, "Refresh Rate", "2000", {}, {}},  // a secondary takes no connection edit
      // A type change runs the wizard (wizard numbering: PerfMon 1); cancelled, nothing changes.
      {21, "Type", "PerfMon", {}, {"type wizard 21 1 127.0.0.1 S3CRET alarm"}},
      {21, "Type", "Script", {}, {}},  // its own type: no wizard
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.Label) + " = " + c.Text.substr(0, 20));
    const auto before = storedBytes(c.Target);
    sink.log.clear();
    const CommitOutcome out = commit(c.Target, c.Label, c.Text, c.Action);
    EXPECT_EQ(runs(before, storedBytes(c.Target)), c.Runs);
    EXPECT_EQ(sink.log, c.Log);
    EXPECT_EQ(out.Stored, !c.Log.empty() && std::string(c.Label) != "Type");
  }
  // The threshold holds all eight bytes of 5000000000 as an integer.
  const auto bytes = storedBytes(20);
  uint64_t critical = 0;
  std::memcpy(&critical, bytes.data() + 3184, 8);
  EXPECT_EQ(critical, 5000000000ull);
  EXPECT_EQ(bytes[3184 + 8], 0x80);  // the kind byte
  // "-1" is refused with the balloon.
  const CommitOutcome refused = commit(20, "Alarm Critical Value", "-1");
  EXPECT_FALSE(refused.Stored);
  EXPECT_TRUE(refused.Error.empty());
  EXPECT_NE(refused.Warning.find("Invalid Number"), std::string::npos);
  // The title cut at 150 characters, the model has what the store has.
  int32_t index = -1;
  ASSERT_TRUE(config::TargetIdToIndex(model.Targets, 10, index));
  EXPECT_EQ(std::string(config::TextOf(model.Targets.Records[size_t(index)].Title)), std::string(150, 'n'));
  EXPECT_EQ(model.Targets.Records[size_t(index)].Actions.size(), 0u);
  ASSERT_TRUE(config::TargetIdToIndex(model.Targets, 20, index));
  EXPECT_EQ(model.Targets.Records[size_t(index)].Actions[1].Enabled, 1);
  EXPECT_EQ(Raw(config::ValueName("Target", 20) + "Notifications")[13], 1);  // entry 1, enabled byte
}

// A real threshold takes the number its text begins with (a word may follow
// after a space); a text that holds no number, or whose number runs on into
// other characters (a comma for the point), is refused with the balloon and
// the stored threshold stays.
TEST_F(PropertyCommitTest, ARealThresholdRefusesATextWithoutANumber) {
  auto warning = [this] {
    double d = 0;
    std::memcpy(&d, storedBytes(20).data() + 3168, 8);
    return d;
  };
  struct Case {
    std::string Text;
    bool Stored;
    double Kept;
  };
  const std::vector<Case> cases = {
      {"90", true, 90.0},       {"abc", false, 90.0}, {"", false, 90.0},
      {"  ", false, 90.0},      {"x90", false, 90.0}, {"12.5 percent", true, 12.5},
      {"-3", true, -3.0},       {"3,5", false, -3.0}, {"7x", false, -3.0},
      {"1.5e2", true, 150.0},   {"nan", false, 150.0}, {"inf", false, 150.0},
      {"-infinity", false, 150.0}, {"NaN 5", false, 150.0}, {"1e999", false, 150.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("\"" + c.Text + "\"");
    sink.log.clear();
    const CommitOutcome out = commit(20, "Alarm Warn Value", c.Text);
    EXPECT_EQ(out.Stored, c.Stored);
    EXPECT_EQ(out.Warning.empty(), c.Stored);
    if (!c.Stored) {
      EXPECT_EQ(out.Warning,
                "<center><b>Invalid Number</b></center><br>The entry does not appear to be a valid number.");
      EXPECT_TRUE(sink.log.empty());
    }
    EXPECT_EQ(warning(), c.Kept);
    EXPECT_EQ(storedBytes(20)[3168 + 8], 0x40);  // still a real threshold
  }
}

// "Details" takes the script the wizard chose: file, language, output,
// arguments, host and remote host; without a wizard's choice nothing.
TEST_F(PropertyCommitTest, DetailsStoresTheScriptTheWizardChose) {
  const auto before = storedBytes(21);
  EXPECT_FALSE(commit(21, "Details", "{File}typed.js").Stored);
  EXPECT_EQ(storedBytes(21), before);
  EXPECT_TRUE(sink.log.empty());

  ScriptSelection chosen;
  CopyField(chosen.ScriptFile, "/scripts/disk.js");
  CopyField(chosen.ScriptLanguage, "JScript");
  chosen.ReturnedArgument = 1;
  CopyField(chosen.InArguments[0], "ARGV0-typed");
  CopyField(chosen.InArguments[5], "last");
  CopyField(chosen.Host, "127.0.0.9");
  CopyField(chosen.RemoteHost, "127.0.0.10");
  CommitPlace place;
  place.Element = device;
  place.Target = 21;
  place.Script = &chosen;
  EXPECT_TRUE(CommitRow(model, place, "Details", "{File}/scripts/disk.js", sink).Stored);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"reload 1", "listed 21"}));
  const auto after = storedBytes(21);
  auto text = [&after](size_t at, size_t width) {
    std::string t;
    for (size_t i = at; i < at + width && after[i] != 0; ++i) t.push_back(char(after[i]));
    return t;
  };
  EXPECT_EQ(text(1088, 260), "/scripts/disk.js");
  EXPECT_EQ(text(1348, 20), "JScript");
  EXPECT_EQ(after[2900], 1);
  EXPECT_EQ(text(1368, 255), "ARGV0-typed");
  EXPECT_EQ(text(1368 + 255, 255), "");  // the old "y" is gone
  EXPECT_EQ(text(1368 + 5 * 255, 255), "last");
  EXPECT_EQ(text(52, 255), "127.0.0.9");
  EXPECT_EQ(text(307, 255), "127.0.0.10");
  // Outside the script's fields, the hosts and the returned value nothing changed.
  for (const auto &[first, last] : runs(before, after)) {
    const bool inScript = first >= 1088 && last < 2904;
    const bool inHosts = first >= 52 && last < 562;
    EXPECT_TRUE(inScript || inHosts) << first << ".." << last;
  }
}

// In overview mode colour, mark type, graph type, multiplier and offset,
// and the graph's XScale, YScale, YMax and YMin, change only the overview
// window's values; other target rows are stored.
TEST_F(PropertyCommitTest, AnOverviewKeepsItsOwnValues) {
  struct Overview : OverviewWindow {
    bool GetOverviewValues(int32_t id, OverviewValues &v) const override {
      if (id != 10) return false;
      v = values;
      return true;
    }
    void SetOverviewValues(int32_t id, const OverviewValues &v) override {
      values = v;
      ++repaints;
      EXPECT_EQ(id, 10);
    }
    OverviewScales GetOverviewScales() const override { return scales; }
    void SetOverviewScales(const OverviewScales &s, bool repaint) override {
      scales = s;
      scaleRepaints += repaint;
    }
    OverviewValues values;
    OverviewScales scales;
    int repaints = 0, scaleRepaints = 0;
  } overview;
  const auto before = storedBytes(10);
  CommitPlace place;
  place.Graph = 0;
  place.Target = 10;
  place.Overview = &overview;
  place.PickedColour = 0x00123456;
  struct Case {
    const char *Label, *Text;
  } cases[] = {{"Color", ""}, {"Mark Type", "bar"}, {"Graph Type", "COUNTER"}, {"Multiplier", "3"}, {"Offset", "-2.5"}};
  for (const Case &c : cases) EXPECT_FALSE(CommitRow(model, place, c.Label, c.Text, sink).Stored) << c.Label;
  EXPECT_EQ(overview.repaints, 5);
  EXPECT_EQ(overview.values.Colour, 0x00123456u);
  EXPECT_EQ(overview.values.MarkType, 1);
  EXPECT_EQ(overview.values.Counter, 1);
  EXPECT_EQ(overview.values.Multiplier, 3.0);
  EXPECT_EQ(overview.values.Offset, -2.5);
  EXPECT_EQ(storedBytes(10), before);
  EXPECT_TRUE(sink.log.empty());
  // A target the overview does not draw, and a row it does not keep.
  place.Target = 11;
  EXPECT_FALSE(CommitRow(model, place, "Multiplier", "7", sink).Stored);
  EXPECT_EQ(overview.repaints, 5);
  place.Target = 10;
  EXPECT_TRUE(CommitRow(model, place, "History Size", "400", sink).Stored);

  // The graph's rows: the overview's scales change, the graph stays as
  // stored and as the console holds it, and nothing is signalled.
  sink.log.clear();
  const config::GraphRecord graphBefore = model.Graphs.Slots[0];
  const std::vector<uint8_t> xBefore = Raw("Graph0XScale");
  place.Target = -1;
  struct GraphCase {
    const char *Label, *Text;
  } graphCases[] = {{"XScale", "2.5"}, {"YScale", "0.5"}, {"YMax", "250"}, {"YMin", "-3"}, {"YMax", ""}};
  for (const GraphCase &c : graphCases) EXPECT_FALSE(CommitRow(model, place, c.Label, c.Text, sink).Stored) << c.Label;
  EXPECT_EQ(overview.scales.XScale, 2.5f);
  EXPECT_EQ(overview.scales.YScale, 0.5f);
  EXPECT_EQ(overview.scales.YMaxAuto, 1);  // the last YMax edit was empty
  EXPECT_EQ(overview.scales.YMax.AsDouble(), 250.0);
  EXPECT_EQ(overview.scales.YMinAuto, 0);
  EXPECT_EQ(overview.scales.YMin.AsDouble(), -3.0);
  EXPECT_EQ(overview.scaleRepaints, 4);  // a YMin edit waits for the band's next paint
  EXPECT_EQ(std::memcmp(&model.Graphs.Slots[0], &graphBefore, sizeof graphBefore), 0);
  EXPECT_EQ(Raw("Graph0XScale"), xBefore);
  EXPECT_TRUE(sink.log.empty());
}

// "Refresh Rate" on the primary with its linked target: both records, one
// reload; the graph is told.
TEST_F(PropertyCommitTest, AConnectionEditOfAPrimaryReachesItsLinkedTargets) {
  const auto before11 = storedBytes(11);
  commit(10, "Refresh Rate", "2000");
  EXPECT_EQ(sink.log, (std::vector<std::string>{"listed 10", "listed 10", "reload 1", "graph told 0"}));
  EXPECT_EQ(runs(before11, storedBytes(11)), (std::vector<std::pair<size_t, size_t>>{{24, 25}}));
  int32_t rate = 0;
  std::memcpy(&rate, storedBytes(10).data() + 24, 4);
  EXPECT_EQ(rate, 2000);
}

// History confirmation and host-test exclusivity as tables of answers.
TEST_F(PropertyCommitTest, HistoryAndHostTestQuestions) {
  struct History {
    int Answer;
    bool Stored;
    std::vector<std::string> Log;
  };
  const std::vector<History> history = {
      {2, false, {"history? 10"}},
      {1, true, {"history? 10", "graph told 0", "reload 1"}},
  };
  for (const History &h : history) {
    sink.log.clear();
    sink.historyAnswer = h.Answer;
    EXPECT_EQ(commit(10, "Graph Type", "Gauge").Stored, h.Stored);
    EXPECT_EQ(sink.log, h.Log);
  }
  sink.log.clear();
  sink.historyAnswer = 3;
  commit(10, "Consolidation Method", "Minimum");
  EXPECT_EQ(sink.log, (std::vector<std::string>{"history? 10", "clear 10", "reload 1"}));

  // Target 21 is the device's host test; 20 asks to take it over.
  sink.log.clear();
  sink.hostTestAnswer = false;
  commit(20, "Host Test", "Yes");
  EXPECT_EQ(sink.log, (std::vector<std::string>{"host test? disk"}));
  EXPECT_EQ(storedBytes(20)[3201], 0);
  sink.log.clear();
  sink.hostTestAnswer = true;
  commit(20, "Host Test", "Yes");
  EXPECT_EQ(sink.log,
            (std::vector<std::string>{"host test? disk", "reload 1", "listed 21", "reload 1", "listed 20"}));
  EXPECT_EQ(storedBytes(20)[3201], 1);
  EXPECT_EQ(storedBytes(21)[3201], 0);
}

// Graph and element rows: into the tables, the store and signalled.
TEST_F(PropertyCommitTest, GraphAndElementRowsAreStoredAndSignalled) {
  CommitPlace graph;
  graph.Graph = 0;
  EXPECT_TRUE(CommitRow(model, graph, "YMax", "250", sink).Stored);
  EXPECT_EQ(model.Graphs.Slots[0].YMaxAuto, 0);
  EXPECT_EQ(model.Graphs.Slots[0].YMax.AsDouble(), 250.0);
  EXPECT_TRUE(CommitRow(model, graph, "YMax", "", sink).Stored);
  EXPECT_EQ(model.Graphs.Slots[0].YMaxAuto, 1);
  EXPECT_FALSE(CommitRow(model, graph, "YMax", "<Auto>", sink).Stored);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"dirty 0,-1", "graph 0", "dirty 0,-1", "graph 0"}));

  sink.log.clear();
  CommitPlace element;
  element.Element = device;
  EXPECT_TRUE(CommitRow(model, element, "Shape", "Circle", sink).Stored);
  EXPECT_EQ((model.Elements.Slot(device)->SubType >> 2) & 7, 2);
  EXPECT_TRUE(CommitRow(model, element, "IP", "...", sink).Stored);
  EXPECT_EQ(model.Elements.Slot(device)->IP, "");
  EXPECT_FALSE(CommitRow(model, element, "IP", "", sink).Stored);
  const std::string dirty = "dirty -1," + std::to_string(device), changed = "element " + std::to_string(device);
  EXPECT_EQ(sink.log, (std::vector<std::string>{dirty, changed, dirty, changed}));
  // A bad address or mask is stored with a warning, and no look-up starts;
  // one with a part above 255, a letter or a fifth part is refused with the same balloon and the
  // stored value stays; a good address starts a look-up and offers the
  // alarms the new host.
  sink.log.clear();
  CommitOutcome out = CommitRow(model, element, "IP", "10.1..7", sink);
  EXPECT_TRUE(out.Stored);
  EXPECT_EQ(out.Warning, "<center><b>Invalid IP Address</b></center><br>The entry does not appear to be a valid IP Address.");
  EXPECT_EQ(model.Elements.Slot(device)->IP, "10.1..7");
  sink.log.clear();
  for (const char *text : {"300.1.1.1", "10.1.1.256", "1.2.999.", "1.2.3.4.5", "1a.2b.3c.4d", "1.2.3.4."}) {
    out = CommitRow(model, element, "IP", text, sink);
    EXPECT_FALSE(out.Stored) << text;
    EXPECT_EQ(out.Warning, "<center><b>Invalid IP Address</b></center><br>The entry does not appear to be a valid IP Address.") << text;
    EXPECT_EQ(model.Elements.Slot(device)->IP, "10.1..7") << text;
  }
  out = CommitRow(model, element, "Mask", "255.256.0.0", sink);
  EXPECT_FALSE(out.Stored);
  EXPECT_EQ(out.Warning, "<center><b>Invalid Mask</b></center><br>The entry does not appear to be a valid mask.");
  EXPECT_TRUE(sink.log.empty());  // nothing refused was signalled
  out = CommitRow(model, element, "Mask", "255.255.0.255", sink);
  EXPECT_TRUE(out.Stored);
  EXPECT_NE(out.Warning.find("Invalid Mask"), std::string::npos);
  out = CommitRow(model, element, "IP", "127.0.0.2", sink);
  EXPECT_TRUE(out.Warning.empty());
  EXPECT_EQ(sink.log.back(), "address " + std::to_string(device) + " 127.0.0.2 1");
  CommitRow(model, element, "FQDN", "gw.example", sink);
  EXPECT_EQ(sink.log.back(), "address " + std::to_string(device) + " gw.example 0");
}

TEST(PropertyCommitText, CutsAtACharacterBoundary) {
  EXPECT_EQ(CutText("abc", 5), "abc");
  EXPECT_EQ(CutText("ab\xC3\xA9z", 3), "ab");  // é is two bytes: not split
  EXPECT_EQ(CutText("ab\xC3\xA9z", 4), "ab\xC3\xA9");
  EXPECT_EQ(LeadingInteger("  42x"), 42);
  EXPECT_EQ(LeadingReal("1.5e2"), 150.0);
}


// Workspace rows: what each changes and what it asks for afterwards.
TEST(PropertyCommitWorkspace, RowsChangeTheirSettingAndSayWhatFollows) {
  WorkspaceEdit ws;
  ws.Title = "Site";
  ws.Settings.SizeX = 1000;
  ws.Settings.SettingModeOffWorkspace = 0;
  std::string error;
  struct Case {
    const char *Label, *Parent;
    std::string Text;
    unsigned Effect;
  };
  const std::vector<Case> cases = {
      {"X-Size", "Workspace", "1200", kWsSaved | kWsResized | kWsRepaint},
      {"X-Size", "Workspace", "1200", kWsNothing},  // the current width: nothing
      {"Mode Off Workspace", "Settings", "off", kWsSaved | kWsRepaint},
      {"Focus Color", "Settings", "", kWsMemory},
      {"Background Color", "Workspace", "", kWsSaved | kWsRepaint},
      {"Workspace", "", "SITE", kWsNothing},  // the same title in other letter case
      {"Workspace", "", std::string(40, 't'), kWsSaved | kWsRenamed},
      {"Point", "Second Reference Point", "none, 12", kWsMapChanged | kWsSaved | kWsRepaint},
      {"Point", "First Reference Point", "12", kWsNothing},
      {"Latitude", "First Reference Point", "51 30.5 N", kWsMapChanged | kWsSaved | kWsRepaint},
      {"Longitude", "First Reference Point", "west", kWsNothing},
      {"Default Device Shape", "Device Defaults", "Diamond", kWsMemory},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.Label) + " = " + c.Text);
    error.clear();
    EXPECT_EQ(CommitWorkspaceRow(ws, c.Label, c.Parent, c.Text, 0x00123456, error), c.Effect);
    // Only the refused point and coordinate say why.
    EXPECT_EQ(!error.empty(), c.Text == "12" || c.Text == "west");
  }
  EXPECT_EQ(ws.Settings.SizeX, 1200);
  EXPECT_EQ(ws.Settings.SettingModeOffWorkspace, 2);
  EXPECT_EQ(ws.Settings.SettingFocusColor, 0x00123456u);
  EXPECT_EQ(ws.Title, std::string(29, 't'));
  EXPECT_EQ(ws.MapRef[1].PointX, -1);
  EXPECT_EQ(ws.MapRef[1].PointY, 12);
  EXPECT_EQ(ws.MapRef[0].PointX, -1);  // "12" without a comma changed nothing
  double longitude = 0, latitude = 0;
  UnpackCoordinate(ws.MapRef[0].Coord, longitude, latitude);
  EXPECT_NEAR(latitude, 5130.5, 1e-6);
  EXPECT_EQ((ws.Settings.DefaultHostSubType >> 2) & 7, 3);
}

}  // namespace
}  // namespace console::properties
