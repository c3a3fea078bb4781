#include "platform/shm.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <fstream>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/paths.h"

namespace {

using platform::shm::SharedMap;
using platform::shm::Error;
using platform::shm::SlabMap;
using platform::shm::SlabPool;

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

// Mappings of this process whose path holds `part`.
int mappingsOf(const std::string &part) {
  std::ifstream in("/proc/self/maps");
  std::string line;
  int n = 0;
  while (std::getline(in, line))
    if (line.find(part) != std::string::npos) ++n;
  return n;
}

// Writes `tag` over the whole map, then reads it back as a check value.
void fill(const SlabMap &m, unsigned char tag) { std::memset(m.data(), tag, m.size()); }
bool filledWith(const SlabMap &m, unsigned char tag) {
  const unsigned char *p = static_cast<const unsigned char *>(m.data());
  for (size_t i = 0; i < m.size(); ++i)
    if (p[i] != tag) return false;
  return true;
}

std::string ringName(int i) { return "KtrTargetHistory" + std::to_string(i) + "-42"; }

// Thousands of rings live in a few mappings, each found by its name with its
// own bytes, by this handle and by a second one (as another process would).
TEST_F(ShmTest, ManyMapsShareAFewSlabMappingsAndAreFoundByName) {
  constexpr int kMaps = 3000;
  constexpr size_t kRing = 360 * 24;
  SlabPool pool = SlabPool::open("KtrTargetHistory-42", kMaps, 1 << 20);
  ASSERT_TRUE(pool.valid()) << toString(pool.error());
  std::vector<SlabMap> maps;
  for (int i = 0; i < kMaps; ++i) {
    SlabMap m = pool.createOrOpen(ringName(i), kRing);
    ASSERT_TRUE(m.valid()) << i << ": " << toString(m.error());
    ASSERT_FALSE(m.existed());
    ASSERT_EQ(m.size(), kRing);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(m.data()) % 64, 0u);
    ASSERT_TRUE(filledWith(m, 0));
    fill(m, static_cast<unsigned char>(i * 7 + 1));
    maps.push_back(std::move(m));
  }
  // 3000 rings of 8640 bytes in slabs of 1 MiB (121 rings each): 25 slabs,
  // one mapping each.
  EXPECT_EQ(pool.mapCount(), kMaps);
  EXPECT_EQ(pool.slabsMapped(), 25);
  EXPECT_LE(mappingsOf("KtrTargetHistory-42"), 26);  // the slabs and the index
  EXPECT_EQ(fileSize("KtrTargetHistory-42.slab24"), 1 << 20);
  EXPECT_EQ(fileSize("KtrTargetHistory-42.slab25"), -1);

  SlabPool other = SlabPool::open("KtrTargetHistory-42", 10);  // the creator's figures hold
  ASSERT_TRUE(other.valid());
  for (int i = 0; i < kMaps; ++i) {
    SlabMap m = (i % 2 ? other.open(ringName(i)) : other.createOrOpen(ringName(i), 100));
    ASSERT_TRUE(m.valid()) << i;
    EXPECT_TRUE(m.existed());
    EXPECT_EQ(m.size(), kRing);  // the creator's size, whatever the opener asks
    ASSERT_TRUE(filledWith(m, static_cast<unsigned char>(i * 7 + 1))) << i;
  }
  SlabMap seen = other.open(ringName(5));
  static_cast<unsigned char *>(seen.data())[kRing - 1] = 0xEE;
  EXPECT_EQ(static_cast<unsigned char *>(maps[5].data())[kRing - 1], 0xEE);
  EXPECT_EQ(other.open(ringName(kMaps)).error(), Error::NotFound);
}

// A new map's place reads as zeros whoever made its slab: a slab file left
// by an earlier pool of the same name (its index gone) still holds that
// pool's bytes, and a map cut from it is cleared; one cut from a slab this
// pool made is zeros as the file was made.
TEST_F(ShmTest, ANewMapReadsAsZerosEvenInASlabLeftByAnEarlierPool) {
  {
    SharedMap left = SharedMap::createOrOpen("KtrTargetHistory-9.slab0", 1 << 20);
    ASSERT_TRUE(left.valid());
    std::memset(left.data(), 0x55, left.size());
  }
  SlabPool pool = SlabPool::open("KtrTargetHistory-9", 1000, 1 << 20);
  ASSERT_TRUE(pool.valid()) << toString(pool.error());
  for (int i = 0; i < 200; ++i) {  // 121 rings fill the left slab; the rest go to a new one
    SlabMap m = pool.createOrOpen(ringName(i), 8640);
    ASSERT_TRUE(m.valid()) << i;
    ASSERT_FALSE(m.existed());
    ASSERT_TRUE(filledWith(m, 0)) << i;
    fill(m, 0x77);
  }
  EXPECT_EQ(pool.slabsMapped(), 2);
  EXPECT_EQ(SharedMap::unlinkPrefix("KtrTargetHistory-9"), 3);  // the index and two slabs
}

// A ring let go is given to the next ring of a size it fits, zeroed; rings
// that come and go for a long time never make the slabs grow.
TEST_F(ShmTest, AFreedMapsPlaceIsReusedNotLeaked) {
  SlabPool pool = SlabPool::open("KtrTargetHistory-7", 100, 1 << 20);
  ASSERT_TRUE(pool.valid());
  SlabMap a = pool.createOrOpen("a", 8640);
  fill(a, 0x33);
  void *place = a.data();
  a.close();
  EXPECT_TRUE(pool.unlink("a"));
  EXPECT_FALSE(pool.unlink("a"));
  EXPECT_EQ(pool.open("a").error(), Error::NotFound);
  SlabMap b = pool.createOrOpen("b", 8000);  // fits the freed place
  ASSERT_TRUE(b.valid());
  EXPECT_FALSE(b.existed());
  EXPECT_EQ(b.data(), place);
  EXPECT_TRUE(filledWith(b, 0));
  EXPECT_EQ(b.size(), 8000u);

  // 100 live names at most, 20 000 created and removed over time.
  for (int round = 0; round < 200; ++round) {
    for (int i = 0; i < 99; ++i) ASSERT_TRUE(pool.createOrOpen(ringName(round * 100 + i), 8640).valid()) << round;
    for (int i = 0; i < 99; ++i) ASSERT_TRUE(pool.unlink(ringName(round * 100 + i)));
  }
  EXPECT_EQ(pool.mapCount(), 1);
  EXPECT_EQ(pool.slabsMapped(), 1);
  EXPECT_EQ(fileSize("KtrTargetHistory-7.slab1"), -1);
  EXPECT_EQ(SharedMap::unlinkPrefix("KtrTargetHistory"), 2);  // the index and its one slab
}

TEST_F(ShmTest, SlabPoolRefusesBadNamesSizesAndMoreMapsThanItsIndex) {
  SlabPool pool = SlabPool::open("KtrTargetHistory-9", 16, 1 << 20);
  ASSERT_TRUE(pool.valid());
  struct Case {
    std::string name;
    size_t size;
    Error want;
  } cases[] = {
      {"", 16, Error::BadName},
      {"a/b", 16, Error::BadName},
      {std::string(40, 'x'), 16, Error::BadName},
      {"zero", 0, Error::BadSize},
      {"huge", (1 << 20) + 1, Error::BadSize},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SlabMap m = pool.createOrOpen(c.name, c.size);
    EXPECT_FALSE(m.valid());
    EXPECT_EQ(m.error(), c.want);
  }
  EXPECT_TRUE(pool.createOrOpen(std::string(39, 'x'), 1 << 20).valid());
  for (int i = 1; i < 32; ++i) ASSERT_TRUE(pool.createOrOpen(ringName(i), 64).valid()) << i;
  SlabMap over = pool.createOrOpen(ringName(32), 64);
  EXPECT_FALSE(over.valid());
  EXPECT_EQ(over.error(), Error::PoolFull);
  EXPECT_TRUE(pool.unlink(ringName(1)));
  EXPECT_TRUE(pool.createOrOpen(ringName(32), 64).valid());

  EXPECT_EQ(SlabPool::open("bad/kind", 10).error(), Error::BadName);
  EXPECT_FALSE(SlabPool().createOrOpen("a", 64).valid());
}

// Many maps asked for in one call answer as the same calls one by one would,
// each in its own place: a bad name or size fails only its own request, a
// name asked twice is made once, and a second call finds them all.
TEST_F(ShmTest, MapsMadeAndRemovedTogetherAnswerAsOneByOne) {
  SlabPool pool = SlabPool::open("KtrTargetHistory-11", 64, 1 << 20);
  ASSERT_TRUE(pool.valid());
  const std::string a = ringName(1), b = ringName(2), c = ringName(3);
  const SlabPool::MapRequest first[] = {{a, 8640}, {"a/b", 64}, {b, 2400}, {c, 0}, {a, 8640}, {c, 240}};
  std::vector<SlabMap> made = pool.createOrOpenMany(first);
  ASSERT_EQ(made.size(), 6u);
  ASSERT_TRUE(made[0].valid());
  EXPECT_FALSE(made[0].existed());
  EXPECT_EQ(made[1].error(), Error::BadName);
  ASSERT_TRUE(made[2].valid());
  EXPECT_EQ(made[2].size(), 2400u);
  EXPECT_EQ(made[3].error(), Error::BadSize);
  ASSERT_TRUE(made[4].valid());
  EXPECT_TRUE(made[4].existed());  // the same name earlier in the call made it
  EXPECT_EQ(made[4].data(), made[0].data());
  ASSERT_TRUE(made[5].valid());
  EXPECT_FALSE(made[5].existed());
  EXPECT_NE(made[0].data(), made[2].data());
  EXPECT_NE(made[2].data(), made[5].data());
  fill(made[0], 0x41);
  fill(made[2], 0x42);
  fill(made[5], 0x43);

  const SlabPool::MapRequest again[] = {{c, 240}, {b, 2400}, {a, 8640}};
  std::vector<SlabMap> found = pool.createOrOpenMany(again);
  ASSERT_EQ(found.size(), 3u);
  for (const SlabMap &m : found) EXPECT_TRUE(m.existed());
  EXPECT_TRUE(filledWith(found[0], 0x43));
  EXPECT_TRUE(filledWith(found[1], 0x42));
  EXPECT_TRUE(filledWith(found[2], 0x41));
  EXPECT_EQ(pool.mapCount(), 3);

  // Removing: only names that had a map count; each is gone afterwards.
  const std::string_view gone[] = {a, "never", c, "a/b", a};
  EXPECT_EQ(pool.unlinkMany(gone), 2);
  EXPECT_EQ(pool.open(a).error(), Error::NotFound);
  EXPECT_EQ(pool.open(c).error(), Error::NotFound);
  EXPECT_TRUE(pool.open(b).valid());
  EXPECT_EQ(pool.mapCount(), 1);
  EXPECT_TRUE(SlabPool().createOrOpenMany(again)[1].error() == Error::NotFound);
  EXPECT_EQ(SlabPool().unlinkMany(gone), 0);
}

// Bringing a map's pages in (from inside a page) leaves every byte, its
// neighbours' included, as it was.
TEST_F(ShmTest, PrefaultingChangesNoByte) {
  SlabPool pool = SlabPool::open("KtrTargetHistory-12", 16, 1 << 20);
  ASSERT_TRUE(pool.valid());
  SlabMap before = pool.createOrOpen("before", 4000);
  SlabMap shared = pool.createOrOpen("ring", 8640);
  SlabMap after = pool.createOrOpen("after", 4000);
  ASSERT_TRUE(shared.valid() && before.valid() && after.valid());
  ASSERT_NE(reinterpret_cast<uintptr_t>(shared.data()) % 4096, 0u);  // not page aligned: rounding is tested
  fill(before, 0x11);
  fill(shared, 0x5A);
  fill(after, 0x22);
  platform::shm::prefaultWritable(shared.data(), shared.size());
  EXPECT_TRUE(filledWith(shared, 0x5A));
  EXPECT_TRUE(filledWith(before, 0x11));
  EXPECT_TRUE(filledWith(after, 0x22));
  static_cast<unsigned char *>(shared.data())[8639] = 0x77;  // still writable
  EXPECT_EQ(static_cast<unsigned char *>(shared.data())[8639], 0x77);
}

// Processes that make rings at once each get their own bytes; a process that
// dies holding its rings leaves them to be found again by name.
TEST_F(ShmTest, RingsMadeByProcessesAtOnceSurviveTheirMakers) {
  constexpr int kEach = 1500;
  std::vector<pid_t> children;
  for (int c = 0; c < 3; ++c) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      SlabPool pool = SlabPool::open("KtrTargetHistory-5", 3 * kEach, 1 << 20);
      int bad = pool.valid() ? 0 : 1;
      for (int i = 0; i < kEach && bad == 0; ++i) {
        SlabMap m = pool.createOrOpen(ringName(c * kEach + i), 2400);
        if (!m.valid() || m.existed()) bad = 2;
        else fill(m, static_cast<unsigned char>(c + 1));
      }
      std::fflush(nullptr);
      _exit(bad);  // no orderly close: the rings must stay
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  SlabPool pool = SlabPool::open("KtrTargetHistory-5", 1);
  ASSERT_TRUE(pool.valid());
  EXPECT_EQ(pool.mapCount(), 3 * kEach);
  std::set<void *> places;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < kEach; ++i) {
      SlabMap m = pool.open(ringName(c * kEach + i));
      ASSERT_TRUE(m.valid()) << c << " " << i;
      ASSERT_TRUE(filledWith(m, static_cast<unsigned char>(c + 1))) << c << " " << i;
      places.insert(m.data());
    }
  EXPECT_EQ(places.size(), size_t{3 * kEach});
}

// A process that may map no more gets an error it can report, and the rings
// it already holds stay usable.
TEST_F(ShmTest, ASlabThatCannotBeMappedIsAnErrorNotAnEnd) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    SlabPool pool = SlabPool::open("KtrTargetHistory-3", 10000, 4 << 20);
    SlabMap first = pool.createOrOpen(ringName(0), 8640);
    if (!first.valid()) _exit(10);
    // The address space this process has now, and a few slabs more.
    std::ifstream in("/proc/self/statm");
    long pages = 0;
    in >> pages;
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (12u << 20);
    struct rlimit lim = {room, room};
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(11);
    Error err = Error::None;
    int code = 0;
    for (int i = 1; i < 10000; ++i) {
      SlabMap m = pool.createOrOpen(ringName(i), 8640);
      if (!m.valid()) {
        err = m.error();
        code = m.sysError();
        break;
      }
    }
    if (err != Error::MapFailed || code != ENOMEM) _exit(12);
    fill(first, 0x44);
    if (!filledWith(first, 0x44)) _exit(13);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
