// The Add wizard without widgets: the page routing, the finish over target
// slots (records checked against bytes laid out by hand, the requests in
// order) and the bounded copies of texts into record fields.
#include "console/wizards/add_wizard_core.h"

#include "console/config/graph_store.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace wizards {
namespace {

using Mode = AddWizardMode;

// Next and Back page sequences from the source type page to the last page.
std::vector<int> walk(Mode mode, int type, bool existing) {
  std::vector<int> pages{kPageSelType};
  for (int guard = 0; guard < 12; ++guard) {
    const int p = pages.back();
    const int stepNext = AddWizardStep(mode, p, type, existing, true);
    if (stepNext == 0 || p == kPageFinish) break;
    pages.push_back(p + stepNext);
  }
  return pages;
}
std::vector<int> walkBack(Mode mode, int type, bool existing, int from) {
  std::vector<int> pages{from};
  while (pages.back() != kPageSelType && pages.size() < 12)
    pages.push_back(pages.back() + AddWizardStep(mode, pages.back(), type, existing, false));
  return pages;
}

TEST(AddWizardRouting, NextAndBackSequencesByModeSourceAndAquirer) {
  struct Case {
    Mode mode;
    int type;
    bool existing;
    std::vector<int> next, back;
  };
  const Case cases[] = {
      {Mode::Graph, 1, false, {0, 1, 2, 8, 9, 10}, {10, 9, 8, 2, 1, 0}},
      {Mode::Graph, 1, true, {0, 1, 2, 8, 9, 10}, {10, 9, 8, 2, 1, 0}},
      {Mode::Graph, 0, false, {0, 3, 4, 8, 9, 10}, {10, 9, 8, 4, 3, 0}},
      {Mode::Graph, 0, true, {0, 3, 4, 8, 9, 10}, {10, 9, 8, 3, 0}},  // past the browser
      {Mode::Graph, 2, false, {0, 5, 6, 8, 9, 10}, {10, 9, 8, 6, 5, 0}},
      {Mode::Target, 3, false, {0, 5, 6, 8, 9, 10}, {10, 9, 8, 6, 5, 0}},
      {Mode::Alarm, 1, false, {0, 1, 2, 7, 9}, {9, 7, 2, 1, 0}},
      {Mode::Alarm, 0, true, {0, 3, 4, 7, 9}, {9, 7, 4, 3, 0}},
      {Mode::Alarm, 2, false, {0, 5, 6, 7, 9}, {9, 7, 6, 5, 0}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(walk(c.mode, c.type, c.existing), c.next) << int(c.mode) << " type " << c.type << c.existing;
    EXPECT_EQ(walkBack(c.mode, c.type, c.existing, c.back.front()), c.back)
        << int(c.mode) << " type " << c.type << c.existing;
  }
}

TEST(AddWizardRouting, NamesRatesAndSnmpTypes) {
  AddWizardTargetSlot s;
  s.SourceType = 1;
  s.ObjectId = "1.3.6.1.2.1.2.2.1.10.2";
  EXPECT_EQ(ProposedTargetName(s), "10");
  // The object the browser picked, by its names: the object's name.
  s.ObjectName = "iso.org.dod.internet.mgmt.mib-2.interfaces.ifTable.ifEntry.ifInOctets.2";
  EXPECT_EQ(ProposedTargetName(s), "ifInOctets");
  s.SourceType = 0;
  s.PerfCounter = "% Processor Time";
  s.PerfObject = "Processor";
  EXPECT_EQ(ProposedTargetName(s), "% Processor Time Processor");
  s.SourceType = 2;
  s.ScriptFile = "/home/k/ScriptsTargets/JScript/disk.js";
  EXPECT_EQ(ProposedTargetName(s), "disk");
  s.SourceType = 3;
  s.RemoteHost = "10.0.0.9";
  EXPECT_EQ(ProposedTargetName(s), "disk -> 10.0.0.9");
  EXPECT_EQ(std::string(AddWizardRateKeys(false, 1).RateKey), "AddWizGraphSNMPRate");
  EXPECT_EQ(AddWizardRateKeys(false, 1).RateDefault, 2000);
  EXPECT_EQ(AddWizardRateKeys(false, 1).TimeDefault, 1500);
  EXPECT_EQ(std::string(AddWizardRateKeys(true, 3).TimeKey), "AddWizAlarmScriptRTime");
  EXPECT_EQ(AddWizardRateKeys(true, 1).TimeDefault, 20000);
  EXPECT_EQ(SnmpDataTypeOf("INTEGER"), "Gauge");
  EXPECT_EQ(SnmpDataTypeOf("GAUGE32"), "Gauge");
  EXPECT_EQ(SnmpDataTypeOf("TIMETICKS"), "Counter");
  EXPECT_EQ(SnmpDataTypeOf("COUNTER64"), "Counter");
  EXPECT_EQ(SnmpDataTypeOf("OCTET STRING"), "");
}

// --- the new graph -----------------------------------------------------------

// The graph record of graph mode, read back from its stored bytes at the
// offsets of the finish's graph table.
TEST(AddWizardGraph, RecordTakesTheWorkspaceDefaultsAndNeverHasNoSize) {
  auto i32 = [](const std::array<uint8_t, config::kGraphRecordSize> &b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  struct Case {
    AddWizardGraphDefaults defaults;
    int32_t right, bottom;  // from the corner (30, 40)
    uint8_t title;
  };
  const Case cases[] = {
      {{1, 2, 300, 120, 0xD9B0B0, 0xE6E6E6}, 330, 160, 1},
      // A workspace that holds no defaults: a new workspace's 200 x 80.
      {{0, 0, 0, 0, 0, 0}, 230, 120, 0},
      {{5, 3, -4, 90, 1, 2}, 230, 130, 1},
      // A title wider than the default widens the graph, up to 640 units (or
      // the default when that is wider); a short or hidden title does not.
      {{1, 2, 200, 80, 0xD9B0B0, 0xE6E6E6, 150}, 230, 120, 1},
      {{1, 2, 200, 80, 0xD9B0B0, 0xE6E6E6, 321}, 351, 120, 1},
      {{1, 2, 0, 0, 0xD9B0B0, 0xE6E6E6, 321}, 351, 120, 1},
      {{1, 2, 200, 80, 0xD9B0B0, 0xE6E6E6, 2000}, 670, 120, 1},
      {{1, 2, 700, 80, 0xD9B0B0, 0xE6E6E6, 2000}, 730, 120, 1},
      {{0, 2, 200, 80, 0xD9B0B0, 0xE6E6E6, 321}, 230, 120, 0},
  };
  for (const Case &c : cases) {
    const config::GraphRecord g = NewGraphRecord(6, 2, "Uplink", 30, 40, c.defaults);
    const auto b = config::SerializeGraphRecord(g);
    float xScale, yScale;
    std::memcpy(&xScale, b.data() + 16, 4);
    std::memcpy(&yScale, b.data() + 20, 4);
    EXPECT_EQ(i32(b, 8), 6);
    EXPECT_EQ(i32(b, 12), 2);
    EXPECT_EQ(xScale, 1.0f);
    EXPECT_EQ(yScale, 1.0f);
    EXPECT_EQ(b[56], 1);  // Y maximum automatic
    EXPECT_EQ(b[57], 1);  // Y minimum automatic
    EXPECT_EQ(b[58], c.title);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(b.data() + 59)), "Uplink");
    EXPECT_EQ(i32(b, 316), 30);
    EXPECT_EQ(i32(b, 320), 40);
    EXPECT_EQ(i32(b, 324), c.right);
    EXPECT_EQ(i32(b, 328), c.bottom);
    EXPECT_EQ(uint32_t(i32(b, 332)), c.defaults.WinBackColor);
    EXPECT_EQ(uint32_t(i32(b, 336)), c.defaults.BackColor);
    EXPECT_EQ(b[340], c.defaults.Scales);
    EXPECT_EQ(b[341], 0);
  }
}

// A graph's name is held in 255 bytes with its NUL: a longer one is cut at a
// whole character, never inside a UTF-8 sequence nor between a letter and
// its accent. Bytes written out by hand: "€" E2 82 AC, combining acute CC 81.
TEST(AddWizardCore, GraphNameIsCutAtAWholeCharacter) {
  const std::string euro = "\xE2\x82\xAC", eAcute = "e\xCC\x81";
  auto times = [](const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const struct {
    std::string name, stored;
  } cases[] = {
      {times(euro, 100), times(euro, 84)},                  // 252 bytes; 85 would be 255
      {"a" + times(euro, 100), "a" + times(euro, 84)},      // 253: the next euro needs 3 more
      {"a" + times(eAcute, 90), "a" + times(eAcute, 84)},   // 254 would end in a bare e
      {times("g", 254), times("g", 254)},
      {times("g", 300), times("g", 254)},
      // One letter with more marks than fit: it keeps the marks that fit,
      // never an empty name.
      {"e" + times("\xCC\x81", 200), "e" + times("\xCC\x81", 126)},
  };
  for (const auto &c : cases) {
    const config::GraphRecord g = NewGraphRecord(6, 2, c.name, 30, 40, AddWizardGraphDefaults{});
    const auto b = config::SerializeGraphRecord(g);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(b.data() + 59)), c.stored) << c.name.size();
  }
}

// --- the finish ---------------------------------------------------------------

class Recorder : public AddWizardBackend {
 public:
  bool OpenStore() override {
    log.push_back("open");
    return storeOpens;
  }
  int32_t NewGraph(const std::string &name) override {
    log.push_back("graph " + name);
    return 7;
  }
  int32_t AllocateTargetId() override { return nextTarget++; }
  std::vector<int32_t> AllocateThreadIds(int32_t n) override {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < n && i < freeAquirers; ++i) out.push_back(20 + i);
    return out;
  }
  void AddTargetToThread(int32_t aquirer, int32_t id) override {
    log.push_back("add " + std::to_string(aquirer) + " " + std::to_string(id));
  }
  void CopyTargetStrings(config::TargetRecord &r) override {
    // The existing aquirer's master keeps host and community here.
    config::SetText(r.Host, "master-host");
    config::SetText(r.Community, "master-community");
  }
  void WriteTarget(int32_t id, config::TargetRecord &r) override {
    log.push_back("write " + std::to_string(id));
    auto bytes = config::SerializeTargetRecord(r);
    records.emplace_back(bytes.begin(), bytes.end());
    actions.push_back(r.Actions);
  }
  void AddGraphId(int32_t g) override { log.push_back("graphid " + std::to_string(g)); }
  int32_t BandGraphId() override { return band; }
  void SignalGraphDirty(int32_t g) override { log.push_back("dirty graph " + std::to_string(g)); }
  void SignalThreadRestart(int32_t a) override { log.push_back("restart " + std::to_string(a)); }
  void SignalThreadStart(int32_t a, int32_t mode) override {
    log.push_back("start " + std::to_string(a) + " " + std::to_string(mode));
  }
  bool storeOpens = true;
  int32_t freeAquirers = 10;
  int32_t nextTarget = 100;
  int32_t band = -1;
  std::vector<std::string> log;
  std::vector<std::vector<uint8_t>> records;
  std::vector<std::vector<config::TargetNotificationEntry>> actions;
};

// A record laid out by hand from the field table (little-endian offsets).
struct Bytes {
  std::vector<uint8_t> b = std::vector<uint8_t>(3384, 0);
  void i32(size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }
  void f64(size_t at, double v) { std::memcpy(&b[at], &v, 8); }
  void text(size_t at, const std::string &t) { std::memcpy(&b[at], t.data(), t.size()); }
  void sampleInt(size_t at, int32_t v) {
    std::memcpy(&b[at], &v, 4);
    b[at + 8] = 0x80;
  }
  void sampleDouble(size_t at, double v) {
    std::memcpy(&b[at], &v, 8);
    b[at + 8] = 0x40;
  }
};

AddWizardTargetSlot snmpSlot(const std::string &host, const std::string &name, const std::string &oid) {
  AddWizardTargetSlot s;
  s.SourceType = 1;
  s.AlarmFlag = 0;
  s.Host = host;
  s.Community = "public";
  s.ObjectId = oid;
  s.DataType = "Counter";
  s.MarkType = "Bar";
  s.MarkColor = 0x79FF79;
  s.Name = name;
  s.RefreshRate = 2000;
  s.Timeout = 1500;
  SetDoubleSample(s.MaxValue, 100);
  return s;
}

TEST(AddWizardFinish, NewAquirerSharedWithSlotZeroAndTheRequestsInOrder) {
  AddWizardState st;
  st.StartRun(Mode::Graph, -1, 3, "");
  st.Slots[0] = snmpSlot("127.0.0.1", "ifInOctets", ".1.3.6.1.2.1.2.2.1.10.1");
  st.Slots[1] = snmpSlot("other", "ifOutOctets", ".1.3.6.1.2.1.2.2.1.16.1");
  st.Slots[1].Aquirer = kSharedAquirerMarker + 0;  // shares slot 0's new aquirer
  st.Slots[1].DataType = "gauge";
  st.Slots[1].MarkType = "Line";
  st.Slots[1].MarkColor = 0x9E94FC;
  st.Slots[1].Multiplier = 8;
  st.Slots[1].Offset = -1.5;
  st.CurrentSlot = 1;
  st.GraphName = "Uplink";
  Recorder r;
  ASSERT_EQ(FinishAddWizard(st, r, 360), AddWizardFinishResult::Done);
  EXPECT_EQ(r.log, (std::vector<std::string>{"open", "graph Uplink", "add 20 100", "write 100", "add 20 101",
                                             "write 101", "graphid 7", "start 20 0"}));
  ASSERT_EQ(r.records.size(), 2u);

  Bytes a;
  a.i32(0, -1);
  a.i32(4, 100);
  a.i32(8, 3);
  a.b[12] = 0x80;  // Counter
  a.b[14] = 1;
  a.b[15] = 0;
  a.b[16] = 0;
  a.i32(20, 1500);
  a.i32(24, 2000);
  a.f64(32, 1.0);
  a.f64(40, 0.0);
  a.text(52, "127.0.0.1");
  a.text(562, "public");
  a.text(817, ".1.3.6.1.2.1.2.2.1.10.1");
  a.sampleDouble(1072, 100);
  a.text(2904, "\\" + st.Slots[0].PerfObject + "()\\" + st.Slots[0].PerfCounter);
  a.i32(3160, 360);
  a.sampleInt(3168, 0);
  a.sampleInt(3184, 0);
  a.i32(3204, 20);
  a.i32(3208, 7);
  a.i32(3212, 0x79FF79);
  a.b[3216] = 1;
  a.text(3217, "ifInOctets");
  EXPECT_EQ(r.records[0], a.b);

  Bytes b = a;
  b.i32(0, 100);  // master: slot 0's new target
  b.i32(4, 101);
  b.b[12] = 0x40;
  b.b[16] = 1;
  b.f64(32, 8.0);
  b.f64(40, -1.5);
  b.text(817, std::string(255, '\0'));
  b.text(817, ".1.3.6.1.2.1.2.2.1.16.1");
  b.i32(3212, 0x9E94FC);
  b.b[3216] = 0;
  b.text(3217, std::string(151, '\0'));
  b.text(3217, "ifOutOctets");
  // Host and community are slot 0's, not "other".
  EXPECT_EQ(r.records[1], b.b);
  EXPECT_EQ(st.Slots[0].Aquirer, 20);
  EXPECT_EQ(st.Slots[1].NewTargetId, 101);
}

TEST(AddWizardFinish, ExistingAquirersAlarmModeAndTheBandGraph) {
  {
    // Two targets on one existing aquirer: restarted once per target.
    AddWizardState st;
    st.StartRun(Mode::Target, 4, 0, "");
    st.Slots[0] = snmpSlot("x", "a", ".1.1");
    st.Slots[0].Aquirer = 5;
    st.Slots[0].Master = 40;
    st.Slots[1] = st.Slots[0];
    st.CurrentSlot = 1;
    Recorder r;
    r.band = 4;
    ASSERT_EQ(FinishAddWizard(st, r, 0), AddWizardFinishResult::Done);  // no workspace default
    EXPECT_EQ(r.log, (std::vector<std::string>{"open", "add 5 100", "write 100", "add 5 101", "write 101",
                                               "dirty graph 4", "restart 5", "restart 5"}));
    config::TargetRecord rec;
    int32_t count = 0;
    config::DeserializeTargetRecord(r.records[1].data(), rec, count);
    EXPECT_EQ(rec.MasterId, 40);
    EXPECT_EQ(config::TextOf(rec.Host), "master-host");
    EXPECT_EQ(config::TextOf(rec.Community), "master-community");
    EXPECT_EQ(rec.GraphId, 4);
    EXPECT_EQ(rec.HistorySize, 360);
  }
  {
    // Alarm: no graph, history 6, thresholds, operator, host test, actions.
    AddWizardState st;
    st.StartRun(Mode::Alarm, -1, -1, "127.0.0.1");
    AddWizardTargetSlot &s = st.Slots[0];
    s = snmpSlot("127.0.0.1", "alarm", ".1.2");
    s.AlarmFlag = 1;
    s.DataType.clear();  // empty: gauge, double samples
    s.Workspace = 2;
    s.Operator = '!';
    s.HostTest = 1;
    SetDoubleSample(s.Warning, 5);
    SetDoubleSample(s.Critical, 9);
    s.Actions = {{3, 1, 0}, {8, 0, 0}};
    Recorder r;
    ASSERT_EQ(FinishAddWizard(st, r, 360), AddWizardFinishResult::Done);
    EXPECT_EQ(r.log, (std::vector<std::string>{"open", "add 20 100", "write 100", "start 20 0"}));
    Bytes a;
    a.i32(0, -1);
    a.i32(4, 100);
    a.i32(8, 2);  // the slot's workspace
    a.b[12] = 0x40;
    a.b[14] = 1;
    a.b[15] = 1;
    a.b[16] = 1;
    a.i32(20, 1500);
    a.i32(24, 2000);
    a.f64(32, 1.0);
    a.text(52, "127.0.0.1");
    a.text(562, "public");
    a.text(817, ".1.2");
    a.sampleDouble(1072, 100);
    a.text(2904, "\\" + s.PerfObject + "(" + s.PerfInstance + ")\\" + s.PerfCounter);
    a.i32(3160, 6);
    a.sampleDouble(3168, 5);
    a.sampleDouble(3184, 9);
    a.b[3200] = '!';
    a.b[3201] = 1;
    a.i32(3204, 20);
    a.i32(3208, -1);
    a.i32(3212, 0x79FF79);
    a.b[3216] = 1;
    a.text(3217, "alarm");
    a.i32(3372, 2);
    EXPECT_EQ(r.records[0], a.b);
    // Every action enabled.
    EXPECT_EQ(r.actions[0], (std::vector<config::TargetNotificationEntry>{{3, 1, 1}, {8, 0, 1}}));
  }
}

// A slot keeps what an earlier run of the wizard left in it (the script of
// a script target, a counter, an agent): the record stores only the fields
// of the kind of target it makes.
TEST(AddWizardFinish, ARecordStoresOnlyTheFieldsOfItsKind) {
  const auto leftovers = [](AddWizardTargetSlot &s) {
    s.Community = "public";
    s.ObjectId = ".1.3.6.1.2.1.1.3.0";
    s.ScriptFile = "/home/scripts/const10.js";
    s.ScriptLanguage = "JScript";
    s.InArgs = {"a1", "a2", "a3", "a4", "a5", "a6"};
    s.ReturnedArg = 3;
    s.RemoteHost = "agent.example";
    s.PerfObject = "Processor";
    s.PerfInstance = "_Total";
    s.PerfCounter = "% Processor Time";
  };
  struct Case {
    int32_t source;
    bool community, objectId, script, remote, counter;
  } cases[] = {
      {config::kSourceSnmp, true, true, false, false, false},
      {config::kSourcePerfMon, false, false, false, false, true},
      {config::kSourceScript, false, false, true, false, false},
      {config::kSourceScriptRemote, false, false, true, true, false},
  };
  for (const Case &c : cases) {
    AddWizardState st;
    st.StartRun(Mode::Graph, -1, 3, "");
    st.Slots[0] = snmpSlot("127.0.0.1", "t", "");
    leftovers(st.Slots[0]);
    st.Slots[0].SourceType = c.source;
    st.GraphName = "g";
    Recorder r;
    ASSERT_EQ(FinishAddWizard(st, r, 360), AddWizardFinishResult::Done);
    ASSERT_EQ(r.records.size(), 1u);
    config::TargetRecord rec;
    int32_t count = 0;
    config::DeserializeTargetRecord(r.records[0].data(), rec, count);
    const auto text = [&](size_t at) { return std::string(reinterpret_cast<const char *>(&r.records[0][at])); };
    EXPECT_EQ(text(52), "127.0.0.1") << c.source;
    EXPECT_EQ(text(562), c.community ? "public" : "") << c.source;
    EXPECT_EQ(text(817), c.objectId ? ".1.3.6.1.2.1.1.3.0" : "") << c.source;
    EXPECT_EQ(text(1088), c.script ? "/home/scripts/const10.js" : "") << c.source;
    EXPECT_EQ(text(1348), c.script ? "JScript" : "") << c.source;
    for (size_t i = 0; i < 6; ++i)
      EXPECT_EQ(text(1368 + 255 * i), c.script ? "a" + std::to_string(i + 1) : "") << c.source << " " << i;
    EXPECT_EQ(rec.ScriptOutput, c.script ? 3 : 0) << c.source;
    EXPECT_EQ(text(307), c.remote ? "agent.example" : "") << c.source;
    EXPECT_EQ(text(2904), c.counter ? "\\Processor(_Total)\\% Processor Time" : "\\()\\") << c.source;
  }
}

TEST(AddWizardFinish, NothingIsWrittenWithoutStoreOrFreeAquirers) {
  AddWizardState st;
  st.StartRun(Mode::Graph, -1, 0, "");
  st.Slots[0] = snmpSlot("h", "a", ".1");
  st.Slots[1] = snmpSlot("h", "b", ".2");
  st.CurrentSlot = 1;
  Recorder noStore;
  noStore.storeOpens = false;
  EXPECT_EQ(FinishAddWizard(st, noStore, 360), AddWizardFinishResult::NoStore);
  EXPECT_EQ(noStore.log, (std::vector<std::string>{"open"}));
  Recorder oneFree;
  oneFree.freeAquirers = 1;
  EXPECT_EQ(FinishAddWizard(st, oneFree, 360), AddWizardFinishResult::NoAquirer);
  EXPECT_EQ(oneFree.log, (std::vector<std::string>{"open"}));
}

TEST(AddWizardFinish, LongTextsStopAtTheirFieldAndLeaveTheNextIntact) {
  struct Field {
    size_t at, width;
    std::string AddWizardTargetSlot::*text;
    size_t next;  // the offset of the next field
  };
  const Field fields[] = {
      {52, 255, &AddWizardTargetSlot::Host, 307},
      {307, 255, &AddWizardTargetSlot::RemoteHost, 562},
      {562, 255, &AddWizardTargetSlot::Community, 817},
      {817, 255, &AddWizardTargetSlot::ObjectId, 1072},
      {1088, 260, &AddWizardTargetSlot::ScriptFile, 1348},
      {1348, 20, &AddWizardTargetSlot::ScriptLanguage, 1368},
      {3217, 151, &AddWizardTargetSlot::Name, 3368},
  };
  for (const Field &f : fields)
    for (size_t extra : {size_t(0), size_t(1), size_t(100)}) {
      AddWizardState st;
      st.StartRun(Mode::Alarm, -1, 0, "");
      AddWizardTargetSlot &s = st.Slots[0];
      s = snmpSlot("", "", "");
      s.AlarmFlag = 1;
      s.InArgs[0] = "next";
      s.ScriptFile = "f";
      s.Name = "n";
      s.*f.text = std::string(f.width + extra, 'x');
      s.Actions = {{1, 1, 1}};
      config::TargetRecord r = BuildTargetRecord(st, 0, 6);
      const auto bytes = config::SerializeTargetRecord(r);
      const std::string stored(reinterpret_cast<const char *>(&bytes[f.at]));
      EXPECT_EQ(stored.size(), f.width - 1) << f.at << " +" << extra;
      EXPECT_EQ(bytes[f.at + f.width - 1], 0) << f.at;
      // The next field keeps its own value.
      config::TargetRecord back;
      int32_t count = 0;
      config::DeserializeTargetRecord(bytes.data(), back, count);
      if (f.next == 1072) {
        EXPECT_EQ(back.MaxValue.AsInt32(), 100) << f.at;
      } else if (f.next == 1368) {
        EXPECT_EQ(config::TextOf(back.ScriptArgs[0]), "next");
      } else if (f.next == 1348) {
        EXPECT_EQ(config::TextOf(back.ScriptLanguage), "") << f.at;
      } else if (f.next == 3368) {
        EXPECT_EQ(count, 1);
      } else {
        // Remote host and object identifier are empty; the community is "public".
        const std::string next(reinterpret_cast<const char *>(&bytes[f.next]));
        EXPECT_EQ(next, f.next == 562 ? "public" : "") << f.at;
      }
    }
}

}  // namespace
}  // namespace wizards
