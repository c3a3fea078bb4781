// The log writer's pipe in one process: real pipe clients against the server
// and the store, the date driven by a TestClock.
#include "logger/log_pipe_server.h"

#include "logger/logger_test_util.h"
#include "platform/pipe.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace logger {
namespace {

namespace fs = std::filesystem;
namespace pipe = platform::pipe;
using namespace loggertest;

pipe::Pipe connectLogger() {
  pipe::Error e = pipe::Error::None;
  pipe::Pipe p = pipe::Pipe::connect(LoggerPipeName(platform::process::userName()), 5000, &e);
  EXPECT_TRUE(p.valid()) << pipe::toString(e);
  return p;
}

// Waits (at most 10 s) until `path` holds `size` bytes.
bool waitForSize(const std::string &path, uintmax_t size) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::error_code ec;
    if (fs::file_size(path, ec) >= size && !ec) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

class LogPipeServerTest : public LoggerTest {
 protected:
  void SetUp() override {
    LoggerTest::SetUp();
    clock_.setWallSeconds(utc(2026, 12, 11, 12, 0, 0));
    store_.Init();
    ASSERT_TRUE(server_.start(platform::process::userName()));
  }
  void TearDown() override {
    server_.stop();
    LoggerTest::TearDown();
  }
  std::string today() const { return logsFolder() + "/log12-11-2026.txt"; }

  LogStore store_;
  LogPipeServer server_{store_};
};

TEST_F(LogPipeServerTest, MessagesUpToTheLimitArriveAndLongerOnesEndTheConnection) {
  pipe::Pipe a = connectLogger();
  std::vector<uint8_t> first = lineMessage("first\n");
  ASSERT_EQ(a.write(first.data(), first.size()), pipe::Error::None);
  // A zero-length message is read and skipped.
  ASSERT_EQ(a.write("", 0), pipe::Error::None);
  // 1376 bytes: the longest message read.
  std::string longest(kMaxLoggerMessage - 3, 'L');
  std::vector<uint8_t> full = lineMessage(longest + "\n");
  ASSERT_EQ(full.size(), kMaxLoggerMessage);
  ASSERT_EQ(a.write(full.data(), full.size()), pipe::Error::None);
  ASSERT_TRUE(waitForSize(today(), 7 + longest.size() + 2));

  // 1377 bytes: this client is cut off, its line is not written.
  std::vector<uint8_t> over = lineMessage(std::string(kMaxLoggerMessage - 2, 'X') + "\n");
  ASSERT_EQ(over.size(), kMaxLoggerMessage + 1);
  ASSERT_EQ(a.write(over.data(), over.size()), pipe::Error::None);
  uint8_t byte;
  size_t got = 0;
  EXPECT_EQ(a.read(&byte, 1, &got, 5000), pipe::Error::BrokenPipe);

  // Other clients go on.
  pipe::Pipe b = connectLogger();
  std::vector<uint8_t> after = lineMessage("after\n");
  ASSERT_EQ(b.write(after.data(), after.size()), pipe::Error::None);
  const std::string expected = "first\r\n" + longest + "\r\nafter\r\n";
  ASSERT_TRUE(waitForSize(today(), expected.size()));
  EXPECT_EQ(readFile(today()), expected);
}

TEST_F(LogPipeServerTest, ClientsWritingAtOnceKeepTheirLinesWhole) {
  constexpr int kClients = 6, kLines = 300;
  std::vector<std::thread> clients;
  size_t total = 0;
  for (int c = 0; c < kClients; ++c) {
    std::string body(100 + 50 * c, static_cast<char>('a' + c));
    total += kLines * (body.size() + 2);
    clients.emplace_back([body] {
      pipe::Pipe p = connectLogger();
      for (int i = 0; i < kLines; ++i) {
        std::vector<uint8_t> m = lineMessage(body + "\n");
        ASSERT_EQ(p.write(m.data(), m.size()), pipe::Error::None);
      }
    });
  }
  for (auto &t : clients) t.join();
  ASSERT_TRUE(waitForSize(today(), total));
  std::vector<std::string> lines = splitCrLf(readFile(today()));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kClients * kLines));
  for (const std::string &l : lines) {
    ASSERT_FALSE(l.empty());
    int c = l[0] - 'a';
    ASSERT_GE(c, 0);
    ASSERT_LT(c, kClients);
    EXPECT_EQ(l, std::string(100 + 50 * c, l[0]));
  }
}

TEST_F(LogPipeServerTest, ReadSettingsMessageTakesEffectAtTheNextDayChange) {
  fs::create_directories(logsFolder());
  for (const char *f : {"log12-01-2026.txt", "log12-10-2026.txt"}) std::ofstream(logsFolder() + "/" + f) << "x";
  writeSetting("LogSettingsDeleteOld", 1);
  writeSetting("LogSettingsDeleteOlderThan", 5);

  pipe::Pipe p = connectLogger();
  const uint8_t reread[] = {0x02, 0x00};
  ASSERT_EQ(p.write(reread, sizeof reread), pipe::Error::None);
  std::vector<uint8_t> m = lineMessage("today\n");
  ASSERT_EQ(p.write(m.data(), m.size()), pipe::Error::None);
  ASSERT_TRUE(waitForSize(today(), 7));
  EXPECT_TRUE(store_.settings().deleteOld);
  EXPECT_TRUE(fs::exists(logsFolder() + "/log12-01-2026.txt"));  // no purge on kind 2

  clock_.setWallSeconds(utc(2026, 12, 12, 0, 0, 1));  // cut-off 7 December
  m = lineMessage("tomorrow\n");
  ASSERT_EQ(p.write(m.data(), m.size()), pipe::Error::None);
  ASSERT_TRUE(waitForSize(logsFolder() + "/log12-12-2026.txt", 10));
  EXPECT_FALSE(fs::exists(logsFolder() + "/log12-01-2026.txt"));
  EXPECT_TRUE(fs::exists(logsFolder() + "/log12-10-2026.txt"));
  EXPECT_TRUE(fs::exists(today()));
}

TEST_F(LogPipeServerTest, QuitMessageSetsTheQuitFlag) {
  pipe::Pipe p = connectLogger();
  const uint8_t quit[] = {0x03, 0x00};
  ASSERT_EQ(p.write(quit, sizeof quit), pipe::Error::None);
  EXPECT_TRUE(store_.waitForQuit(5000));
}

// Lines are written in batches; none sent before the quit message is still
// held back when the program learns it is to end, and a file deleted between
// two batches comes back with the next line.
TEST_F(LogPipeServerTest, LinesBeforeQuitAreInTheFileAndADeletedFileComesBack) {
  pipe::Pipe p = connectLogger();
  std::vector<uint8_t> m = lineMessage("first\n");
  ASSERT_EQ(p.write(m.data(), m.size()), pipe::Error::None);
  ASSERT_TRUE(waitForSize(today(), 7));
  fs::remove(today());

  constexpr int kLines = 2000;
  std::string expected;
  for (int i = 0; i < kLines; ++i) {
    std::string line = "line " + std::to_string(i);
    expected += line + "\r\n";
    m = lineMessage(line + "\n");
    ASSERT_EQ(p.write(m.data(), m.size()), pipe::Error::None);
  }
  const uint8_t quit[] = {0x03, 0x00};
  ASSERT_EQ(p.write(quit, sizeof quit), pipe::Error::None);
  ASSERT_TRUE(store_.waitForQuit(5000));
  EXPECT_EQ(readFile(today()), expected);
}

TEST_F(LogPipeServerTest, ASecondServerOfTheNameFailsAndQuits) {
  LogStore other;
  LogPipeServer second(other);
  EXPECT_FALSE(second.start(platform::process::userName()));
  EXPECT_TRUE(other.quitRequested());
  EXPECT_FALSE(store_.quitRequested());
}

TEST_F(LogPipeServerTest, StopEndsConnectedClients) {
  pipe::Pipe p = connectLogger();
  std::vector<uint8_t> m = lineMessage("x\n");
  ASSERT_EQ(p.write(m.data(), m.size()), pipe::Error::None);
  ASSERT_TRUE(waitForSize(today(), 3));
  server_.stop();
  EXPECT_TRUE(store_.quitRequested());
  uint8_t byte;
  size_t got = 0;
  EXPECT_EQ(p.read(&byte, 1, &got, 5000), pipe::Error::BrokenPipe);
}

}  // namespace
}  // namespace logger
