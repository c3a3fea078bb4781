// The log writer as the service starts it, with the real programs: a log
// writer killed while it keeps lines it cannot write is reaped by the
// service at once and the next one says how many lines died with it; the
// service's line that its log writer ended reaches a full disk's log whole
// or not at all; a Logs folder others may write is refused with the advice
// for that state, and the log writer's own reason reaches the service's
// stderr.
//
// The full disk is a small tmpfs in a mount namespace of this test
// process's own (made at start-up, while it has one thread); where the
// process may not make one (not root), that test is skipped with the reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "logger/daily_log.h"
#include "logger/writer_outage.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "tests/damaged_store.h"
#include "tests/eventually.h"
#include "tests/test_root.h"

namespace {

using kttest::Child;
namespace reg = platform::registry;
namespace pipe = platform::pipe;

// Why this process has no mount namespace of its own; empty when it has.
std::string makeOwnMounts() {
  if (geteuid() != 0) return "not root: this process may not make a mount namespace of its own";
  if (unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS) failed: ") + std::strerror(errno);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("making the mounts private failed: ") + std::strerror(errno);
  return "";
}

// Made before main, while the process has a single thread.
const std::string kNoOwnMounts = makeOwnMounts();

std::string logsFolder() { return platform::paths::dataFolder() + "/Logs"; }
std::string todaysFile() { return ktlog::DailyLogFilePath(platform::clock::wallTime()); }
std::string todaysLog() { return kttest::readWholeFile(todaysFile()); }

// The service of the test's root, as a person starts it in the foreground,
// its stderr joined to the output read here; the programs' folder its home
// folder, so it starts the log writer from there.
std::unique_ptr<Child> startService() {
  reg::Key app;
  EXPECT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app), reg::Status::Success);
  EXPECT_EQ(app.writeString("HomePath", std::string(KT_BIN_DIR) + "/"), reg::Status::Success);
  return std::make_unique<Child>("/bin/sh",
                                 std::vector<std::string>{"-c", "exec \"$0\" /debug 2>&1",
                                                          kttest::binPath("KeltraneService")});
}

// Reads the child's output until a line holds `text`; that line, or "".
std::string lineHolding(Child &child, const std::string &text, int ms = 60000) {
  const int64_t end = platform::clock::wallTime() * 1000 + ms;
  while (platform::clock::wallTime() * 1000 < end) {
    const std::string line = child.nextLine(1000);
    if (line.find(text) != std::string::npos) return line;
  }
  return "";
}

bool logHolds(const std::string &text, int ms = 60000) {
  return kttest::eventually([&] { return todaysLog().find(text) != std::string::npos; }, ms, 50);
}

// The pid of the log writer running now (the peer of a connection to it).
pid_t runningWriter() {
  pipe::Error e = pipe::Error::None;
  pipe::Pipe p = pipe::Pipe::connect("KeltraneLogger" + platform::process::userName(), 20000, &e);
  EXPECT_TRUE(p.valid()) << pipe::toString(e);
  return p.valid() ? p.peerPid() : -1;
}

// The state letter of process `pid` ('Z' for a zombie), 0 when there is no
// such process.
char processState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Every line of `log` whole (three tabs, its time, CR LF) and the lines in
// the order of their times; empty when so, else what is wrong.
std::string wholeLinesInOrder(const std::string &log) {
  if (!log.empty() && log.substr(log.size() - 2) != "\r\n") return "the file ends inside a line";
  int64_t last = -1;
  std::string lastLine;
  for (size_t at = 0; at < log.size();) {
    const size_t end = log.find("\r\n", at);
    const std::string line = log.substr(at, end - at);
    at = end + 2;
    ktlog::DailyLogFields f;
    if (!ktlog::ParseDailyLogLine(line, f)) return "a fragment: \"" + line + "\"";
    unsigned h = 0, m = 0, s = 0, month = 0, day = 0, year = 0;
    char half[3] = {};
    if (std::sscanf(std::string(f.When).c_str(), "%u:%u:%u %2s %u/%u/%u", &h, &m, &s, half, &month, &day, &year) != 7)
      return "a line without its time: \"" + line + "\"";
    const int64_t t = (((year * 12 + month) * 31 + day) * 24 + h % 12 + (half[0] == 'P' ? 12 : 0)) * 3600 + m * 60 + s;
    if (t < last) return "\"" + line + "\" after the later \"" + lastLine + "\"";
    last = t;
    lastLine = line;
  }
  return "";
}

// A log writer that cannot write (its Logs folder a file) keeps the lines a
// program sends; killed then, the service that started it reaps it at once
// (no zombie stays under it), and the next log writer the service starts
// says in one line how many lines died with the killed one.
TEST(LogWriterKilled, TheServiceReapsItAndTheNextOneCountsTheLinesItKept) {
  kttest::TestRoot root;
  std::unique_ptr<Child> service = startService();
  ASSERT_TRUE(logHolds("ServiceExecutionThread: Service is up and running.")) << service->output();
  const pid_t writer = runningWriter();
  ASSERT_GT(writer, 0);

  const std::string logs = logsFolder();
  ASSERT_EQ(std::rename(logs.c_str(), (logs + ".away").c_str()), 0);
  std::ofstream(logs) << "not a folder";
  pipe::Error e = pipe::Error::None;
  pipe::Pipe p = pipe::Pipe::connect("KeltraneLogger" + platform::process::userName(), 10000, &e);
  ASSERT_TRUE(p.valid()) << pipe::toString(e);
  constexpr int kSent = 7;
  for (int i = 0; i < kSent; ++i) {
    const std::string message =
        std::string("\x01", 1) +
        ktlog::FormatDailyLogLine(ktlog::kLevelInfo, ktlog::kSourceClient, platform::clock::wallTime(),
                                  "a line the killed log writer keeps " + std::to_string(i)) +
        std::string("\0", 1);
    ASSERT_EQ(p.write(message.data(), message.size(), 5000), pipe::Error::None);
  }
  // It notes each line it keeps as it keeps it.
  std::optional<ktlog::WriterOutage> outage;
  ASSERT_TRUE(kttest::eventually(
      [&] { return (outage = ktlog::ReadWriterOutage()) && outage->KeptLines >= static_cast<uint64_t>(kSent); },
      20000, 20));
  ASSERT_EQ(outage->Pid, writer);

  ASSERT_EQ(::kill(writer, SIGKILL), 0);
  // Reaped by its starter: gone from the process table, not <defunct>.
  EXPECT_TRUE(kttest::eventually([&] { return processState(writer) == 0; }, 10000, 20))
      << "the killed log writer stays in state " << processState(writer) << " under the service";

  ASSERT_EQ(std::remove(logs.c_str()), 0);
  ASSERT_EQ(std::rename((logs + ".away").c_str(), logs.c_str()), 0);
  const std::string counted = "KeltraneLogger: the log writer before this one (pid " + std::to_string(writer) +
                              ") ended while it kept ";
  ASSERT_TRUE(logHolds(counted)) << todaysLog() << service->output();
  const std::string log = todaysLog();
  const size_t at = log.find(counted);
  const std::string line = log.substr(at, log.find("\r\n", at) - at);
  unsigned long count = 0;
  ASSERT_EQ(std::sscanf(line.c_str() + counted.size(), "%lu log lines", &count), 1) << line;
  // The lines sent here, and whatever the service sent it since it could
  // not write (its own line that says so among them).
  EXPECT_GE(count, static_cast<unsigned long>(kSent)) << line;
  EXPECT_NE(line.find(" log lines it could not write to " + todaysFile() + " since "), std::string::npos) << line;
  EXPECT_EQ(log.find(counted, at + 1), std::string::npos) << "said twice:\n" << log;
  for (int i = 0; i < kSent; ++i)
    EXPECT_EQ(log.find("a line the killed log writer keeps " + std::to_string(i)), std::string::npos);

  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(60000), 0) << service->output();
}

// A Logs folder that others may write (mode 1777, as /tmp) is refused for
// safety, also to root: the log writer's own reason reaches the stderr of
// the service that started it, and the service's line says the folder's
// real state and the advice for it, not a right to get. Once the folder is
// made the user's own, the kept lines are written.
TEST(LogWriterRefused, AWorldWritableLogsFolderIsSaidOnStderrWithTheAdviceForIt) {
  kttest::TestRoot root;
  const std::string logs = logsFolder();
  ASSERT_TRUE(platform::paths::ensureFolder(logs, 0700));
  ASSERT_EQ(::chmod(logs.c_str(), 01777), 0);
  std::unique_ptr<Child> service = startService();

  const std::string refusal = logs + " can be written by other users (mode 1777): take their right to write it away "
                                     "(chmod go-w " + logs + ")";
  const std::string reason = "KeltraneLogger: the log file's folder is refused: " + refusal + ".";
  EXPECT_EQ(lineHolding(*service, reason), reason) << service->output();
  const std::string told = lineHolding(*service, "KeltraneService: The log writer (KeltraneLogger) cannot write ");
  EXPECT_NE(told.find(": its folder is refused: " + refusal + ". It keeps "),
            std::string::npos)
      << told;
  EXPECT_NE(told.find(" and writes them once it can: make that folder this user's own and let no other user "
                      "write it (mode 0700), not world-writable."),
            std::string::npos)
      << told;
  EXPECT_EQ(told.find("get the right to write there"), std::string::npos) << told;

  ASSERT_EQ(::chmod(logs.c_str(), 0700), 0);
  EXPECT_TRUE(logHolds("ServiceExecutionThread: Service is up and running.")) << service->output();
  EXPECT_TRUE(logHolds("log lines were kept and are written above"));
  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(60000), 0) << service->output();
}

// Fills the file system of `folder` with one file until not a byte more
// fits; the file's path.
std::string fillDisk(const std::string &folder) {
  const std::string path = folder + "/filler";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0) << std::strerror(errno);
  std::vector<char> block(65536, 'f');
  for (size_t size : {size_t{65536}, size_t{4096}, size_t{1}}) {
    while (::write(fd, block.data(), size) > 0) {
    }
  }
  EXPECT_EQ(errno, ENOSPC);
  ::close(fd);
  return path;
}

// The log's disk full but for a few bytes left on the file's last page,
// its log writer killed: the service's line that it ended goes into the log
// only by the next log writer, whole, once space returns, in the order of
// the times; no part of it stays as a fragment.
TEST(LogWriterEndedOnAFullDisk, TheServicesLineIsWholeOrAbsentAndTheTimesStayInOrder) {
  if (!kNoOwnMounts.empty()) GTEST_SKIP() << kNoOwnMounts;
  kttest::TestRoot root;
  const std::string logs = logsFolder();
  ASSERT_TRUE(platform::paths::ensureFolder(logs, 0700));
  ASSERT_EQ(mount("tmpfs", logs.c_str(), "tmpfs", 0, "size=512k,mode=700"), 0) << std::strerror(errno);
  struct Unmount {
    std::string folder;
    ~Unmount() {
      while (umount2(folder.c_str(), MNT_DETACH) == 0) {
      }
    }
  } unmount{logs};
  std::unique_ptr<Child> service = startService();
  ASSERT_TRUE(logHolds("ServiceExecutionThread: Service is up and running.")) << service->output();
  const pid_t writer = runningWriter();
  ASSERT_GT(writer, 0);

  // The log writer held still, the file is made to end 5 bytes short of
  // its page with a whole line, and the disk filled: 5 bytes are all any
  // write can still put there.
  ASSERT_EQ(::kill(writer, SIGSTOP), 0);
  const std::string file = todaysFile();
  {
    const off_t size = static_cast<off_t>(todaysLog().size());
    const std::string empty = ktlog::FormatDailyLogLine(ktlog::kLevelInfo, ktlog::kSourceClient,
                                                        platform::clock::wallTime(), "padding ");
    const off_t least = size + static_cast<off_t>(empty.size()) + 1;
    off_t target = (least / 4096) * 4096 + 4091;
    if (target < least) target += 4096;
    std::string pad = empty;
    pad.insert(pad.size() - 1, static_cast<size_t>(target - least), 'p');
    pad.insert(pad.size() - 1, 1, '\r');
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, pad.data(), pad.size()), static_cast<ssize_t>(pad.size()));
    ::close(fd);
    ASSERT_EQ(static_cast<off_t>(todaysLog().size()) % 4096, 4091);
  }
  const std::string filler = fillDisk(logs);
  ASSERT_EQ(::kill(writer, SIGKILL), 0);

  const std::string ended = "Logging stopped: the log writer (KeltraneLogger) ended at ";
  EXPECT_NE(lineHolding(*service, "KeltraneService: " + ended), "") << service->output();
  // The service keeps its line for the next log writer it starts, which
  // keeps it too while the disk is full.
  EXPECT_TRUE(kttest::eventually(
      [] {
        const std::optional<ktlog::WriterOutage> outage = ktlog::ReadWriterOutage();
        return outage && outage->KeptLines > 0;
      },
      60000, 50));
  ASSERT_EQ(std::remove(filler.c_str()), 0);
  ASSERT_TRUE(logHolds("log lines were kept and are written above")) << todaysLog() << service->output();
  const std::string log = todaysLog();
  EXPECT_EQ(wholeLinesInOrder(log), "") << log;
  EXPECT_NE(log.find(" KeltraneService: " + ended), std::string::npos) << log;
  EXPECT_NE(log.find("; the service keeps its log lines until it runs again.\r\n"), std::string::npos) << log;

  service->kill(SIGTERM);
  EXPECT_EQ(service->wait(60000), 0) << service->output();
}

}  // namespace
