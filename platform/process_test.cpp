#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "platform/clock.h"

namespace {

using namespace platform::process;

TEST(Process, UserNameIsNotEmpty) {
  std::string u = userName();
  EXPECT_FALSE(u.empty());
  EXPECT_LE(u.size(), 256u);
}

TEST(Process, StartDetachedRunsAndIsReaped) {
  pid_t pid = startDetached("/bin/sleep", {"30"});
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(isAlive(pid));
  EXPECT_NE(getsid(pid), getsid(0));  // its own session
  kill(pid, SIGKILL);
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = !isAlive(pid);
    if (!gone) platform::clock::sleepMs(10);
  }
  EXPECT_TRUE(gone);
}

TEST(Process, MissingProgramIsRefused) {
  EXPECT_EQ(startDetached("/nonexistent/KeltraneLogger"), -1);
  EXPECT_FALSE(isAlive(-1));
}

}  // namespace
