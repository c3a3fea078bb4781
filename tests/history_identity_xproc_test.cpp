// A graph draws only its own target's history, beside a real KeltraneService
// and the console's view in this process (offscreen): two script targets
// answer 10 and 1000, each on a graph of its own. File > Save As and File >
// Open of the same file keep each target's history; File > Open of a layout
// that numbers the two targets the other way round gives each target the id
// the other had, and each graph then draws its own target's samples only,
// with its own history taken along, never the history kept under that id
// for the other target. So it stays when the service ends and the console
// takes its role over, and across a restart of both programs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/console_model.h"
#include "console/config/item_records.h"
#include "console/config/layout_file.h"
#include "console/config/target_record.h"
#include "console/config/target_table.h"
#include "console/shell/ktr_view.h"
#include "console/shell/main_frame.h"
#include "core/target_identity.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "tests/console_frame.h"
#include "tests/default_definition.h"
#include "tests/graph_probes.h"
#include "tests/polled_target.h"
#include "tests/snmpd_fixture.h"
#include "tests/test_root.h"

namespace {

namespace reg = platform::registry;
using kttest::choose;
using kttest::press;

constexpr uint32_t kLowColor = 0x0000C0;   // red
constexpr uint32_t kHighColor = 0x008000;  // green
constexpr uint32_t kAgentColor = 0xC00000;  // blue
constexpr double kLow = 10, kHigh = 1000, kAgentValue = 500;

SampleValueStruct real(double v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, sizeof v);
  s.SetKind(kSampleKindDouble);
  return s;
}

class HistoryIdentityXproc : public kttest::ConsoleFrameTest {
 protected:
  void SetUp() override {
    ConsoleFrameTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::ProgramsFolderAsHome();
    if (HasFatalFailure()) return;
    scripts_ = root_.path() + "/scripts";
    QDir().mkpath(QString::fromStdString(scripts_));
    for (const auto &[name, value] : {std::pair{"low", kLow}, std::pair{"high", kHigh}})
      std::ofstream(scripts_ + "/" + name + ".js")
          << "function TargetFunction(a1, a2, a3, a4, a5, a6) {\n  return " << value << ";\n}\n";
    first_ = root_.path() + "/first.ktd";
    swapped_ = root_.path() + "/swapped.ktd";
    ASSERT_NO_FATAL_FAILURE(writeLayout(first_, false));
    ASSERT_NO_FATAL_FAILURE(writeLayout(swapped_, true));
    std::vector<uint8_t> image;
    ASSERT_TRUE(config::ReadWholeFile(first_, image));
    config::LayoutContents c;
    std::string failure;
    ASSERT_EQ(config::ParseLayoutImage(image.data(), image.size(), home(), c, failure), config::ParseResult::Ok);
    config::LayoutSession session;
    ASSERT_EQ(config::StoreLayout(c, session), 0);
    reg::Key app;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
    app.writeDword("LogSettingsDebugEnabled", 1);
  }

  static std::string home() { return std::string(KT_BIN_DIR) + "/"; }

  // One workspace, the low and the high script target on aquirers 0 and 1,
  // each on its graph (0 and 1); `swapped` lists the high target first, so
  // a load gives it id 0.
  // With `agent` ("127.0.0.1:<port>"), a third target on aquirer 2 and
  // graph 2: the SNMP agent's value kAgentValue.
  void writeLayout(const std::string &path, bool swapped, const std::string &agent = "") {
    config::LayoutContents c;
    config::LayoutWorkspace w;
    w.Number = 0;
    w.Record = config::DefaultWorkspaceRecord();
    config::SetText(w.Record.Title, "History");
    w.Record.SettingModeOffViewers = 0;
    c.Workspaces.push_back(w);
    auto target = [&](int32_t id, const char *title, const char *script, uint32_t color) {
      config::TargetRecord t;
      t.MasterId = -1;
      t.TargetId = id;
      t.ValueKind = kSampleKindDouble;
      t.SourceType = config::kSourceScript;
      t.GraphType = 1;
      t.Timeout = 2000;
      t.RefreshRate = 500;
      t.Multiplier = 1.0;
      t.HistorySize = 360;
      t.AquirerId = id;
      t.GraphId = id;
      t.LineColor = color;
      t.AlarmOperator = '=';
      config::SetText(t.Title, title);
      config::SetText(t.Host, "localhost");
      config::SetText(t.ScriptFile, scripts_ + "/" + script);
      config::SetText(t.ScriptLanguage, "JScript");
      return t;
    };
    auto graph = [](int32_t id, const char *name, config::ElementRect rect) {
      config::GraphRecord g;
      g.GraphID = id;
      g.XScale = g.YScale = 1.0f;
      g.YMax = real(0);
      g.YMin = real(0);
      g.YMaxAuto = 1;
      g.YMinAuto = 1;
      g.ShowTitle = 1;
      config::SetText(g.Name, name);
      g.Rect = rect;
      g.WinBackColor = 0xD9B0B0;
      g.BackColor = 0xFFFFFF;
      g.Scales = 2;
      return g;
    };
    const config::TargetRecord low = target(0, "Low script", "low.js", kLowColor);
    const config::TargetRecord high = target(1, "High script", "high.js", kHighColor);
    c.Targets = swapped ? std::vector{high, low} : std::vector{low, high};
    c.Graphs = {graph(0, "Low script", {20, 20, 480, 230}), graph(1, "High script", {20, 260, 480, 470})};
    c.AquirerCount = 2;
    if (!agent.empty()) {
      config::TargetRecord t = kttest::PolledTargetRecord(2, "Agent value", false, true, 0);
      t.TargetId = 2;
      t.GraphId = 2;
      t.LineColor = kAgentColor;
      t.HistorySize = 360;
      t.ValueKind = kSampleKindDouble;
      t.Multiplier = 1.0;
      config::SetText(t.Host, agent.c_str());
      config::SetText(t.ObjectId, kttest::SnmpAgent::oid("1.0").c_str());
      c.Targets.push_back(t);
      c.Graphs.push_back(graph(2, "Agent value", {500, 20, 960, 230}));
      c.AquirerCount = 3;
    }
    std::vector<config::LayoutSection> sections;
    ASSERT_EQ(config::WriteFileSafely(path, config::BuildLayoutImage(c, home(), sections), sections, "create"), "");
  }

  // The target id graph `g` shows now.
  static int32_t targetOfGraph(int32_t g) {
    for (const config::TargetRecord &t : config::Model().Targets.Records)
      if (t.GraphId == g) return t.TargetId;
    return -1;
  }
  // The samples the console reads for target `id` (its graph's reader),
  // newest first, with their ticks.
  static std::vector<std::pair<double, uint32_t>> ring(int32_t id) {
    std::vector<std::pair<double, uint32_t>> out;
    int32_t seq = -1;
    CTargets::GraphSeqIDs(1, &id, &seq);
    if (seq == -1) return out;
    for (int back = 0; back < 360; ++back) {
      SampleValueStruct s;
      uint32_t tick = 0;
      if (CTargets::PullValueV2(s, tick, seq, back) != 0) break;
      if (tick == 0) continue;  // never written
      out.emplace_back(s.AsDouble(), tick);
    }
    return out;
  }
  // The tick of the oldest sample target `id`'s ring holds (0: none).
  static uint32_t oldest(int32_t id) {
    const auto samples = ring(id);
    return samples.empty() ? 0 : samples.back().second;
  }
  // True when the ring of target `id` holds a sample pushed at `tick`.
  static bool holds(int32_t id, uint32_t tick) {
    for (const auto &[v, t] : ring(id))
      if (t == tick) return true;
    return false;
  }
  // Samples of target `id` pushed after `tick`.
  static int newer(int32_t id, uint32_t tick) {
    int n = 0;
    for (const auto &[v, t] : ring(id)) n += static_cast<int32_t>(t - tick) > 0;
    return n;
  }
  // Every sample of the ring of graph `g`'s target is `value`.
  static void expectOnly(int32_t g, double value, const char *when) {
    const int32_t id = targetOfGraph(g);
    const auto samples = ring(id);
    EXPECT_FALSE(samples.empty()) << when << ": graph " << g;
    int other = 0;
    for (const auto &[v, t] : samples) other += v != value;
    EXPECT_EQ(other, 0) << when << ": graph " << g << " (target " << id << ") holds " << other << " of "
                        << samples.size() << " samples that are not its target's " << value;
  }
  // The rows of graph `g`'s plot that hold its target's colour: its line is
  // flat when the target answered one value throughout.
  static std::pair<int, int> curveRows(int32_t g, uint32_t colorref) {
    CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
    CGraphWindow *w = canvas == nullptr ? nullptr : canvas->GraphWindow(g);
    if (w == nullptr || w->Plot() == nullptr) return {-1, -1};
    w->Plot()->repaint();
    const QImage image = w->Plot()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor want = kttest::ColorOf(colorref);
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == want) {
          if (top == -1) top = y;
          bottom = y;
        }
    return {top, bottom};
  }
  static void expectFlat(int32_t g, uint32_t colorref, const char *when) {
    const auto [top, bottom] = curveRows(g, colorref);
    EXPECT_NE(top, -1) << when << ": graph " << g << " draws no line";
    EXPECT_LE(bottom - top, 2) << when << ": graph " << g << " draws its line from row " << top << " to row "
                               << bottom << ": samples of another level";
  }
  // Waits until both targets were polled after `tick` a few times, then
  // checks every graph's samples and pixels, and keeps a picture.
  void expectOwnHistories(uint32_t tick, const char *when, const std::string &shot) {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return newer(targetOfGraph(0), tick) >= 3 && newer(targetOfGraph(1), tick) >= 3; }, 30000))
        << when << "\n"
        << service_->output();
    expectOnly(0, kLow, when);
    expectOnly(1, kHigh, when);
    // The plots repaint on their timer: give them one.
    QTest::qWait(1500);
    expectFlat(0, kLowColor, when);
    expectFlat(1, kHighColor, when);
    QDir().mkpath(KT_SCREENSHOT_DIR);
    frame_->grab().save(QString(KT_SCREENSHOT_DIR) + "/" + QString::fromStdString(shot) + ".png");
  }

  std::string scripts_, first_, swapped_;
};

TEST_F(HistoryIdentityXproc, EachGraphDrawsOnlyItsOwnTargetsHistoryAfterOpenAndRestart) {
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(openFrame(700, 700));
  ASSERT_EQ(targetOfGraph(0), 0);
  ASSERT_EQ(targetOfGraph(1), 1);
  ASSERT_NO_FATAL_FAILURE(expectOwnHistories(platform::clock::coarseTickCount(), "first start", "history_first"));
  ASSERT_TRUE(QTest::qWaitFor([] { return ring(0).size() >= 8 && ring(1).size() >= 8; }, 30000));

  // File > Save As, then File > Open of that file (not saving first): the
  // same targets under the same ids keep their histories.
  const std::string saved = root_.path() + "/saved.ktd";
  auto boxes = kttest::answerModals({choose(saved)}, [this] { EXPECT_EQ(view_->SaveLayoutAs(), 0); });
  const size_t keptLow = ring(0).size(), keptHigh = ring(1).size();
  uint32_t opened = platform::clock::coarseTickCount();
  boxes = kttest::answerModals({press(QMessageBox::No)}, [&] { EXPECT_EQ(view_->OpenLayout(saved), 0); });
  ASSERT_EQ(targetOfGraph(0), 0);
  ASSERT_EQ(targetOfGraph(1), 1);
  ASSERT_NO_FATAL_FAILURE(expectOwnHistories(opened, "open of the saved file", "history_after_open_saved"));
  EXPECT_GE(ring(0).size(), keptLow) << "the low target's history from before the open";
  EXPECT_GE(ring(1).size(), keptHigh) << "the high target's history from before the open";

  // File > Open of the layout with the other numbering: each target takes
  // the other's id, draws only its own samples, and takes its own history
  // along (the file names the ids the targets had).
  const uint32_t lowFirst = oldest(0), highFirst = oldest(1);
  opened = platform::clock::coarseTickCount();
  boxes = kttest::answerModals({press(QMessageBox::No)}, [&] { EXPECT_EQ(view_->OpenLayout(swapped_), 0); });
  ASSERT_EQ(targetOfGraph(0), 1);
  ASSERT_EQ(targetOfGraph(1), 0);
  ASSERT_NO_FATAL_FAILURE(expectOwnHistories(opened, "open of the other numbering", "history_after_open_swapped"));
  EXPECT_TRUE(holds(1, lowFirst)) << "the low target's history from before the open (now target 1)";
  EXPECT_TRUE(holds(0, highFirst)) << "the high target's history from before the open (now target 0)";
  EXPECT_EQ(log_->count("made for other targets"), 0);

  // The service ends: the console takes the aquirer role over and polls
  // the targets itself, each graph still only with its own samples and its
  // history from before.
  const size_t lowBefore = ring(1).size(), highBefore = ring(0).size();
  const uint32_t takenOver = platform::clock::coarseTickCount();
  stopService();
  ASSERT_TRUE(QTest::qWaitFor([] { return CTargets::IsAppAquirer(); }, 60000));
  ASSERT_NO_FATAL_FAILURE(expectOwnHistories(takenOver, "after a takeover", "history_after_takeover"));
  EXPECT_GE(ring(1).size(), lowBefore) << "the low target's history from before the takeover";
  EXPECT_GE(ring(0).size(), highBefore) << "the high target's history from before the takeover";
  closeFrame();
}

// The store lists aquirer 1 (the high target, id 1) before aquirer 0 (the
// low target, id 0), as a store edited over time does: File > Save As
// writes the targets in that order and File > Open numbers them by their
// place, so the two swap their ids. Each graph draws only its own target's
// samples, and each target takes its history from before along to its new
// id: its ring (the oldest sample it had), its summary files and their
// stamp. So it stays across a restart of the service and of the console
// (the console's own program, ktconsoledriver, probing each graph's
// pixels and samples).
TEST_F(HistoryIdentityXproc, ALayoutOpenedThatRenumbersItsTargetsKeepsEachTargetsOwnHistory) {
  // A third target polls a real snmpd (gauge kAgentValue), and the store
  // lists aquirer 2 first, then 0 and 1: the open numbers the agent's
  // target 0, the low one 1, the high one 2 (each takes another's id).
  kttest::SnmpAgent agent;
  agent.setValues({{"1.0", "gauge", "500"}});
  ASSERT_TRUE(agent.start("public")) << agent.log();
  {
    const std::string three = root_.path() + "/three.ktd";
    ASSERT_NO_FATAL_FAILURE(writeLayout(three, false, agent.address()));
    std::vector<uint8_t> image;
    ASSERT_TRUE(config::ReadWholeFile(three, image));
    config::LayoutContents c;
    std::string failure;
    ASSERT_EQ(config::ParseLayoutImage(image.data(), image.size(), home(), c, failure), config::ParseResult::Ok);
    config::LayoutSession session;
    ASSERT_EQ(config::StoreLayout(c, session), 0);
    reg::Key current;
    ASSERT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", current), reg::Status::Success);
    const int32_t order[] = {2, 0, 1};
    ASSERT_EQ(current.writeBinary("ThreadIDs", order, sizeof order), reg::Status::Success);
  }
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(openFrame(700, 700));
  struct Graph {
    int32_t Graph;
    double Value;
    uint32_t Color;
    int32_t Before, After;  // its target's id before and after the open
  };
  const Graph graphs[] = {{0, kLow, kLowColor, 0, 1}, {1, kHigh, kHighColor, 1, 2}, {2, kAgentValue, kAgentColor, 2, 0}};
  // Every graph draws only its own target's samples, in one flat line.
  auto expectAll = [&](uint32_t tick, const char *when, const std::string &shot) {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (const Graph &g : graphs)
            if (newer(targetOfGraph(g.Graph), tick) < 3) return false;
          return true;
        },
        30000))
        << when << "\n"
        << service_->output();
    for (const Graph &g : graphs) expectOnly(g.Graph, g.Value, when);
    QTest::qWait(1500);
    for (const Graph &g : graphs) expectFlat(g.Graph, g.Color, when);
    QDir().mkpath(KT_SCREENSHOT_DIR);
    frame_->grab().save(QString(KT_SCREENSHOT_DIR) + "/" + QString::fromStdString(shot) + ".png");
  };
  std::map<int32_t, uint64_t> stampOf;  // by graph
  for (const Graph &g : graphs) {
    ASSERT_EQ(targetOfGraph(g.Graph), g.Before);
    stampOf[g.Graph] = config::ReadTargetStamp(g.Before);
    ASSERT_NE(stampOf[g.Graph], 0u);
  }
  ASSERT_NO_FATAL_FAILURE(expectAll(platform::clock::coarseTickCount(), "first start", "renumber_first"));
  ASSERT_TRUE(QTest::qWaitFor([] { return ring(0).size() >= 8 && ring(1).size() >= 8 && ring(2).size() >= 8; }, 30000));
  // Each target's summary folder carries its stamp.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const Graph &g : graphs)
          if (ktcore::ReadHistoryIdentity(g.Before) != stampOf[g.Graph]) return false;
        return true;
      },
      30000));

  const std::string saved = root_.path() + "/renumbered.ktd";
  auto boxes = kttest::answerModals({choose(saved)}, [this] { EXPECT_EQ(view_->SaveLayoutAs(), 0); });
  std::map<int32_t, uint32_t> firstOf;  // by graph: the tick of its oldest sample
  for (const Graph &g : graphs) {
    firstOf[g.Graph] = oldest(g.Before);
    ASSERT_NE(firstOf[g.Graph], 0u);
  }
  const uint32_t opened = platform::clock::coarseTickCount();
  boxes = kttest::answerModals({press(QMessageBox::No)}, [&] { EXPECT_EQ(view_->OpenLayout(saved), 0); });
  for (const Graph &g : graphs) {
    ASSERT_EQ(targetOfGraph(g.Graph), g.After);
    EXPECT_EQ(config::ReadTargetStamp(g.After), stampOf[g.Graph]) << "graph " << g.Graph;
  }
  ASSERT_NO_FATAL_FAILURE(expectAll(opened, "open of the renumbered file", "renumber_after_open"));
  for (const Graph &g : graphs) {
    EXPECT_TRUE(holds(g.After, firstOf[g.Graph])) << "graph " << g.Graph << ": its history from before the open";
    EXPECT_EQ(ktcore::ReadHistoryIdentity(g.After), stampOf[g.Graph]) << "graph " << g.Graph << ": its summary files";
  }
  EXPECT_EQ(log_->count("made for other targets"), 0) << "no target of the file started fresh";

  // Both programs end and start again: the service, then the console as
  // the program Keltrane runs it (its own entry). Each graph draws its own
  // target's samples only, and each target still holds its history from
  // before the open.
  closeFrame();
  stopService();
  ASSERT_NO_FATAL_FAILURE(startService());
  kttest::Child console("ktconsoledriver", {"graphs,close"});
  EXPECT_EQ(console.wait(180000), 0) << console.output();
  const std::string out = console.output();
  ASSERT_NE(out.find("graphs end"), std::string::npos) << out;
  auto field = [&out](const std::string &head, const std::string &name) {
    const size_t line = out.find(head);
    if (line == std::string::npos) return std::string("0");
    const size_t at = out.find(" " + name + "=", line);
    const size_t eol = out.find('\n', line);
    if (at == std::string::npos || at > eol) return std::string("0");
    const size_t from = at + name.size() + 2;
    return out.substr(from, out.find_first_of(" \n", from) - from);
  };
  for (const Graph &g : graphs) {
    SCOPED_TRACE("graph " + std::to_string(g.Graph));
    const std::string ring = "ring " + std::to_string(g.After) + " ";
    EXPECT_EQ(std::stod(field(ring, "min")), g.Value) << out;
    EXPECT_EQ(std::stod(field(ring, "max")), g.Value) << out;
    const uint32_t oldestNow = static_cast<uint32_t>(std::stoul(field(ring, "oldest")));
    EXPECT_LE(static_cast<int32_t>(oldestNow - firstOf[g.Graph]), 0) << "its history from before the open\n" << out;
    const std::string plot = "graph " + std::to_string(g.Graph) + " target " + std::to_string(g.After);
    const int top = std::stoi(field(plot, "top")), bottom = std::stoi(field(plot, "bottom"));
    EXPECT_GE(top, 0) << out;
    EXPECT_LE(bottom - top, 2) << "samples of another level\n" << out;
  }
  QFile::remove(QString(KT_SCREENSHOT_DIR) + "/renumber_after_restart.png");
  QFile::rename(QString(KT_SCREENSHOT_DIR) + "/graphs.png", QString(KT_SCREENSHOT_DIR) + "/renumber_after_restart.png");
  stopService();
}

// A store from before stamps (its targets carry none) in which the same
// save and open renumber the targets: no target can prove that the ring
// kept under its old id is its own, so each starts fresh with one Info
// line, and each graph draws only its own target's samples.
TEST_F(HistoryIdentityXproc, ALayoutOpenedIntoAStoreFromBeforeStampsDrawsOnlyEachTargetsOwnSamples) {
  {
    reg::Key current;
    ASSERT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", current), reg::Status::Success);
    const int32_t order[] = {1, 0};
    ASSERT_EQ(current.writeBinary("ThreadIDs", order, sizeof order), reg::Status::Success);
    for (int32_t id : {0, 1}) ASSERT_EQ(config::WriteTargetStamp(id, 0), reg::Status::Success);
  }
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(openFrame(700, 700));
  ASSERT_NO_FATAL_FAILURE(expectOwnHistories(platform::clock::coarseTickCount(), "first start", "before_stamps_first"));
  ASSERT_TRUE(QTest::qWaitFor([] { return ring(0).size() >= 8 && ring(1).size() >= 8; }, 30000));
  const std::string saved = root_.path() + "/before_stamps.ktd";
  auto boxes = kttest::answerModals({choose(saved)}, [this] { EXPECT_EQ(view_->SaveLayoutAs(), 0); });
  const uint32_t opened = platform::clock::coarseTickCount();
  boxes = kttest::answerModals({press(QMessageBox::No)}, [&] { EXPECT_EQ(view_->OpenLayout(saved), 0); });
  ASSERT_EQ(targetOfGraph(0), 1);
  ASSERT_EQ(targetOfGraph(1), 0);
  ASSERT_NO_FATAL_FAILURE(expectOwnHistories(opened, "open into a store from before stamps", "before_stamps_open"));
  EXPECT_TRUE(log_->waitFor("made for other targets", 20000));
  closeFrame();
  stopService();
}

}  // namespace
