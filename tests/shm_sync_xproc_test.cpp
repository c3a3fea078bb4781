#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/shm.h"
#include "platform/sync.h"
#include "tests/test_root.h"

namespace {

using kttest::Child;
using kttest::TestRoot;
using platform::shm::SharedMap;
using platform::sync::NamedMutex;
using platform::sync::WaitResult;

const char kHelper[] = "shm_sync_helper";

std::string probeFromAnotherProcess(const std::string &name) {
  Child probe(kHelper, {"probe", name});
  if (probe.wait() != 0) return "probe failed";
  std::string out = probe.output();
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(ShmSyncXproc, MutexOfAKilledOwnerIsFreeForTheNext) {
  TestRoot root;
  const std::string name = "KeltraneClientbob1a2b";
  Child owner(kHelper, {"hold", name});
  ASSERT_TRUE(owner.waitForLine("held"));

  // Others see the owner alive: another process and this one.
  EXPECT_EQ(probeFromAnotherProcess(name), "exists");
  NamedMutex here = NamedMutex::create(name, true);
  ASSERT_TRUE(here.valid());
  EXPECT_TRUE(here.existed());
  EXPECT_FALSE(here.owned());
  EXPECT_EQ(here.wait(100), WaitResult::timedOut);

  // A process already waiting gets the mutex once the owner dies.
  Child waiter(kHelper, {"wait", name, "10000"});
  platform::clock::sleepMs(100);
  owner.kill(SIGKILL);
  EXPECT_EQ(owner.wait(), -1);
  ASSERT_TRUE(waiter.waitForLine("acquired"));
  EXPECT_EQ(waiter.wait(), 0);

  // With the waiter gone too, the next one takes it at once and it reads
  // as new to a fresh probe once released.
  EXPECT_EQ(here.wait(5000), WaitResult::acquired);
  EXPECT_EQ(probeFromAnotherProcess(name), "exists");
  here.close();
  EXPECT_EQ(probeFromAnotherProcess(name), "free");
}

TEST(ShmSyncXproc, TwoProcessesShareOneMap) {
  struct Case {
    const char *what;
    bool childCreates;
    size_t childAsks, parentAsks, size;
  } cases[] = {
      {"child creates", true, 4096, 4096, 4096},
      {"parent creates", false, 4096, 4096, 4096},
      {"opener asks for less", false, 64, 8192, 8192},
      {"opener asks for more", true, 1000, 1 << 20, 1000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TestRoot root;
    const std::string name = "KtrSharedGlobal-4242";
    SharedMap mine;
    std::unique_ptr<Child> child;
    if (c.childCreates) {
      child = std::make_unique<Child>(kHelper, std::vector<std::string>{"map", name, std::to_string(c.childAsks)});
      ASSERT_TRUE(child->waitForLine("existed=0 size=" + std::to_string(c.size)));
      mine = SharedMap::createOrOpen(name, c.parentAsks);
      ASSERT_TRUE(mine.valid());
      EXPECT_TRUE(mine.existed());
    } else {
      mine = SharedMap::createOrOpen(name, c.parentAsks);
      ASSERT_TRUE(mine.valid());
      EXPECT_FALSE(mine.existed());
      child = std::make_unique<Child>(kHelper, std::vector<std::string>{"map", name, std::to_string(c.childAsks)});
      ASSERT_TRUE(child->waitForLine("existed=1 size=" + std::to_string(c.size)));
    }
    EXPECT_EQ(mine.size(), c.size);
    auto *bytes = static_cast<unsigned char *>(mine.data());
    ASSERT_TRUE(child->waitForLine("wrote"));
    EXPECT_EQ(std::atomic_ref<unsigned char>(bytes[1]).load(), 0xC1);
    std::atomic_ref<unsigned char>(bytes[0]).store(0xB2);
    ASSERT_TRUE(child->waitForLine("saw"));
    EXPECT_EQ(child->wait(), 0);
  }
}

TEST(ShmSyncXproc, RacingCreatorsMakeOneMap) {
  TestRoot root;
  const std::string name = "KtrTargetHistory7";
  const int n = 6;
  const std::string start = std::to_string(platform::clock::tickCount() + 300);
  std::vector<std::unique_ptr<Child>> children;
  for (int i = 0; i < n; ++i)
    children.push_back(std::make_unique<Child>(kHelper, std::vector<std::string>{"race", name, "4096", start}));
  int created = 0;
  for (auto &c : children) {
    ASSERT_EQ(c->wait(), 0);
    if (c->output() == "existed=0\n") ++created;
  }
  EXPECT_EQ(created, 1);
  SharedMap m = SharedMap::open(name);
  ASSERT_TRUE(m.valid());
  EXPECT_EQ(m.size(), 4096u);
  EXPECT_EQ(std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t *>(static_cast<unsigned char *>(m.data()) + 8)).load(),
            static_cast<uint32_t>(n));
}

}  // namespace
