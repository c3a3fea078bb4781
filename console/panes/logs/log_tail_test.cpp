// The live tail over real files and its real watch thread: lines in order
// with their offsets, long lines in pieces, an unfinished line, the day
// change and a replaced file, none lost and none twice.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/panes/logs/log_tail.h"
#include "logger/daily_log.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "tests/test_root.h"

namespace console::logs {
namespace {

class LogTailTest : public ::testing::Test {
 protected:
  LogTailTest() {
    folder_ = root_.path() + "/Logs";
    platform::paths::ensureFolder(folder_);
    today_ = folder_ + "/log12-10-2026.txt";
  }
  ~LogTailTest() override { tail_.Stop(); }
  void append(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
  }
  // Waits until `n` pieces have arrived (10 s at most) and returns them.
  std::vector<LiveLogLine> waitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return got_.size() >= n; });
    return got_;
  }
  std::string today() {
    std::lock_guard<std::mutex> lock(mu_);
    return today_;
  }
  void setToday(const std::string &path) {
    std::lock_guard<std::mutex> lock(mu_);
    today_ = path;
  }

  kttest::TestRoot root_;
  std::string folder_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string today_;
  std::vector<LiveLogLine> got_;
  std::vector<size_t> handOvers_;  // the lines of each call
  LogTail tail_{[this](LiveLogLines &&lines) {
                  std::lock_guard<std::mutex> lock(mu_);
                  handOvers_.push_back(lines.size());
                  for (LiveLogLine &l : lines) got_.push_back(std::move(l));
                  cv_.notify_all();
                },
                [this] { return today(); }};
};

TEST_F(LogTailTest, NewLinesArriveInOrderWithTheirOffsetsAndLongOnesInPieces) {
  const std::string old = "Info\tClient\t1:00:00 AM 12/10/2026\told line\r\n";
  append(today_, old);
  ASSERT_TRUE(tail_.Start());
  const std::string a = "Info\tClient\t1:00:01 AM 12/10/2026\tfirst\r\n";
  const std::string b = "Warning\tAquirer\t1:00:02 AM 12/10/2026\t" + std::string(1500 - 40, 'w') + "\r\n";
  append(today_, a);
  append(today_, b);
  std::vector<LiveLogLine> lines = waitFor(3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].Text, a);
  EXPECT_EQ(lines[0].FilePosition, static_cast<int64_t>(old.size()));
  EXPECT_EQ(lines[1].Text, b.substr(0, 1022));
  EXPECT_EQ(lines[1].FilePosition, static_cast<int64_t>(old.size() + a.size()));
  EXPECT_EQ(lines[2].Text, b.substr(1022));
  EXPECT_EQ(lines[2].FilePosition, static_cast<int64_t>(old.size() + a.size() + 1022));
}

TEST_F(LogTailTest, AnUnfinishedLineWaitsForItsLineFeed) {
  append(today_, "");
  ASSERT_TRUE(tail_.Start());
  append(today_, "Info\tClient\t1:00:01 AM 12/10/2026\tfirst half");
  append(today_, "Info\tClient\t");  // nothing but the second file event
  // The tail has read the half line; it shows nothing yet.
  append(today_, "x");
  usleep(300 * 1000);
  EXPECT_TRUE(waitFor(0).empty());
  append(today_, " second half\r\n");
  std::vector<LiveLogLine> lines = waitFor(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Text, "Info\tClient\t1:00:01 AM 12/10/2026\tfirst halfInfo\tClient\tx second half\r\n");
  EXPECT_EQ(lines[0].FilePosition, 0);
}

TEST_F(LogTailTest, ANewDayIsReadFromItsStartAfterTheOldDaysLastLines) {
  ASSERT_TRUE(tail_.Start());  // today's file does not exist yet
  const std::string a = "Info\tClient\t11:59:58 PM 12/10/2026\tday one\r\n";
  append(today_, a);  // a new file: read from its start
  ASSERT_EQ(waitFor(1).size(), 1u);
  // Just before midnight one more line goes into the old file; the next
  // day's file already holds two lines when the tail first looks at it.
  const std::string tomorrow = folder_ + "/log12-11-2026.txt";
  const std::string b = "Info\tClient\t11:59:59 PM 12/10/2026\tday one, last\r\n";
  const std::string c = "Info\tClient\t12:00:00 AM 12/11/2026\tday two, first\r\n";
  const std::string d = "Info\tClient\t12:00:01 AM 12/11/2026\tday two, second\r\n";
  const std::string dayOne = today();
  setToday(tomorrow);
  append(dayOne, b);
  append(tomorrow, c + d);
  std::vector<LiveLogLine> lines = waitFor(4);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].Text, b);
  EXPECT_EQ(lines[2].Text, c);
  EXPECT_EQ(lines[2].FilePosition, 0);
  EXPECT_EQ(lines[3].Text, d);
  EXPECT_EQ(lines[3].FilePosition, static_cast<int64_t>(c.size()));
  // A file deleted and made again is new: read from its start.
  ::unlink(tomorrow.c_str());
  const std::string e = "Error\tClient\t12:00:02 AM 12/11/2026\tafter purge\r\n";
  append(tomorrow, e);
  lines = waitFor(5);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4].Text, e);
  EXPECT_EQ(lines[4].FilePosition, 0);
  usleep(200 * 1000);
  EXPECT_EQ(waitFor(0).size(), 5u);  // nothing twice
}

TEST_F(LogTailTest, OneReadHandsOnAllItsLinesInOneCallOldestFirst) {
  // The window takes one call's lines in one step: 300 lines written
  // between two reads, and a day change with lines in both files, arrive as
  // one call each, in the file's order.
  append(today_, "Info\tClient\t1:00:00 AM 12/10/2026\told\r\n");
  ASSERT_EQ(tail_.OpenTodayLogAtEnd(), 0);
  std::string many;
  for (int i = 0; i < 300; ++i) many += "Info\tClient\t1:00:01 AM 12/10/2026\tline " + std::to_string(i) + "\r\n";
  append(today_, many);
  tail_.ReadNewLines();
  tail_.ReadNewLines();  // nothing new: no call
  const std::string tomorrow = folder_ + "/log12-11-2026.txt";
  const std::string dayOne = today();
  setToday(tomorrow);
  append(dayOne, "Info\tClient\t11:59:59 PM 12/10/2026\tday one, last\r\n");
  append(tomorrow, "Info\tClient\t12:00:00 AM 12/11/2026\tday two, first\r\n");
  tail_.ReadNewLines();
  std::vector<LiveLogLine> lines = waitFor(302);
  std::lock_guard<std::mutex> lock(mu_);
  EXPECT_EQ(handOvers_, (std::vector<size_t>{300, 2}));
  ASSERT_EQ(lines.size(), 302u);
  for (int i = 0; i < 300; ++i) EXPECT_NE(lines[i].Text.find("\tline " + std::to_string(i) + "\r"), std::string::npos) << i;
  EXPECT_NE(lines[300].Text.find("day one, last"), std::string::npos);
  EXPECT_NE(lines[301].Text.find("day two, first"), std::string::npos);
  EXPECT_EQ(lines[301].FilePosition, 0);
}

TEST_F(LogTailTest, StopEndsTheThreadAndAStopBeforeAStartDoesNothing) {
  LogTail idle([](LiveLogLines &&) {}, [this] { return today(); });
  idle.Stop();
  EXPECT_FALSE(idle.Running());
  ASSERT_TRUE(tail_.Start());
  EXPECT_FALSE(tail_.Start());
  tail_.Stop();
  EXPECT_FALSE(tail_.Running());
  append(today_, "Info\tClient\t1:00:00 AM 12/10/2026\tafter stop\r\n");
  usleep(200 * 1000);
  EXPECT_TRUE(waitFor(0).empty());
  // A later start begins at the end again.
  ASSERT_TRUE(tail_.Start());
  append(today_, "Info\tClient\t1:00:01 AM 12/10/2026\tafter restart\r\n");
  std::vector<LiveLogLine> lines = waitFor(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Text.substr(lines[0].Text.find("after")), "after restart\r\n");
}

TEST_F(LogTailTest, TheDayChangesWithTheClock) {
  // Today's file by the platform clock, stepped across midnight.
  platform::clock::TestClock clock(1000, 1796900000);
  platform::clock::install(&clock);
  std::vector<LiveLogLine> got;
  std::mutex mu;
  LogTail tail([&](LiveLogLines &&lines) {
    std::lock_guard<std::mutex> hold(mu);
    for (LiveLogLine &l : lines) got.push_back(std::move(l));
  });
  const std::string dayOne = ktlog::DailyLogFilePath(clock.wallSeconds());
  append(dayOne, "Info\tClient\t1:00:00 AM 12/10/2026\tbefore the start\r\n");
  ASSERT_TRUE(tail.Start());
  append(dayOne, "Info\tClient\t11:59:59 PM 12/10/2026\tlast of day one\r\n");
  auto count = [&] {
    std::lock_guard<std::mutex> hold(mu);
    return got.size();
  };
  for (int i = 0; i < 10000 && count() < 1; ++i) usleep(1000);
  clock.setWallSeconds(1796900000 + 86400);
  const std::string dayTwo = ktlog::DailyLogFilePath(clock.wallSeconds());
  ASSERT_NE(dayTwo, dayOne);
  append(dayTwo, "Info\tClient\t12:00:01 AM 12/11/2026\tfirst of day two\r\n");
  for (int i = 0; i < 10000 && count() < 2; ++i) usleep(1000);
  tail.Stop();
  platform::clock::install(nullptr);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got[0].Text.find("last of day one"), std::string::npos);
  EXPECT_NE(got[1].Text.find("first of day two"), std::string::npos);
  EXPECT_EQ(got[1].FilePosition, 0);
}

}  // namespace
}  // namespace console::logs
