// The log writer KeltraneLogger as a real program in a temporary root: client
// processes send it `LoggerMessage` bytes over its pipe; it writes the day's
// file, deletes old files at start, ends on a quit message and runs once per
// user.
#include "platform/paths.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "tests/damaged_store.h"
#include "tests/test_root.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace pipe = platform::pipe;
using kttest::Child;
using kttest::TestRoot;

std::string pipeName() { return "\\\\.\\pipe\\KeltraneLogger" + platform::process::userName(); }

std::string logsFolder() { return platform::paths::dataFolder() + "/Logs"; }

// "logMM-DD-YYYY.txt" of the local date `daysBack` days before now.
std::string dailyName(int daysBack = 0) {
  time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  t.tm_hour = 12;
  t.tm_mday -= daysBack;
  t.tm_isdst = -1;
  mktime(&t);
  char buf[96];
  std::snprintf(buf, sizeof buf, "log%02d-%02d-%04d.txt", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  return buf;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Kind 1: 01, the line's bytes, 00.
std::string lineMessage(const std::string &line) { return std::string("\x01", 1) + line + std::string("\0", 1); }

// Connects to the running log writer, waiting up to 10 s for its pipe.
pipe::Pipe connectLogger() {
  pipe::Error e = pipe::Error::None;
  pipe::Pipe p = pipe::Pipe::connect(pipeName(), 10000, &e);
  EXPECT_TRUE(p.valid()) << pipe::toString(e);
  return p;
}

bool send(pipe::Pipe &p, const std::string &message) {
  return p.write(message.data(), message.size(), 5000) == pipe::Error::None;
}

// Waits up to 10 s until `path` holds at least `size` bytes.
bool waitForSize(const std::string &path, uintmax_t size) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::error_code ec;
    if (fs::file_size(path, ec) >= size && !ec) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void quit(pipe::Pipe &p) { ASSERT_TRUE(send(p, std::string("\x03\0", 2))); }

TEST(LoggerXproc, LinesOfSeveralClientProcessesLandInTodaysFile) {
  TestRoot root;
  Child logger("KeltraneLogger", {});
  { pipe::Pipe ready = connectLogger(); }

  // One line checked byte for byte: the client's LF is stored as CR LF.
  {
    pipe::Pipe p = connectLogger();
    // The message as the table lays it out: kind 1, the line, one zero byte.
    const char message[] = "\x01" "Info\tAquirer\t3:46:45 PM 12/11/2026\tCleanAppList: Preparing\n";
    ASSERT_TRUE(send(p, std::string(message, sizeof message)));
  }
  const std::string first = "Info\tAquirer\t3:46:45 PM 12/11/2026\tCleanAppList: Preparing\r\n";
  const std::string file = logsFolder() + "/" + dailyName();
  ASSERT_TRUE(waitForSize(file, first.size()));
  EXPECT_EQ(readFile(file), first);

  constexpr int kClients = 4, kLines = 250;
  std::vector<pid_t> pids;
  for (int c = 0; c < kClients; ++c) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      pipe::Error e = pipe::Error::None;
      pipe::Pipe p = pipe::Pipe::connect(pipeName(), 10000, &e);
      if (!p.valid()) _exit(2);
      for (int i = 0; i < kLines; ++i) {
        std::string line = "Warning\tClient\t1:02:03 AM 01/02/2027\t" + std::to_string(c) + " line " +
                           std::to_string(i) + " " + std::string(64 + c * 40, static_cast<char>('a' + c)) + "\n";
        if (!send(p, lineMessage(line))) _exit(3);
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = -1;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "client " << pid;
  }

  size_t expectedSize = first.size();
  for (int c = 0; c < kClients; ++c)
    for (int i = 0; i < kLines; ++i)
      expectedSize += std::string("Warning\tClient\t1:02:03 AM 01/02/2027\t").size() + std::to_string(c).size() +
                      6 + std::to_string(i).size() + 1 + 64 + c * 40 + 2;
  ASSERT_TRUE(waitForSize(file, expectedSize));
  std::string text = readFile(file);
  ASSERT_EQ(text.size(), expectedSize);
  ASSERT_EQ(text.compare(0, first.size(), first), 0);

  // Every line whole, ended by CR LF, each client's lines in its order.
  std::map<int, int> next;
  size_t at = first.size();
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    std::string line = text.substr(at, end - at);
    ASSERT_EQ(line.find('\n'), std::string::npos);
    int c = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "Warning\tClient\t1:02:03 AM 01/02/2027\t%d line %d", &c, &i), 2) << line;
    EXPECT_EQ(i, next[c]++);
    EXPECT_EQ(line.substr(line.size() - (64 + c * 40)), std::string(64 + c * 40, static_cast<char>('a' + c)));
    at = end + 2;
  }
  EXPECT_EQ(next.size(), static_cast<size_t>(kClients));

  pipe::Pipe p = connectLogger();
  quit(p);
  EXPECT_EQ(logger.wait(10000), 0);
}

TEST(LoggerXproc, QuitMessageEndsTheProgramWithinFiveSeconds) {
  TestRoot root;
  Child logger("KeltraneLogger", {});
  pipe::Pipe p = connectLogger();
  auto start = std::chrono::steady_clock::now();
  quit(p);
  ASSERT_EQ(logger.wait(10000), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The pipe went with it.
  pipe::Error e = pipe::Error::None;
  EXPECT_FALSE(pipe::Pipe::connect(pipeName(), 0, &e).valid());
}

// A writer whose root was removed under it (a test's or a relocated
// install's) ends on its own instead of waiting for ever on a pipe nobody can
// find any more.
TEST(LoggerXproc, TheWriterEndsOnceItsRootIsGone) {
  TestRoot root;
  Child logger("KeltraneLogger", {});
  pipe::Pipe p = connectLogger();
  ASSERT_TRUE(p.valid());
  ASSERT_EQ(std::system(("rm -rf '" + root.path() + "'").c_str()), 0);
  EXPECT_EQ(logger.wait(20000), 0);
  // Nor does it make the folder again on its way out.
  EXPECT_FALSE(std::filesystem::exists(root.path()));
}

// A line that reaches the writer after its root was removed (a program of
// that root still on its way out) is not written: writing it would make the
// root again, and the writer, which ends only once its root is gone, would
// stay for ever.
TEST(LoggerXproc, ALateLineOfARemovedRootBringsItNotBack) {
  TestRoot root;
  Child logger("KeltraneLogger", {});
  pipe::Pipe p = connectLogger();
  ASSERT_TRUE(p.valid());
  ASSERT_TRUE(send(p, lineMessage("in time\n")));
  ASSERT_TRUE(waitForSize(logsFolder() + "/" + dailyName(), 9));
  ASSERT_EQ(std::system(("rm -rf '" + root.path() + "'").c_str()), 0);
  ASSERT_TRUE(send(p, lineMessage("too late\n")));
  EXPECT_EQ(logger.wait(20000), 0);
  EXPECT_FALSE(std::filesystem::exists(root.path()));
}

TEST(LoggerXproc, ASecondCopyForTheSameUserEndsAtOnce) {
  TestRoot root;
  Child first("KeltraneLogger", {});
  { pipe::Pipe ready = connectLogger(); }
  Child second("KeltraneLogger", {});
  EXPECT_EQ(second.wait(10000), 0);
  EXPECT_TRUE(platform::process::isAlive(first.pid()));

  pipe::Pipe p = connectLogger();
  ASSERT_TRUE(send(p, lineMessage("still here\n")));
  const std::string file = logsFolder() + "/" + dailyName();
  ASSERT_TRUE(waitForSize(file, 12));
  EXPECT_EQ(readFile(file), "still here\r\n");
  quit(p);
  EXPECT_EQ(first.wait(10000), 0);
}

TEST(LoggerXproc, OldFilesAreDeletedAtStartAndTheReReadSettingsApplyNextTime) {
  TestRoot root;
  fs::create_directories(logsFolder());
  const std::string today = dailyName(), yesterday = dailyName(1), old = dailyName(40), older = dailyName(400);
  const std::vector<std::string> others = {"Bandrow-debug.txt", "log.txt", "logxx-yy-zzzz.txt", "notes.log"};
  for (const std::string &f : {today, yesterday, old, older}) std::ofstream(logsFolder() + "/" + f) << f << "\r\n";
  for (const std::string &f : others) std::ofstream(logsFolder() + "/" + f) << "keep";

  platform::registry::Key app;
  ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", app),
            platform::registry::Status::Success);
  app.writeDword("LogSettingsDeleteOld", 0);
  app.writeDword("LogSettingsDeleteOlderThan", 30);

  {
    Child logger("KeltraneLogger", {});
    pipe::Pipe p = connectLogger();  // the start-up purge runs before the pipe opens
    EXPECT_TRUE(fs::exists(logsFolder() + "/" + old));  // deleting is off

    app.writeDword("LogSettingsDeleteOld", 1);
    app.writeDword("LogSettingsDeleteOlderThan", 0);
    ASSERT_TRUE(send(p, std::string("\x02\0", 2)));
    ASSERT_TRUE(send(p, lineMessage("after re-read\n")));
    std::string todayPath = logsFolder() + "/" + today;
    ASSERT_TRUE(waitForSize(todayPath, today.size() + 2 + 15));
    // A re-read deletes nothing by itself.
    EXPECT_TRUE(fs::exists(logsFolder() + "/" + old));
    EXPECT_TRUE(fs::exists(logsFolder() + "/" + yesterday));
    quit(p);
    ASSERT_EQ(logger.wait(10000), 0);
  }

  // The next start purges with the new limit (0 counts as 1 day).
  Child logger("KeltraneLogger", {});
  pipe::Pipe p = connectLogger();
  EXPECT_FALSE(fs::exists(logsFolder() + "/" + older));
  EXPECT_FALSE(fs::exists(logsFolder() + "/" + old));
  EXPECT_FALSE(fs::exists(logsFolder() + "/" + yesterday));
  EXPECT_EQ(readFile(logsFolder() + "/" + today), today + "\r\nafter re-read\r\n");
  for (const std::string &f : others) EXPECT_EQ(readFile(logsFolder() + "/" + f), "keep") << f;

  // The program's folder became the home folder.
  std::string home;
  EXPECT_EQ(app.readString("HomePath", home), platform::registry::Status::Success);
  EXPECT_EQ(fs::path(home), fs::path(kttest::binPath("")));
  quit(p);
  EXPECT_EQ(logger.wait(10000), 0);
}

// A log writer that cannot read its store says why in one line, on stderr
// and in today's file (where it is seen when a client started it), ends with
// a failure and writes nothing over the store. Started again, as clients do
// every few seconds, it does not repeat the line.
TEST(LoggerXproc, ADamagedStoreIsSaidOnceInTodaysFileAndLeftAsItWas) {
  TestRoot root;
  const std::vector<kttest::DamagedStore> cases = kttest::damagedStores();
  const std::string store = platform::registry::hiveFile(platform::registry::Hive::User);
  const std::string file = logsFolder() + "/" + dailyName();
  for (const kttest::DamagedStore &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    std::ofstream(store, std::ios::binary | std::ios::trunc) << c.bytes;
    const std::string text =
        "KeltraneLogger: cannot read the store " + store + " (" + c.reason + "), the log writer stops." +
        " Restore a copy of the file, or move it aside to start afresh with an empty store.";
    for (int start = 0; start < 2; ++start) {
      Child logger("/bin/sh", {"-c", "exec \"$0\" 2>&1", kttest::binPath("KeltraneLogger")});
      EXPECT_EQ(logger.wait(10000), 1);
      EXPECT_EQ(logger.output(), text + "\n");
    }
    const std::string lines = readFile(file);
    EXPECT_EQ(lines.find(text), lines.rfind(text)) << lines;
    EXPECT_TRUE(lines.starts_with("Error\tClient\t")) << lines;
    EXPECT_TRUE(lines.ends_with("\t" + text + "\r\n")) << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_TRUE(kttest::readWholeFile(store) == c.bytes) << "the damaged store was written to";
    pipe::Error e = pipe::Error::None;
    EXPECT_FALSE(pipe::Pipe::connect(pipeName(), 0, &e).valid());
  }
}

}  // namespace
