// History rings shared by real processes (tests/ktmapapp): a ring pushed by
// one app and pulled by another, rings mapped by a joining app, and the ring
// removed when its last user leaves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/shm.h"
#include "tests/test_root.h"

namespace {

using kttest::Child;

class MapsXproc : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::registry::Key key;
    ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", key),
              platform::registry::Status::Success);
    key.writeString("HomePath", root_.path() + "/home/");  // no log writer to start
  }

  std::unique_ptr<Child> start(const std::string &window) {
    auto c = std::make_unique<Child>("ktmapapp", std::vector<std::string>{window, "1"});
    EXPECT_TRUE(c->waitForLine("ready")) << window << ": " << c->output();
    return c;
  }
  // Sends a command and returns its one-line answer.
  static std::string ask(Child &c, const std::string &cmd) {
    EXPECT_TRUE(c.writeLine(cmd));
    return c.nextLine(10000);
  }
  // Whether the ring "KtrTargetHistory<seq>-<map id>" is found by its name in
  // the ring pool of its map id, as every program finds it.
  static bool ringExists(const std::string &name) {
    const std::string mapId = name.substr(name.rfind('-') + 1);
    platform::shm::SlabPool pool = platform::shm::SlabPool::open("KtrTargetHistory-" + mapId, 1);
    return pool.open(name).valid();
  }
  // "seq=S ring=NAME" of a load.
  static void parseLoad(const std::string &answer, int &seq, std::string &ring) {
    ASSERT_EQ(answer.rfind("seq=", 0), 0u) << answer;
    size_t sp = answer.find(" ring=");
    ASSERT_NE(sp, std::string::npos) << answer;
    seq = std::stoi(answer.substr(4, sp - 4));
    ring = answer.substr(sp + 6);
  }

  kttest::TestRoot root_;
};

TEST_F(MapsXproc, OneAppPushesAndAnotherPullsByAge) {
  auto a = start("100");
  auto b = start("200");
  EXPECT_NE(a->output().find("slot=0 aquirer=1"), std::string::npos);
  EXPECT_NE(b->output().find("slot=1 aquirer=0"), std::string::npos);

  // The aquirer app maps the ring and tells no one: B opens it by name.
  int seq = -1;
  std::string ring;
  parseLoad(ask(*a, "load 42"), seq, ring);
  EXPECT_EQ(seq, 0);
  EXPECT_TRUE(ringExists(ring));
  EXPECT_EQ(ask(*b, "pull 0 0"), "pull=1 value=0 kind=2");  // not mapped in B yet
  EXPECT_EQ(ask(*b, "add 0"), "added users=3");

  for (int v = 1; v <= 400; ++v) ASSERT_EQ(ask(*a, "push 0 " + std::to_string(v)), "push=0");
  EXPECT_EQ(ask(*b, "slot 0"), "target=42 users=3 head=40 size=360");
  EXPECT_EQ(ask(*b, "pull 0 0"), "pull=0 value=400 kind=128");
  EXPECT_EQ(ask(*b, "pull 0 1"), "pull=0 value=399 kind=128");
  EXPECT_EQ(ask(*b, "pull 0 359"), "pull=0 value=41 kind=128");
  EXPECT_EQ(ask(*b, "pull 0 360"), "pull=0 value=400 kind=128");
  EXPECT_EQ(ask(*b, "pull 0 400"), "pull=1 value=0 kind=2");
  // B is no aquirer, yet its own push lands in the same ring (one writer is
  // the rule, not a lock); A sees it.
  EXPECT_EQ(ask(*b, "push 0 401"), "push=0");
  EXPECT_EQ(ask(*a, "pull 0 0"), "pull=0 value=401 kind=128");
}

TEST_F(MapsXproc, AJoiningAppMapsTheRingsOfUsedSlotsAndTheLastUserLeavesThemToTheirTargets) {
  auto a = start("100");
  int first = -1, second = -1;
  std::string ring1, ring2;
  parseLoad(ask(*a, "load 42"), first, ring1);
  parseLoad(ask(*a, "load 43"), second, ring2);
  EXPECT_EQ(ask(*a, "push " + std::to_string(first) + " 7"), "push=0");
  EXPECT_EQ(ask(*a, "push " + std::to_string(second) + " 8"), "push=0");

  // B maps every used slot's ring while it joins.
  auto b = start("200");
  EXPECT_EQ(ask(*b, "pull " + std::to_string(first) + " 0"), "pull=0 value=7 kind=128");
  EXPECT_EQ(ask(*b, "pull " + std::to_string(second) + " 0"), "pull=0 value=8 kind=128");
  EXPECT_EQ(ask(*b, "slot " + std::to_string(first)), "target=42 users=3 head=1 size=360");

  // A leaves its rings: B still holds them.
  EXPECT_EQ(ask(*a, "unmapall"), "unmapped");
  EXPECT_EQ(ask(*b, "slot " + std::to_string(first)), "target=42 users=2 head=1 size=360");
  EXPECT_TRUE(ringExists(ring1));
  EXPECT_TRUE(ringExists(ring2));
  EXPECT_EQ(ask(*b, "pull " + std::to_string(first) + " 0"), "pull=0 value=7 kind=128");

  // B, the last user, leaves: the slots are free and keep the rings for
  // their targets.
  EXPECT_EQ(ask(*b, "unmapall"), "unmapped");
  EXPECT_EQ(ask(*b, "slot " + std::to_string(first)), "target=-1 users=0 head=1 size=360");
  EXPECT_EQ(ask(*b, "slot " + std::to_string(second)), "target=-1 users=0 head=1 size=360");
  EXPECT_TRUE(ringExists(ring1));
  EXPECT_TRUE(ringExists(ring2));

  // Another target gets a slot that never held a ring, and a fresh ring.
  int other = -1;
  std::string ring3;
  parseLoad(ask(*a, "load 50"), other, ring3);
  EXPECT_NE(other, first);
  EXPECT_NE(other, second);
  EXPECT_EQ(ask(*a, "pull " + std::to_string(other) + " 0"), "pull=0 value=0 kind=0");
  EXPECT_EQ(ask(*a, "slot " + std::to_string(other)), "target=50 users=1 head=0 size=360");
  // Target 42 runs again: its slot, and its ring with its sample.
  int again = -1;
  std::string ring4;
  parseLoad(ask(*a, "load 42"), again, ring4);
  EXPECT_EQ(again, first);
  EXPECT_EQ(ring4, ring1);
  EXPECT_EQ(ask(*a, "pull " + std::to_string(again) + " 0"), "pull=0 value=7 kind=128");
  EXPECT_EQ(ask(*a, "slot " + std::to_string(again)), "target=42 users=1 head=1 size=360");
}

}  // namespace
