#include "core/shared_app_table.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace {

class SharedAppTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktaXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
    ResetSharedAppTableForTesting();
  }
  void TearDown() override {
    ResetSharedAppTableForTesting();
    unsetenv("KELTRANE_ROOT");
    (void)std::system(("rm -rf " + root_).c_str());
  }
  std::string root_;
};

TEST_F(SharedAppTableTest, EveryOffsetOfTheTable) {
  struct Field {
    size_t offset, expected;
  } fields[] = {
      {offsetof(SharedAppTable, DebugLogging), 0},        {offsetof(SharedAppTable, LoggerReconnected), 1},
      {offsetof(SharedAppTable, LoggerStartTime), 4},     {offsetof(SharedAppTable, MapId), 8},
      {offsetof(SharedAppTable, StopServerPipe), 12},     {offsetof(SharedAppTable, DataListenerRunning), 13},
      {offsetof(SharedAppTable, CommandListenerRunning), 14}, {offsetof(SharedAppTable, IsShuttingDown), 15},
      {offsetof(SharedAppTable, ServerPipeStopEvent), 16}, {offsetof(SharedAppTable, ServerPipeCount), 20},
      {offsetof(SharedAppTable, NoTargets), 24},          {offsetof(SharedAppTable, NoThreads), 28},
      {offsetof(SharedAppTable, MapsNew), 32},            {offsetof(SharedAppTable, DllCount), 36},
      {offsetof(SharedAppTable, AquirerApp), 40},         {offsetof(SharedAppTable, AppWindow), 44},
      {offsetof(SharedAppTable, AppPipe), 76},            {offsetof(SharedAppTable, AppMessageSeq), 108},
      {offsetof(SharedAppTable, AppType), 140},           {offsetof(SharedAppTable, MaxGlobalSize), 148},
      {offsetof(SharedAppTable, MaxAvailThreads), 152},   {offsetof(SharedAppTable, ServerPipe), 156},
      {offsetof(SharedAppTable, PostsSent), 160},         {offsetof(SharedAppTable, PostsRec), 164},
      {offsetof(SharedAppTable, PipesSent), 168},         {offsetof(SharedAppTable, PipesRec), 172},
      {offsetof(SharedAppTable, StopAllCount), 176},      {offsetof(SharedAppTable, DataSocket), 180},
      {offsetof(SharedAppTable, CommandSocket), 184},     {offsetof(SharedAppTable, ReceiverCount), 188},
      {offsetof(SharedAppTable, IsStartingUp), 192},
  };
  for (const Field &f : fields) EXPECT_EQ(f.offset, f.expected);
  EXPECT_EQ(sizeof(SharedAppTable), 193u);
}

TEST_F(SharedAppTableTest, NewTableHoldsItsFirstValues) {
  SharedAppTable *t = GetSharedAppTable();
  ASSERT_NE(t, nullptr);
  unsigned char expected[193] = {};
  expected[32] = 1;                                     // MapsNew
  std::memset(expected + 40, 0xFF, 4);                  // AquirerApp = -1
  EXPECT_EQ(std::memcmp(t, expected, sizeof expected), 0);

  // A second mapping (as another process would get) sees the same table.
  t->DllCount = 3;
  ResetSharedAppTableForTesting();
  SharedAppTable *again = GetSharedAppTable();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->DllCount, 3);
  EXPECT_EQ(again->MapsNew, 1);
}

}  // namespace
