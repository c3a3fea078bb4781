// Apps joining the app table from real processes (tests/ktapp), with an
// in-test reader on the log writer's pipe that collects their log lines.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/pipe.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "tests/log_reader.h"
#include "tests/test_root.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
using kttest::LogReader;

class AppTableXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    // No log writer program in the home folder: the in-test reader is it.
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
  }

  // Starts an app and waits until it has joined (or failed to).
  std::unique_ptr<Child> start(const std::string &window, int kind) {
    auto c = std::make_unique<Child>("ktapp", std::vector<std::string>{window, std::to_string(kind)});
    EXPECT_TRUE(c->waitForLine("ready")) << window << ": " << c->output();
    return c;
  }
  static bool has(Child &c, const std::string &line) { return c.output().find(line + "\n") != std::string::npos; }
  static bool ask(Child &c, const std::string &cmd, const std::string &answer) {
    return c.writeLine(cmd) && c.waitForLine(answer);
  }

};

TEST_F(AppTableXproc, TwoAppsJoinAndTheFirstIsTheAquirerApp) {
  auto a = start("100", 1);
  EXPECT_TRUE(has(*a, "recovery=0"));
  EXPECT_TRUE(has(*a, "complete=0"));
  EXPECT_TRUE(has(*a, "slot=0 aquirer=1 count=1"));
  auto b = start("200", 3);
  EXPECT_TRUE(has(*b, "startup=0"));
  EXPECT_TRUE(has(*b, "slot=1 aquirer=0 count=2"));
  EXPECT_TRUE(ask(*a, "state", "slot=0 aquirer=1 count=2"));

  EXPECT_TRUE(log_->waitFor("Info\tAquirer\t"));
  EXPECT_TRUE(log_->waitFor("\tStartup: New App 0x100 Added at 0.\n"));
  EXPECT_TRUE(log_->waitFor("\tStartup: New App 0x200 Added at 1.\n"));
  EXPECT_TRUE(log_->waitFor("\tCleanAppList: Valid App found at 0, hWnd 0x100, pipe 0x"));
  EXPECT_TRUE(log_->waitFor("Info\tAquirer\t"));
  EXPECT_TRUE(log_->waitFor("\tStartup: Complete:  App 1\n"));
  EXPECT_TRUE(log_->waitFor("\tStartupComplete:  App 1\n"));

  EXPECT_TRUE(ask(*b, "quit", "closed=0"));
  EXPECT_EQ(b->wait(), 0);
  EXPECT_TRUE(log_->waitFor("Debug\tAquirer\t"));
  EXPECT_TRUE(log_->waitFor("\tCloseApp: Removing App 1, Num Apps Remaining 1, App: 0x200\n"));
  EXPECT_TRUE(ask(*a, "state", "slot=0 aquirer=1 count=1"));
}

TEST_F(AppTableXproc, KilledAquirerAppIsRemovedAndTheNextAppTakesOver) {
  auto a = start("100", 1);
  auto b = start("200", 3);
  a->kill(SIGKILL);
  a->wait();

  auto c = start("300", 1);
  EXPECT_TRUE(has(*c, "recovery=1"));
  EXPECT_TRUE(has(*c, "slot=0 aquirer=1 count=2"));  // the dead app's slot is free again
  EXPECT_TRUE(ask(*b, "state", "slot=1 aquirer=0 count=2"));
  // Taking back the slot of an app whose process ended is routine, and so
  // is taking over the role of an aquirer app that ended: said, not as an
  // Error.
  EXPECT_TRUE(log_->waitFor("\tCleanAppList: App 0x100 no longer exists.\n"));
  for (const std::string &line : log_->matching("\tCleanAppList: App 0x100 no longer exists.\n"))
    EXPECT_EQ(line.rfind("Info\t", 0), 0u) << line;
  EXPECT_TRUE(log_->waitFor("\tCleanAppList: Aquirer App is dead !!!\n"));
  for (const std::string &line : log_->matching("\tCleanAppList: Aquirer App is dead !!!\n"))
    EXPECT_EQ(line.rfind("Info\t", 0), 0u) << line;
  EXPECT_TRUE(log_->waitFor("\tStartup: Starting, App: 0x300 RecoveryReq: 1\n"));
  for (const std::string &line : log_->matching("Error\t")) ADD_FAILURE() << line;
}

TEST_F(AppTableXproc, KilledOtherAppIsRemovedWithoutRecovery) {
  auto a = start("100", 1);
  auto b = start("200", 3);
  b->kill(SIGKILL);
  b->wait();
  auto c = start("300", 3);
  EXPECT_TRUE(has(*c, "recovery=0"));
  EXPECT_TRUE(has(*c, "slot=1 aquirer=0 count=2"));
  EXPECT_TRUE(ask(*a, "state", "slot=0 aquirer=1 count=2"));
  EXPECT_TRUE(log_->waitFor("\tCleanAppList: App 0x200 no longer exists.\n"));
  for (const std::string &line : log_->matching("\tCleanAppList: App 0x200 no longer exists.\n"))
    EXPECT_EQ(line.rfind("Info\t", 0), 0u) << line;
  EXPECT_EQ(log_->count("Aquirer App is dead"), 0);
}

TEST_F(AppTableXproc, NinthAppFindsNoFreeSlot) {
  std::vector<std::unique_ptr<Child>> apps;
  for (int i = 0; i < 8; ++i) {
    apps.push_back(start(std::to_string(100 + i), 1));
    EXPECT_TRUE(has(*apps.back(), "slot=" + std::to_string(i) + (i == 0 ? " aquirer=1" : " aquirer=0") +
                                      " count=" + std::to_string(i + 1)));
  }
  auto ninth = start("200", 1);
  EXPECT_TRUE(has(*ninth, "startup=1"));
  EXPECT_NE(ninth->output().find("slot=-1 "), std::string::npos);
  EXPECT_NE(ninth->output().find(" count=8\n"), std::string::npos);
  EXPECT_TRUE(ask(*apps[0], "state", "slot=0 aquirer=1 count=8"));
  EXPECT_TRUE(log_->waitFor("Error\tAquirer\t"));
  EXPECT_TRUE(log_->waitFor("\tStartup: No free app location located. Cannot start\n"));
}

TEST_F(AppTableXproc, StartupTwiceWithOneWindowKeepsOneSlot) {
  auto a = start("100", 1);
  EXPECT_TRUE(ask(*a, "startup", "startup=0"));
  EXPECT_TRUE(ask(*a, "state", "slot=0 aquirer=1 count=1"));
  EXPECT_TRUE(log_->waitFor("\tStartup: Duplicate Client attempting to startup Aquirer, repeating 0.\n"));
  // A later app still finds the first one alive and takes the next slot.
  auto b = start("200", 1);
  EXPECT_TRUE(has(*b, "slot=1 aquirer=0 count=2"));
}

TEST_F(AppTableXproc, ServiceWindowIsFoundByGetAppID) {
  auto console = start("100", 1);
  auto service = start("ffffffff", 2);
  EXPECT_TRUE(has(*service, "slot=1 aquirer=0 count=2"));
  EXPECT_TRUE(ask(*console, "appid ffffffff", "appid=1"));
  EXPECT_TRUE(ask(*console, "appid 999", "appid=-1"));
  EXPECT_TRUE(log_->waitFor("\tStartup: New App 0xffffffff Added at 1.\n"));
}

TEST_F(AppTableXproc, AppsStartingTogetherTakeDistinctSlotsAndOneAquirer) {
  // Several rounds: a race that loses only sometimes still shows.
  for (int round = 0; round < 4; ++round) {
    std::vector<std::unique_ptr<Child>> apps;
    for (int i = 0; i < 6; ++i)
      apps.push_back(std::make_unique<Child>(
          "ktapp", std::vector<std::string>{std::to_string(100 + 10 * round + i), "1"}));
    for (auto &app : apps) {
      ASSERT_TRUE(app->waitForLine("ready")) << app->output();
      EXPECT_TRUE(has(*app, "startup=0")) << app->output();
    }
    std::set<int> slots;
    int aquirers = 0;
    for (auto &app : apps) {
      ASSERT_TRUE(app->writeLine("state"));
      int slot = -1, aquirer = -1, count = -1;
      std::string line = app->nextLine();
      ASSERT_EQ(std::sscanf(line.c_str(), "slot=%d aquirer=%d count=%d", &slot, &aquirer, &count), 3) << line;
      EXPECT_EQ(count, 6) << "round " << round;
      slots.insert(slot);
      aquirers += aquirer;
    }
    EXPECT_EQ(slots.size(), 6u) << "round " << round;
    EXPECT_EQ(aquirers, 1) << "round " << round;
    for (auto &app : apps) {
      EXPECT_TRUE(ask(*app, "quit", "closed=0"));
      EXPECT_EQ(app->wait(), 0);
    }
  }
}

}  // namespace
