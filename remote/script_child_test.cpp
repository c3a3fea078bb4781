#include "remote/script_child.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class ScriptChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktscXXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { (void)std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string file(const std::string &name, const std::string &text) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
  // Runs the loop's part: drain while the marker exists, bounded.
  bool waitMarkerGone(remote::ScriptChild &c, const std::string &marker, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
      remote::WaitDrainingOutput({&c}, -1, 50);
      if (!exists(marker)) return true;
    }
    return false;
  }
  std::string dir_;
};

TEST_F(ScriptChildTest, LargeOutputDoesNotBlockAndFirst4096BytesAreKept) {
  // 1 MiB: far beyond what a pipe holds.
  std::string script = file("big.sh", "i=0; while [ $i -lt 1024 ]; do printf '%01024d' $i; i=$((i+1)); done\n");
  std::string marker = file("big.active", "");
  remote::ScriptChild c;
  ASSERT_TRUE(remote::CreateScriptChild("/bin/sh", "", script, marker, c));
  ASSERT_TRUE(waitMarkerGone(c, marker, 20000));
  std::string out = remote::ReadScriptOutput(c);
  char first[1025];
  std::snprintf(first, sizeof first, "%01024d", 0);
  ASSERT_EQ(out.size(), remote::kScriptOutputLimit);
  EXPECT_EQ(out.substr(0, 1024), first);
  remote::ReleaseScriptChild(c);
}

TEST_F(ScriptChildTest, StderrJoinsStdoutAndPathsAreNotParsed) {
  // A file name with blanks and a quote reaches the interpreter as one word.
  std::string script = file("it's a test.sh", "echo out; echo err 1>&2\n");
  std::string marker = file("m $(x).active", "");
  remote::ScriptChild c;
  ASSERT_TRUE(remote::CreateScriptChild("/bin/sh", "", script, marker, c));
  ASSERT_TRUE(waitMarkerGone(c, marker, 10000));
  EXPECT_EQ(remote::ReadScriptOutput(c), "out\nerr\n");
  remote::ReleaseScriptChild(c);
}

TEST_F(ScriptChildTest, KillEndsTheWholeProcessGroup) {
  std::string pidFile = dir_ + "/grandchild.pid";
  std::string script = file("loop.sh", "sleep 60 & echo $! > '" + pidFile + "'; wait\n");
  std::string marker = file("loop.active", "");
  remote::ScriptChild c;
  ASSERT_TRUE(remote::CreateScriptChild("/bin/sh", "", script, marker, c));
  for (int i = 0; i < 200 && !exists(pidFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pid_t grandchild = 0;
  std::ifstream(pidFile) >> grandchild;
  ASSERT_GT(grandchild, 0);
  ASSERT_TRUE(remote::KillScriptChild(c));
  remote::ReleaseScriptChild(c);
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    remote::ReapScriptChildren();
    // A killed orphan may stay a zombie until whoever adopted it reaps it.
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(grandchild) + "/stat"), stat);
    size_t paren = stat.rfind(')');
    gone = stat.empty() || (paren != std::string::npos && stat.compare(paren + 2, 1, "Z") == 0);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_TRUE(gone);
  EXPECT_TRUE(exists(marker));  // the agent removes it after a kill
}

}  // namespace
