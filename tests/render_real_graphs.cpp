// Renders graphs from real history rings and summary files to PNG files so a
// person can look at them: render_real_graphs [folder] (default: the build's
// "graphs" folder). The program joins the app table in a temporary
// KELTRANE_ROOT of its own, loads a graph target, a counter target and an
// alarm target into global slots, and pushes samples through the aquirer's
// push path while a test clock steps time: 30 days of a wave every 5 minutes
// (all four summary levels), then 6 minutes of one sample a second for the
// live rings and the alarm summary. Every picture is drawn by the default
// data source. Prints each file written; exits 1 on a failure.
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/draw.h"
#include "core/map_slots.h"
#include "core/map_state.h"
#include "core/summary_file.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/registry.h"

namespace {

using namespace platform::gdi;

constexpr int kWidth = 400, kHeight = 200;
constexpr int32_t kWindow = 0x5EA1;
constexpr int32_t kGraphTarget = 100, kCounterTarget = 101, kAlarmTarget = 102;

SampleValueStruct doubleSample(double v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, sizeof v);
  s.Kind = kSampleKindDouble;
  return s;
}

SampleValueStruct intSample(uint64_t v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, sizeof v);
  s.Kind = kSampleKindUInt64;
  return s;
}

int load(int th, int32_t targetId) {
  const int seq = CTargets::FindNextTargetSeqID();
  if (seq == -1) return -1;
  {
    std::lock_guard lock(ktcore::state().mapLock);
    GlobalMapSlot *g = ktcore::maps::globalSlot(seq);
    ktcore::maps::setSlotTarget(seq, targetId);
    g->AquirerId = 1;
    g->AquirerSeqId = th;
  }
  CTargets::AddTargetToHistoryList(seq);
  return seq;
}

struct Picture {
  std::string name;
  uint8_t type;
  uint8_t mode;
  bool columns;     // the first series as filled columns
  uint32_t liveUnit;
  float xScale;
};

struct Targets {
  int graph = -1, counter = -1, alarm = -1;
};

bool render(const Picture &p, const Targets &t, const std::string &folder) {
  MemoryDc dc(kWidth, kHeight);
  if (!dc.valid()) return false;
  const COLORREF back = RGB(255, 255, 240);
  dc.SelectFont({"Tahoma", 12, 400, false, false});

  const bool alarm = p.mode == 255;
  const int32_t targetIds[2] = {alarm ? kAlarmTarget : kGraphTarget, kCounterTarget};
  const int32_t seqIds[2] = {alarm ? t.alarm : t.graph, t.counter};
  const uint32_t refresh[2] = {1000, 1000};
  const int32_t history[2] = {360, 360};
  const uint32_t colours[2] = {RGB(0, 0, 200), RGB(0, 160, 0)};
  const int counters[2] = {0, 1};
  const uint8_t stored[2] = {0, 0};
  const int marks[2] = {p.columns ? 1 : 0, 0};
  const double offsets[2] = {0, 0};
  const double multipliers[2] = {1, 1};
  // The counter has a ring only: the summary modes skip it (no files).
  const int count = alarm ? 1 : 2;
  SampleValueStruct maxValue = doubleSample(100), minValue = doubleSample(0);
  // Twice, as the graph windows draw: the first drawing finds the range.
  for (int pass = 0; pass < 2; ++pass) {
    dc.FillRect({0, 0, kWidth, kHeight}, back);
    Draw::DrawBarMeterV2(dc, count, targetIds, seqIds, refresh, history, colours, counters, stored, marks, offsets,
                         multipliers, p.liveUnit, doubleSample(80), {0, 0, kWidth, kHeight}, p.xScale, 1.0f,
                         doubleSample(100), doubleSample(0), true, true, maxValue, minValue, RGB(0, 0, 0), back,
                         RGB(0, 0, 0), p.mode, p.type, 0, "Real graph");
  }
  const std::string path = folder + "/" + p.name + ".png";
  std::string error;
  if (!dc.bitmap().writePng(path, &error)) {
    std::fprintf(stderr, "render_real_graphs: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

// Joins as an app, fills the targets and renders; false on a failure.
bool run(const std::string &root, const std::string &folder) {
  platform::registry::Key key;
  platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", key);
  key.writeString("HomePath", root + "/");  // no log writer to start
  CTargets::CleanAppList();
  if (CTargets::Startup(kWindow, 1) != 0) {
    std::fprintf(stderr, "render_real_graphs: could not join the app table\n");
    return false;
  }
  const int th = CTargets::FindNextThreadSeqID();
  if (th == -1) return false;
  {
    std::lock_guard lock(ktcore::state().mapLock);
    ThreadMapSlot *slot = ktcore::maps::threadSlot(th);
    slot->AquirerId = 1;
    slot->Signal = kSignalRun;
    slot->ThreadHandle = 0x7001;
  }
  Targets t;
  t.graph = load(th, kGraphTarget);
  t.counter = load(th, kCounterTarget);
  t.alarm = load(th, kAlarmTarget);
  if (t.graph == -1 || t.counter == -1 || t.alarm == -1) return false;
  int32_t seqs[3] = {t.graph, t.alarm, -1};
  uint8_t alarmFlags[3] = {0, 1, 0};
  CTargets::RRDLoadV2(3, seqs, alarmFlags);

  // 30 days every 5 minutes: a daily wave with a weekly swell and ripples.
  for (int k = 1; k <= 30 * 288; ++k) {
    platform::clock::sleepMs(300000);
    const double v = 50 + 25 * std::sin(k * 2 * M_PI / 288) + 15 * std::sin(k * 2 * M_PI / 2016) +
                     5 * std::sin(k / 3.0);
    CTargets::HandleGauge(t.graph, doubleSample(v), false, summary::kModeAverage);
  }
  // The last 6 minutes, one sample a second: the live rings and the alarm
  // summary, which gets a record when the condition changes (runs of 20 s).
  const int conditions[] = {0, 0, 2, 2, 1, 1, 1, 0, 4, 3, 3, 0, 0, 2, 0, 0, 1, 0};
  uint64_t total = 5000000;
  int condition = -1;
  for (int i = 0; i < 360; ++i) {
    platform::clock::sleepMs(1000);
    const double v = 50 + 40 * std::sin(i / 20.0);
    CTargets::HandleGauge(t.graph, doubleSample(v), false, summary::kModeAverage);
    total += 20 + uint64_t(15 * (1 + std::sin(i / 15.0)));
    CTargets::PushValueV2(intSample(total), t.counter);
    if (conditions[(i / 20) % 18] != condition) {
      condition = conditions[(i / 20) % 18];
      CTargets::RRDPushValue(t.alarm, intSample(uint64_t(condition)), summary::kPushAlarm, false, 0);
    }
  }

  const std::vector<Picture> pictures = {
      {"real_live_bare", 0, 0, false, 1000, 1},
      {"real_live_bar_control", 1, 0, false, 1000, 1},
      {"real_live_scales", 2, 0, true, 1000, 1},
      {"real_5min", 3, 1, false, 0, 1},
      {"real_30min", 3, 2, true, 0, 1},
      {"real_180min", 2, 3, false, 0, 2},
      {"real_1080min", 4, 4, false, 0, 4},
      {"real_alarm_history", 2, 255, false, 1, 1},
  };
  bool ok = true;
  for (const Picture &p : pictures) ok = render(p, t, folder) && ok;

  CTargets::UnmapAllHistoryMaps(0);
  CTargets::CloseHistoryList();
  CTargets::DestroyAllMaps();
  CTargets::CloseApp(kWindow, true);
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string folder = argc > 1 ? argv[1] : KT_GRAPHS_DIR;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // A root of its own, so nothing of the user's or another test's maps,
  // registry or summary files is touched.
  char tmpl[] = "/tmp/ktrgXXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("render_real_graphs: mkdtemp");
    return 1;
  }
  const std::string root = tmpl;
  setenv("KELTRANE_ROOT", root.c_str(), 1);
  setenv("TZ", "UTC0", 1);
  tzset();
  platform::clock::TestClock clock(50000000, 1796860800);  // 2026-12-10 00:00 UTC
  platform::clock::install(&clock);
  const bool ok = run(root, folder);
  platform::clock::install(nullptr);
  std::filesystem::remove_all(root, ec);
  std::fflush(stdout);
  return ok ? 0 : 1;
}
