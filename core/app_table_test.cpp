// Joining inside one process, where time must be stepped: the wait of
// StartupComplete for the aquirer app's pipe, and a fresh system's MapId.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/app_state.h"
#include "core/logger_testing.h"
#include "core/pipes.h"
#include "core/shared_app_table.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/shm.h"

namespace {

class AppTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktaXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
    platform::clock::install(&clock_);
    ResetSharedAppTableForTesting();
    LoggerResetForTesting();
    platform::registry::Key key;
    platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", key);
    key.writeString("HomePath", root_ + "/");
    // No log writer is started: the programs' folder holds one, and one
    // that comes up while a case runs would make the first reconnect pause
    // on the installed test clock at a moment of its own.
    LoggerSetProgramFolderForTesting(root_ + "/");
  }
  void TearDown() override {
    CTargets::Shutdown(0x51);
    CTargets::CloseApp(0x51, true);
    appPipe_.stop();
    ktcore::state().liveness.close();
    ktcore::state().joining.close();
    ktcore::state().barrier.close();
    LoggerResetForTesting();
    ResetSharedAppTableForTesting();
    LoggerSetProgramFolderForTesting("");
    platform::clock::install(nullptr);
    unsetenv("KELTRANE_ROOT");
    (void)std::system(("rm -rf '" + root_ + "'").c_str());
  }
  std::string root_;
  platform::clock::TestClock clock_{5000};
  ktcore::AppPipeServer appPipe_;
};

TEST_F(AppTableTest, StartupCompleteGivesUpAfter59SecondsWithoutThePipe) {
  EXPECT_FALSE(CTargets::CleanAppList());
  SharedAppTable *t = GetSharedAppTable();
  EXPECT_EQ(t->MapId, 5000);  // a fresh system takes the tick as its map id
  ASSERT_EQ(CTargets::Startup(0x51, 1), 0);
  EXPECT_EQ(t->IsStartingUp, 1);
  EXPECT_EQ(t->MapsNew, 0);
  uint32_t before = clock_.tickMs();
  EXPECT_EQ(CTargets::StartupComplete(), 1);
  EXPECT_EQ(clock_.tickMs() - before, 59000u);
  EXPECT_EQ(t->IsStartingUp, 0);
}

// An app that left while it joined (a service stopped during its start)
// waits for no pipe: nothing will open it.
TEST_F(AppTableTest, StartupCompleteOfAnAppThatLeftReturnsAtOnce) {
  CTargets::CleanAppList();
  ASSERT_EQ(CTargets::Startup(0x51, 1), 0);
  CTargets::Shutdown(0x51);
  uint32_t before = clock_.tickMs();
  EXPECT_EQ(CTargets::StartupComplete(), 1);
  EXPECT_EQ(clock_.tickMs(), before);
  EXPECT_EQ(GetSharedAppTable()->IsStartingUp, 0);
}

TEST_F(AppTableTest, StartupCompleteReturnsOnceThePipeIsOpen) {
  ASSERT_EQ(appPipe_.start(0x51, nullptr), 0);
  CTargets::CleanAppList();
  ASSERT_EQ(CTargets::Startup(0x51, 1), 0);
  EXPECT_TRUE(CTargets::IsAppAquirer());
  ASSERT_EQ(CTargets::OpenClientPipe(0x51), 0);
  uint32_t before = clock_.tickMs();
  EXPECT_EQ(CTargets::StartupComplete(), 0);
  EXPECT_EQ(clock_.tickMs(), before);
  EXPECT_EQ(CTargets::OpenClientPipe(0x77), 1);  // not registered

  // A second look at the table from this process finds this app valid.
  EXPECT_FALSE(CTargets::CleanAppList());
  EXPECT_EQ(CTargets::GetDllCount(), 1);
  EXPECT_EQ(CTargets::CloseApp(0x51, true), 0);
  EXPECT_EQ(CTargets::CloseApp(0x51, true), 1);
  EXPECT_EQ(CTargets::GetDllCount(), 0);
}

TEST_F(AppTableTest, AJoiningAppIsNotTakenForADeadOne) {
  CTargets::CleanAppList();
  ASSERT_EQ(CTargets::Startup(0x51, 1), 0);
  // Alive, its pipe not opened yet: another app's clean-up keeps it.
  EXPECT_FALSE(CTargets::CleanAppList());
  EXPECT_EQ(CTargets::GetAppID(0x51), 0);
  EXPECT_EQ(CTargets::GetDllCount(), 1);
  // Once it gave up waiting for its pipe, the pipe counts as dead.
  EXPECT_EQ(CTargets::StartupComplete(), 1);
  CTargets::CleanAppList();
  EXPECT_EQ(CTargets::GetAppID(0x51), -1);
  EXPECT_EQ(CTargets::GetDllCount(), 0);
}

// An app whose start-up ends without StartupComplete - it bailed, or it
// was asked to leave while it joined - leaves no start-up flag behind for
// the next app's CleanAppList to reset (and report as an Error).
TEST_F(AppTableTest, AStartUpThatEndsEarlyLeavesNoStartUpFlag) {
  SharedAppTable *t = GetSharedAppTable();
  CTargets::CleanAppList();
  ASSERT_EQ(CTargets::Startup(0x51, 1), 0);
  ASSERT_EQ(t->IsStartingUp, 1);
  EXPECT_EQ(CTargets::Shutdown(0x51), 0);
  EXPECT_EQ(t->IsStartingUp, 0);
  EXPECT_EQ(CTargets::CloseApp(0x51, true), 0);
  EXPECT_EQ(CTargets::GetDllCount(), 0);

  // No free slot: the start-up bails.
  for (int i = 0; i < kMaxApps; ++i) t->AppWindow[i] = 0x100 + i;
  EXPECT_EQ(CTargets::Startup(0x52, 1), 1);
  EXPECT_EQ(t->IsStartingUp, 0);
  for (int i = 0; i < kMaxApps; ++i) t->AppWindow[i] = 0;
}

TEST_F(AppTableTest, AFreshSystemRemovesTheMapsOfEarlierRuns) {
  using platform::shm::SharedMap;
  for (const char *name : {"KtrSharedGlobal-77", "KtrSharedThread-77", "KtrTargetHistory3-77"})
    ASSERT_TRUE(SharedMap::createOrOpen(name, 4096).valid());
  ASSERT_NE(GetSharedAppTable(), nullptr);
  EXPECT_FALSE(CTargets::CleanAppList());
  for (const char *name : {"KtrSharedGlobal-77", "KtrSharedThread-77", "KtrTargetHistory3-77"})
    EXPECT_FALSE(SharedMap::open(name).valid()) << name;
  EXPECT_TRUE(SharedMap::open("KtrSharedAppTable").valid());  // the table itself stays
}

}  // namespace

namespace {

// The lines of a change of the aquirer app name the program with its pid in
// one clause each: "this program, <program> (pid <n>)" closes before the
// semicolon that follows it, without a stray comma.
TEST(PollingLines, AHandOverNamesTheNewHolderAndTheOneBefore) {
  EXPECT_EQ(ktcore::PollingHandedOverLine(1, 1100, true, 2),
            "The aquirer app is now this program, the console (Keltrane) (pid 1100); the service (KeltraneService) "
            "handed it over in order.");
  EXPECT_EQ(ktcore::PollingHandedOverLine(2, 7, false, 1),
            "The aquirer app is now the service (KeltraneService) (pid 7); the console (Keltrane) handed it over in "
            "order.");
}

}  // namespace
