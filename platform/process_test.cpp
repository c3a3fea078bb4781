#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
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

namespace {

// The state letter of process `pid` ('Z' for a zombie), 0 when there is no
// such process. Looks without waiting for it (isAlive would reap it).
char processState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// A started child that ends, by itself or killed, is reaped by this process
// without anyone asking (no zombie stays), and with its errors relayed what
// it wrote on stderr reaches this process's stderr; discarded, nothing does.
TEST(Process, AnEndedChildIsReapedAtOnceAndItsErrorsReachOurStderr) {
  char path[] = "/tmp/ktstderrXXXXXX";
  const int into = mkstemp(path);
  ASSERT_GE(into, 0);
  fflush(stderr);
  const int saved = dup(2);
  dup2(into, 2);
  const pid_t relayed = startDetached("/bin/sh", {"-c", "echo 'the reason it gives' >&2; exit 3"},
                                      ChildErrors::relayed);
  const pid_t discarded = startDetached("/bin/sh", {"-c", "echo 'nobody reads this' >&2"});
  const pid_t killed = startDetached("/bin/sleep", {"30"}, ChildErrors::relayed);
  ASSERT_GT(relayed, 0);
  ASSERT_GT(discarded, 0);
  ASSERT_GT(killed, 0);
  kill(killed, SIGKILL);
  bool gone = false, told = false;
  for (int i = 0; i < 1000 && !(gone && told); ++i) {
    gone = processState(relayed) == 0 && processState(discarded) == 0 && processState(killed) == 0;
    told = lseek(into, 0, SEEK_END) > 0;
    if (!(gone && told)) platform::clock::sleepMs(10);
  }
  dup2(saved, 2);
  close(saved);
  close(into);
  EXPECT_TRUE(gone) << "states " << processState(relayed) << processState(discarded) << processState(killed);
  std::ifstream in(path);
  std::stringstream said;
  said << in.rdbuf();
  unlink(path);
  EXPECT_EQ(said.str(), "the reason it gives\n");
}

}  // namespace
