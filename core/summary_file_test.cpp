#include "core/summary_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/sync.h"
#include "tests/held_opens.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t kT0 = 1796860800;  // the TestClock's start, 2026-12-10 00:00 UTC

// Writes `width` bytes of `v` little-endian at `off`.
void putLE(Bytes& b, std::size_t off, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i) b[off + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

SampleValueStruct intSample(std::uint64_t v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, 8);
  s.Kind = 0x80;
  return s;
}

SampleValueStruct dblSample(double d) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &d, 8);
  s.Kind = 0x40;
  return s;
}

std::uint64_t rawBits(const SampleValueStruct& s) {
  std::uint64_t u;
  std::memcpy(&u, s.Value, 8);
  return u;
}

double rawDouble(const SampleValueStruct& s) {
  double d;
  std::memcpy(&d, s.Value, 8);
  return d;
}

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::int32_t fileHead(const Bytes& f) {
  std::int32_t h;
  std::memcpy(&h, f.data(), 4);
  return h;
}

SummaryRecord fileRecord(const Bytes& f, int i) {
  SummaryRecord r;
  std::memcpy(&r, f.data() + 4 + 24 * i, 24);
  return r;
}

std::vector<std::string> g_log;
void captureLog(int level, const std::string& text) { g_log.push_back(std::to_string(level) + " " + text); }

// Every case gets its own KELTRANE_ROOT and a TestClock at kT0.
class SummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktsumXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
    platform::clock::install(&clock_);
    summary::setLogSink(&captureLog);
    g_log.clear();
    state_ = {};
  }
  void TearDown() override {
    summary::setLogSink(nullptr);
    platform::clock::install(nullptr);
    unsetenv("KELTRANE_ROOT");
    (void)std::system(("rm -rf '" + root_ + "'").c_str());
  }

  summary::SummaryTarget target(std::int32_t id = 42) { return {id, std::span<SummaryState, 4>(state_), {}}; }
  void advance(std::int64_t seconds) { clock_.setWallSeconds(clock_.wallSeconds() + seconds); }
  Bytes file(std::uint8_t level, std::int32_t id = 42) { return readFile(summary::filePath(id, level)); }

  std::string root_;
  platform::clock::TestClock clock_;
  std::array<SummaryState, 4> state_;
};

// ---- layout ----

TEST(SummaryLayout, StateBlockBytesFollowTheTable) {
  SummaryState s;
  std::memset(&s, 0, sizeof s);
  s.IntervalStart = 0x0102030405060708;
  s.NextIndex = 359;
  s.Accumulator = intSample(0x1122334455667788);
  s.Previous = dblSample(2.5);
  s.Count = 0xA1B2C3D4;

  Bytes want(56, 0);
  putLE(want, 0, 0x0102030405060708, 8);
  putLE(want, 8, 359, 4);
  putLE(want, 16, 0x1122334455667788, 8);
  want[24] = 0x80;
  std::uint64_t d;
  double two5 = 2.5;
  std::memcpy(&d, &two5, 8);
  putLE(want, 32, d, 8);
  want[40] = 0x40;
  putLE(want, 48, 0xA1B2C3D4, 4);

  Bytes got(56);
  std::memcpy(got.data(), &s, 56);
  EXPECT_EQ(got, want);

  // Four blocks follow one another with no gap (offset 1048 of the slot).
  std::array<SummaryState, 4> blocks{};
  blocks[3].NextIndex = 7;
  Bytes all(4 * 56);
  std::memcpy(all.data(), blocks.data(), all.size());
  EXPECT_EQ(all[3 * 56 + 8], 7);
  EXPECT_EQ(sizeof blocks, 224u);
}

TEST_F(SummaryTest, FileHeadAndRecordsFollowTheTable) {
  auto t = target();
  ASSERT_TRUE(summary::create(t, 1));
  Bytes fresh = file(1);
  ASSERT_EQ(fresh.size(), 8644u);
  EXPECT_EQ(fresh, Bytes(8644, 0));
  EXPECT_EQ(summary::filePath(42, 1), root_ + "/appdata/Keltrane/GraphStorage/42/Summary1.vhg");
  EXPECT_EQ(summary::filePath(42, 255), root_ + "/appdata/Keltrane/GraphStorage/42/AlarmSummary.vhg");
  EXPECT_EQ(summary::filePath(42, 5), "");

  advance(100);
  ASSERT_TRUE(summary::doPush(t, intSample(0x0A0B0C0D), 1));
  advance(7);
  ASSERT_TRUE(summary::doPush(t, dblSample(-1.0), 1));

  Bytes want(8644, 0);
  putLE(want, 0, 1, 4);  // head: the newest record is record 1
  putLE(want, 4 + 24 * 0, static_cast<std::uint64_t>(kT0 + 100), 8);
  putLE(want, 4 + 24 * 0 + 8, 0x0A0B0C0D, 8);
  want[4 + 24 * 0 + 16] = 0x80;
  putLE(want, 4 + 24 * 1, static_cast<std::uint64_t>(kT0 + 107), 8);
  putLE(want, 4 + 24 * 1 + 8, 0xBFF0000000000000ULL, 8);  // -1.0
  want[4 + 24 * 1 + 16] = 0x40;
  // Written through the writer's mapping, read with an ordinary read.
  EXPECT_EQ(summary::keptFileCount(), 1u);
  EXPECT_EQ(summary::mappedFileCount(), 1u);
  EXPECT_EQ(file(1), want);

  EXPECT_EQ(state_[0].NextIndex, 2);
  EXPECT_EQ(state_[0].IntervalStart, kT0 + 107);
  EXPECT_EQ(state_[0].Count, 0u);
  EXPECT_EQ(state_[0].Accumulator.Kind, 0x80);
  EXPECT_EQ(rawBits(state_[0].Accumulator), 0u);

  struct stat st {};
  ASSERT_EQ(stat(summary::filePath(42, 1).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SummaryTest, HeadWrapsAfter360RecordsAndTheFileKeepsItsSize) {
  auto t = target();
  ASSERT_TRUE(summary::create(t, 2));
  for (int k = 1; k <= 361; ++k) {
    advance(60);
    ASSERT_TRUE(summary::doPush(t, intSample(static_cast<std::uint64_t>(k)), 2));
  }
  Bytes f = file(2);
  ASSERT_EQ(f.size(), 8644u);
  EXPECT_EQ(fileHead(f), 0);
  EXPECT_EQ(rawBits(fileRecord(f, 0).Sample), 361u);
  EXPECT_EQ(rawBits(fileRecord(f, 1).Sample), 2u);
  EXPECT_EQ(rawBits(fileRecord(f, 359).Sample), 360u);
  EXPECT_EQ(state_[1].NextIndex, 1);
}

// ---- consolidation ----

// A new graph-only target sampled every 10 s (average mode): each level's
// first record comes with the first push a whole interval after the files were
// created and holds the average of the samples since; later records average
// the samples of their own interval.
TEST_F(SummaryTest, AverageRecordsAtEachLevelsIntervalUpTo18Hours) {
  auto t = target();
  for (std::uint8_t level = 1; level <= 4; ++level) ASSERT_TRUE(summary::create(t, level));

  const int pushes = 18 * 360;  // 18 hours of 10-s samples
  for (int k = 1; k <= pushes; ++k) {
    advance(10);
    ASSERT_TRUE(summary::pushValue(t, intSample(static_cast<std::uint64_t>(k)), summary::kPushPlain, false, 0));
  }

  // The average of samples a..b (the sample number is its value).
  auto avg = [](double a, double b) { return (a + b) / 2.0; };
  struct Want {
    std::uint8_t level;
    int perRecord;  // samples per record
  } wants[] = {{1, 30}, {2, 180}, {3, 1080}, {4, 6480}};
  for (const Want& w : wants) {
    SCOPED_TRACE(static_cast<int>(w.level));
    Bytes f = file(w.level);
    const int records = pushes / w.perRecord;
    EXPECT_EQ(fileHead(f), records - 1);
    EXPECT_EQ(state_[w.level - 1].NextIndex, records % 360);
    for (int r : {0, 1, records - 1}) {
      if (r >= records) continue;
      SummaryRecord rec = fileRecord(f, r);
      EXPECT_EQ(rec.Time, kT0 + 10LL * w.perRecord * (r + 1));
      EXPECT_EQ(rec.Sample.Kind, 0x40);
      double want = avg(r * w.perRecord + 1, (r + 1) * w.perRecord);
      EXPECT_NEAR(rawDouble(rec.Sample), want, want * 1e-12);
    }
    EXPECT_EQ(fileRecord(f, records).Time, 0);  // nothing beyond
  }
}

// A plain sample one second short of the interval does not write; the one at
// the interval does. Maximum and minimum are seeded by the first sample of an
// interval (a minimum of positive samples is not the reset integer 0).
TEST_F(SummaryTest, MaximumAndMinimumOfAnInterval) {
  struct Case {
    std::uint8_t mode;
    std::vector<SampleValueStruct> samples;
    SampleValueStruct want;
  } cases[] = {
      {1, {intSample(5), intSample(9), intSample(2), intSample(7)}, intSample(9)},
      {2, {intSample(5), intSample(9), intSample(3), intSample(7)}, intSample(3)},
      {1, {dblSample(-4.5), dblSample(-2.0), dblSample(-8.0)}, dblSample(-2.0)},
      {2, {dblSample(1.5), intSample(1), dblSample(0.75)}, dblSample(0.75)},
      {9, {intSample(5)}, intSample(0)},  // an unknown mode leaves the accumulator as reset
  };
  int id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(id);
    state_ = {};
    auto t = target(id);
    ASSERT_TRUE(summary::create(t, 1));
    const std::int64_t start = clock_.wallSeconds();
    std::int64_t step = 299 / static_cast<std::int64_t>(c.samples.size());
    for (const SampleValueStruct& s : c.samples) {
      advance(step);
      ASSERT_TRUE(summary::pushValue(t, s, summary::kPushPlain, false, c.mode));
    }
    clock_.setWallSeconds(start + 299);
    summary::pushValue(t, c.samples.back(), summary::kPushPlain, false, 8);  // mode 8: no change, not due
    EXPECT_EQ(file(1, id), Bytes(8644, 0));
    clock_.setWallSeconds(start + 300);
    ASSERT_TRUE(summary::pushValue(t, c.samples.back(), summary::kPushPlain, false, 8));
    SummaryRecord rec = fileRecord(file(1, id), 0);
    EXPECT_EQ(rec.Time, start + 300);
    EXPECT_EQ(rec.Sample.Kind, c.want.Kind);
    EXPECT_EQ(rawBits(rec.Sample), rawBits(c.want));
    ++id;
  }
}

// Counters (rate flag set). The rate divides the change since the previous
// sample by the seconds since the interval start. Readings and times below
// are seconds after the interval start.
TEST_F(SummaryTest, CounterRatesLargestSmallestAndLast) {
  struct Reading {
    std::int64_t at;
    SampleValueStruct v;
  };
  struct Case {
    const char* name;
    std::uint8_t mode;
    SampleValueStruct previous;  // the last sample of the interval before
    std::vector<Reading> readings;
    SampleValueStruct want;
  } cases[] = {
      // 600 above the previous sample 60 s after the interval start: 10.
      {"largest", 1, intSample(1000), {{10, intSample(1050)}, {60, intSample(1650)}, {120, intSample(2010)}},
       intSample(10)},
      {"smallest", 2, intSample(1000), {{10, intSample(1050)}, {60, intSample(1650)}, {120, intSample(2010)}},
       intSample(3)},
      // The first rate of an interval seeds it, not the raw counter reading.
      {"seed is a rate", 1, intSample(4000000), {{100, intSample(4000100)}}, intSample(1)},
      // A 32-bit counter wrapping: 4294967000 -> 704 is 1000 in 100 s.
      {"32-bit wrap", 1, intSample(4294967000ULL), {{100, intSample(704)}}, intSample(10)},
      // A 64-bit reading going back gives no rate: the interval keeps 5.
      {"64-bit backwards", 1, intSample(0x200000000ULL),
       {{10, intSample(0x200000000ULL + 50)}, {20, intSample(0x100000000ULL)}}, intSample(5)},
      // A 32-bit counter reset (snmpd restarted) gives no rate, not one
      // across a wrap: the interval keeps 50.
      {"32-bit reset", 1, intSample(3000000), {{10, intSample(3000500)}, {20, intSample(120)}}, intSample(50)},
      // A Counter64 across its top: 2^64 - 10 -> 20 is 30 in 10 s.
      {"64-bit wrap", 1, intSample(0xFFFFFFFFFFFFFFF6ULL), {{10, intSample(20)}}, intSample(3)},
      // A double counter that falls was reset: no negative rate.
      {"doubles", 2, dblSample(10.0), {{4, dblSample(12.0)}, {8, dblSample(11.0)}}, dblSample(0.5)},
      // No second since the interval start: no rate, the next reading seeds.
      {"no time passed", 1, intSample(0), {{0, intSample(900)}, {10, intSample(950)}}, intSample(5)},
      {"coordinate kind takes no rate", 1, intSample(0), {{10, SampleValueStruct{{}, 0x20, {}, 0}}}, intSample(0)},
      {"last reading", 0, intSample(5), {{10, intSample(70)}, {20, intSample(60)}}, intSample(60)},
  };
  int id = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_ = {};
    auto t = target(id++);
    ASSERT_TRUE(summary::create(t, 1));
    const std::int64_t start = clock_.wallSeconds();
    state_[0].Previous = c.previous;
    for (const Reading& r : c.readings) {
      clock_.setWallSeconds(start + r.at);
      ASSERT_TRUE(summary::pushValue(t, r.v, summary::kPushPlain, true, c.mode));
    }
    EXPECT_EQ(state_[0].Accumulator.Kind, c.want.Kind);
    EXPECT_EQ(rawBits(state_[0].Accumulator), rawBits(c.want));
    EXPECT_EQ(rawBits(state_[0].Previous), rawBits(c.readings.back().v));
    if (c.mode == 0) {
      EXPECT_EQ(state_[0].Count, 0u);
    }
  }

  // The record of the interval holds the largest rate of it.
  state_ = {};
  auto t = target(299);
  ASSERT_TRUE(summary::create(t, 1));
  const std::int64_t start = clock_.wallSeconds();
  state_[0].Previous = intSample(0);
  for (auto [at, v] : {std::pair{10, 100}, {60, 1200}, {100, 400 + 1200}, {300, 1600 + 1200}}) {
    clock_.setWallSeconds(start + at);
    ASSERT_TRUE(summary::pushValue(t, intSample(static_cast<std::uint64_t>(v)), summary::kPushPlain, true, 1));
  }
  SummaryRecord rec = fileRecord(file(1, 299), 0);
  EXPECT_EQ(rec.Time, start + 300);
  EXPECT_EQ(rawBits(rec.Sample), 18u);  // rates 100/10, 1100/60, 400/100, 1200/300
}

// Coordinates average in minutes and are written back as DDMM.mmm.
TEST_F(SummaryTest, CoordinatesAverageInMinutes) {
  auto t = target();
  for (std::uint8_t level = 1; level <= 4; ++level) ASSERT_TRUE(summary::create(t, level));
  auto pair = [](double a, double b) {
    SampleValueStruct s{};
    PackCoordinate(a, b, s);
    return s;
  };
  // 51 deg 30.25' and 51 deg 31.75' average to 51 deg 31.0'; west longitudes
  // (negative) stay west.
  advance(100);
  ASSERT_TRUE(summary::pushValue(t, pair(5130.25, -130.5), summary::kPushCoordinate, false, 0));
  advance(100);
  ASSERT_TRUE(summary::pushValue(t, pair(5131.75, -130.5), summary::kPushCoordinate, false, 0));
  for (int L = 0; L < 4; ++L) EXPECT_EQ(state_[static_cast<std::size_t>(L)].Count, 2u);
  advance(100);
  ASSERT_TRUE(summary::pushValue(t, pair(5131.0, -130.5), summary::kPushCoordinate, false, 0));

  SummaryRecord rec = fileRecord(file(1), 0);
  EXPECT_EQ(rec.Sample.Kind, 0x20);
  double a = 0, b = 0;
  UnpackCoordinate(rec.Sample, a, b);
  EXPECT_NEAR(a, 5131.0, 1e-6);
  EXPECT_NEAR(b, -130.5, 1e-6);
  EXPECT_EQ(state_[1].Count, 3u);
  EXPECT_EQ(state_[0].Count, 0u);

  // (2.0, 2.0) is "no position": nothing changes, in files or state.
  Bytes before = file(1);
  auto stateBefore = state_;
  advance(400);
  ASSERT_TRUE(summary::pushValue(t, pair(2.0, 2.0), summary::kPushCoordinate, false, 0));
  EXPECT_EQ(file(1), before);
  EXPECT_EQ(std::memcmp(&stateBefore, &state_, sizeof state_), 0);
}

TEST_F(SummaryTest, AlarmSummaryWritesEverySampleWithTheLevelOneBlock) {
  auto t = target();
  ASSERT_TRUE(summary::create(t, 255));
  for (int k = 0; k < 3; ++k) {
    advance(1);
    ASSERT_TRUE(summary::pushValue(t, intSample(static_cast<std::uint64_t>(k + 1)), summary::kPushAlarm, false, 0));
  }
  Bytes f = file(255);
  EXPECT_EQ(fileHead(f), 2);
  EXPECT_EQ(rawBits(fileRecord(f, 2).Sample), 3u);
  EXPECT_EQ(fileRecord(f, 2).Time, kT0 + 3);
  EXPECT_EQ(state_[0].NextIndex, 3);
  EXPECT_EQ(state_[1].NextIndex, 0);

  // Time moved back: the start is corrected, logged, and the record written.
  clock_.setWallSeconds(kT0 - 50);
  ASSERT_TRUE(summary::pushValue(t, intSample(9), summary::kPushAlarm, false, 0));
  ASSERT_EQ(g_log.size(), 1u);
  EXPECT_EQ(g_log[0],
            "2 System time has moved backwards, correcting for alarm graph. Graph will have dual entries for "
            "period, TargetID {42}");
  EXPECT_EQ(fileRecord(file(255), 3).Time, kT0 - 50);
  EXPECT_FALSE(summary::pushValue(t, intSample(9), 3, false, 0));  // unknown kind
}

// An aquirer's alarm records go in together (its start's "Starting", a
// round's changed conditions): each target's file and block come out as its
// own push leaves them, whatever the file was: kept by the writer, missing
// with its folder, left by a load for the engine's thread to make, not to be
// trusted, or with a block whose index lies outside the file (nothing
// written). A target whose interval starts after now is corrected with its
// Warning line. No temporary file is left behind.
TEST_F(SummaryTest, AlarmRecordsPushedTogetherAreWhatEachPushWrites) {
  enum Kind { kept, missing, queued, untrusted, outside };
  struct Case {
    const char* name;
    Kind kind;
    std::int32_t index;  // the block's NextIndex before the push
    bool written;
    std::int32_t head;       // of the file after
    std::int32_t nextIndex;  // of the block after
  } cases[] = {
      {"kept", kept, 1, true, 1, 2},          {"missing", missing, 5, true, 5, 6},
      {"queued by a load", queued, 0, true, 0, 1}, {"untrusted", untrusted, 7, true, 7, 8},
      {"index outside the file", outside, 400, false, -1, 400},
  };
  constexpr std::size_t n = std::size(cases);
  // The same cases twice: together (ids 1-5) and one push each (ids 11-15).
  std::array<std::array<SummaryState, 4>, 2 * n> blocks{};
  std::vector<summary::SummaryTarget> targets;
  for (std::size_t i = 0; i < 2 * n; ++i)
    targets.push_back({static_cast<std::int32_t>(i < n ? 1 + i : 11 + i - n), std::span<SummaryState, 4>(blocks[i]), {}});
  for (std::size_t i = 0; i < 2 * n; ++i) {
    const Case& c = cases[i % n];
    summary::SummaryTarget& t = targets[i];
    switch (c.kind) {
      case kept:
        ASSERT_TRUE(summary::create(t, 255));
        ASSERT_TRUE(summary::pushValue(t, intSample(1), summary::kPushAlarm, false, 0));
        break;
      case queued: ASSERT_TRUE(summary::loadLevel(t, true, 255)); break;
      case untrusted: {
        ASSERT_TRUE(summary::create(t, 255));
        Bytes bad(8644, 0);
        const std::int32_t head = 99999;
        std::memcpy(bad.data(), &head, 4);
        writeFile(summary::filePath(t.targetId, 255), bad);
        break;
      }
      case missing:
      case outside: break;
    }
    blocks[i][0].NextIndex = c.index;
  }
  // The untrusted target's interval starts in the future.
  blocks[3][0].IntervalStart = blocks[3 + n][0].IntervalStart = kT0 + 1000;
  advance(10);
  const std::int64_t now = clock_.wallSeconds();
  std::vector<SampleValueStruct> samples;
  for (std::size_t i = 0; i < n; ++i) samples.push_back(intSample(100 + i));
  g_log.clear();
  EXPECT_EQ(summary::pushAlarms(std::span(targets).first(n), samples), n - 1);
  for (std::size_t i = 0; i < n; ++i)
    EXPECT_EQ(summary::pushValue(targets[n + i], samples[i], summary::kPushAlarm, false, 0), cases[i].written)
        << cases[i].name;
  summary::waitForLoadedFiles();
  const std::string moved =
      "2 System time has moved backwards, correcting for alarm graph. Graph will have dual entries for period, "
      "TargetID {";
  EXPECT_EQ(g_log, (std::vector<std::string>{moved + "4}", moved + "14}"}));

  for (std::size_t i = 0; i < 2 * n; ++i) {
    const Case& c = cases[i % n];
    const std::int32_t id = targets[i].targetId;
    SCOPED_TRACE(std::string(c.name) + (i < n ? ", together" : ", alone"));
    EXPECT_EQ(blocks[i][0].NextIndex, c.nextIndex);
    struct stat st {};
    if (!c.written) {
      EXPECT_NE(stat(summary::filePath(id, 255).c_str(), &st), 0);
      EXPECT_EQ(blocks[i][0].IntervalStart, 0);
      continue;
    }
    EXPECT_EQ(blocks[i][0].IntervalStart, now);
    EXPECT_EQ(blocks[i][0].Count, 0u);
    const Bytes f = file(255, id);
    ASSERT_EQ(f.size(), 8644u);
    EXPECT_EQ(fileHead(f), c.head);
    EXPECT_EQ(rawBits(fileRecord(f, c.head).Sample), 100 + i % n);
    EXPECT_EQ(fileRecord(f, c.head).Time, now);
    if (c.kind == kept) {
      EXPECT_EQ(rawBits(fileRecord(f, 0).Sample), 1u);
    }
    std::vector<std::string> names;
    if (DIR* d = opendir(summary::targetFolder(id).c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      closedir(d);
    }
    EXPECT_EQ(names, std::vector<std::string>{"AlarmSummary.vhg"});
  }
  // Every block but the one written: as it was.
  EXPECT_EQ(blocks[0][1].NextIndex, 0);
  EXPECT_EQ(summary::pushAlarms({}, {}), 0u);
}

// The files a start leaves to be made wait while the aquirers defer them
// (their first rounds are due), their records with them; they are made once
// the deferral ends, at once for a caller of waitForLoadedFiles, and after
// kFileMakingDeferMs when the deferral never ends.
TEST_F(SummaryTest, DeferredFilesWaitWithTheirRecordsUntilTheDeferralEnds) {
  std::atomic<bool> due{true};
  summary::deferFileMakingWhile([&] { return due.load(); });
  struct Undefer {
    ~Undefer() { summary::deferFileMakingWhile(nullptr); }
  } undefer;
  std::vector<std::array<SummaryState, 4>> blocks(9);
  std::vector<summary::SummaryTarget> targets;
  for (int i = 0; i < 9; ++i) targets.push_back({7000 + i, std::span<SummaryState, 4>(blocks[i]), {}});
  auto start = [&](int from) {
    const auto three = std::span(targets).subspan(static_cast<std::size_t>(from), 3);
    summary::loadLevels(three, std::vector<std::uint8_t>(3, 1));
    std::vector<SampleValueStruct> samples;
    for (int i = from; i < from + 3; ++i) samples.push_back(intSample(static_cast<std::uint64_t>(100 + i)));
    EXPECT_EQ(summary::pushAlarms(three, samples), 3u);
  };
  auto made = [&](int i) {
    struct stat st {};
    return stat(summary::filePath(7000 + i, 255).c_str(), &st) == 0;
  };
  auto holdsItsRecord = [&](int i) {
    const Bytes f = file(255, 7000 + i);
    return f.size() == 8644u && fileHead(f) == 0 && rawBits(fileRecord(f, 0).Sample) == 100u + i;
  };
  auto waitMade = [&](int i) {
    for (int k = 0; k < 1000 && !made(i); ++k) usleep(20000);
    return made(i);
  };

  start(0);
  usleep(300000);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(made(i)) << i;
  due = false;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(waitMade(i)) << i;
    EXPECT_TRUE(holdsItsRecord(i)) << i;
  }

  // Deferred again: a caller that waits for the files has them made now,
  // well before the longest deferral ends.
  due = true;
  start(3);
  const auto asked = std::chrono::steady_clock::now();
  summary::waitForLoadedFiles();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(summary::kFileMakingDeferMs));
  for (int i = 3; i < 6; ++i) EXPECT_TRUE(made(i) && holdsItsRecord(i)) << i;

  // A deferral that never ends holds the files back only so long.
  start(6);
  usleep(300000);
  EXPECT_FALSE(made(6));
  for (int i = 6; i < 9; ++i) {
    ASSERT_TRUE(waitMade(i)) << i;
    EXPECT_TRUE(holdsItsRecord(i)) << i;
  }
}

// A start of many alarm targets: each one's file is left to be made by its
// load, and its "Starting" and first conditions follow at once, while the
// files are still being made. Every file ends up with every record at its
// index, in order, and the head on the last: none is lost, none is put in
// place over another, none left behind as a temporary file.
TEST_F(SummaryTest, RecordsPushedWhileTheirFilesAreMadeAllGoIntoThemInOrder) {
  constexpr int kTargets = 400, kPushes = 3;
  std::vector<std::array<SummaryState, 4>> blocks(kTargets);
  std::vector<summary::SummaryTarget> targets;
  for (int i = 0; i < kTargets; ++i) targets.push_back({5000 + i, std::span<SummaryState, 4>(blocks[i]), {}});
  // Two writers, each with its half of the targets, as two aquirers.
  auto writer = [&](int from, int to) {
    std::vector<std::uint8_t> alarm(static_cast<std::size_t>(to - from), 1);
    summary::loadLevels(std::span(targets).subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)),
                        alarm);
    for (int k = 0; k < kPushes; ++k)
      for (int i = from; i < to; i += 50) {
        const int end = std::min(to, i + 50);
        std::vector<SampleValueStruct> samples;
        for (int j = i; j < end; ++j) samples.push_back(intSample(static_cast<std::uint64_t>(j * 10 + k)));
        EXPECT_EQ(summary::pushAlarms(std::span(targets).subspan(static_cast<std::size_t>(i), samples.size()), samples),
                  samples.size());
      }
  };
  std::thread a(writer, 0, kTargets / 2), b(writer, kTargets / 2, kTargets);
  a.join();
  b.join();
  summary::waitForLoadedFiles();
  int whole = 0;
  for (int i = 0; i < kTargets; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(blocks[i][0].NextIndex, kPushes);
    const Bytes f = file(255, 5000 + i);
    ASSERT_EQ(f.size(), 8644u);
    EXPECT_EQ(fileHead(f), kPushes - 1);
    bool ok = fileHead(f) == kPushes - 1;
    for (int k = 0; k < kPushes; ++k) {
      EXPECT_EQ(rawBits(fileRecord(f, k).Sample), static_cast<std::uint64_t>(i * 10 + k));
      ok = ok && rawBits(fileRecord(f, k).Sample) == static_cast<std::uint64_t>(i * 10 + k);
    }
    std::vector<std::string> names;
    if (DIR* d = opendir(summary::targetFolder(5000 + i).c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      closedir(d);
    }
    EXPECT_EQ(names, std::vector<std::string>{"AlarmSummary.vhg"});
    whole += ok;
  }
  EXPECT_EQ(whole, kTargets);
}

// Records that waited for a file that then cannot be made (its folder's
// place taken by a file) were taken as stored by their writer: the loss is
// said in the log, with the file.
TEST_F(SummaryTest, RecordsThatWaitedForAFileThatCannotBeMadeAreSaidLost) {
  summary::holdFileMakingForTesting(true);
  auto t = target(77);
  ASSERT_TRUE(summary::loadLevel(t, true, 255));
  ASSERT_TRUE(summary::pushValue(t, intSample(5), summary::kPushAlarm, false, 0));
  ASSERT_TRUE(summary::pushValue(t, intSample(6), summary::kPushAlarm, false, 0));
  ASSERT_TRUE(platform::paths::ensureFolder(summary::storageFolder(), 0700));
  writeFile(summary::targetFolder(77), Bytes(10, 0));  // no folder can be made there
  g_log.clear();
  summary::holdFileMakingForTesting(false);
  summary::waitForLoadedFiles();
  ASSERT_EQ(g_log.size(), 1u);
  EXPECT_EQ(g_log[0].rfind("2 Summary file " + summary::filePath(77, 255) +
                               ": 2 records that waited for it could not be written (",
                           0),
            0u)
      << g_log[0];
}

// A disk that stops answering while the file-making thread holds the
// summary files' lock (its write of the records that waited for a file hangs
// in open). A writer on a thread with a stop that waits for that lock ends at
// its stop: within a second of the hold's start, and at once for one that
// comes after; its record is not written and its block stays as it was, so
// the next push writes it at the same index once the disk answers, and the
// file stays whole. A stopped thread still writes when the lock is free (an
// aquirer's last "Stopped"). The wait for the files being made ends too, and
// says so.
TEST_F(SummaryTest, AWriterStoppedWhileAHungDiskHoldsTheFileLockGivesUpItsRecordWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: this test may not hold the opens of a folder (fanotify)";
  using Clock = std::chrono::steady_clock;
  auto msSince = [](Clock::time_point from) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count();
  };
  // Target 43's alarm file is whole and written once; target 77's waits to
  // be made, with a record.
  std::array<SummaryState, 4> other{};
  const summary::SummaryTarget u{43, std::span<SummaryState, 4>(other), {}};
  ASSERT_TRUE(summary::create(u, 255));
  ASSERT_TRUE(summary::pushValue(u, intSample(1), summary::kPushAlarm, false, 0));
  const std::int32_t next = other[0].NextIndex;
  ASSERT_EQ(next, 1);
  const Bytes before = file(255, 43);
  const std::size_t kept = summary::keptFileCount();  // 43's file among them

  summary::holdFileMakingForTesting(true);
  auto t = target(77);
  ASSERT_TRUE(summary::loadLevel(t, true, 255));
  ASSERT_TRUE(summary::pushValue(t, intSample(5), summary::kPushAlarm, false, 0));
  ASSERT_TRUE(platform::paths::ensureFolder(summary::targetFolder(77), 0700));
  kttest::HeldOpens disk(summary::targetFolder(77), [](pid_t, const std::string& name, off_t size) {
    return name.find(".load") != std::string::npos && size == 8644;
  });
  ASSERT_TRUE(disk.valid()) << disk.why();
  summary::holdFileMakingForTesting(false);
  std::atomic<bool> waited{false};
  std::thread waiter([&] {
    summary::waitForLoadedFiles();  // the maker begins at once
    waited = true;
  });
  const auto heldFrom = Clock::now();
  ASSERT_TRUE([&] {
    for (int i = 0; i < 3000 && disk.held() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return disk.held() > 0;
  }());

  // A writer with a stop waits for the lock until its stop comes.
  std::shared_ptr<platform::sync::StopToken> stop = platform::sync::StopToken::create();
  ASSERT_NE(stop, nullptr);
  std::atomic<bool> done{false};
  bool written = true;
  std::thread writer([&] {
    const platform::sync::ThreadStopScope scope(stop);
    written = summary::pushValue(u, intSample(2), summary::kPushAlarm, false, 0);
    done = true;
  });
  // Waits up to 10 s for `finished`; when it is not, the disk answers (so
  // that the thread ends) and false.
  auto endsAtTheStop = [&](const std::atomic<bool>& finished) {
    for (int i = 0; i < 1000 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (finished) return true;
    disk.release();
    return false;
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done) << "the writer did not wait for the lock";
  const auto stopAt = Clock::now();
  stop->request();
  EXPECT_TRUE(endsAtTheStop(done)) << "the writer waits for the disk";
  writer.join();
  EXPECT_LT(msSince(stopAt), 3000);
  EXPECT_GE(msSince(heldFrom), 900) << "the writer gave up on a hold younger than a second";
  EXPECT_FALSE(written);
  EXPECT_EQ(other[0].NextIndex, next);
  EXPECT_EQ(file(255, 43), before);

  // Another stopped writer meets the same hold, older now: it gives up at once.
  const auto secondFrom = Clock::now();
  std::atomic<bool> secondDone{false};
  std::thread second([&] {
    const platform::sync::ThreadStopScope scope(stop);
    written = summary::pushValue(u, intSample(3), summary::kPushAlarm, false, 0);
    secondDone = true;
  });
  EXPECT_TRUE(endsAtTheStop(secondDone));
  second.join();
  EXPECT_LT(msSince(secondFrom), 500);
  EXPECT_FALSE(written);
  EXPECT_EQ(other[0].NextIndex, next);

  // The end of an aquirer lets go of its targets' files without waiting for
  // the lock: the next hold lets go of them.
  const auto closeFrom = Clock::now();
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    const platform::sync::ThreadStopScope scope(stop);
    summary::closeTarget(43);
    closed = true;
  });
  EXPECT_TRUE(endsAtTheStop(closed));
  closer.join();
  EXPECT_LT(msSince(closeFrom), 500);

  // The wait for the files being made gives up on the stalled one and says so.
  EXPECT_TRUE(endsAtTheStop(waited)) << "the wait for the files being made waits for the disk";
  waiter.join();
  EXPECT_NE(std::find_if(g_log.begin(), g_log.end(),
                         [](const std::string& l) {
                           return l.rfind("2 1 summary files were not made before the stop: the disk has not "
                                          "answered for 1000 ms.",
                                          0) == 0;
                         }),
            g_log.end());

  // The disk answers: the file is made with its record; the stopped thread
  // writes again when the lock is free, at the index left.
  disk.release();
  for (int i = 0; i < 3000 && file(255, 77).size() != 8644; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Waits for the lock (the made file's hold has ended) and lets go of 43's.
  EXPECT_EQ(summary::keptFileCount(), kept - 1);
  std::thread last([&] {
    const platform::sync::ThreadStopScope scope(stop);
    written = summary::pushValue(u, intSample(4), summary::kPushAlarm, false, 0);
  });
  last.join();
  EXPECT_TRUE(written);
  const Bytes after = file(255, 43);
  ASSERT_EQ(after.size(), 8644u);
  EXPECT_EQ(fileHead(after), next);
  EXPECT_EQ(rawBits(fileRecord(after, next).Sample), 4u);
  EXPECT_EQ(rawBits(fileRecord(after, next - 1).Sample), 1u);
  const Bytes made = file(255, 77);
  ASSERT_EQ(made.size(), 8644u);
  EXPECT_EQ(rawBits(fileRecord(made, fileHead(made)).Sample), 5u);
}

TEST_F(SummaryTest, TimeMovingBackRestartsEachLevelsInterval) {
  auto t = target(7);
  for (std::uint8_t level = 1; level <= 4; ++level) ASSERT_TRUE(summary::create(t, level));
  clock_.setWallSeconds(kT0 - 3600);
  ASSERT_TRUE(summary::pushValue(t, intSample(1), summary::kPushPlain, false, 0));
  ASSERT_EQ(g_log.size(), 4u);
  for (int L = 0; L < 4; ++L) {
    EXPECT_EQ(g_log[static_cast<std::size_t>(L)],
              "2 System time has moved backwards, correcting for " + std::to_string(L) +
                  " graph. Graph will have dual entries for period, TargetID {7}");
    EXPECT_EQ(state_[static_cast<std::size_t>(L)].IntervalStart, kT0 - 3600);
  }
  // The level-1 interval now runs from the corrected start.
  clock_.setWallSeconds(kT0 - 3600 + 300);
  ASSERT_TRUE(summary::pushValue(t, intSample(3), summary::kPushPlain, false, 0));
  EXPECT_EQ(fileHead(file(1, 7)), 0);
  EXPECT_DOUBLE_EQ(rawDouble(fileRecord(file(1, 7), 0).Sample), 2.0);
}

// ---- load, create, delete ----

// An aquirer's start loads all its targets' levels together, each block as
// that level's own load leaves it: a graph target with a written level 1
// (goes on after its newest record), a damaged level 2 and missing levels 3
// and 4 (start now, made anew), an alarm target with no files (its alarm
// summary's block starts now and its file is made; no level file is).
TEST_F(SummaryTest, LoadingAnAquirersLevelsTogetherGivesWhatEachLoadGives) {
  auto t = target(7);
  ASSERT_TRUE(summary::create(t, 1));
  for (int k = 0; k < 3; ++k) {
    advance(300);
    ASSERT_TRUE(summary::doPush(t, intSample(static_cast<std::uint64_t>(k)), 1));
  }
  const std::int64_t newest = clock_.wallSeconds();
  ASSERT_TRUE(summary::create(t, 2));
  {
    // A head beyond the file: untrusted, the level starts afresh.
    const std::int32_t bad = 99999;
    const int fd = ::open(summary::filePath(7, 2).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, &bad, sizeof bad, 0), static_cast<ssize_t>(sizeof bad));
    ::close(fd);
  }
  advance(86400);
  const std::int64_t now = clock_.wallSeconds();

  std::array<SummaryState, 4> graph{}, alarm{};
  for (SummaryState &b : graph) b.NextIndex = 77, b.Count = 5;
  for (SummaryState &b : alarm) b.NextIndex = 77, b.Count = 5;
  const std::vector<summary::SummaryTarget> both = {{7, std::span<SummaryState, 4>(graph), {}},
                                                    {43, std::span<SummaryState, 4>(alarm), {}}};
  summary::loadLevels(both, std::vector<std::uint8_t>{0, 1});
  summary::waitForLoadedFiles();

  EXPECT_EQ(graph[0].NextIndex, 3);
  EXPECT_EQ(graph[0].IntervalStart, newest);
  for (int b = 1; b < 4; ++b) {
    EXPECT_EQ(graph[static_cast<std::size_t>(b)].NextIndex, 0) << b;
    EXPECT_EQ(graph[static_cast<std::size_t>(b)].IntervalStart, now) << b;
  }
  for (const SummaryState &b : graph) {
    EXPECT_EQ(b.Count, 0u);
    EXPECT_EQ(b.Accumulator.Kind, 0x80);
    EXPECT_EQ(b.Previous.Kind, 0x80);
  }
  EXPECT_EQ(alarm[0].NextIndex, 0);
  EXPECT_EQ(alarm[0].IntervalStart, now);
  EXPECT_EQ(alarm[1].NextIndex, 77);  // blocks of levels that do not apply stay as they were
  EXPECT_EQ(alarm[1].Count, 5u);
  // The damaged and the missing files were made anew; the written one kept.
  EXPECT_EQ(fileHead(file(1, 7)), 2);
  EXPECT_EQ(file(2, 7), Bytes(8644, 0));
  EXPECT_EQ(file(3, 7), Bytes(8644, 0));
  EXPECT_EQ(file(255, 43), Bytes(8644, 0));
  struct stat st {};
  EXPECT_NE(stat(summary::filePath(43, 1).c_str(), &st), 0);
  EXPECT_NE(stat(summary::filePath(7, 255).c_str(), &st), 0);
}

TEST_F(SummaryTest, LoadContinuesFromTheNewestRecord) {
  auto t = target();
  ASSERT_TRUE(summary::create(t, 1));
  for (int k = 0; k < 5; ++k) {
    advance(300);
    ASSERT_TRUE(summary::doPush(t, intSample(static_cast<std::uint64_t>(k)), 1));
  }
  const std::int64_t newest = clock_.wallSeconds();

  // A restart: the state is gone, the file remains.
  state_ = {};
  advance(86400);
  EXPECT_TRUE(summary::loadLevel(t, false, 1));
  EXPECT_EQ(state_[0].NextIndex, 5);
  EXPECT_EQ(state_[0].IntervalStart, newest);
  EXPECT_EQ(state_[0].Count, 0u);
  EXPECT_EQ(state_[0].Accumulator.Kind, 0x80);
  EXPECT_EQ(state_[0].Previous.Kind, 0x80);

  // After the long pause the first push writes a record at once.
  ASSERT_TRUE(summary::pushValue(t, intSample(77), summary::kPushPlain, false, 1));
  Bytes f = file(1);
  EXPECT_EQ(fileHead(f), 5);
  EXPECT_EQ(rawBits(fileRecord(f, 5).Sample), 77u);

  // Missing files are created; levels that do not apply are skipped.
  state_ = {};
  auto u = target(43);
  EXPECT_FALSE(summary::loadLevel(u, true, 1));
  EXPECT_FALSE(summary::loadLevel(u, false, 255));
  EXPECT_TRUE(summary::loadLevel(u, false, 3));
  EXPECT_EQ(state_[2].IntervalStart, clock_.wallSeconds());
  summary::waitForLoadedFiles();
  EXPECT_EQ(file(3, 43), Bytes(8644, 0));
  EXPECT_TRUE(summary::loadLevel(u, true, 255));
  summary::waitForLoadedFiles();
  EXPECT_EQ(file(255, 43).size(), 8644u);
  struct stat st {};
  EXPECT_NE(stat(summary::filePath(43, 1).c_str(), &st), 0);
}

// A newest record whose time no writer gives (before 1970, as a damaged file
// holds) does not start the next interval: the interval starts at the load,
// and the next record comes after it.
TEST_F(SummaryTest, ANewestRecordFromBefore1970StartsTheIntervalAtTheLoad) {
  auto t = target();
  ASSERT_TRUE(summary::create(t, 1));
  Bytes f = file(1);
  for (std::int64_t bad : {std::numeric_limits<std::int64_t>::min(), std::int64_t{-1}}) {
    SCOPED_TRACE(bad);
    std::memcpy(f.data() + 4, &bad, 8);  // record 0, the head's
    writeFile(summary::filePath(42, 1), f);
    state_ = {};
    ASSERT_TRUE(summary::loadLevel(t, false, 1));
    EXPECT_EQ(state_[0].IntervalStart, clock_.wallSeconds());
    advance(299);
    ASSERT_TRUE(summary::pushValue(t, intSample(5), summary::kPushPlain, false, 0));
    EXPECT_EQ(fileHead(file(1)), 0);
    advance(1);
    ASSERT_TRUE(summary::pushValue(t, intSample(6), summary::kPushPlain, false, 0));
    EXPECT_EQ(fileHead(file(1)), 1);
    f = file(1);
    std::memcpy(f.data(), "\0\0\0\0", 4);
  }
}

// A file that is too short or too long, or whose head is outside 0-359, is
// recreated rather than trusted: a bad head would make the writer run past
// record 359 and grow the file without end.
TEST_F(SummaryTest, UntrustedFilesAreRecreated) {
  struct Case {
    const char* name;
    std::size_t size;
    std::int32_t head;
  } cases[] = {{"short", 8000, 3}, {"long", 9000, 3}, {"empty", 0, 0}, {"head 360", 8644, 360}, {"head -1", 8644, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_ = {};
    auto t = target();
    ASSERT_TRUE(summary::create(t, 1));
    Bytes bad(c.size, 0x5A);
    if (c.size >= 4) std::memcpy(bad.data(), &c.head, 4);
    writeFile(summary::filePath(42, 1), bad);

    std::int32_t head = 123;
    EXPECT_FALSE(summary::SummaryFile::open(42, 1, head).valid());
    EXPECT_EQ(head, 123);

    state_[0].NextIndex = 77;
    EXPECT_TRUE(summary::loadLevel(t, false, 1));
    EXPECT_EQ(state_[0].NextIndex, 0);
    EXPECT_EQ(state_[0].IntervalStart, clock_.wallSeconds());
    summary::waitForLoadedFiles();
    EXPECT_EQ(file(1), Bytes(8644, 0));

    // A writer meeting such a file also starts it afresh.
    writeFile(summary::filePath(42, 1), bad);
    state_[0].NextIndex = 4;
    ASSERT_TRUE(summary::doPush(t, intSample(6), 1));
    Bytes f = file(1);
    ASSERT_EQ(f.size(), 8644u);
    EXPECT_EQ(fileHead(f), 4);
    EXPECT_EQ(rawBits(fileRecord(f, 4).Sample), 6u);
    EXPECT_EQ(fileRecord(f, 3).Time, 0);
    EXPECT_EQ(state_[0].NextIndex, 5);
  }
}

// A load leaves its missing files to be made by the engine's own thread. What
// comes between the load and that thread is not lost: a record pushed in the
// meantime stays in its file, a target cleared meanwhile gets no file back,
// and a file queued twice is made once. Each case comes out the same
// whichever runs first.
TEST_F(SummaryTest, FilesALoadLeavesToBeMadeKeepWhatCameMeanwhile) {
  struct Case {
    const char* name;
    void (*meanwhile)(const summary::SummaryTarget& t);
    bool fileAfter;
    std::int32_t head;  // of the file after, when there is one
  } cases[] = {
      {"nothing", [](const summary::SummaryTarget&) {}, true, 0},
      {"a record pushed", [](const summary::SummaryTarget& t) { ASSERT_TRUE(summary::doPush(t, intSample(9), 2)); },
       true, 0},
      {"the target cleared", [](const summary::SummaryTarget&) { summary::clearTarget(44); }, false, 0},
      {"loaded again", [](const summary::SummaryTarget& t) { ASSERT_TRUE(summary::loadLevel(t, false, 2)); }, true,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_ = {};
    summary::clearTarget(44);
    auto t = target(44);
    // Many loads at once, as when thousands of targets start, then one more
    // of this target.
    for (std::int32_t other = 1000; other < 1200; ++other) summary::loadLevel(target(other), false, 4);
    ASSERT_TRUE(summary::loadLevel(t, false, 2));
    EXPECT_EQ(state_[1].NextIndex, 0);
    EXPECT_EQ(state_[1].IntervalStart, clock_.wallSeconds());
    c.meanwhile(t);
    summary::waitForLoadedFiles();
    struct stat st {};
    if (!c.fileAfter) {
      EXPECT_NE(stat(summary::filePath(44, 2).c_str(), &st), 0);
      continue;
    }
    Bytes f = file(2, 44);
    ASSERT_EQ(f.size(), 8644u);
    EXPECT_EQ(fileHead(f), c.head);
    if (std::string(c.name) == "a record pushed") {
      EXPECT_EQ(rawBits(fileRecord(f, 0).Sample), 9u);
      EXPECT_EQ(fileRecord(f, 0).Time, clock_.wallSeconds());
      EXPECT_EQ(state_[1].NextIndex, 1);
    } else {
      EXPECT_EQ(f, Bytes(8644, 0));
    }
    EXPECT_EQ(file(4, 1199), Bytes(8644, 0));
    // Nothing but the level's file is left in the target's folder: no
    // temporary file of the thread's, whichever way it went.
    std::vector<std::string> names;
    if (DIR* d = opendir(summary::targetFolder(44).c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      closedir(d);
    }
    EXPECT_EQ(names, std::vector<std::string>{"Summary2.vhg"});
  }
}

// The writer keeps its files open between records; a file removed or
// replaced from outside meanwhile is noticed by the next record, which goes
// into the file now at the path (a new one where none is left).
TEST_F(SummaryTest, AFileChangedFromOutsideBetweenRecordsTakesTheNextOne) {
  struct Case {
    const char* name;
    void (*change)(const std::string& path);
    std::int32_t head;      // of the file the next record goes into
    std::int32_t written;   // the slot it lands in
  } cases[] = {
      {"deleted", [](const std::string& p) { ASSERT_EQ(::unlink(p.c_str()), 0); }, 2, 2},
      {"renamed away",
       [](const std::string& p) { ASSERT_EQ(::rename(p.c_str(), (p + ".old").c_str()), 0); }, 2, 2},
      {"replaced by rename",
       [](const std::string& p) {
         Bytes other(8644, 0);
         putLE(other, 0, 100, 4);
         writeFile(p + ".tmp", other);
         ASSERT_EQ(::rename((p + ".tmp").c_str(), p.c_str()), 0);
       },
       2, 2},
      {"truncated in place", [](const std::string& p) { writeFile(p, Bytes{}); }, 2, 2},
      {"rewritten in place", [](const std::string& p) {
         Bytes other(8644, 0);
         putLE(other, 0, 200, 4);  // a head no writer leaves
         writeFile(p, other);
       }, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_ = {};
    auto t = target();
    ASSERT_TRUE(summary::create(t, 1));
    ASSERT_TRUE(summary::doPush(t, intSample(1), 1));
    ASSERT_TRUE(summary::doPush(t, intSample(2), 1));
    EXPECT_EQ(summary::keptFileCount(), 1u);

    const std::string path = summary::filePath(42, 1);
    c.change(path);
    // The writer reads the watches' news at most once a millisecond.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    ASSERT_TRUE(summary::doPush(t, intSample(3), 1));

    Bytes f = file(1);
    ASSERT_EQ(f.size(), 8644u);
    EXPECT_EQ(fileHead(f), c.head);
    EXPECT_EQ(rawBits(fileRecord(f, c.written).Sample), 3u);
    EXPECT_EQ(state_[0].NextIndex, 3);
    ::unlink((path + ".old").c_str());
  }
  summary::closeTarget(42);
  EXPECT_EQ(summary::keptFileCount(), 0u);
}

// A file cut short by another program right under the writer's mapping,
// before the writer has read any news of it: the record does not end the
// process; the file is opened afresh, found untrusted and created anew.
TEST_F(SummaryTest, AFileCutShortUnderTheMappingTakesTheNextRecordAfresh) {
  auto t = target();
  ASSERT_TRUE(summary::create(t, 1));
  const std::string path = summary::filePath(42, 1);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    state_[0].NextIndex = 7;
    ASSERT_TRUE(summary::doPush(t, intSample(1), 1));
    ASSERT_EQ(summary::mappedFileCount(), 1u);
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    ASSERT_TRUE(summary::doPush(t, intSample(2), 1));
    Bytes f = file(1);
    ASSERT_EQ(f.size(), 8644u);
    EXPECT_EQ(fileHead(f), 8);
    EXPECT_EQ(rawBits(fileRecord(f, 8).Sample), 2u);
    EXPECT_EQ(fileRecord(f, 7).Time, 0);  // the file was created anew
  }
}

// A file of the right size with no blocks behind it (made by truncate) gets
// its blocks before it is mapped, so no store can meet a full disk.
TEST_F(SummaryTest, ASparseFileIsAllocatedBeforeItIsMapped) {
  auto t = target();
  ASSERT_TRUE(summary::create(t, 3));
  const std::string path = summary::filePath(42, 3);
  writeFile(path, Bytes{});
  ASSERT_EQ(::truncate(path.c_str(), 8644), 0);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  if (st.st_blocks * 512 >= 8644) GTEST_SKIP() << "this file system leaves no holes";
  ASSERT_TRUE(summary::doPush(t, intSample(9), 3));
  EXPECT_EQ(summary::mappedFileCount(), 1u);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_GE(st.st_blocks * 512, 8644);
  Bytes f = file(3);
  EXPECT_EQ(fileHead(f), 0);
  EXPECT_EQ(rawBits(fileRecord(f, 0).Sample), 9u);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(SummaryTest, WriteFailureLeavesTheStateAsItWas) {
  auto t = target(5);
  // A plain file where the target's folder should be.
  ASSERT_TRUE(platform::paths::ensureFolder(summary::storageFolder()));
  writeFile(summary::targetFolder(5), Bytes{1});
  EXPECT_FALSE(summary::create(t, 1));

  state_[0].NextIndex = 9;
  state_[0].IntervalStart = kT0 - 600;
  state_[0].Count = 3;
  state_[0].Accumulator = dblSample(4.0);
  EXPECT_FALSE(summary::doPush(t, intSample(1), 1));
  EXPECT_FALSE(summary::pushValue(t, intSample(10), summary::kPushPlain, false, 0));
  EXPECT_EQ(state_[0].NextIndex, 9);
  EXPECT_EQ(state_[0].IntervalStart, kT0 - 600);
  EXPECT_EQ(state_[0].Count, 4u);  // the sample was accumulated, the record stays due
  EXPECT_DOUBLE_EQ(rawDouble(state_[0].Accumulator), 5.5);

  state_[0].NextIndex = 360;  // never written outside the file
  std::remove(summary::targetFolder(5).c_str());
  EXPECT_FALSE(summary::doPush(t, intSample(1), 1));
  EXPECT_FALSE(summary::doPush(t, intSample(1), 6));
}

TEST_F(SummaryTest, ClearTargetDeletesTheFiveFilesAndKeepsTheFolder) {
  auto t = target(11);
  for (std::uint8_t level : {1, 2, 3, 4, 255}) ASSERT_TRUE(summary::create(t, level));
  auto other = target(12);
  ASSERT_TRUE(summary::create(other, 1));
  summary::clearTarget(11);
  struct stat st {};
  for (std::uint8_t level : {1, 2, 3, 4, 255}) EXPECT_NE(stat(summary::filePath(11, level).c_str(), &st), 0);
  EXPECT_EQ(stat(summary::targetFolder(11).c_str(), &st), 0);
  EXPECT_EQ(stat(summary::filePath(12, 1).c_str(), &st), 0);
}

// ---- readers ----

TEST_F(SummaryTest, PullCountsBackFromTheHeadOrTheWritersIndex) {
  auto t = target();
  ASSERT_TRUE(summary::create(t, 1));
  for (int k = 1; k <= 5; ++k) {
    advance(300);
    ASSERT_TRUE(summary::doPush(t, intSample(static_cast<std::uint64_t>(k)), 1));
  }
  std::int32_t head = -7;
  summary::SummaryFile f = summary::SummaryFile::open(42, 1, head);
  ASSERT_TRUE(f.valid());
  ASSERT_EQ(head, 4);

  // Two more records after the reader opened the file.
  for (int k = 6; k <= 7; ++k) {
    advance(300);
    ASSERT_TRUE(summary::doPush(t, intSample(static_cast<std::uint64_t>(k)), 1));
  }
  const std::int32_t live = state_[0].NextIndex;  // 7

  struct Case {
    std::int32_t live;
    std::int32_t steps;
    int result;
    std::uint64_t value;  // the record's sample; 0 for records never written
  } cases[] = {
      {summary::kPullUseHead, 0, 0, 5},   {summary::kPullUseHead, 4, 0, 1},
      {summary::kPullUseHead, 5, 0, 0},   // record 359, never written: found, empty
      {summary::kPullUseHead, 360, 0, 5},  // wraps once: the newest again
      {summary::kPullUseHead, 365, 1, 0},  // beyond head + 360
      {live, 0, 0, 7},                      {live, 2, 0, 5},
      {live, 360, 0, 7},                    {live, 367, 1, 0},
      {summary::kPullNotFound, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.live) + "/" + std::to_string(c.steps));
    SampleValueStruct out;
    std::memset(&out, 0xEE, sizeof out);
    std::uint32_t time = 99;
    EXPECT_EQ(summary::pull(&f, out, time, c.live, c.steps, head), c.result);
    EXPECT_EQ(rawBits(out), c.value);
    if (c.result == 1) {
      EXPECT_EQ(out.Kind, 0);
      EXPECT_EQ(time, 0u);
    } else if (c.value != 0) {
      EXPECT_EQ(out.Kind, 0x80);
      EXPECT_EQ(time, static_cast<std::uint32_t>(kT0 + 300 * static_cast<std::int64_t>(c.value)));
    }
  }

  // No file: not found.
  std::int32_t h2 = -1;
  summary::SummaryFile missing = summary::SummaryFile::open(42, 2, h2);
  EXPECT_FALSE(missing.valid());
  SampleValueStruct out = intSample(5);
  std::uint32_t time = 3;
  EXPECT_EQ(summary::pull(&missing, out, time, summary::kPullUseHead, 0, h2), 1);
  EXPECT_EQ(summary::pull(nullptr, out, time, summary::kPullUseHead, 0, 0), 1);
  EXPECT_EQ(rawBits(out), 0u);
  EXPECT_EQ(out.Kind, 0);
}

}  // namespace
