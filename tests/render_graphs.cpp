// Renders sample graphs of every type and mode to PNG files so a person can
// look at them: render_graphs [folder] (default: the build's "graphs"
// folder). The samples are made up (sines, a counter, alarm conditions) and
// the clock is fixed at Thursday 10 December 2026 14:30 UTC, so the files are
// the same on every run. Prints each file written; exits 1 on a failure.
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/draw.h"
#include "core/fake_graph_data.h"
#include "platform/clock.h"

namespace {

using namespace platform::gdi;

constexpr int kWidth = 400, kHeight = 200;
constexpr int64_t kNow = 1796913000;  // 2026-12-10 14:30 UTC
constexpr uint32_t kTick = 50000000;

struct Picture {
  std::string name;
  uint8_t type;
  uint8_t mode;
  bool columns;  // second series as filled columns
  bool negative;
  uint32_t liveUnit = 1000;
  float xScale = 1;
};

void Fill(FakeGraphData &data) {
  // Live rings: one sample a second, 360 of them.
  std::vector<FakeSample> wave, counter, noisy;
  uint64_t total = 5000000;
  for (int i = 0; i < 360; ++i) {
    const uint32_t tick = kTick - uint32_t(i) * 1000;
    wave.push_back({tick, FakeDouble(50 + 40 * std::sin(i / 20.0))});
    noisy.push_back({tick, FakeDouble(30 * std::sin(i / 7.0) + 10 * std::cos(i / 3.0))});
    counter.push_back({tick, FakeInt(total)});
    total -= 20 + uint64_t(15 * (1 + std::sin(i / 15.0)));
  }
  data.rings[0] = wave;
  data.rings[1] = noisy;
  data.rings[2] = counter;
  // Summary levels: 360 records each, one record a unit apart.
  const int64_t units[4] = {300, 1800, 10800, 64800};
  for (uint8_t level = 1; level <= 4; ++level) {
    std::vector<FakeSample> a, b;
    for (int i = 0; i < 360; ++i) {
      const uint32_t t = uint32_t(kNow - (i + 1) * units[level - 1]);
      a.push_back({t, FakeDouble(60 + 30 * std::sin(i / 12.0))});
      b.push_back({t, FakeDouble(20 + 15 * std::cos(i / 9.0))});
    }
    data.files[{100, level}] = a;
    data.files[{101, level}] = b;
  }
  // Alarm summary: conditions every 20 s, newest first.
  const int conditions[] = {0, 0, 2, 2, 1, 1, 1, 0, 4, 3, 3, 0, 0, 2, 0, 0, 1, 0, 0, 0};
  std::vector<FakeSample> alarm;
  for (int i = 0; i < 20; ++i) alarm.push_back({uint32_t(kNow - 10 - i * 20), FakeInt(uint64_t(conditions[i]))});
  data.files[{100, 255}] = alarm;
}

bool Render(const Picture &p, const std::string &folder) {
  MemoryDc dc(kWidth, kHeight);
  if (!dc.valid()) return false;
  const COLORREF back = RGB(255, 255, 240);
  dc.FillRect({0, 0, kWidth, kHeight}, back);
  dc.SelectFont({"Tahoma", 12, 400, false, false});

  const bool live = p.mode == 0;
  const int32_t targetIds[2] = {100, 101};
  const int32_t seqIds[2] = {live ? (p.negative ? 1 : 0) : -1, live ? 2 : -1};
  const uint32_t refresh[2] = {1000, 1000};
  const int32_t history[2] = {360, 360};
  const uint32_t colours[2] = {RGB(0, 0, 200), RGB(0, 160, 0)};
  const int counters[2] = {0, live ? 1 : 0};
  const uint8_t stored[2] = {0, 0};
  const int marks[2] = {0, p.columns ? 1 : 0};
  const double offsets[2] = {0, 0};
  const double multipliers[2] = {1, 1};
  const int count = p.mode == 255 ? 1 : 2;
  SampleValueStruct maxValue = FakeDouble(p.negative ? 60 : 100);
  SampleValueStruct minValue = FakeDouble(p.negative ? -60 : 0);
  // Draw twice, as the graph windows do: the first drawing finds the range.
  for (int pass = 0; pass < 2; ++pass) {
    dc.FillRect({0, 0, kWidth, kHeight}, back);
    Draw::DrawBarMeterV2(dc, count, targetIds, seqIds, refresh, history, colours, counters, stored, marks, offsets,
                         multipliers, p.liveUnit, FakeDouble(80), {0, 0, kWidth, kHeight}, p.xScale, 1.0f,
                         FakeDouble(100), FakeDouble(0), true, true, maxValue, minValue, RGB(0, 0, 0), back,
                         RGB(0, 0, 0), p.mode, p.type, 0, "Sample graph");
  }
  const std::string path = folder + "/" + p.name + ".png";
  std::string error;
  if (!dc.bitmap().writePng(path, &error)) {
    std::fprintf(stderr, "render_graphs: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string folder = argc > 1 ? argv[1] : KT_GRAPHS_DIR;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  setenv("TZ", "UTC0", 1);
  tzset();
  platform::clock::TestClock clock(kTick, kNow);
  platform::clock::install(&clock);
  FakeGraphData data;
  Fill(data);
  setGraphDataSource(&data);

  const std::vector<Picture> pictures = {
      {"live_bare", 0, 0, false, true},
      {"live_bar_control", 1, 0, false, false},
      {"live_scales", 2, 0, true, false},
      {"live_grid_negative", 3, 0, false, true},
      {"live_automatic_units", 4, 0, true, false, 1000, 1},
      {"summary_hours", 3, 1, true, false},
      {"summary_days", 3, 2, false, false},
      {"summary_weeks", 3, 3, false, false},
      {"summary_quarters", 3, 4, false, false},
      {"alarm_history", 2, 255, false, false, 1, 1},
  };
  bool ok = true;
  for (const Picture &p : pictures) ok = Render(p, folder) && ok;
  setGraphDataSource(nullptr);
  platform::clock::install(nullptr);
  std::fflush(stdout);
  return ok ? 0 : 1;
}
