// Every program as an operator starts it, as a real process on a test root:
// "/?", "-h" and "--help" print the usage and end with exit code 0 without
// making or changing a file; a user store that cannot be read (cut, garbled,
// emptied) is refused in one line naming the file, the cause and what to do,
// on stderr and (for the programs a person starts from the desktop) once in
// today's log file, with exit code 1, and is left as it was. Without a
// display no box is shown (tests/journeys/journey_refusals.py reads the boxes).
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "logger/daily_log.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "tests/damaged_store.h"
#include "tests/foreign_store.h"
#include "tests/test_root.h"

namespace {

using kttest::Child;

// Every file and folder under `folder`, with its size and change time.
void listTree(const std::string &folder, std::set<std::string> &out) {
  DIR *d = opendir(folder.c_str());
  if (d == nullptr) return;
  while (dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) continue;
    out.insert(path + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec));
    if (S_ISDIR(st.st_mode)) listTree(path, out);
  }
  closedir(d);
}

class ProgramsXproc : public ::testing::Test {
 protected:
  void SetUp() override { setenv("QT_QPA_PLATFORM", "offscreen", 1); }
  // Runs a program of the bin folder with its error stream joined to its
  // output; its exit code (-1 when it did not end within `ms`).
  int run(const std::string &program, std::vector<std::string> args, std::string &output, int ms = 30000) {
    args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" 2>&1", kttest::binPath(program)});
    Child child("/bin/sh", args);
    const int rc = child.wait(ms);
    output = child.output();
    return rc;
  }
  kttest::TestRoot root_;
};

TEST_F(ProgramsXproc, EveryProgramPrintsItsUsageAndTouchesNothing) {
  const char *programs[] = {"KeltraneService", "KeltraneLogger",   "KeltraneIcmp", "Remote",   "RemoteConfig",
                            "ktscript",        "Keltrane",         "Keltrane-Alerter", "BandrowHost", "ktregsvr",
                            "default_layout"};
  std::set<std::string> before;
  listTree(root_.path(), before);
  for (const char *program : programs) {
    for (const char *ask : {"/?", "-h", "--help"}) {
      SCOPED_TRACE(std::string(program) + " " + ask);
      std::string output;
      EXPECT_EQ(run(program, {ask}, output), 0);
      EXPECT_EQ(output.rfind(std::string("usage: ") + program, 0), 0u) << output;
    }
  }
  // Also after other words, as a first-time user types it.
  std::string output;
  EXPECT_EQ(run("Remote", {"/debug", "--help"}, output), 0);
  EXPECT_EQ(output.rfind("usage: Remote", 0), 0u) << output;
  std::set<std::string> after;
  listTree(root_.path(), after);
  EXPECT_EQ(after, before);
}

TEST_F(ProgramsXproc, AStoreThatCannotBeReadIsRefusedInOneLineAndLeftAlone) {
  const std::vector<kttest::DamagedStore> cases = kttest::damagedStores();
  const std::string file = platform::registry::hiveFile(platform::registry::Hive::User);
  struct Program {
    const char *name;
    std::vector<std::string> args;
    const char *outcome;
    bool logged;  // said in today's log file too
  } programs[] = {
      {"default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"}, "nothing is loaded", false},
      {"Remote", {"/debug"}, "the agent stops", false},
      {"Keltrane", {}, "the console stops", true},
      {"Keltrane-Alerter", {}, "the alerter stops", true},
      {"BandrowHost", {}, "the band host stops", true},
  };
  const std::string logFile = ktlog::DailyLogFilePath(platform::clock::wallTime());
  for (const kttest::DamagedStore &c : cases) {
    for (const Program &p : programs) {
      SCOPED_TRACE(std::string(c.name) + " " + p.name);
      std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
      std::remove(logFile.c_str());
      std::string output;
      EXPECT_EQ(run(p.name, p.args, output), 1);
      const std::string line = std::string(p.name) + ": cannot read the store " + file + " (" + c.reason + "), " +
                               p.outcome + ". Restore a copy of the file, or move it aside to start afresh with an "
                               "empty store.";
      EXPECT_EQ(output, line + "\n");
      if (p.logged) {
        const std::string today = kttest::readWholeFile(logFile);
        EXPECT_TRUE(today.starts_with("Error\tClient\t")) << today;
        EXPECT_TRUE(today.ends_with("\t" + line + "\r\n")) << today;
        EXPECT_EQ(std::count(today.begin(), today.end(), '\n'), 1) << today;
      }
      EXPECT_TRUE(kttest::readWholeFile(file) == c.bytes) << "the store was written to";
    }
  }
}

// A sound SQLite file of another program where the store belongs (another
// table, or our table name with other columns) is refused by every program
// that opens the store, with what the file holds, and left byte for byte as
// it was with no -wal, -shm or -journal file beside it: the check reads it
// before anything is written, the journal mode included.
TEST_F(ProgramsXproc, AStoreOfAnotherProgramIsRefusedWithWhatItHoldsAndLeftByteForByte) {
  const std::string file = platform::registry::hiveFile(platform::registry::Hive::User);
  const std::vector<kttest::ForeignStore> cases = kttest::foreignStores(root_.path() + "/scratch.db");
  ASSERT_TRUE(platform::paths::ensureFolder(platform::paths::userConfigFolder(), 0700));
  struct Program {
    const char *name;
    std::vector<std::string> args;
    const char *outcome;
    bool logged;  // said in today's log file too
  } programs[] = {
      {"default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"}, "nothing is loaded", false},
      {"Remote", {"/debug"}, "the agent stops", false},
      {"Keltrane", {}, "the console stops", true},
      {"Keltrane-Alerter", {}, "the alerter stops", true},
      {"BandrowHost", {}, "the band host stops", true},
      {"KeltraneService", {"/debug"}, "the service stops", true},
      {"KeltraneLogger", {}, "the log writer stops", true},
  };
  const std::string logFile = ktlog::DailyLogFilePath(platform::clock::wallTime());
  for (const kttest::ForeignStore &c : cases) {
    for (const Program &p : programs) {
      SCOPED_TRACE(std::string(c.name) + " " + p.name);
      std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
      ASSERT_EQ(kttest::sideFiles(file), "");
      std::remove(logFile.c_str());
      std::string output;
      EXPECT_EQ(run(p.name, p.args, output), 1);
      const std::string line = std::string(p.name) + ": cannot use the store " + file + " (" + c.reason + "), " +
                               p.outcome + ". The file is another program's, not a Keltrane store: move it aside "
                               "to start afresh with an empty store.";
      EXPECT_EQ(output, line + "\n");
      if (p.logged) {
        const std::string today = kttest::readWholeFile(logFile);
        EXPECT_NE(today.find("\t" + line + "\r\n"), std::string::npos) << today;
      }
      EXPECT_TRUE(kttest::readWholeFile(file) == c.bytes) << "the file was changed";
      EXPECT_EQ(kttest::sideFiles(file), "");
    }
  }
}

}  // namespace
