// The once-a-second tracker step: 1000 devices of a calibrated workspace,
// each following its own tracker target, every one moved on each step
// (UpdateTrackerElements: slot check, sample pull, kind and position test,
// placement), beside the raw cost of the same placements: decoding the
// coordinate pairs and computing the new corners of a plain rectangle array.
// Prints the steps per second of both and the ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "console/elements/map_coordinates.h"
#include "console/elements/tracked_devices.h"

namespace {

constexpr int kDevices = 1000;

// Every target in slot = its id; two positions that alternate by step.
class Positions : public elements::TargetStates {
 public:
  std::vector<SampleValueStruct> a, b;
  bool odd = false;
  int TargetIDtoSeq(int32_t id) override { return id; }
  bool VerifySeqID(int32_t, int) override { return true; }
  int PullValueV2(SampleValueStruct &s, int seq, int) override {
    s = (odd ? b : a)[static_cast<size_t>(seq)];
    return 0;
  }
  uint32_t AquirerMode(int32_t) override { return 0; }
  int64_t LastConditionTime(int) override { return 1; }
};

elements::MapCalibration calibration() {
  elements::MapRefPoint p1, p2;
  p1.X = 0;
  p1.Y = 0;
  PackCoordinate(-1000, 6000, p1.Coord);
  p2.X = 4000;
  p2.Y = 3000;
  PackCoordinate(1000, 4000, p2.Coord);
  return elements::ComputeMapCalibration(p1, p2);
}

Positions positions() {
  Positions p;
  for (int i = 0; i < kDevices; ++i) {
    SampleValueStruct s{};
    PackCoordinate(-950.25 + i, 5900 - i, s);
    p.a.push_back(s);
    PackCoordinate(-950.75 + i, 5899.5 - i, s);
    p.b.push_back(s);
  }
  return p;
}

void TrackerStep(benchmark::State &st) {
  const elements::MapCalibration cal = calibration();
  Positions states = positions();
  config::ElementTable table;
  for (int i = 0; i < kDevices; ++i) {
    const int32_t e = table.AllocElementSlot();
    config::ElementSlot &s = *table.Slot(e);
    s.Type = config::kElementDevice;
    s.Workspace = 1;
    s.Rect = {0, 0, 40, 40};
    s.Tracker = std::make_unique<config::TrackerBinding>();
    s.Tracker->TrackerTargetId = i;
    table.CommitElement(e, 0);
  }
  int32_t moved = 0;
  for (auto _ : st) {
    states.odd = !states.odd;
    moved += elements::UpdateTrackerElements(table, 1, cal, states);
  }
  if (moved != kDevices * static_cast<int32_t>(st.iterations())) st.SkipWithError("not every device moved");
  st.SetItemsProcessed(st.iterations() * kDevices);
}
BENCHMARK(TrackerStep)->Unit(benchmark::kMicrosecond);

void RawPlacement(benchmark::State &st) {
  const elements::MapCalibration cal = calibration();
  Positions states = positions();
  std::vector<config::ElementRect> rects(kDevices, config::ElementRect{0, 0, 40, 40});
  for (auto _ : st) {
    states.odd = !states.odd;
    const std::vector<SampleValueStruct> &pos = states.odd ? states.b : states.a;
    for (int i = 0; i < kDevices; ++i) {
      double lon, lat;
      UnpackCoordinate(pos[static_cast<size_t>(i)], lon, lat);
      config::ElementRect &r = rects[static_cast<size_t>(i)];
      const int32_t left = static_cast<int32_t>(cal.MapOffsetX + cal.MapScaleX * DegMinToMinutes(lon));
      const int32_t top = static_cast<int32_t>(cal.MapOffsetY + cal.MapScaleY * DegMinToMinutes(lat));
      r = {left, top, r.Right + left - r.Left, r.Bottom + top - r.Top};
    }
    benchmark::DoNotOptimize(rects.data());
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * kDevices);
}
BENCHMARK(RawPlacement)->Unit(benchmark::kMicrosecond);

class Collect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) us[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> us;
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  Collect reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double step = reporter.us["TrackerStep"], raw = reporter.us["RawPlacement"];
  if (step > 0 && raw > 0)
    std::printf("tracker step, %d devices: %.1f us (%.0f steps/s); raw placement %.1f us (%.0f steps/s); ratio %.2f\n",
                kDevices, step, 1e6 / step, raw, 1e6 / raw, step / raw);
  benchmark::Shutdown();
  return 0;
}
