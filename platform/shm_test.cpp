#include "platform/shm.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/paths.h"

namespace {

using platform::shm::SharedMap;
using platform::shm::Error;

class ShmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktsXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KELTRANE_ROOT");
    std::string cmd = "rm -rf " + root_;
    (void)std::system(cmd.c_str());
  }
  std::string file(const std::string &name) const { return platform::paths::join(platform::paths::runtimeFolder("shm"), name); }
  off_t fileSize(const std::string &name) const {
    struct stat st;
    return stat(file(name).c_str(), &st) == 0 ? st.st_size : -1;
  }
  std::string root_;
};

bool allZero(const SharedMap &m) {
  const unsigned char *p = static_cast<const unsigned char *>(m.data());
  for (size_t i = 0; i < m.size(); ++i)
    if (p[i] != 0) return false;
  return true;
}

TEST_F(ShmTest, CreatorMakesAPrivateZeroedMap) {
  SharedMap m = SharedMap::createOrOpen("KtrSharedGlobal-77", 10000);
  ASSERT_TRUE(m.valid()) << toString(m.error());
  EXPECT_FALSE(m.existed());
  EXPECT_EQ(m.size(), 10000u);
  EXPECT_TRUE(allZero(m));
  struct stat st;
  ASSERT_EQ(stat(file("KtrSharedGlobal-77").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 10000);
}

TEST_F(ShmTest, OpenerSharesBytesAndKeepsTheCreatorsSize) {
  SharedMap creator = SharedMap::createOrOpen("KtrTargetHistory3", 4096);
  ASSERT_TRUE(creator.valid());
  // Openers asking for less or more than the creator get the creator's map,
  // and the file is never resized under the creator.
  for (size_t asked : {size_t{100}, size_t{4096}, size_t{1} << 20}) {
    SCOPED_TRACE(asked);
    SharedMap opener = SharedMap::createOrOpen("KtrTargetHistory3", asked);
    ASSERT_TRUE(opener.valid()) << toString(opener.error());
    EXPECT_TRUE(opener.existed());
    EXPECT_EQ(opener.size(), 4096u);
    EXPECT_EQ(fileSize("KtrTargetHistory3"), 4096);
    EXPECT_NE(opener.data(), creator.data());
    static_cast<unsigned char *>(creator.data())[4095] = static_cast<unsigned char>(asked);
    EXPECT_EQ(static_cast<unsigned char *>(opener.data())[4095], static_cast<unsigned char>(asked));
    static_cast<unsigned char *>(opener.data())[0] = 0x5a;
    EXPECT_EQ(static_cast<unsigned char *>(creator.data())[0], 0x5a);
  }
}

TEST_F(ShmTest, OpenFindsOnlyExistingMaps) {
  SharedMap none = SharedMap::open("KtrSharedThread-1");
  EXPECT_FALSE(none.valid());
  EXPECT_EQ(none.error(), Error::NotFound);
  EXPECT_FALSE(SharedMap::unlink("KtrSharedThread-1"));
  EXPECT_EQ(fileSize("KtrSharedThread-1"), -1);  // open() created nothing

  SharedMap made = SharedMap::createOrOpen("KtrSharedThread-1", 48 * 1003);
  SharedMap opened = SharedMap::open("KtrSharedThread-1");
  ASSERT_TRUE(opened.valid());
  EXPECT_TRUE(opened.existed());
  EXPECT_EQ(opened.size(), 48u * 1003u);
}

TEST_F(ShmTest, UnlinkLeavesViewsAndTheNextCreateIsNew) {
  SharedMap old = SharedMap::createOrOpen("ring", 64);
  ASSERT_TRUE(old.valid());
  std::memset(old.data(), 0x11, 64);
  EXPECT_TRUE(SharedMap::unlink("ring"));
  EXPECT_FALSE(SharedMap::unlink("ring"));
  EXPECT_EQ(static_cast<unsigned char *>(old.data())[63], 0x11);

  SharedMap fresh = SharedMap::createOrOpen("ring", 32);
  ASSERT_TRUE(fresh.valid());
  EXPECT_FALSE(fresh.existed());
  EXPECT_EQ(fresh.size(), 32u);
  EXPECT_TRUE(allZero(fresh));
}

TEST_F(ShmTest, UnlinkAllSweepsTheFolder) {
  for (const char *n : {"KtrSharedGlobal-5", "KtrSharedThread-5", "KtrTargetHistory0"})
    ASSERT_TRUE(SharedMap::createOrOpen(n, 128).valid());
  EXPECT_EQ(SharedMap::unlinkAll(), 3);
  EXPECT_EQ(SharedMap::open("KtrSharedGlobal-5").error(), Error::NotFound);
  EXPECT_EQ(SharedMap::unlinkAll(), 0);
}

TEST_F(ShmTest, BadNamesAndSizesAreRefused) {
  struct Case {
    std::string name;
    size_t size;
    Error want;
  } cases[] = {
      {"", 16, Error::BadName},
      {".", 16, Error::BadName},
      {"..", 16, Error::BadName},
      {"../escape", 16, Error::BadName},
      {"a/b", 16, Error::BadName},
      {std::string("a\0b", 3), 16, Error::BadName},
      {std::string(201, 'x'), 16, Error::BadName},
      {"zero", 0, Error::BadSize},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SharedMap m = SharedMap::createOrOpen(c.name, c.size);
    EXPECT_FALSE(m.valid());
    EXPECT_EQ(m.error(), c.want);
  }
  EXPECT_TRUE(SharedMap::createOrOpen(std::string(200, 'x'), 16).valid());
  EXPECT_EQ(SharedMap::unlinkAll(), 1);  // nothing else was created
}

TEST_F(ShmTest, OpenerWaitsForACreatorThatHasNotSizedYet) {
  // A creator between its exclusive create and its ftruncate.
  std::string path = platform::paths::join(platform::paths::runtimeFolder("shm"), "late");
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  // The creator notes when it begins to size the file; the opener must come
  // back after that moment, whatever the scheduler does to either thread.
  std::atomic<int64_t> sizing{0};
  std::thread creator([fd, &sizing] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sizing = std::chrono::steady_clock::now().time_since_epoch().count();
    ASSERT_EQ(ftruncate(fd, 8192), 0);
  });
  SharedMap m = SharedMap::createOrOpen("late", 4096);
  const int64_t opened = std::chrono::steady_clock::now().time_since_epoch().count();
  creator.join();
  ::close(fd);
  ASSERT_TRUE(m.valid()) << toString(m.error());
  EXPECT_TRUE(m.existed());
  EXPECT_EQ(m.size(), 8192u);
  EXPECT_NE(sizing.load(), 0);
  EXPECT_GE(opened, sizing.load());
}

TEST_F(ShmTest, AMapNeverSizedFailsWithinTheBound) {
  std::string path = platform::paths::join(platform::paths::runtimeFolder("shm"), "stuck");
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  auto start = std::chrono::steady_clock::now();
  SharedMap m = SharedMap::createOrOpen("stuck", 4096);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(m.valid());
  EXPECT_EQ(m.error(), Error::NotSized);
  EXPECT_LT(waited, std::chrono::seconds(30));  // gave up, with room for a loaded machine
  EXPECT_EQ(fileSize("stuck"), 0);  // still not resized by the opener
}

TEST_F(ShmTest, MovedHandleOwnsTheView) {
  SharedMap a = SharedMap::createOrOpen("mv", 256);
  void *p = a.data();
  SharedMap b = std::move(a);
  EXPECT_FALSE(a.valid());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(b.data(), p);
  EXPECT_EQ(b.size(), 256u);
  SharedMap c;
  c = std::move(b);
  EXPECT_EQ(c.data(), p);
  c.close();
  EXPECT_FALSE(c.valid());
  EXPECT_TRUE(SharedMap::open("mv").valid());  // closing a view keeps the map
}

}  // namespace
