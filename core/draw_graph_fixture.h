// Shared by the tests of class Draw: a fixture with a test clock and a fake
// data source installed, a graph description with the defaults the tests
// start from, and a filter over the calls a RecordingDc kept.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include "core/draw.h"
#include "core/fake_graph_data.h"
#include "platform/clock.h"

namespace drawtest {

class DrawFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clock::install(&clock);
    setGraphDataSource(&data);
    SetZone("UTC0");
  }
  void TearDown() override {
    setGraphDataSource(nullptr);
    platform::clock::install(nullptr);
  }
  static void SetZone(const char *zone) {
    setenv("TZ", zone, 1);  // env-ok: a case sets its zone before it starts any thread
    tzset();
  }

  platform::clock::TestClock clock{100000};
  const int64_t now = clock.wallSeconds();  // 2026-12-10 00:00 UTC, a Thursday
  FakeGraphData data;
};

struct Series {
  int32_t targetId = 1;
  int32_t seqId = 0;
  uint32_t refresh = 5000;
  int32_t history = 360;
  uint32_t colour = platform::gdi::RGB(0, 0, 255);
  int counter = 0;
  uint8_t storedRate = 0;
  int mark = 0;
  double offset = 0;
  double multiplier = 1;
};

// A bare live graph of 100 x 51 pixels, range 0..100, 1000 ms a unit and
// 2 pixels a unit.
struct Graph {
  std::vector<Series> series;
  uint32_t liveUnit = 1000;
  SampleValueStruct reference = FakeDouble(100);
  Draw::Rect rect{0, 0, 100, 51};
  float xScale = 2;
  float yScale = 1;
  SampleValueStruct yMax = FakeDouble(100);
  SampleValueStruct yMin = FakeDouble(0);
  bool maxAuto = false;
  bool minAuto = false;
  SampleValueStruct maxValue{};
  SampleValueStruct minValue{};
  uint32_t scale = 0;
  uint32_t back = platform::gdi::RGB(255, 255, 255);
  uint32_t barScale = platform::gdi::RGB(0, 0, 0);
  uint8_t mode = 0;
  uint8_t type = 0;
  uint32_t lookBack = 0;
  const char *title = "CPU";

  void draw(platform::gdi::Dc &dc) {
    std::vector<int32_t> targetIds, seqIds, history;
    std::vector<uint32_t> refresh, colours;
    std::vector<int> counters, marks;
    std::vector<uint8_t> stored;
    std::vector<double> offsets, multipliers;
    for (const Series &s : series) {
      targetIds.push_back(s.targetId);
      seqIds.push_back(s.seqId);
      refresh.push_back(s.refresh);
      history.push_back(s.history);
      colours.push_back(s.colour);
      counters.push_back(s.counter);
      stored.push_back(s.storedRate);
      marks.push_back(s.mark);
      offsets.push_back(s.offset);
      multipliers.push_back(s.multiplier);
    }
    Draw::DrawBarMeterV2(dc, int(series.size()), targetIds.data(), seqIds.data(), refresh.data(), history.data(),
                         colours.data(), counters.data(), stored.data(), marks.data(), offsets.data(),
                         multipliers.data(), liveUnit, reference, rect, xScale, yScale, yMax, yMin, maxAuto, minAuto,
                         maxValue, minValue, scale, back, barScale, mode, type, lookBack, title);
  }
};

// The recorded calls named in `ops`, in order, as "LineTo(10, 20)".
inline std::vector<std::string> Ops(const platform::gdi::RecordingDc &dc, std::vector<std::string> ops) {
  std::vector<std::string> out;
  for (const platform::gdi::DcCall &c : dc.calls())
    for (const std::string &op : ops)
      if (c.op == op) out.push_back(c.toString());
  return out;
}

}  // namespace drawtest
