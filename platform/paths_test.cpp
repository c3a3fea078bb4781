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
  EXPECT_EQ(runtimeFolder("pipe"), runtimeFolder() + "/pipe");
}

// Sockets, maps and locks lie in a short folder on memory-backed storage,
// one per root, whatever the root's path.
TEST_F(PathsTest, RuntimeFolderIsShortOnMemoryAndOnePerRoot) {
  using namespace platform::paths;
  const std::string first = runtimeFolder();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.rfind(root_, 0), std::string::npos);
  EXPECT_LE(first.size(), 37u);
  const std::string shared = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "/dev/shm";
  EXPECT_EQ(first.rfind(shared, 0), 0u) << first;
  EXPECT_EQ(checkRuntimeFolder(), "");
  // The long root exists, as a root does: the runtime folders of roots that
  // are gone are swept by any process that makes a folder of its own.
  const std::string longRoot = root_ + "/" + std::string(120, 'r');
  ASSERT_EQ(mkdir(longRoot.c_str(), 0700), 0);
  setenv("KELTRANE_ROOT", longRoot.c_str(), 1);
  const std::string second = runtimeFolder("pipe");
  EXPECT_FALSE(second.empty());
  EXPECT_NE(second.rfind(first, 0), 0u);
  EXPECT_LE(second.size(), 42u);
  setenv("KELTRANE_ROOT", root_.c_str(), 1);
  EXPECT_EQ(runtimeFolder(), first);
}

// A folder of the name that others may write to is never used, and the
// program is told why.
TEST_F(PathsTest, ARuntimeFolderOpenToOthersIsRefusedWithItsReason) {
  using namespace platform::paths;
  std::string folder;
  ASSERT_EQ(checkRuntimeFolder(&folder), "");
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  EXPECT_EQ(runtimeFolder("pipe"), "");
  EXPECT_EQ(checkRuntimeFolder(), "it is not a private folder of this user");
  ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
  EXPECT_EQ(checkRuntimeFolder(), "");
}

TEST_F(PathsTest, RuntimeFolderIsPrivate) {
  std::string run = platform::paths::runtimeFolder("lock");
  struct stat st;
  ASSERT_EQ(stat(run.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(platform::paths::runtimeFolder().c_str(), &st), 0);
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
