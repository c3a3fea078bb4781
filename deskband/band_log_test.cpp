// The band's debug switch and trace file: off without the switch or with a
// switch of another size, one time-stamped line per call when on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "deskband/band_log.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "tests/test_root.h"

namespace {

namespace reg = platform::registry;

class BandLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    band::ResetBandLogForTesting();
    platform::paths::ensureFolder(platform::paths::join(platform::paths::dataFolder(), "Logs"));
  }
  void TearDown() override { band::ResetBandLogForTesting(); }

  void setSwitch(const void *data, uint32_t size) {
    reg::Key key;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Band", key), reg::Status::Success);
    key.setValue("BandDebug", reg::REG_BINARY, data, size);
  }
  static bool fileExists() { return std::ifstream(band::BandLogPath()).good(); }
  static std::string file() {
    std::ifstream in(band::BandLogPath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  kttest::TestRoot root_;
};

TEST_F(BandLogTest, OffWithoutTheKeyOrWithASwitchOfAnotherSize) {
  EXPECT_FALSE(band::ReadBandDebugFlag());
  band::BandLog("nothing %i", 1);
  EXPECT_FALSE(fileExists());

  band::ResetBandLogForTesting();
  const uint32_t four = 1;
  setSwitch(&four, 4);
  EXPECT_FALSE(band::ReadBandDebugFlag());
  band::BandLog("still nothing");
  EXPECT_FALSE(fileExists());

  const uint8_t zero = 0;
  setSwitch(&zero, 1);
  EXPECT_FALSE(band::ReadBandDebugFlag());
}

TEST_F(BandLogTest, OnWritesTimeStampedLinesAfterTheCrashReporterLines) {
  const uint8_t on = 1;
  setSwitch(&on, 1);
  ASSERT_TRUE(band::ReadBandDebugFlag());
  band::BandLog("%s", "50% done");
  band::BandLog("Command: %i", 3);
  std::istringstream lines(file());
  std::string line;
  std::vector<std::string> texts;
  while (std::getline(lines, line)) {
    // "<date> <time>\t<text>"
    size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    EXPECT_NE(line.find(' '), std::string::npos);
    EXPECT_LT(line.find(' '), tab);
    texts.push_back(line.substr(tab + 1));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"CrashReport Installation Started", "CrashReport Installation Completed",
                                             "50% done", "Command: 3"}));

  // The decision holds for the process: turning the switch off changes nothing.
  const uint8_t off = 0;
  setSwitch(&off, 1);
  band::BandLog("after");
  EXPECT_NE(file().find("\tafter\n"), std::string::npos);
}

TEST_F(BandLogTest, ALongMessageIsCutWithoutALineFeed) {
  const uint8_t on = 1;
  setSwitch(&on, 1);
  band::BandLog("x");
  const size_t before = file().size();
  band::BandLog("%s", std::string(3000, 'a').c_str());
  const std::string added = file().substr(before);
  EXPECT_EQ(added.size(), 1023u);
  EXPECT_NE(added.back(), '\n');
  EXPECT_EQ(added.substr(added.size() - 10), std::string(10, 'a'));
}

TEST(BandLogTime, FormatsLocalTimeAndFailsEmpty) {
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(band::FormatBandLogTime(0, "%Y-%m-%d %H:%M:%S"), "1970-01-01 00:00:00");
  EXPECT_EQ(band::FormatBandLogTime(0, ""), "");
}

}  // namespace
