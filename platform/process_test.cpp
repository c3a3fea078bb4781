#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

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

namespace {

TEST(Process, DetachedChildInheritsNoDescriptors) {
  // A descriptor without close-on-exec, as a host program might leave one.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  char tmpl[] = "/tmp/ktfdXXXXXX";
  int out = mkstemp(tmpl);
  ASSERT_GE(out, 0);
  close(out);
  std::string script = std::string("ls /proc/self/fd > ") + tmpl;
  pid_t pid = platform::process::startDetached("/bin/sh", {"-c", script});
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 500 && platform::process::isAlive(pid); ++i) platform::clock::sleepMs(10);
  FILE *f = fopen(tmpl, "r");
  ASSERT_NE(f, nullptr);
  char line[64];
  std::vector<int> seen;
  while (fgets(line, sizeof line, f)) seen.push_back(atoi(line));
  fclose(f);
  unlink(tmpl);
  close(fds[0]);
  close(fds[1]);
  // 0-2 and the descriptor ls itself opens to read the folder.
  for (int fd : seen) EXPECT_TRUE(fd <= 3) << "inherited descriptor " << fd;
}

}  // namespace
