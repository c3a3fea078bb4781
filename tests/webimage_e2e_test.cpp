// The web image object end to end: KeltraneService runs on the default
// definition (with one graph over its processor and memory targets, as the
// console would add it), ktregsvr registers LumerantV2, and ktscript runs a
// page script that lists workspaces and graphs, calls every query method,
// draws the graph and the workspace, and prints what it got. The pictures
// are decoded and checked at probed pixels; with the service stopped every
// request reports the transport failure and GetError its text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <chrono>

#include "core/shared_app_table.h"
#include "platform/gdi.h"
#include "platform/registry.h"
#include "tests/log_reader.h"
#include "tests/test_root.h"
#include "tests/web_pipe_client.h"
#include "tests/web_service_setup.h"

namespace {

using kttest::Child;
namespace reg = platform::registry;
namespace gdi = platform::gdi;

const char *kPage = R"JS(
var link = new ActiveXObject('LumerantV2.Link');
function list(a) { return a.value === undefined ? "none" : a.value.join('|'); }
WScript.Echo('connect', link.Connect());
var wn = {}, wname = {}, wcount = {};
WScript.Echo('workspaces', link.GetWorkspaces(wn, wname, wcount), wcount.value, list(wn), list(wname));
var gid = {}, gname = {}, gcount = {};
WScript.Echo('graphs', link.GetGraphs(0, gid, gname, gcount), gcount.value, list(gid), list(gname));
var eid = {}, fqdn = {}, ip = {}, dcount = {};
WScript.Echo('devices', link.GetDevices(0, eid, fqdn, ip, dcount), dcount.value);
var at = {}, atcount = {};
WScript.Echo('alarmtargets', link.GetAlarmTargets(0, '', '', at, atcount), atcount.value);
var o = [];
for (var i = 0; i < 19; ++i) o.push({});
WScript.Echo('targetinfo', link.GetTargetInfo(0, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7]), o[2].value);
WScript.Echo('alarminfo', link.GetAlarmTargetInfo(12345, o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[9],
                                                   o[10], o[11], o[12], o[13], o[14], o[15], o[16], o[17]));
WScript.Echo('element', link.GetElementInfo(12345, o[0], o[1], o[2], o[3], o[4], o[5]));
WScript.Echo('request', link.Request(0, 'checknow', 0));
var lf = {}, lfcount = {}, current = {};
WScript.Echo('logfiles', link.GetLogFiles(lf, lfcount, current), lfcount.value > 0);
var lines = {}, nl = {}, as = {}, ae = {}, tl = {};
WScript.Echo('loglines', link.GetLogLines(lf.value[0], true, true, 1, 15, 7, -1, -1, '', lines, nl, as, ae, tl),
             nl.value > 0);
var st = {}, tm = {}, ni = {};
WScript.Echo('history', link.AlarmStateHistory(0, st, tm, ni));
var ai = {}, an = {}, ae2 = {}, aty = {}, na = {};
WScript.Echo('actions', link.GetTargetActions(12345, ai, an, ae2, aty, na), na.value);
WScript.Echo('actionenabled', link.RequestActionEnabled(12345, 0, 1, 1));
WScript.Echo('tracking', link.SetTrackingOptions(0, -1, 0, 0));
WScript.Echo('imagepath', link.SetTmpImagePath('%IMAGES%', 0));
var file = {}, title = {}, border = {}, tids = {}, tnames = {}, tcolours = {}, nt = {};
var r = link.DrawGraph(0, 0, 2, 480, 240, 'Default', 0, 'Default', 0, 0, 0, file, title, border,
                                         tids, tnames, tcolours, nt);
WScript.Echo('drawgraph', r,
             file.value, nt.value, list(tcolours), title.value);
var wfile = {}, type = {}, coords = {}, mtitle = {}, mid = {}, nm = {}, c = [];
for (var i = 0; i < 10; ++i) c.push({});
r = link.DrawWorkspace(0, 0, 0, 1, 1, wfile, type, coords, mtitle, mid, nm, c[0], c[1], c[2],
                                                 c[3], c[4], c[5], c[6], c[7], c[8], c[9], -1, 0, 0);
WScript.Echo('drawworkspace', r,
             wfile.value, nm.value, list(type), list(coords), list(mid), list(mtitle));
WScript.Echo('close', link.Close());
)JS";

const char *kStoppedPage = R"JS(
var link = new ActiveXObject('LumerantV2.Link');
var wn = {}, wname = {}, wcount = {}, text = {};
WScript.Echo('workspaces', link.GetWorkspaces(wn, wname, wcount), link.GetError(text), text.value);
)JS";

std::string replaced(std::string text, const std::string &from, const std::string &to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// The words of the line that starts with `key`.
std::vector<std::string> lineOf(const std::string &output, const std::string &key) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(key + " ", 0) == 0) {
      std::vector<std::string> words;
      std::istringstream in(line);
      for (std::string w; in >> w;) words.push_back(w);
      return words;
    }
  return {};
}

class WebImageE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedAppTableForTesting();
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
    log_ = std::make_unique<kttest::LogReader>();
    ASSERT_TRUE(log_->valid());
    pipe_ = root_.path() + "/web/pipe";
    // Gauges drawn with scales and an automatic maximum; the series coloured.
    ASSERT_NO_FATAL_FAILURE(kttest::PrepareWebService(
        pipe_,
        [](config::GraphRecord &g) {
          g.Scales = 2;
          g.YMaxAuto = 1;
          g.BackColor = 0xFFFFFF;
          g.WinBackColor = 0x808080;
        },
        [this](config::TargetRecord &t) {
          t.LineColor = t.TargetId == 0 ? 0x0000FFu : 0xFF0000u;
          t.GraphType = 1;
          colours_.push_back(t.LineColor);
        }));
    reg::Key web;
    ASSERT_EQ(reg::createKey(reg::Hive::Machine, "SOFTWARE\\Keltrane\\WebInterface", web), reg::Status::Success);
    web.writeString("PipePath", pipe_);
    web.writeString("ImageRoot", root_.path());
    images_ = root_.path() + "/images";
    ::mkdir(images_.c_str(), 0700);
    Child regsvr(kttest::binPath("ktregsvr"), {kttest::binPath("libLumerantV2.so")});
    ASSERT_EQ(regsvr.wait(), 0) << regsvr.output();
  }

  std::string runPage(const std::string &text) {
    const std::string file = root_.path() + "/page.js";
    std::ofstream(file) << text;
    Child run("/bin/sh", {"-c", "exec \"$0\" \"$1\" 2>&1", kttest::binPath("ktscript"), file});
    EXPECT_EQ(run.wait(60000), 0) << run.output();
    return run.output();
  }

  kttest::TestRoot root_;
  std::unique_ptr<kttest::LogReader> log_;
  std::string pipe_, images_;
  std::vector<uint32_t> colours_;
};

TEST_F(WebImageE2E, PageScriptListsDrawsAndMapsThroughTheService) {
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  // Live samples arrive every 5 seconds: wait until processor time has two.
  bool sampled = false;
  kttest::WebPipeClient client(pipe_);
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
       !sampled && std::chrono::steady_clock::now() < deadline;) {
    std::vector<uint8_t> reply;
    ASSERT_EQ(client.call(kttest::WebRequestBytes(1).i32(0).i32(0).u8(0), reply), platform::pipe::Error::None);
    sampled = reply.size() > 48 && reply[0] == 1 && reply[40] >= 2;
    if (!sampled) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  ASSERT_TRUE(sampled);
  const std::string out = runPage(replaced(kPage, "%IMAGES%", images_));
  SCOPED_TRACE(out);
  EXPECT_EQ(lineOf(out, "connect"), (std::vector<std::string>{"connect", "0"}));
  const auto ws = lineOf(out, "workspaces");
  ASSERT_GE(ws.size(), 4u);
  EXPECT_EQ(ws[1], "0");
  EXPECT_EQ(ws[2], "1");
  EXPECT_EQ(ws[3], "0");
  EXPECT_NE(out.find("workspaces 0 1 0 This computer\n"), std::string::npos);
  // The default definition has one graph per polled target; graph 0 is the
  // load graph this test put in place of the first.
  EXPECT_NE(out.find("graphs 0 4 0|1|2|3 This computer's load|Available memory|Clock check script|snmpd uptime\n"),
            std::string::npos);
  // No log file is written here (no logger runs): an empty list, and the
  // missing name is no bare log name.
  for (const char *line : {"devices 0 0", "alarmtargets 0 0", "targetinfo 0 Processor time", "alarminfo 2",
                           "element 2", "request 0", "logfiles 0 False", "loglines 1 False", "history 0", "actions 0 0", "actionenabled 2",
                           "imagepath 0", "close 0"})
    EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << line;

  // The graph: 480 x 240, both series named, the memory series (gigabytes,
  // far above processor time) in its colour.
  const auto graph = lineOf(out, "drawgraph");
  ASSERT_EQ(graph.size(), 8u);
  EXPECT_NE(out.find(" This computer's load\ndrawworkspace"), std::string::npos);
  EXPECT_EQ(graph[1], "0");
  EXPECT_EQ(graph[2].rfind("wp0-", 0), 0u);
  EXPECT_EQ(graph[3], "2");
  EXPECT_EQ(graph[4], std::to_string(colours_[0]) + "|" + std::to_string(colours_[1]));
  gdi::Bitmap png = gdi::Bitmap::load(images_ + "/" + graph[2]);
  ASSERT_TRUE(png.valid());
  EXPECT_EQ(png.width(), 480);
  EXPECT_EQ(png.height(), 240);
  png.writePng(std::string(KT_BIN_DIR) + "/../webimage_graph.png");
  int series = 0;
  for (int x = 0; x < png.width(); ++x)
    for (int y = 0; y < png.height(); ++y) series += png.pixel(x, y) == colours_[1];
  EXPECT_GT(series, 0);

  // The workspace at its own size; the map has one area per graph, the first
  // the load graph's rectangle, where its black frame is drawn.
  const auto map = lineOf(out, "drawworkspace");
  ASSERT_GE(map.size(), 7u);
  EXPECT_EQ(map[1], "0");
  EXPECT_EQ(map[3], "4");
  EXPECT_EQ(map[4], "16|16|16|16");
  EXPECT_EQ(map[5].substr(0, map[5].find('|')), "10,10,410,210");
  EXPECT_EQ(map[6], "0|1|2|3");
  gdi::Bitmap wpng = gdi::Bitmap::load(images_ + "/" + map[2]);
  ASSERT_TRUE(wpng.valid());
  wpng.writePng(std::string(KT_BIN_DIR) + "/../webimage_workspace.png");
  EXPECT_EQ(wpng.pixel(10, 10), 0u);
  EXPECT_EQ(wpng.pixel(409, 209), 0u);

  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(20000), 0);
  const std::string stopped = runPage(kStoppedPage);
  EXPECT_EQ(stopped, "workspaces 1 2 The system cannot find the file specified.\n");
}

// The README's steps on a fresh root with no web settings at all: the
// default definition loaded, the service running, LumerantV2 registered,
// then `ktscript examples/webimage_page.js` from the source folder. The
// image root and its "pages" folder do not exist before; afterwards they hold
// the pictures the script names.
TEST(WebImageExample, TheShippedPageWritesItsPicturesOnAFreshRoot) {
  kttest::TestRoot root;
  ResetSharedAppTableForTesting();
  kttest::LogReader log;
  ASSERT_TRUE(log.valid());
  Child load("default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"});
  ASSERT_EQ(load.wait(30000), 0) << load.output();
  const std::string pages = root.path() + "/machine/web-images/pages";
  struct stat st{};
  ASSERT_NE(::stat((root.path() + "/machine/web-images").c_str(), &st), 0);

  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log.waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  Child regsvr("ktregsvr", {kttest::binPath("libLumerantV2.so")});
  ASSERT_EQ(regsvr.wait(), 0) << regsvr.output();
  Child run("/bin/sh", {"-c", "cd \"$0\" && exec \"$1\" examples/webimage_page.js 2>&1", KT_SOURCE_DIR,
                        kttest::binPath("ktscript")});
  ASSERT_EQ(run.wait(60000), 0) << run.output();
  const std::string out = run.output();
  SCOPED_TRACE(out);

  // One line per graph of the default definition (0 to 3), then the
  // workspace, each naming its file in the folder.
  std::vector<std::string> files;
  for (const char *key : {"graph", "workspace"}) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(std::string(key) + " ", 0) != 0) continue;
      std::vector<std::string> words;
      std::istringstream in(line);
      for (std::string w; in >> w;) words.push_back(w);
      files.push_back(words[std::string(key) == "graph" ? 2 : 1]);
    }
  }
  ASSERT_EQ(files.size(), 5u);
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    EXPECT_EQ(files[i].rfind("wp0-", 0), 0u);
    gdi::Bitmap png = gdi::Bitmap::load(pages + "/" + files[i]);
    ASSERT_TRUE(png.valid());
    if (i < 4) {
      EXPECT_EQ(png.width(), 480);
    }
  }
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(20000), 0);
}

}  // namespace
