// The web image object's graph drawing from reply samples, on a recording
// DC: series placed by age and value as the graph rules give them by hand,
// and the guarded cases (a rate target without samples, equal limits, a zero
// time step, a zero full scale, label loops without a step).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/gdi.h"
#include "webimage/link_object.h"

namespace {

using namespace platform::gdi;
using webimage::GraphData;
using webimage::GraphPass;
using webimage::GraphTarget;

SampleValueStruct dbl(double v) { return webimage::doubleSample(v); }

GraphTarget target(uint32_t colour, std::vector<std::pair<uint32_t, double>> samples, uint8_t rate = 0) {
  GraphTarget t;
  t.colour = colour;
  t.refresh = 5000;
  t.rate = rate;
  for (auto [stamp, v] : samples) {
    t.stamps.push_back(stamp);
    t.samples.push_back(dbl(v));
  }
  return t;
}

class WebGraphDraw : public ::testing::Test {
 protected:
  void SetUp() override { platform::clock::install(&clock); }
  void TearDown() override { platform::clock::install(nullptr); }

  // A bare live graph 100 x 51, 1000 ms a unit, 2 pixels a unit, range
  // 0 .. 100 fixed.
  GraphPass pass() {
    GraphPass p;
    p.rect = {0, 0, 100, 51};
    p.timeStep = 1000;
    p.xScale = 2.0f;
    p.yMax = dbl(100);
    p.yMin = dbl(0);
    p.maxHolder = p.minHolder = dbl(0);
    return p;
  }
  static std::vector<std::string> ops(const RecordingDc &dc, std::vector<std::string> names) {
    std::vector<std::string> out;
    for (const DcCall &c : dc.calls())
      for (const std::string &n : names)
        if (c.op == n) out.push_back(c.toString());
    return out;
  }

  platform::clock::TestClock clock{100000};
};

TEST_F(WebGraphDraw, ReplySamplesArePlacedByAgeAndValue) {
  GraphData data;
  data.hasRecord = true;
  data.record.yScale = 1.0f;
  data.targets = {target(RGB(0, 0, 255), {{100000, 50}, {95000, 100}, {90000, 0}})};
  GraphPass p = pass();
  RecordingDc dc;
  webimage::drawGraphOnce(dc, data, p);
  // x = 100 - age / 1000 x 2; y = 50 - value x 50 / 100.
  EXPECT_EQ(ops(dc, {"MoveTo", "LineTo"}),
            (std::vector<std::string>{"MoveTo(100, 25)", "LineTo(90, 0)", "LineTo(80, 50)"}));
}

TEST_F(WebGraphDraw, ARateTargetWithoutSamplesHidesOnlyItself) {
  GraphData data;
  data.hasRecord = true;
  data.record.yScale = 1.0f;
  data.targets = {target(RGB(255, 0, 0), {}, 1),
                  target(RGB(0, 0, 255), {{100000, 60}, {95000, 50}, {90000, 40}}, 1)};
  GraphPass p = pass();
  RecordingDc dc;
  webimage::drawGraphOnce(dc, data, p);
  // Rates of 2 per second, each at the older sample of its pair: y = 50 -
  // 2 x 50 / 100 = 49.
  EXPECT_EQ(ops(dc, {"MoveTo", "LineTo"}), (std::vector<std::string>{"MoveTo(90, 49)", "LineTo(80, 49)"}));
}

TEST_F(WebGraphDraw, EqualLimitsPutEveryPointOnThePlotBottom) {
  GraphData data;
  data.hasRecord = true;
  data.record.yScale = 1.0f;
  data.targets = {target(RGB(0, 0, 255), {{100000, 50}, {95000, 100}})};
  GraphPass p = pass();
  p.yMax = p.yMin = dbl(50);
  RecordingDc dc;
  webimage::drawGraphOnce(dc, data, p);
  EXPECT_EQ(ops(dc, {"MoveTo", "LineTo"}), (std::vector<std::string>{"MoveTo(100, 50)", "LineTo(90, 50)"}));
}

// Settings that would divide by zero or loop without end: each draws and
// returns, with finite coordinates.
TEST_F(WebGraphDraw, ZeroStepsAndScalesDrawAndReturn) {
  struct Case {
    const char *name;
    uint8_t mode, style;
    uint32_t timeStep;
    float xScale;
    double fullScale;
  } cases[] = {
      {"live, zero time step, scales", 0, 2, 0, 1.0f, 100},
      {"alarm history, zero time step, elapsed labels", 255, 4, 0, 1.0f, 100},
      {"live, elapsed labels, tiny horizontal scale", 0, 4, 1000, 1e-30f, 100},
      {"bar control, zero full scale", 0, 1, 1000, 1.0f, 0},
      {"summary, grid, equal limits", 1, 3, 300, 1.0f, 100},
  };
  for (const Case &c : cases) {
    GraphData data;
    data.hasRecord = true;
    data.record.yScale = 1.0f;
    data.record.fullScale = dbl(c.fullScale);
    // Live stamps are ticks, summary stamps seconds since 1970.
    const uint32_t now = c.mode == 0 ? clock.tickMs() : static_cast<uint32_t>(clock.wallSeconds());
    const uint32_t step = c.mode == 0 ? 5000 : 300;
    data.targets = {target(RGB(0, 0, 255), {{now, 50}, {now - step, 100}})};
    GraphPass p = pass();
    p.rect = {0, 0, 300, 200};
    p.mode = c.mode;
    p.style = c.style;
    p.timeStep = c.timeStep;
    p.xScale = c.xScale;
    if (c.mode == 1) p.yMax = p.yMin = dbl(50);
    RecordingDc dc({300, 200});
    webimage::drawGraph(dc, data, p, p.rect);
    for (const DcCall &call : dc.calls()) {
      if (call.op != "LineTo" && call.op != "MoveTo") continue;
      for (long long v : call.args) EXPECT_TRUE(v > -100000 && v < 100000) << c.name << ": " << call.toString();
    }
  }
}

}  // namespace
