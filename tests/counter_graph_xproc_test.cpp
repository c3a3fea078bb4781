// A counter's graph as a person sees it, between the real programs: a real
// snmpd on 127.0.0.1 serves a 32-bit counter that rises 100 a second, runs
// over the top of its range (a wrap) and later falls back to 0 (the agent
// restarted: a reset); KeltraneService polls it every second into the
// target's ring, and the console's main frame (in this process, offscreen)
// draws the counter's graph window from that ring. The plot, photographed
// into the build's screenshots, draws the rate: the same height on both sides
// of the wrap with no break there, and a break of the line at the reset,
// never a plunge to a huge negative rate.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/layout_file.h"
#include "console/config/target_record.h"
#include "console/shell/app_neighbours.h"
#include "core/targets.h"
#include "tests/console_frame.h"
#include "tests/default_definition.h"
#include "tests/graph_probes.h"
#include "tests/polled_target.h"
#include "tests/snmpd_fixture.h"

namespace {

using kttest::SnmpAgent;

constexpr uint64_t kTop = uint64_t(1) << 32;
// The counter's schedule, in milliseconds since the agent's start: it rises
// 1 every 10 ms (100 a second) from 1000 below the top, so it wraps after
// 10 s; at 18 s it starts again from 0.
constexpr uint64_t kStart = kTop - 1000;
constexpr int64_t kResetMs = 18000;
uint64_t counterAt(int64_t ms) {
  if (ms >= kResetMs) return uint64_t((ms - kResetMs) / 10);
  return (kStart + uint64_t(ms / 10)) % kTop;
}

// The line's colour: pure red (a COLORREF, 0x00BBGGRR), which nothing else
// of the plot uses.
constexpr uint32_t kLine = 0x000000FF;

class CounterGraphXproc : public kttest::ConsoleFrameTest {
 protected:
  void SetUp() override {
    ConsoleFrameTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::ProgramsFolderAsHome();
    if (HasFatalFailure()) return;
    agent_.setValues({{"1.0", "counter", std::to_string(counterAt(0))}});
    ASSERT_TRUE(agent_.start("public")) << agent_.log();

    // The default definition at a zoom of 1, its graphs in a column on the
    // right, and a graph of its own at the top left for the counter alone:
    // 8 pixels a second, a fixed range of 0 to 200 a second, no scales.
    config::LayoutContents c;
    kttest::ParseDefaultDefinition(c);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(c.Workspaces.empty());
    ASSERT_FALSE(c.Graphs.empty());
    const int32_t workspace = c.Workspaces[0].Number;
    c.Workspaces[0].Record.ScaleType = 1;
    c.Workspaces[0].Record.Scale = c.Workspaces[0].Record.ScaleOld = 1.0;
    int32_t graphId = 0;
    for (size_t g = 0; g < c.Graphs.size(); ++g) {
      const int32_t top = 20 + int32_t(g) * 120;
      c.Graphs[g].Rect = {480, top, 640, top + 100};
      graphId = std::max(graphId, c.Graphs[g].GraphID + 1);
    }
    config::GraphRecord graph = c.Graphs.front();
    graph.GraphID = graphId;
    graph.Workspace = workspace;
    graph.Rect = {20, 20, 420, 220};
    graph.XScale = 8.0f;
    graph.YScale = 1.0f;
    graph.YMax = kttest::IntSample(200);
    graph.YMin = kttest::IntSample(0);
    graph.YMaxAuto = graph.YMinAuto = 0;
    graph.Scales = 0;
    graph.Mode = 0;
    config::SetText(graph.Name, "agent counter");
    c.Graphs.push_back(graph);
    graphId_ = graphId;

    int32_t aquirer = 0;
    for (const config::TargetRecord &t : c.Targets) aquirer = std::max(aquirer, t.AquirerId + 1);
    config::TargetRecord target = kttest::PolledTargetRecord(aquirer, "agent counter", false, true, workspace);
    config::SetText(target.Host, agent_.address().c_str());
    config::SetText(target.ObjectId, SnmpAgent::oid("1.0").c_str());
    target.GraphType = 0;  // a counter: its graph draws the rate
    target.RefreshRate = 1000;
    target.Timeout = 900;
    target.LineColor = kLine;
    target.Multiplier = 1.0;
    target.Offset = 0.0;
    target.MaxValue = kttest::IntSample(200);
    target.GraphId = graphId;
    target.TargetId = static_cast<int32_t>(c.Targets.size());
    targetId_ = target.TargetId;
    c.Targets.push_back(target);
    config::LayoutSession session;
    ASSERT_EQ(config::StoreLayout(c, session), 0);
  }
  void TearDown() override {
    stopCounter();
    ConsoleFrameTest::TearDown();
  }

  // The agent's counter follows its schedule from now on: its value file is
  // written anew every 20 ms by a thread of its own, whatever this thread
  // waits for.
  void runCounter() {
    clock_.start();
    ticker_ = std::thread([this] {
      while (!stop_.load()) {
        agent_.setValues({{"1.0", "counter", std::to_string(counterAt(clock_.elapsed()))}});
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  void stopCounter() {
    stop_ = true;
    if (ticker_.joinable()) ticker_.join();
  }

  // The newest reading in the target's ring, -1 when none.
  int64_t newest() const {
    const int seq = CTargets::TargetIDtoSeq(targetId_);
    SampleValueStruct s;
    uint32_t tick = 0;
    if (seq == -1 || CTargets::PullValueV2(s, tick, seq, 0) != 0 || tick == 0) return -1;
    uint64_t v = 0;
    std::memcpy(&v, s.Value, 8);
    return int64_t(v);
  }

  // How many readings of the ring came after the reset (-1: none yet).
  int readingsSinceReset() const {
    const int seq = CTargets::TargetIDtoSeq(targetId_);
    std::vector<uint64_t> values;
    for (int back = 0; back < 60; ++back) {
      SampleValueStruct s;
      uint32_t tick = 0;
      if (seq == -1 || CTargets::PullValueV2(s, tick, seq, back) != 0 || tick == 0) break;
      uint64_t v = 0;
      std::memcpy(&v, s.Value, 8);
      values.push_back(v);
    }
    for (size_t i = 0; i + 1 < values.size(); ++i)
      if (values[i] < values[i + 1] && values[i + 1] - values[i] < kTop / 2) return int(i);
    return -1;
  }

  SnmpAgent agent_;
  std::thread ticker_;
  std::atomic<bool> stop_{false};
  QElapsedTimer clock_;
  int32_t graphId_ = -1, targetId_ = -1;
  console::AppNeighbours neighbours_;
};

TEST_F(CounterGraphXproc, AWrapIsARiseOfTheRateAndAResetBreaksTheLine) {
  runCounter();
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(openFrame(1000, 800, &neighbours_));
  CWorkspace *canvas = view_->Canvas(0);
  ASSERT_NE(canvas, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return kttest::Mapped(*canvas, graphId_); }, 30000)) << service_->output();
  // The ring holds readings from before the wrap, and six readings past the
  // reset (the one fall of the counter that is no wrap).
  int64_t first = -1;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (first = newest()) != -1; }, 30000)) << service_->output();
  ASSERT_GE(first, int64_t(kStart)) << "the first reading came after the wrap: the machine is too slow for it";
  ASSERT_TRUE(QTest::qWaitFor([&] { return readingsSinceReset() >= 6; }, 60000)) << newest();
  const int64_t sinceReset = clock_.elapsed() - kResetMs;

  CGraphWindow *window = canvas->GraphWindow(graphId_);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->Plot(), nullptr);
  const QImage shot = window->Plot()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QDir().mkpath(KT_SCREENSHOT_DIR);
  EXPECT_TRUE(shot.save(QStringLiteral(KT_SCREENSHOT_DIR) + "/counter_graph_wrap_reset.png"));

  // The line's pixels, by column.
  const QColor red = kttest::ColorOf(kLine);
  std::vector<int> top(size_t(shot.width()), -1), bottom(size_t(shot.width()), -1);
  for (int x = 0; x < shot.width(); ++x)
    for (int y = 0; y < shot.height(); ++y)
      if (shot.pixelColor(x, y) == red) {
        if (top[size_t(x)] == -1) top[size_t(x)] = y;
        bottom[size_t(x)] = y;
      }
  int left = -1, right = -1;
  for (int x = 0; x < shot.width(); ++x)
    if (top[size_t(x)] != -1) {
      if (left == -1) left = x;
      right = x;
    }
  ASSERT_NE(left, -1) << "no line drawn";
  // 100 a second of a range of 200: every pixel of the line lies about half
  // way up, on both sides of the wrap and of the reset (a wrap or a reset
  // read as a fall would plunge far below the plot).
  const int h = shot.height();
  for (int x = left; x <= right; ++x) {
    if (top[size_t(x)] == -1) continue;
    EXPECT_GE(top[size_t(x)], h * 3 / 10) << "column " << x;
    EXPECT_LE(bottom[size_t(x)], h * 7 / 10) << "column " << x;
  }
  // One break only, where the reset was (8 pixels a second from the right
  // edge, within two readings); the wrap 8 s before it breaks nothing.
  std::vector<std::pair<int, int>> breaks;
  for (int x = left; x <= right; ++x) {
    if (top[size_t(x)] != -1) continue;
    const int from = x;
    while (x <= right && top[size_t(x)] == -1) ++x;
    breaks.push_back({from, x - 1});
  }
  ASSERT_EQ(breaks.size(), 1u) << "breaks in the line: " << breaks.size();
  const int resetX = shot.width() - 1 - int(sinceReset * 8 / 1000);
  EXPECT_GE(breaks[0].second, resetX - 16) << breaks[0].first << ".." << breaks[0].second << " reset at " << resetX;
  EXPECT_LE(breaks[0].first, resetX + 16) << breaks[0].first << ".." << breaks[0].second << " reset at " << resetX;
  // The line runs on across the wrap, 8 s before the reset: at least 7 s of
  // it left of the break.
  EXPECT_LE(left, breaks[0].first - 7 * 8) << "the line does not reach back across the wrap";

  closeFrame();
  stopService();
}

}  // namespace
