// The web request handlers against a fixture model (two workspaces, three
// graphs, a device with two alarm targets, a tracked device, a Lines and a
// Sound action) stored with the console's layout writer, and a fixture core
// with fixed samples. Every reply is checked against bytes written field by
// field from the reply layouts, not with the service's encoders.
#include "service/web_handlers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "console/config/layout_file.h"
#include "console/config/target_record.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "service/service_state.h"
#include "service/web_log_reader.h"
#include "service/web_model.h"
#include "service/web_model_fixture.h"
#include "tests/le_bytes.h"
#include "tests/test_root.h"

namespace ktservice {
namespace {

using config::TargetRecord;
using namespace ktservice::fixture;

// Expected replies and requests, built field by field.
class B : public kttest::LeBytes {
 public:
  using LeBytes::LeBytes;
  B &u8(uint8_t x) { return static_cast<B &>(LeBytes::u8(x)); }
  B &i32(int64_t x) { return static_cast<B &>(LeBytes::i32(x)); }
  B &i64(int64_t x) { return static_cast<B &>(LeBytes::i64(x)); }
  B &f32(float x) { return static_cast<B &>(LeBytes::f32(x)); }
  B &f64(double x) { return static_cast<B &>(LeBytes::f64(x)); }
  B &pad(size_t n) { return static_cast<B &>(LeBytes::pad(n)); }
  B &text(const std::string &s) { return static_cast<B &>(LeBytes::text(s)); }
  B &add(const B &o) { return static_cast<B &>(LeBytes::add(o)); }
  // A sample value of kind 0x80 holding `x`, of kind 0x40 holding `d`, or as
  // it stands.
  B &intSample(int64_t x) { return i64(x).u8(0x80).pad(7); }
  B &doubleSample(double d) { return f64(d).u8(0x40).pad(7); }
  B &raw(const SampleValueStruct &s) { return static_cast<B &>(LeBytes::raw(&s, sizeof s)); }
  // WebSampleRecord: stamp, 4 zero bytes, the sample.
  B &intRecord(uint32_t stamp, int64_t x) { return i32(stamp).pad(4).intSample(x); }
};
using Req = B;

// Fixed samples and states: targets 0 and 2 run (sequence ids 100 and 102).
class FixtureCore : public WebCore {
 public:
  int TargetIDtoSeq(int32_t id) override { return id == 0 || id == 1 || id == 2 ? 100 + id : -1; }
  int PullValue(SampleValueStruct &s, uint32_t &stamp, int seq, int step) override {
    s = {};
    stamp = 0;
    if (seq == 100 && step < 3) {
      s.SetInt32(30 - 10 * step);
      stamp = static_cast<uint32_t>(3000 - 1000 * step);
      return 0;
    }
    if (seq == 102 && step == 0) {
      s.SetInt32(2);
      stamp = 5000;
      return 0;
    }
    s.SetKind(kSampleKindNoValue);
    return 1;
  }
  std::vector<WebSampleRecord> SummarySamples(int32_t id, uint8_t level, int) override {
    std::vector<WebSampleRecord> out;
    auto add = [&](uint32_t stamp, int32_t v) {
      WebSampleRecord r;
      r.Stamp = stamp;
      r.Value.SetInt32(v);
      out.push_back(r);
    };
    if (id == 2 && level == 255) {
      add(7000, 2);
      add(6000, 0);
    }
    if (id == 0 && level == 2) add(9000, 44);
    if (id == 5 && level == 1) add(8000, 5);
    return out;
  }
  uint32_t AquirerMode(int32_t aquirer) override { return aquirer == 11 ? 1 : 2; }
  void AlarmInfo(int seq, uint32_t &word, int64_t &time) override {
    word = seq == 102 ? 7 : 0;
    time = seq == 102 ? 1709802303 : 0;  // 9:05:03 on 7 March 2024, UTC
  }
  void Uptime(int seq, uint32_t up[3]) override {
    up[0] = seq == 102 ? 11 : 0;
    up[1] = seq == 102 ? 22 : 0;
    up[2] = seq == 102 ? 33 : 0;
  }
  std::string InfoText(int seq) override { return seq == 102 ? "Polling ok" : "Aquirer Not Running"; }
  std::string WhyNotPolling(int32_t aquirer) override { return aquirer == whyAquirer ? why : ""; }
  int32_t whyAquirer = -1;
  std::string why;
  int DllCount() override { return 1; }
  int SignalImmediateCheck(int32_t aquirer) override {
    sent.push_back("check " + std::to_string(aquirer));
    return failSends ? 1 : 0;
  }
  int SignalThreadReload(int32_t aquirer) override {
    sent.push_back("reload " + std::to_string(aquirer));
    return failSends ? 1 : 0;
  }
  void ApplyWorkspaceMode(int32_t ws, int32_t mode) override {
    sent.push_back("mode " + std::to_string(ws) + " " + std::to_string(mode));
  }
  void Log(int level, const char *text) override { logged.push_back(std::to_string(level) + " " + text); }

  std::vector<std::string> sent, logged;
  bool failSends = false;
};

TargetRecord withAlarm(TargetRecord t, char op) {
  t.AlarmOperator = op;
  t.WarningValue.SetInt32(80);
  t.CriticalValue.SetInt32(90);
  return t;
}

config::LayoutContents definition() {
  config::LayoutContents c;
  for (int32_t n : {1, 2}) {
    config::LayoutWorkspace w;
    w.Number = n;
    config::WorkspaceStoreRecord &r = w.Record;
    config::SetText(r.Title, n == 1 ? "Plant" : "Office");
    r.SizeX = 800 + n;
    r.SizeY = 600 + n;
    r.Color = 0x102030u + static_cast<uint32_t>(n);
    config::SetText(r.SettingGraphFont, "Tahoma");
    r.SettingGraphFontColor = 0x0000AA;
    r.SettingGraphFontSize = 9;
    config::SetText(r.SettingDeviceFont, "Verdana");
    r.SettingDeviceFontColor = 0x00BB00;
    r.SettingDeviceFontSize = 12;
    config::SetText(r.DefaultTextFont, "Arial");
    r.DefaultTextSize = 14;
    r.DefaultTextColor = 0xCC0000;
    r.SettingModeOffViewers = n == 1 ? 1 : 0;
    r.SettingModeOffWorkspace = 2;
    r.BackgroundStretch = 2;
    r.Scale = r.ScaleOld = 1.0;
    if (n == 1) {
      r.BackgroundPicture = "map.bmp";
      r.MapRef[0] = {100, 100, coord(5000.0, 1000.0)};
      r.MapRef[1] = {300, 300, coord(5010.0, 1010.0)};
    }
    c.Workspaces.push_back(w);
  }
  TargetRecord t0 = target(0, 10, -1, 1, kRoleGraph, "dev1", 0);
  t0.GraphType = 0;
  t0.Consolidation = 1;
  t0.MarkType = 1;
  t0.Multiplier = 2.0;
  t0.Offset = 0.5;
  t0.LineColor = 0x0000FF;
  t0.HistorySize = 10;
  t0.MaxValue.SetInt32(50);
  TargetRecord t1 = target(1, 10, 0, 1, kRoleGraph, "dev1", 0);
  t1.GraphType = 1;
  t1.RefreshRate = 5000;
  t1.HistorySize = 10;
  t1.LineColor = 0x00FF00;
  double d = 75.5;
  std::memcpy(t1.MaxValue.Value, &d, 8);
  t1.MaxValue.SetKind(kSampleKindDouble);
  TargetRecord t2 = withAlarm(target(2, 11, -1, 1, kRoleAlarm, "DEV1"), '>');
  t2.SourceType = 1;
  config::SetText(t2.ObjectId, "1.3.6.1.2.1.1.3.0");
  config::SetText(t2.RemoteHost, "agent7");
  t2.LineColor = 0x0000CC;
  t2.RefreshRate = 3000;
  t2.Actions = {{0, 0, 1}, {1, 0, 1}, {0, 1, 0}};
  TargetRecord t3 = withAlarm(target(3, 11, 2, 1, kRoleAlarm, "10.0.0.1"), '=');
  t3.SourceType = 2;
  config::SetText(t3.ScriptFile, "check.js");
  config::SetText(t3.ScriptLanguage, "JScript");
  t3.ScriptOutput = 1;
  config::SetText(t3.ScriptArgs[0], "a0");
  config::SetText(t3.ScriptArgs[5], "a5");
  TargetRecord t4 = target(4, 12, -1, 2, kRoleGraph, "dev9", 5);
  TargetRecord t5 = target(5, 13, -1, 2, kRoleTracker, "truck");
  t5.HistorySize = 5;
  c.Targets = {t0, t1, t2, t3, t4, t5};
  c.Graphs = {graph(0, 1, "Traffic"), graph(2, 1, "Disk"), graph(5, 2, "Load")};
  c.Graphs[0].Mode = 0;
  c.Elements = {
      element(config::kElementLine, 1, {0, 0, 100, 2}),
      element(config::kElementDevice, 1, {50, 50, 82, 82}, "dev1", "10.0.0.1"),
      element(config::kElementText, 2, {5, 5, 60, 20}),
      element(config::kElementCloud, 1, {200, 200, 300, 260}),
      element(config::kElementDevice, 2, {10, 10, 42, 42}, "truck", ""),
      element(config::kElementFree, 1, {0, 0, 0, 0}),
  };
  c.Elements[1].Mask = "255.255.255.0";
  c.Elements[1].Picture = "server.png";
  c.Elements[2].DetailText = "<b>hi</b>";
  // The rich definition's actions: back-end "Mail ops"; front-end Lines
  // "Link" and Sound "Siren" on workspace 1.
  const config::LayoutContents rich = richDefinition();
  c.BackEndActions = rich.BackEndActions;
  c.HasFrontEndActions = true;
  c.FrontEndActions = rich.FrontEndActions;
  return c;
}

class WebHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    platform::clock::install(&clock_);
    config::LayoutSession session;
    session.HomePath = root_.path() + "/home/";
    ASSERT_EQ(config::StoreLayout(definition(), session), 0);
    model_.Load();
    model_.LoadServiceGraphsAndElements();
    model_.AttachDevicesAndRefresh();
    // Target 2 Warning, target 3 OK, as the alarm notifications would say.
    model_.SetLastCondition(2, 2);
    model_.SetLastCondition(3, 0);
    model_.UpdateDeviceState(2, 1, 2);
    model_.UpdateDeviceState(3, 1, 0);
    globals().HomeFolder = "/opt/kt/";
    globals().WebActionsAllowed = true;
  }
  void TearDown() override { platform::clock::install(nullptr); }

  std::vector<uint8_t> ask(const std::vector<uint8_t> &request) {
    WebReply reply;
    handlers_.Dispatch(request.data(), request.size(), reply);
    return reply.Bytes();
  }

  kttest::TestRoot root_;
  platform::clock::TestClock clock_{90066000};
  WebModel model_;
  FixtureCore core_;
  WebHandlers handlers_{model_, core_};
};

// Graph trailer per its table.
B trailer(uint32_t refresh, const B &maxValue, const B &yMax, const B &yMin, uint8_t yMaxAuto, uint8_t yMinAuto,
          float xs, float ys, int32_t mode, int32_t scales, int32_t back, int32_t winBack, int32_t fontColor) {
  B b;
  b.u8(2).pad(3).i32(refresh).add(maxValue).add(yMax).add(yMin).u8(yMaxAuto).u8(yMinAuto).pad(2).f32(xs).f32(ys);
  return b.i32(mode).i32(scales).i32(back).i32(winBack).i32(fontColor);
}

B targetBlock(int32_t id, uint8_t counter, uint8_t consolidation, uint8_t bar, double mult, double off, int32_t color,
              int32_t refresh, int32_t n) {
  B b;
  return b.u8(1).pad(3).i32(id).u8(counter).u8(consolidation).u8(bar).pad(5).f64(mult).f64(off).i32(color).i32(refresh).i32(n).pad(4);
}

TEST_F(WebHandlersTest, GoldenBytesOfEveryRequestCode) {
  const WebModel &m = model_;
  ASSERT_EQ(m.workspaces().size(), 2u);
  B none;
  none.u8(0);
  B b;

  struct Row {
    const char *what;
    std::vector<uint8_t> request;
    B reply;
  };
  std::vector<Row> rows;

  // 1 DrawGraph: graph 0 in its own mode (0, live), then its trailer and name.
  {
    B r;
    r.add(targetBlock(0, 1, 1, 1, 2.0, 0.5, 0xFF, 1000, 3));
    r.intRecord(3000, 30).intRecord(2000, 20).intRecord(1000, 10).text("t0");
    r.add(targetBlock(1, 0, 0, 0, 0.0, 0.0, 0xFF00, 5000, 0)).text("t1");
    B maxV;
    maxV.doubleSample(75.5);
    B yMax;
    yMax.intSample(100);
    B yMin;
    yMin.pad(16);
    r.add(trailer(5000, maxV, yMax, yMin, 1, 0, 1.5f, 2.0f, 0, 3, 0xFFFFFF, 0xC0C0C0, 0x0000AA)).text("Traffic");
    rows.push_back({"DrawGraph own mode", Req(1).i32(0).i32(-1).u8(0).v, r});
  }
  {
    B r;
    r.add(targetBlock(0, 1, 1, 1, 2.0, 0.5, 0xFF, 1000, 1)).intRecord(9000, 44).text("t0");
    r.add(targetBlock(1, 0, 0, 0, 0.0, 0.0, 0xFF00, 5000, 0)).text("t1");
    B maxV, yMax, yMin;
    maxV.doubleSample(75.5);
    yMax.intSample(100);
    yMin.pad(16);
    r.add(trailer(5000, maxV, yMax, yMin, 1, 0, 1.5f, 2.0f, 2, 3, 0xFFFFFF, 0xC0C0C0, 0x0000AA)).text("Traffic");
    rows.push_back({"DrawGraph summary level 2", Req(1).i32(0).i32(2).u8(0).v, r});
  }
  {
    B r, maxV, yMax, yMin;
    maxV.intSample(0);
    yMax.intSample(100);
    yMin.pad(16);
    r.add(trailer(0, maxV, yMax, yMin, 1, 0, 1.5f, 2.0f, 2, 3, 0xFFFFFF, 0xC0C0C0, 0x0000AA)).text("Disk");
    rows.push_back({"DrawGraph without targets", Req(1).i32(2).i32(-1).u8(0).v, r});
  }
  {
    B r, maxV, yMax, yMin;
    r.add(targetBlock(2, 0, 0, 0, 1.0, 0.0, 0xCC, 3000, 2)).intRecord(7000, 2).intRecord(6000, 0).text("t2");
    maxV.intSample(0);
    yMax.intSample(2);
    yMin.intSample(0);
    r.add(trailer(2, maxV, yMax, yMin, 0, 0, 1.0f, 1.0f, 255, 2, 0xFFFFFF, 0, 0));
    rows.push_back({"DrawGraph alarm summary of a target", Req(1).i32(2).i32(255).u8(0).v, r});
  }
  rows.push_back({"DrawGraph free slot", Req(1).i32(1).i32(0).u8(0).v, none});
  rows.push_back({"DrawGraph beyond the table", Req(1).i32(99).i32(0).u8(0).v, none});
  rows.push_back({"DrawGraph mode 255 unknown target", Req(1).i32(99).i32(255).u8(0).v, none});

  // 2 GetWorkspaces.
  rows.push_back({"GetWorkspaces", Req(2).u8(0).v, B().i32(2).i32(1).text("Plant").i32(2).text("Office")});

  // 3 GetGraphs: id, left, right, top, bottom, title flag, padding, name.
  {
    B r;
    r.i32(2);
    r.i32(0).i32(10).i32(310).i32(20).i32(220).u8(1).pad(3).text("Traffic");
    r.i32(2).i32(10).i32(310).i32(20).i32(220).u8(1).pad(3).text("Disk");
    rows.push_back({"GetGraphs", Req(3).i32(1).u8(0).v, r});
  }
  rows.push_back({"GetGraphs not loaded", Req(3).i32(3).u8(0).v, none});

  // 4 GetDevices.
  rows.push_back({"GetDevices all", Req(4).i32(-1).u8(0).v,
                  B().i32(2).i32(1).text("dev1").text("10.0.0.1").i32(4).text("truck").text("")});
  rows.push_back({"GetDevices of workspace 2", Req(4).i32(2).u8(0).v, B().i32(1).i32(4).text("truck").text("")});
  rows.push_back({"GetDevices not loaded", Req(4).i32(9).u8(0).v, none});

  // 5 GetAlarmTargets.
  rows.push_back({"GetAlarmTargets by name or address", Req(5).i32(-1).text("dev1").text("10.0.0.1").u8(0).v,
                  B().i32(2).i32(2).i32(3)});
  rows.push_back({"GetAlarmTargets name ignoring case", Req(5).i32(1).text("Dev1").text("").u8(0).v,
                  B().i32(1).i32(2)});
  rows.push_back({"GetAlarmTargets of another workspace", Req(5).i32(2).text("dev1").text("10.0.0.1").u8(0).v,
                  B().i32(0)});
  rows.push_back({"GetAlarmTargets not loaded", Req(5).i32(9).text("dev1").text("").u8(0).v, none});

  // 6 GetTargetInfo: byte 1, 48-byte block, name, source text, host, remote host.
  {
    B r;
    r.u8(1).i32(1).u8('>').pad(3).intSample(80).intSample(90).pad(4).i32(11);
    r.text("t2").text("1.3.6.1.2.1.1.3.0").text("DEV1").text("agent7");
    rows.push_back({"GetTargetInfo", Req(6).i32(2).u8(0).v, r});
    B s;
    s.u8(1).i32(2).u8('=').pad(3).intSample(80).intSample(90).pad(4).i32(11);
    s.text("t3").text("{File}check.js {Lang}JScript {out}1{in:0}a0{in:1}{in:2}{in:3}{in:4}{in:5}a5");
    s.text("10.0.0.1").text("");
    rows.push_back({"GetTargetInfo of a script", Req(6).i32(3).u8(0).v, s});
  }
  rows.push_back({"GetTargetInfo unknown", Req(6).i32(50).u8(0).v, none});

  // 7 GetAlarmTargetInfo: byte 1, 72-byte state block, six texts.
  {
    B r;
    r.u8(1).i32(1).u8('>').pad(3).intSample(80).intSample(90).i32(-1).i32(11).u8(1).pad(3).i32(0x00C0FF).i32(7);
    r.i32(11).i32(22).i32(33);
    r.text("Warning").text("1 Days 1 Hours 1 Mins 1 Secs").text("9:5:3 7/3/2024").text("Polling ok").text("t2");
    r.text("1.3.6.1.2.1.1.3.0");
    rows.push_back({"GetAlarmTargetInfo", Req(7).i32(2).u8(0).v, r});
    B p;
    p.u8(1).i32(2).u8('=').pad(3).intSample(80).intSample(90).i32(2).i32(11).u8(1).pad(3).i32(0x808080).i32(0);
    p.i32(0).i32(0).i32(0);
    p.text("Pending").text(FormatElapsed(90066)).text("n/a").text("Aquirer Not Running").text("t3");
    p.text("{File}check.js {Lang}JScript {out}1{in:0}a0{in:1}{in:2}{in:3}{in:4}{in:5}a5");
    rows.push_back({"GetAlarmTargetInfo pending", Req(7).i32(3).u8(0).v, p});
  }
  rows.push_back({"GetAlarmTargetInfo without alarm", Req(7).i32(0).u8(0).v, B().u8(1)});
  rows.push_back({"GetAlarmTargetInfo unknown", Req(7).i32(50).u8(0).v, none});

  // 8 DrawWorkspace.
  {
    B r;
    r.i32(3).u8(1).u8(1).u8(0);
    r.i32(801).i32(601).i32(0x102031).i32(0x0000AA).u8(9).pad(3).i32(0x00BB00).u8(12).pad(3).i32(0xCC0000).u8(14).pad(3);
    r.text("Tahoma").text("Verdana").text("Arial").text("map.bmp").u8(2);
    // Lines, texts (none here), clouds, devices.
    r.u8(1).u8(0).pad(2).i32(0).i32(0).i32(100).i32(2).i32(0x112233).i32(0x445566);
    r.u8(3).u8(0).pad(2).i32(200).i32(200).i32(300).i32(260).i32(0x112233).i32(0x445566);
    r.u8(2).u8(0).pad(2).i32(50).i32(50).i32(82).i32(82).i32(0x112233).i32(0x445566);
    r.text("dev1").u8(1).i32(1).i32(2).i32(0).i32(1).i32(0).text("server.png");
    // The Lines action at Warning, then the Sound action's Warning sound.
    r.u8(0).i32(2).i32(0xFF).i32(0xFF00).i32(-1).i32(0xFF0000).pad(4).i32(1).i32(2).i32(30).i32(40).u8(3);
    r.u8(2).text("/opt/kt/Web/AlarmSounds/warn.wav");
    r.u8(255).u8(255);
    rows.push_back({"DrawWorkspace", Req(8).i32(1).u8(0).v, r});
    B o;
    o.i32(2).u8(0).u8(0).u8(0);
    o.i32(802).i32(602).i32(0x102032).i32(0x0000AA).u8(9).pad(3).i32(0x00BB00).u8(12).pad(3).i32(0xCC0000).u8(14).pad(3);
    o.text("Tahoma").text("Verdana").text("Arial").text("").u8(2);
    o.u8(4).u8(0).pad(2).i32(5).i32(5).i32(60).i32(20).i32(0x112233).i32(0x445566).text("<b>hi</b>");
    o.u8(2).u8(0).pad(2).i32(10).i32(10).i32(42).i32(42).i32(0x112233).i32(0x445566);
    o.text("truck").u8(1).i32(4).i32(0).i32(0).i32(0).i32(0).text("");
    o.u8(255).u8(255);
    rows.push_back({"DrawWorkspace without actions", Req(8).i32(2).u8(0).v, o});
  }
  rows.push_back({"DrawWorkspace not loaded", Req(8).i32(5).u8(0).v, none});

  // 9 GetElementInfo.
  rows.push_back({"GetElementInfo", Req(9).i32(1).u8(0).v,
                  B().u8(2).u8(2).text("dev1").text("10.0.0.1").text("255.255.255.0").text("").i32(1)});
  rows.push_back({"GetElementInfo free slot", Req(9).i32(5).u8(0).v, B().u8(1)});
  rows.push_back({"GetElementInfo outside", Req(9).i32(m.elements().SlotCount()).u8(0).v, none});
  rows.push_back({"GetElementInfo negative", Req(9).i32(-1).u8(0).v, none});

  // 10 Request.
  rows.push_back({"Request check now", Req(10).i32(2).i32(1).i32(0).u8(0).v, B().u8(2)});
  rows.push_back({"Request enable action", Req(10).i32(2).i32(2).i32(1).u8(0).v, B().u8(3)});
  rows.push_back({"Request workspace mode default", Req(10).i32(1).i32(3).i32(-1).u8(0).v, B().u8(2)});
  rows.push_back({"Request unknown target", Req(10).i32(50).i32(1).i32(0).u8(0).v, none});
  rows.push_back({"Request unknown kind", Req(10).i32(2).i32(7).i32(0).u8(0).v, none});

  // 12 GetLogFiles with no log files.
  rows.push_back({"GetLogFiles none", Req(12).u8(0).v, B().i32(0).i32(-1)});

  // 13 AlarmStateHistory.
  rows.push_back({"AlarmStateHistory", Req(13).i32(2).u8(0).v, B().i32(2).intRecord(7000, 2).intRecord(6000, 0)});
  rows.push_back({"AlarmStateHistory without alarm", Req(13).i32(0).u8(0).v, B().i32(0)});

  // 14 GetTargetActions.
  rows.push_back({"GetTargetActions", Req(14).i32(2).u8(0).v,
                  B().i32(3).i32(0).text("Link").u8(0).u8(1).i32(1).text("Siren").u8(0).u8(1).i32(0).text("Mail ops").u8(1).u8(0)});
  rows.push_back({"GetTargetActions without alarm", Req(14).i32(0).u8(0).v, B().u8(1)});
  rows.push_back({"GetTargetActions unknown", Req(14).i32(50).u8(0).v, none});

  // 16 GetTrack: the map block of the workspace at position 0, then live
  // samples (none: the binding has no sequence id yet) and summary level 1.
  {
    const config::ServiceWorkspaceEntry &w = m.workspaces()[0];
    B r;
    r.i32(100).i32(100).raw(coord(5000.0, 1000.0)).i32(300).i32(300).raw(coord(5010.0, 1010.0));
    r.i32(w.MapOffsetX).i32(w.MapOffsetY).f64(w.MapScaleX).f64(w.MapScaleY);
    r.u8(0).i32(0).u8(1).i32(1).intRecord(8000, 5);
    rows.push_back({"GetTrack", Req(16).i32(0).i32(4).u8(3).u8(0).v, r});
  }
  rows.push_back({"GetTrack workspace position outside", Req(16).i32(2).i32(4).u8(1).u8(0).v, none});
  rows.push_back({"GetTrack device without tracker", Req(16).i32(0).i32(1).u8(1).u8(0).v, B()});
  rows.push_back({"GetTrack element outside", Req(16).i32(0).i32(9).u8(1).u8(0).v, B()});

  // 15 RequestActionEnabled last: it changes the model.
  rows.push_back({"RequestActionEnabled other value switches off", Req(15).i32(2).i32(1).u8(0).u8(2).u8(0).v, B().u8(2)});
  rows.push_back({"RequestActionEnabled no such entry", Req(15).i32(2).i32(9).u8(0).u8(1).u8(0).v, B().u8(3)});
  rows.push_back({"RequestActionEnabled unknown target", Req(15).i32(50).i32(1).u8(0).u8(1).u8(0).v, none});

  // Short requests and unknown codes.
  rows.push_back({"short request", {3, 1, 0}, none});
  rows.push_back({"text without NUL", Req(5).i32(-1).u8('x').v, none});
  rows.push_back({"code 0", {0}, B()});
  rows.push_back({"code 17", {17, 0}, B()});

  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(ask(row.request), row.reply.v);
  }
  EXPECT_EQ(core_.sent, (std::vector<std::string>{"check 11", "mode 1 1", "reload 11"}));
  EXPECT_EQ(model_.targets().Records[2].Actions[1].Enabled, 0);
  // The change is stored under the target's id.
  platform::registry::Key key;
  ASSERT_EQ(platform::registry::openKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", key),
            platform::registry::Status::Success);
  uint8_t stored[32] = {};
  uint32_t size = sizeof stored, type = 0;
  ASSERT_EQ(key.queryValue("Target2Notifications", &type, stored, &size), platform::registry::Status::Success);
  EXPECT_EQ(std::vector<uint8_t>(stored, stored + size),
            (B().i32(0).u8(0).u8(1).pad(2).i32(1).u8(0).u8(0).pad(2).i32(0).u8(1).u8(0).pad(2).v));
  EXPECT_EQ(core_.logged.front(), "4 Web Piping Received: Get Graph");
}

// With DisableActions set, the requests that act change nothing and answer 3.
TEST_F(WebHandlersTest, WithoutWebActionsNothingIsDone) {
  globals().WebActionsAllowed = false;
  EXPECT_EQ(ask(Req(10).i32(2).i32(1).i32(0).u8(0).v), std::vector<uint8_t>{3});
  EXPECT_EQ(ask(Req(10).i32(1).i32(3).i32(2).u8(0).v), std::vector<uint8_t>{3});
  EXPECT_EQ(ask(Req(15).i32(2).i32(1).u8(0).u8(0).u8(0).v), std::vector<uint8_t>{3});
  EXPECT_TRUE(core_.sent.empty());
  EXPECT_EQ(model_.targets().Records[2].Actions[1].Enabled, 1);
  globals().WebActionsAllowed = true;
  // A failed send is "not done" too.
  core_.failSends = true;
  EXPECT_EQ(ask(Req(10).i32(2).i32(1).i32(0).u8(0).v), std::vector<uint8_t>{3});
  EXPECT_EQ(ask(Req(10).i32(1).i32(3).i32(0).u8(0).v), std::vector<uint8_t>{2});
}

// A target whose aquirer does not poll says why, as the console's rows do.
TEST_F(WebHandlersTest, AnAlarmTargetsInfoSaysWhyItsAquirerDoesNotPoll) {
  const std::vector<uint8_t> polling = ask(Req(7).i32(3).u8(0).v);
  const std::string why = "Script Prime Error: Unable to locate file check.js";
  core_.whyAquirer = 11;
  core_.why = why;
  const std::vector<uint8_t> stopped = ask(Req(7).i32(3).u8(0).v);
  const std::string before(polling.begin(), polling.end()), after(stopped.begin(), stopped.end());
  EXPECT_NE(before.find(std::string("Aquirer Not Running") + '\0'), std::string::npos);
  EXPECT_EQ(after.find("Aquirer Not Running"), std::string::npos);
  EXPECT_NE(after.find(why + '\0'), std::string::npos);
}

TEST_F(WebHandlersTest, LogLinesOfTheNamedOrTodaysFile) {
  const std::string folder = LogFolder();
  ASSERT_TRUE(platform::paths::ensureFolder(folder));
  const std::string lines = "Info\tClient\t9:00:00 AM 12/10/2026\tTargetID {2} polled\n"
                            "Error\tAlarm\t9:00:01 AM 12/10/2026\tTargetID {4} failed\n"
                            "Info\tAquirer\t9:00:02 AM 12/10/2026\tno target\n";
  std::ofstream(TodayLogFilePath(), std::ios::binary) << lines;
  const std::string old = "Info\tClient\t1:00:00 PM 1/1/2026\told\n";
  std::ofstream(folder + "/log01-01-2026.txt", std::ios::binary) << old;
  // Backward from the end, target 2 only.
  B r;
  r.i32(1).i64(0).i64(static_cast<int64_t>(lines.size())).u8(1).u8(1).i32(9 * 3600);
  r.text("Info\tClient\t9:00:00 AM 12/10/2026\tTargetID {2} polled");
  EXPECT_EQ(ask(Req(11).i32(15).i32(7).i32(-1).i32(2).text("").u8(1).i64(-1).text("").v), r.v);
  // Host filter through the model: target 4's host is dev9.
  B h;
  h.i32(1).i64(0).i64(static_cast<int64_t>(lines.size())).u8(1).u8(1).i32(9 * 3600 + 2);
  h.text("Error\tAlarm\t9:00:01 AM 12/10/2026\tTargetID {4} failed");
  EXPECT_EQ(ask(Req(11).i32(15).i32(7).i32(-1).i32(-1).text("x\\DEV9").u8(0).i64(-1).text("").v), h.v);
  // A file named from the list.
  B o;
  o.i32(1).i64(0).i64(static_cast<int64_t>(old.size())).u8(1).u8(1).i32(13 * 3600).text("Info\tClient\t1:00:00 PM 1/1/2026\told");
  EXPECT_EQ(ask(Req(11).i32(15).i32(7).i32(-1).i32(-1).text("").u8(0).i64(-1).text("log01-01-2026.txt").v), o.v);
  // A name that leads out of the Logs folder reads nothing.
  B e;
  e.i32(0).i64(-1).i64(-1).u8(1).u8(1).i32(0);
  EXPECT_EQ(ask(Req(11).i32(15).i32(7).i32(-1).i32(-1).text("").u8(0).i64(-1).text("../config/user.db").v), e.v);
}

TEST(WebTexts, ElapsedTimeAndAlarmTime) {
  EXPECT_EQ(FormatElapsed(90061), "1 Days 1 Hours 1 Mins 1 Secs");
  EXPECT_EQ(FormatElapsed(59), "59 Secs");
  EXPECT_EQ(FormatElapsed(3600), "1 Hours 0 Mins 0 Secs");
  EXPECT_EQ(FormatElapsed(61), "1 Mins 1 Secs");
  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(FormatAlarmTime(1709802303), "9:5:3 7/3/2024");
  EXPECT_EQ(FormatAlarmTime(0), "n/a");
  EXPECT_EQ(FormatAlarmTime(-1), "n/a");
  struct Case {
    int32_t condition;
    const char *word;
    uint32_t color;
  };
  for (Case c : {Case{-1, "Pending", 0x808080}, Case{0, "OK", 0x00FF00}, Case{1, "Critical", 0x0000FF},
                 Case{2, "Warning", 0x00C0FF}, Case{3, "Stopped", 0x8080FF}, Case{4, "Starting", 0x80FF80},
                 Case{5, "Failure", 0x80C080}, Case{9, "Unknown", 0x808080}}) {
    EXPECT_STREQ(ConditionWord(c.condition), c.word);
    EXPECT_EQ(ConditionColor(c.condition), c.color);
  }
}

}  // namespace
}  // namespace ktservice
