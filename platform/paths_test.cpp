#include "platform/paths.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktpXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KELTRANE_ROOT");
    std::string cmd = "rm -rf " + root_;
    (void)std::system(cmd.c_str());
  }
  std::string root_;
};

TEST_F(PathsTest, EverythingLivesUnderTheRoot) {
  using namespace platform::paths;
  EXPECT_EQ(root(), root_);
  EXPECT_EQ(dataFolder(), root_ + "/appdata/Keltrane");
  EXPECT_EQ(userHiveFile(), root_ + "/config/user.db");
  EXPECT_EQ(machineHiveFile(), root_ + "/machine/machine.db");
  EXPECT_EQ(runtimeFolder("pipe"), root_ + "/run/pipe");
}

TEST_F(PathsTest, RuntimeFolderIsPrivate) {
  std::string run = platform::paths::runtimeFolder("lock");
  struct stat st;
  ASSERT_EQ(stat(run.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((root_ + "/run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(PathsPure, JoinAndStoredPaths) {
  using platform::paths::fromStored;
  using platform::paths::join;
  EXPECT_EQ(join("/a/", "/b"), "/a/b");
  EXPECT_EQ(join("/a", "b"), "/a/b");
  EXPECT_EQ(join("", "b"), "b");
  EXPECT_EQ(fromStored("C:\\Program Files\\Keltrane\\"), "/Program Files/Keltrane/");
  EXPECT_EQ(fromStored("Scripts\\a.js"), "Scripts/a.js");
}

TEST(PathsPure, ProgramFolderEndsInSlashAndHoldsTheProgram) {
  std::string folder = platform::paths::programFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(platform::paths::programPath().rfind(folder, 0), 0u);
}

}  // namespace
