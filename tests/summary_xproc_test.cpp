// Summary files shared between processes: a reader follows a writer in
// another process, a writer killed with SIGKILL in the middle of its work
// leaves files that read back intact and that a new writer continues (through
// mapped files, and through pwrite where nothing can be mapped), and a file
// deleted by another program while the writer runs comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "core/summary_file.h"
#include "tests/eventually.h"
#include "tests/test_root.h"

namespace {

constexpr std::int64_t kBase = 1796860800;  // the writer's clock at its first start
constexpr std::int32_t kTarget = 31;

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Rec {
  std::int64_t time;
  std::uint64_t value;
  std::uint8_t kind;
};

// Record i as the file's bytes hold it: time at 4 + 24i, value at +8, kind at +16.
Rec recordAt(const std::vector<std::uint8_t>& f, int i) {
  Rec r{};
  std::memcpy(&r.time, f.data() + 4 + 24 * i, 8);
  std::memcpy(&r.value, f.data() + 4 + 24 * i + 8, 8);
  r.kind = f[static_cast<std::size_t>(4 + 24 * i + 16)];
  return r;
}

// Checks a level file the writer leaves: the head names the newest complete
// record; every record before it, back to the oldest written, holds what was
// pushed: the sample pushed at its time (the writer pushes (t - base) / 300
// at t), one level interval (`step` level-1 records) before the next; one more
// where the writer was killed between two levels of one push. For level 1
// the record after the head may already hold the next one. Returns the
// newest value.
std::uint64_t checkLevel(const std::vector<std::uint8_t>& f, int level) {
  static constexpr std::uint64_t kStep[] = {0, 1, 6, 36, 216};
  const std::uint64_t step = kStep[level];
  SCOPED_TRACE("level " + std::to_string(level));
  EXPECT_EQ(f.size(), 8644u);
  if (f.size() != 8644u) return 0;
  std::int32_t head;
  std::memcpy(&head, f.data(), 4);
  EXPECT_GE(head, 0);
  EXPECT_LT(head, 360);
  if (head < 0 || head >= 360) return 0;
  Rec newest = recordAt(f, head);
  if (level > 1 && newest.time == 0) return 0;  // no record due yet
  EXPECT_EQ(newest.kind, 0x80);
  EXPECT_GE(newest.value, 400u / step);
  EXPECT_EQ(newest.time, kBase + 300 * static_cast<std::int64_t>(newest.value));
  Rec later = newest;
  for (int k = 1; k <= 358; ++k) {
    Rec r = recordAt(f, (head - k + 360) % 360);
    if (level > 1 && r.time == 0) break;  // the oldest written
    EXPECT_EQ(r.kind, 0x80);
    EXPECT_TRUE(r.value + step == later.value || (level > 1 && r.value + step + 1 == later.value))
        << "record " << (head - k + 360) % 360 << ": " << r.value << " before " << later.value;
    EXPECT_EQ(r.time, kBase + 300 * static_cast<std::int64_t>(r.value));
    if (::testing::Test::HasFailure()) break;
    later = r;
  }
  if (level == 1) {
    Rec after = recordAt(f, (head + 1) % 360);
    EXPECT_TRUE(after.value == newest.value + 1 || after.value == newest.value - 359) << after.value;
  }
  return newest.value;
}

// Twenty writers, each killed with SIGKILL at a varying moment while it
// pushes a record every few microseconds through its mapped files.
TEST(SummaryXproc, FilesSurviveAKilledWriterAndReadersNeverSeeAnUnwrittenHead) {
  kttest::TestRoot root;
  std::uint64_t lastNewest = 0;

  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    kttest::Child writer("summary_writer", {std::to_string(kTarget)});
    ASSERT_TRUE(writer.waitForLine("ready", 20000));
    EXPECT_EQ(writer.nextLine(), "mapped 4");

    // While it writes: every head a reader meets names a complete record, and
    // the record before it is its predecessor.
    std::uint64_t seen = 0;
    for (int i = 0; i < 300; ++i) {
      std::int32_t head = -1;
      summary::SummaryFile f = summary::SummaryFile::open(kTarget, 1, head);
      ASSERT_TRUE(f.valid());
      SampleValueStruct newest, before;
      std::uint32_t t1 = 0, t2 = 0;
      ASSERT_EQ(summary::pull(&f, newest, t1, summary::kPullUseHead, 0, head), 0);
      ASSERT_EQ(summary::pull(&f, before, t2, summary::kPullUseHead, 1, head), 0);
      std::uint64_t v, w;
      std::memcpy(&v, newest.Value, 8);
      std::memcpy(&w, before.Value, 8);
      ASSERT_EQ(newest.Kind, 0x80);
      ASSERT_EQ(t1, static_cast<std::uint32_t>(kBase + 300 * static_cast<std::int64_t>(v)));
      // The writer may lap the reader between the two reads; it never goes back.
      ASSERT_TRUE(w + 1 == v || w > v) << v << " " << w;
      seen = std::max(seen, v);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(997 * (round % 7)));

    writer.kill(SIGKILL);
    EXPECT_EQ(writer.wait(10000), -1);  // killed by the signal

    // Nothing the reader saw is lost, and each round continues from the last.
    std::uint64_t newest = checkLevel(readFile(summary::filePath(kTarget, 1)), 1);
    EXPECT_GE(newest, seen);
    EXPECT_GT(newest, lastNewest);
    lastNewest = newest;
    for (int level = 2; level <= 4; ++level) {
      std::uint64_t top = checkLevel(readFile(summary::filePath(kTarget, static_cast<std::uint8_t>(level))), level);
      EXPECT_LE(top, newest);
    }
    if (::testing::Test::HasFailure()) break;
  }

  // A reloaded writer state continues right after the newest record.
  std::array<SummaryState, 4> state{};
  summary::SummaryTarget t{kTarget, std::span<SummaryState, 4>(state), {}};
  ASSERT_TRUE(summary::loadLevel(t, false, 1));
  std::vector<std::uint8_t> f = readFile(summary::filePath(kTarget, 1));
  std::int32_t head;
  std::memcpy(&head, f.data(), 4);
  EXPECT_EQ(state[0].NextIndex, (head + 1) % 360);
  EXPECT_EQ(state[0].IntervalStart, kBase + 300 * static_cast<std::int64_t>(lastNewest));
}

// A writer that can map nothing (no address space left) writes every record
// with pwrite: one log line when its first file cannot be mapped (it then
// maps no more), the same bytes, and a kill loses nothing.
TEST(SummaryXproc, AWriterThatCannotMapWritesWithPwrite) {
  kttest::TestRoot root;
  kttest::Child writer("summary_writer", {std::to_string(kTarget), "no-room"});
  ASSERT_TRUE(writer.waitForLine("loaded", 20000));
  std::vector<std::string> logs;
  std::string line;
  while (!(line = writer.nextLine()).empty() && line != "ready") logs.push_back(line);
  ASSERT_EQ(line, "ready");
  EXPECT_EQ(writer.nextLine(), "mapped 0");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].rfind("log 2 Summary file " + summary::filePath(kTarget, 1) + ": it cannot be mapped (", 0), 0u)
      << logs[0];
  EXPECT_NE(logs[0].find("); its records are written with pwrite"), std::string::npos) << logs[0];
  writer.kill(SIGKILL);
  EXPECT_EQ(writer.wait(10000), -1);
  for (int level = 1; level <= 4; ++level)
    checkLevel(readFile(summary::filePath(kTarget, static_cast<std::uint8_t>(level))), level);
}

// The writer keeps its files open; deleting one from outside while it writes
// (an operator clearing a folder) must not leave the records going into the
// deleted file: the next record re-creates it at its path.
TEST(SummaryXproc, AFileDeletedWhileTheWriterRunsIsCreatedAgain) {
  kttest::TestRoot root;
  kttest::Child writer("summary_writer", {std::to_string(kTarget)});
  ASSERT_TRUE(writer.waitForLine("ready", 20000));

  const std::string path = summary::filePath(kTarget, 1);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    // The new file holds records written after the deletion; its head names one.
    EXPECT_TRUE(kttest::eventually([&] {
      std::int32_t head = -1;
      summary::SummaryFile f = summary::SummaryFile::open(kTarget, 1, head);
      if (!f.valid()) return false;
      SampleValueStruct newest;
      std::uint32_t time = 0;
      return summary::pull(&f, newest, time, summary::kPullUseHead, 0, head) == 0 && newest.Kind == 0x80 &&
             time != 0;
    }));
  }
  writer.kill(SIGKILL);
  EXPECT_EQ(writer.wait(10000), -1);
}

}  // namespace
