// Summary files shared between processes: a reader follows a writer in
// another process, a writer killed with SIGKILL in the middle of its work
// leaves files that read back intact and that a new writer continues, and a
// file deleted by another program while the writer runs comes back.
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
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

// Checks the level-1 file the writer leaves: the head names the newest
// complete record, and the 358 before it are its predecessors in order (the
// record after the head may already hold the next one). Returns the newest
// value.
std::uint64_t checkLevelOne(const std::vector<std::uint8_t>& f) {
  EXPECT_EQ(f.size(), 8644u);
  if (f.size() != 8644u) return 0;
  std::int32_t head;
  std::memcpy(&head, f.data(), 4);
  EXPECT_GE(head, 0);
  EXPECT_LT(head, 360);
  if (head < 0 || head >= 360) return 0;
  Rec newest = recordAt(f, head);
  EXPECT_EQ(newest.kind, 0x80);
  EXPECT_GE(newest.value, 400u);
  EXPECT_EQ(newest.time, kBase + 300 * static_cast<std::int64_t>(newest.value));
  for (int k = 1; k <= 358; ++k) {
    Rec r = recordAt(f, (head - k + 360) % 360);
    EXPECT_EQ(r.value, newest.value - static_cast<std::uint64_t>(k)) << "record " << (head - k + 360) % 360;
    EXPECT_EQ(r.time, kBase + 300 * static_cast<std::int64_t>(r.value));
    if (::testing::Test::HasFailure()) break;
  }
  Rec after = recordAt(f, (head + 1) % 360);
  EXPECT_TRUE(after.value == newest.value + 1 || after.value == newest.value - 359) << after.value;
  return newest.value;
}

TEST(SummaryXproc, FilesSurviveAKilledWriterAndReadersNeverSeeAnUnwrittenHead) {
  kttest::TestRoot root;
  std::uint64_t lastNewest = 0;

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    kttest::Child writer("summary_writer", {std::to_string(kTarget)});
    ASSERT_TRUE(writer.waitForLine("ready", 20000));

    // While it writes: every head a reader meets names a complete record, and
    // the record before it is its predecessor.
    int checked = 0;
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
      ++checked;
    }
    EXPECT_EQ(checked, 300);

    writer.kill(SIGKILL);
    EXPECT_EQ(writer.wait(10000), -1);  // killed by the signal

    std::uint64_t newest = checkLevelOne(readFile(summary::filePath(kTarget, 1)));
    EXPECT_GT(newest, lastNewest);  // each round continues from the last
    lastNewest = newest;
    for (std::uint8_t level = 2; level <= 4; ++level) {
      std::int32_t head = -1;
      EXPECT_TRUE(summary::SummaryFile::open(kTarget, level, head).valid()) << int(level);
    }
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
