// The registry shared by several processes: values written by one are read
// by another under the Windows reading rules, a write is visible to a reader
// that keeps its hive open, and concurrent writers lose nothing.
#include "platform/registry.h"
#include "tests/test_root.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace platform::registry;
using kttest::Child;
using kttest::TestRoot;

constexpr const char *kApp = "SOFTWARE\\Keltrane\\App";

TEST(RegistryXproc, ValuesWrittenByAChildAreReadWithTheWindowsRules) {
  TestRoot root;
  {
    Child writer("registry_child", {"write"});
    ASSERT_TRUE(writer.waitForLine("written"));
    ASSERT_EQ(writer.wait(), 0);
  }
  Key app;
  ASSERT_EQ(openKey(Hive::User, "software\\keltrane\\app", app), Status::Success);

  uint32_t v = 0xFFFFFF00;
  EXPECT_EQ(app.readDword("passiveenabled", v), Status::Success);  // 1 byte under REG_DWORD
  EXPECT_EQ(v, 0xFFFFFF07u);

  v = 5;
  EXPECT_EQ(app.readDword("BackgroundPicture", v), Status::MoreData);  // text under REG_DWORD
  EXPECT_EQ(v, 5u);
  std::string text;
  EXPECT_EQ(app.readString("BackgroundPicture", text), Status::Success);
  EXPECT_EQ(text, "C:\\pics\\map.bmp");

  uint8_t buf[8] = {};
  uint32_t type = 0, size = sizeof buf;
  EXPECT_EQ(app.queryValue("MapRef0Coord", &type, buf, &size), Status::MoreData);
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(type, 3u);
  std::vector<uint8_t> coord;
  EXPECT_EQ(app.readBinary("MapRef0Coord", coord), Status::Success);
  EXPECT_EQ(coord.size(), 16u);
  EXPECT_EQ(coord[15], 16);

  size = 0;
  EXPECT_EQ(app.queryValue("PassiveSharedSecret", &type, nullptr, &size), Status::Success);
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(size, 7u);  // "s3cret" and its NUL
  EXPECT_EQ(app.readDword("AlerterTCPPort", v), Status::Success);
  EXPECT_EQ(v, 12346u);

  Key machine;
  ASSERT_EQ(openKey(Hive::Machine, "SOFTWARE\\Keltrane", machine), Status::Success);
  EXPECT_EQ(machine.readString("PipePath", text), Status::Success);
  EXPECT_EQ(text, "/run/keltrane/web");

  // The child created the hive files: private to the user.
  for (const std::string &file : {hiveFile(Hive::User), hiveFile(Hive::Machine)}) {
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }
}

TEST(RegistryXproc, AWriteIsSeenByAReaderThatKeepsTheHiveOpen) {
  TestRoot root;
  Child watcher("registry_child", {"watch"});
  ASSERT_TRUE(watcher.waitForLine("ready"));
  Key app;
  ASSERT_EQ(createKey(Hive::User, kApp, app), Status::Success);
  ASSERT_EQ(app.writeDword("Flag", 42), Status::Success);
  EXPECT_TRUE(watcher.waitForLine("seen 42"));
  EXPECT_EQ(watcher.wait(), 0);
}

// Two processes start on a hive that does not exist yet and write the same
// key as fast as they can: each its own values plus a shared counter that is
// read and written back in a transaction.
TEST(RegistryXproc, TwoProcessesWritingOneKeyLoseNoWrite) {
  TestRoot root;
  constexpr int kWrites = 300;
  Child a("registry_child", {"hammer", "A", std::to_string(kWrites)});
  Child b("registry_child", {"hammer", "B", std::to_string(kWrites)});
  std::ofstream(root.path() + "/go").put('\n');
  EXPECT_TRUE(a.waitForLine("done 0", 60000)) << a.output();
  EXPECT_TRUE(b.waitForLine("done 0", 60000)) << b.output();
  EXPECT_EQ(a.wait(), 0);
  EXPECT_EQ(b.wait(), 0);

  Key app;
  ASSERT_EQ(openKey(Hive::User, kApp, app), Status::Success);
  for (const char *tag : {"A", "B"}) {
    for (int i = 0; i < kWrites; ++i) {
      uint32_t v = 0xFFFFFFFF;
      ASSERT_EQ(app.readDword(tag + std::to_string(i), v), Status::Success) << tag << i;
      EXPECT_EQ(v, static_cast<uint32_t>(i));
    }
  }
  uint32_t count = 0;
  EXPECT_EQ(app.readDword("Counter", count), Status::Success);
  EXPECT_EQ(count, 2u * kWrites);
  std::vector<ValueInfo> values;
  ASSERT_EQ(app.enumValues(values), Status::Success);
  EXPECT_EQ(values.size(), 2u * kWrites + 1);
}

}  // namespace
