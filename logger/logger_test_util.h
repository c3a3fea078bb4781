// Helpers of the log writer's tests: a private KELTRANE_ROOT per test, local
// time in UTC, and a TestClock that drives the date.
#pragma once

#include "logger/log_store.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace loggertest {

inline int64_t utc(int y, int mo, int d, int h, int mi, int s) {
  struct tm t {};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return static_cast<int64_t>(timegm(&t));
}

inline std::string logsFolder() { return platform::paths::dataFolder() + "/Logs"; }

inline std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void appendText(std::vector<uint8_t> *out, const std::string &text) {
  for (char c : text) out->push_back(static_cast<uint8_t>(c));
}

// A kind-1 message: 01, the line, 00.
inline std::vector<uint8_t> lineMessage(const std::string &line) {
  std::vector<uint8_t> m;
  m.reserve(line.size() + 2);
  m.push_back(0x01);
  appendText(&m, line);
  m.push_back(0x00);
  return m;
}

inline void dispatchLine(logger::LogStore &store, const std::string &line) {
  std::vector<uint8_t> m = lineMessage(line);
  store.Dispatch(m.data(), m.size());
}

inline void writeSetting(const char *name, uint32_t value) {
  platform::registry::Key app;
  ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, logger::kAppKey, app),
            platform::registry::Status::Success);
  ASSERT_EQ(app.writeDword(name, value), platform::registry::Status::Success);
}

// The lines of a file whose lines end in CR LF; a bare LF or a missing final
// CR LF fails the test.
inline std::vector<std::string> splitCrLf(const std::string &text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t lf = text.find('\n', at);
    EXPECT_NE(lf, std::string::npos) << "unterminated last line";
    if (lf == std::string::npos) break;
    EXPECT_TRUE(lf > at && text[lf - 1] == '\r') << "bare LF at " << lf;
    lines.push_back(text.substr(at, lf > at ? lf - at - 1 : 0));
    at = lf + 1;
  }
  return lines;
}

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktlgXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
    setenv("TZ", "UTC", 1);
    tzset();
    platform::clock::install(&clock_);
  }
  void TearDown() override {
    platform::clock::install(nullptr);
    unsetenv("KELTRANE_ROOT");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  std::string root_;
  platform::clock::TestClock clock_;
};

}  // namespace loggertest
