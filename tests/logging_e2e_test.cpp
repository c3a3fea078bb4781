// Logging end to end: app processes (tests/logapp) log through the core
// library's logging client, which starts the real log writer KeltraneLogger
// from the home folder (the build's bin folder), and the lines land in
// today's daily file.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/sync.h"
#include "tests/test_root.h"

namespace {

using kttest::Child;
using kttest::TestRoot;
using Clock = std::chrono::steady_clock;

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// "logMM-DD-YYYY.txt" of today's local date.
std::string todayFileName() {
  time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "log%02d-%02d-%04d.txt", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  return buf;
}

// The time-and-date field of a line logged at `when`: "3:46:45 PM 12/11/2026".
std::string timeAndDate(time_t when) {
  struct tm t {};
  localtime_r(&when, &t);
  int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s %02d/%02d/%04d", hour12, t.tm_min, t.tm_sec,
                t.tm_hour < 12 ? "AM" : "PM", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  return buf;
}

struct LogLine {
  std::string level, source, when, text;
};

// The file's lines, each ended by CR LF and holding exactly three tabs.
// Records a failure for any byte sequence that is not such a line.
std::vector<LogLine> parseLines(const std::string &file) {
  static const std::regex kLine(
      "([A-Za-z]+)\t([A-Za-z]+)\t([0-9]{1,2}:[0-9]{2}:[0-9]{2} (?:AM|PM) [0-9]{2}/[0-9]{2}/[0-9]{4})\t([^\t\r\n]*)");
  std::vector<LogLine> lines;
  size_t at = 0;
  while (at < file.size()) {
    size_t end = file.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "unterminated line: " << file.substr(at);
      break;
    }
    std::string raw = file.substr(at, end - at);
    std::smatch m;
    if (std::regex_match(raw, m, kLine))
      lines.push_back({m[1], m[2], m[3], m[4]});
    else
      ADD_FAILURE() << "malformed line: " << raw;
    at = end + 2;
  }
  return lines;
}

// One app process joined to the app table.
class App {
 public:
  explicit App(int32_t window) : child_("logapp", {hexText(window)}) {
    std::string line = child_.nextLine(20000);
    if (std::sscanf(line.c_str(), "slot=%d", &slot_) != 1) ADD_FAILURE() << "app did not join: " << line;
    EXPECT_TRUE(child_.waitForLine("ready", 20000));
  }
  int slot() const { return slot_; }
  pid_t pid() const { return child_.pid(); }

  // Sends a command and returns the app's answer ("" after 20 s).
  std::string ask(const std::string &command) {
    if (!child_.writeLine(command)) return "";
    return child_.nextLine(20000);
  }
  void log(int level, const std::string &text) { EXPECT_EQ(ask("log " + std::to_string(level) + " " + text), "logged"); }
  // LoggerStartTime of the shared table as this app sees it.
  uint32_t startTime() {
    std::string s = ask("state");
    size_t at = s.find("starttime=");
    return at == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(s.substr(at + 10)));
  }
  int close() {
    std::string r = ask("close");
    EXPECT_EQ(child_.wait(10000), 0);
    return r.rfind("closed=", 0) == 0 ? std::stoi(r.substr(7)) : -1;
  }

 private:
  static std::string hexText(int32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(v));
    return buf;
  }
  Child child_;
  int slot_ = -1;
};

class LoggingE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::registry::Key app;
    ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", app),
              platform::registry::Status::Success);
    // The home folder is the build's bin folder, where KeltraneLogger lies.
    ASSERT_EQ(app.writeString("HomePath", kttest::binPath("")), platform::registry::Status::Success);
  }

  void TearDown() override {
    // Log writers started by the apps are no children of this process: end
    // every one that runs in this root before the root goes.
    for (pid_t pid : loggerPids()) ::kill(pid, SIGKILL);
    waitUntil([&] { return loggerPids().empty(); }, 5000);
    apps_.clear();
  }

  void setDebug(bool on) {
    platform::registry::Key app;
    ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", app),
              platform::registry::Status::Success);
    app.writeDword("LogSettingsDebugEnabled", on ? 1 : 0);
  }

  App &startApp(int32_t window) {
    apps_.push_back(std::make_unique<App>(window));
    return *apps_.back();
  }

  std::string logFile() const { return platform::paths::dataFolder() + "/Logs/" + todayFileName(); }

  // Waits up to `ms` until the file holds `text`.
  bool waitForText(const std::string &text, int ms = 10000) {
    return waitUntil([&] { return readFile(logFile()).find(text) != std::string::npos; }, ms);
  }

  // True once the log writer's pipe takes a connection (waits up to `ms`).
  static bool loggerPipeUp(int ms = 10000) {
    platform::pipe::Error e = platform::pipe::Error::None;
    platform::pipe::Pipe p =
        platform::pipe::Pipe::connect("KeltraneLogger" + platform::process::userName(), static_cast<uint32_t>(ms), &e);
    return p.valid();
  }

  // Running (not ended) KeltraneLogger processes of this test's root.
  std::vector<pid_t> loggerPids() const {
    std::vector<pid_t> pids;
    const std::string program = kttest::binPath("KeltraneLogger");
    const std::string env = std::string("KELTRANE_ROOT=") + root_.path();
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return pids;
    while (dirent *d = readdir(proc)) {
      char *end = nullptr;
      long pid = std::strtol(d->d_name, &end, 10);
      if (pid <= 0 || *end != '\0') continue;
      std::string base = std::string("/proc/") + d->d_name;
      char exe[4096];
      ssize_t n = readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
      if (n <= 0) continue;
      exe[n] = '\0';
      // A program rebuilt while it runs reads "... (deleted)".
      if (std::string(exe).rfind(program, 0) != 0) continue;
      std::string stat = readFile(base + "/stat");
      size_t paren = stat.rfind(')');
      if (paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] == 'Z') continue;
      std::string environ = readFile(base + "/environ");
      std::string needle = env + std::string(1, '\0');
      if (environ.compare(0, needle.size(), needle) != 0 &&
          environ.find(std::string(1, '\0') + needle) == std::string::npos)
        continue;
      pids.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return pids;
  }

  template <typename F>
  static bool waitUntil(F done, int ms) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (done()) return true;
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  TestRoot root_;
  std::vector<std::unique_ptr<App>> apps_;
};

TEST_F(LoggingE2e, LinesOfThreeAppsAtEveryLevelLandInTodaysFile) {
  setDebug(true);
  App &a = startApp(0x1a0);
  ASSERT_TRUE(loggerPipeUp());
  App &b = startApp(0x1b0);
  App &c = startApp(0x1c0);

  struct Sent {
    int level;
    std::string word, text;
    time_t before, after;
  };
  std::vector<Sent> sent;
  const char *words[] = {"", "Info", "Warning", "Error", "Debug"};
  for (App *app : {&a, &b, &c}) {
    for (int level = 1; level <= 4; ++level) {
      std::string text = "level " + std::to_string(level) + " of app " + std::to_string(app->slot());
      time_t before = time(nullptr);
      app->log(level, text);
      sent.push_back({level, words[level], std::to_string(app->slot()) + " " + text, before, time(nullptr)});
    }
  }
  // Tabs, carriage returns and line feeds in the text become blanks.
  time_t before = time(nullptr);
  c.log(1, "a\\tb\\r\\nc\\nd\\re\\t");
  sent.push_back({1, "Info", std::to_string(c.slot()) + " a b  c d e ", before, time(nullptr)});

  // Each app's lines keep their order, but the log writer reads every app's
  // connection in its own thread: wait for all of them.
  ASSERT_TRUE(waitUntil(
      [&] {
        std::string file = readFile(logFile());
        for (const Sent &s : sent)
          if (file.find("\t" + s.text + "\r\n") == std::string::npos) return false;
        return true;
      },
      10000));
  const std::string file = readFile(logFile());
  SCOPED_TRACE(file);
  std::vector<LogLine> lines = parseLines(file);
  for (const Sent &s : sent) {
    SCOPED_TRACE(s.text);
    int found = 0;
    for (const LogLine &l : lines) {
      if (l.text != s.text) continue;
      ++found;
      EXPECT_EQ(l.level, s.word);
      EXPECT_EQ(l.source, "Client");
      bool inWindow = false;
      for (time_t t = s.before; t <= s.after; ++t) inWindow = inWindow || l.when == timeAndDate(t);
      EXPECT_TRUE(inWindow) << l.when;
    }
    EXPECT_EQ(found, 1);
  }
  // The library's own lines, Debug ones included, arrive as well.
  bool added = false;
  for (const LogLine &l : lines)
    added = added || (l.level == "Debug" && l.source == "Aquirer" && l.text == "Startup: New App 0x1c0 Added at 2.");
  EXPECT_TRUE(added);
}

TEST_F(LoggingE2e, DebugLinesOnlyWhileDebugLoggingIsOn) {
  App &a = startApp(0x2a0);
  ASSERT_TRUE(loggerPipeUp());
  App &b = startApp(0x2b0);
  App &c = startApp(0x2c0);
  std::vector<App *> apps = {&a, &b, &c};

  for (App *app : apps) app->log(4, "debug while off");
  // Turned on in the settings; the aquirer app re-reads them and every
  // process sees the shared flag.
  setDebug(true);
  EXPECT_EQ(a.ask("settings"), "settings=0");
  for (App *app : apps) app->log(4, "debug while on");
  // Turned off again, re-read by another app.
  setDebug(false);
  EXPECT_EQ(b.ask("settings"), "settings=0");
  for (App *app : apps) app->log(4, "debug off again");
  for (App *app : apps) app->log(1, "done");

  for (App *app : apps) ASSERT_TRUE(waitForText(std::to_string(app->slot()) + " done\r\n"));
  std::vector<LogLine> lines = parseLines(readFile(logFile()));
  for (App *app : apps) {
    SCOPED_TRACE(app->slot());
    std::string slot = std::to_string(app->slot()) + " ";
    int off = 0, on = 0, offAgain = 0;
    for (const LogLine &l : lines) {
      off += l.text == slot + "debug while off";
      offAgain += l.text == slot + "debug off again";
      if (l.text == slot + "debug while on") {
        ++on;
        EXPECT_EQ(l.level, "Debug");
      }
    }
    EXPECT_EQ(off, 0);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(offAgain, 0);
  }
  // The library's Debug lines were filtered at the source as well.
  for (const LogLine &l : lines) {
    if (l.level == "Debug") {
      EXPECT_NE(l.text.find("debug while on"), std::string::npos) << l.text;
    }
  }
}

TEST_F(LoggingE2e, TheLogWriterIsStartedWhenAbsent) {
  ASSERT_TRUE(loggerPids().empty());
  App &a = startApp(0x3a0);
  ASSERT_TRUE(loggerPipeUp());
  EXPECT_EQ(loggerPids().size(), 1u);
  EXPECT_NE(a.startTime(), 0u);

  a.log(1, "after the start");
  ASSERT_TRUE(waitForText("\t0 after the start\r\n"));
  // A second app connects at once; its first line is not lost.
  App &b = startApp(0x3b0);
  b.log(2, "second app");
  ASSERT_TRUE(waitForText("\t1 second app\r\n"));

  // The line that started the log writer, the first of the system, arrives
  // only when the new log writer's pipe was already up when its starter
  // connected right after starting it (on a busy machine it can be); it is
  // never written twice, and the second app's "Preparing" always arrives.
  int preparing = 0;
  for (const LogLine &l : parseLines(readFile(logFile()))) preparing += l.text == "CleanAppList: Preparing";
  EXPECT_GE(preparing, 1);
  EXPECT_LE(preparing, 2);
  EXPECT_EQ(loggerPids().size(), 1u);
}

// Takes real time: the start limit is 10 s of the system's tick. The
// killed log writer may still hold its pipes for a moment after it is gone
// from the process list: the lines written to them then are never read, and
// must go out again to the next log writer.
TEST_F(LoggingE2e, TheLogWriterIsStartedAtMostOnceInTenSeconds) {
  App &a = startApp(0x4a0);
  ASSERT_TRUE(loggerPipeUp());
  App &b = startApp(0x4b0);
  a.log(1, "first");
  ASSERT_TRUE(waitForText("\t0 first\r\n"));
  const uint32_t started = a.startTime();
  ASSERT_NE(started, 0u);

  // The log writer dies; both apps find their pipes broken within 10 s of
  // the start: neither starts it again.
  std::vector<pid_t> first = loggerPids();
  ASSERT_EQ(first.size(), 1u);
  ::kill(first[0], SIGKILL);
  ASSERT_TRUE(waitUntil([&] { return loggerPids().empty(); }, 5000));
  a.log(1, "lost a");
  b.log(1, "lost b");
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_TRUE(loggerPids().empty());
  EXPECT_EQ(b.startTime(), started);

  // A log writer that came back otherwise is reconnected to without a start.
  {
    Child logger("KeltraneLogger", {});
    ASSERT_TRUE(loggerPipeUp());
    b.log(1, "reconnected b");
    ASSERT_TRUE(waitForText("\t1 reconnected b\r\n"));
    EXPECT_EQ(a.startTime(), started);
    logger.kill(SIGKILL);
    ASSERT_NE(logger.wait(5000), 0);
  }

  // Past the 10 s the next broken pipe starts it again, once.
  ASSERT_TRUE(waitUntil([&] { return platform::clock::tickCount() - started > 10200; }, 12000));
  a.log(1, "starts again");
  ASSERT_TRUE(loggerPipeUp());
  const uint32_t restarted = a.startTime();
  EXPECT_NE(restarted, started);
  b.log(1, "after the restart");
  ASSERT_TRUE(waitForText("\t1 after the restart\r\n"));
  EXPECT_EQ(b.startTime(), restarted);
  EXPECT_EQ(loggerPids().size(), 1u);

  // The lines logged while no log writer ran waited in their programs and
  // went out before their program's next line that reached one: none is
  // lost, and each program's lines keep their order.
  a.log(1, "a once more");
  ASSERT_TRUE(waitForText("\t0 a once more\r\n"));
  std::string file = readFile(logFile());
  for (const char *text : {"\t0 lost a\r\n", "\t1 lost b\r\n", "\t0 starts again\r\n"}) {
    const size_t first = file.find(text);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(file.find(text, first + 1), std::string::npos) << text;
  }
  EXPECT_LT(file.find("\t1 lost b\r\n"), file.find("\t1 reconnected b\r\n"));
  EXPECT_LT(file.find("\t0 lost a\r\n"), file.find("\t0 starts again\r\n"));
  EXPECT_LT(file.find("\t0 starts again\r\n"), file.find("\t0 a once more\r\n"));
}

TEST_F(LoggingE2e, TheLastAppsCloseAppEndsTheLogWriter) {
  App &a = startApp(0x5a0);
  ASSERT_TRUE(loggerPipeUp());
  App &b = startApp(0x5b0);
  App &c = startApp(0x5c0);
  std::vector<pid_t> logger = loggerPids();
  ASSERT_EQ(logger.size(), 1u);

  EXPECT_EQ(a.close(), 0);
  EXPECT_EQ(b.close(), 0);
  c.log(1, "still logging");
  ASSERT_TRUE(waitForText("\t2 still logging\r\n"));
  EXPECT_EQ(loggerPids(), logger);

  // The quit message is the last thing the last app's CloseApp does; the
  // log writer must be gone within 5 s of it.
  EXPECT_EQ(c.close(), 0);
  auto start = Clock::now();
  ASSERT_TRUE(waitUntil([&] { return loggerPids().empty(); }, 10000));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(loggerPipeUp(0));
}

// A clean stop of the service, the last app to leave: the lines it logs
// after its CloseApp made the log writer's quit due (its pipes' ends) are
// in today's file like those before, and the log writer still ends after
// the service, none left behind.
TEST_F(LoggingE2e, AServicesCleanStopKeepsItsLastLinesAndTheLogWriterEndsAfterThem) {
  setDebug(true);
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(waitForText("ServiceExecutionThread: Service is up and running.\r\n", 30000)) << readFile(logFile());
  ASSERT_EQ(loggerPids().size(), 1u);
  service.kill(SIGTERM);
  ASSERT_EQ(service.wait(30000), 0) << service.output();
  EXPECT_TRUE(waitUntil([&] { return loggerPids().empty(); }, 10000));
  EXPECT_FALSE(loggerPipeUp(0));

  const std::string file = readFile(logFile());
  const size_t left = file.find("Num Apps Remaining 0, App: 0xffffffff\r\n");
  ASSERT_NE(left, std::string::npos) << file;
  // What the service logs after it left the app table, in its order.
  size_t at = left;
  for (const char *line : {"ServicePipeHelper::OpenCommPipe: Client Server Pipe: Received close signal.\r\n",
                           "ServicePipeHelper::OpenCommPipe: Client Server Pipe is exiting.\r\n"}) {
    const size_t next = file.find(line, at);
    EXPECT_NE(next, std::string::npos) << line << "\n" << file.substr(left);
    if (next != std::string::npos) at = next;
  }
}

// The start limit is for the apps of one run: the first app of the next run,
// started within seconds of the last run's start of the log writer (which
// the last app's CloseApp ended), starts it again at once rather than
// keeping its lines until the limit passes.
TEST_F(LoggingE2e, TheFirstAppOfARunStartsTheLogWriterWhateverTheLastRunStarted) {
  App &a = startApp(0x6a0);
  ASSERT_TRUE(loggerPipeUp());
  const uint32_t started = a.startTime();
  ASSERT_NE(started, 0u);
  EXPECT_EQ(a.close(), 0);
  ASSERT_TRUE(waitUntil([&] { return loggerPids().empty(); }, 10000));

  App &b = startApp(0x6b0);
  // Well within the limit of the last run's start (the lines go out before
  // it passes; the app logs again while they wait, as a program does).
  b.log(1, "next run");
  ASSERT_TRUE(waitUntil(
      [&] {
        if (readFile(logFile()).find("\t0 next run\r\n") != std::string::npos) return true;
        b.log(1, "again");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return false;
      },
      4000));
  EXPECT_NE(b.startTime(), started);
  EXPECT_EQ(loggerPids().size(), 1u);
}

// A thread that still logs while its process leaves (a pipe instance thread
// ending with its connection) reads the app table up to the process's last
// instruction: leaving must not take the table from under it.
TEST_F(LoggingE2e, AnAppLeavesCleanlyWhileAThreadOfItStillLogs) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    App &app = startApp(0x5d0 + round);
    EXPECT_EQ(app.ask("chatter"), "chattering");
    EXPECT_EQ(app.close(), 0);
  }
}

namespace kttest_service {

// Lines of today's file holding `text`.
int countIn(const std::string &file, const std::string &text) {
  int n = 0;
  for (size_t at = file.find(text); at != std::string::npos; at = file.find(text, at + 1)) ++n;
  return n;
}

// The service installed in the test's root, started and stopped through the
// service manager layer as an operator does; stopped (killed at worst) when
// the test ends.
class InstalledService {
 public:
  InstalledService() {
    Child install("KeltraneService", {"/install"});
    EXPECT_EQ(install.wait(), 0);
  }
  ~InstalledService() { platform::service::stop("KeltraneService", 30000); }
  pid_t pid() {
    platform::service::ServiceStatus status;
    return platform::service::query("KeltraneService", status) == platform::service::Error::None ? status.pid : 0;
  }
};

}  // namespace kttest_service

// A service started again within a second of its stop (through its own stop
// path, or after it was killed) logs from its first line: the start limit
// of the log writer, set when the last run started it seconds ago, must not
// leave the new run without a log writer.
TEST_F(LoggingE2e, AServiceStartedAgainWithinASecondLogsFromItsFirstLine) {
  using kttest_service::countIn;
  namespace svc = platform::service;
  kttest_service::InstalledService service;
  const char *up = "\t0 ServiceExecutionThread: Service is up and running.\r\n";
  const char *preparing = "\tCleanAppList: Preparing\r\n";
  ASSERT_EQ(svc::start("KeltraneService"), svc::Error::None);
  ASSERT_TRUE(waitForText(up, 30000));
  for (const bool kill : {false, true}) {
    SCOPED_TRACE(kill ? "killed" : "stopped");
    const int runs = countIn(readFile(logFile()), up);
    if (kill) {
      const pid_t pid = service.pid();
      ASSERT_GT(pid, 0);
      ASSERT_EQ(::kill(pid, SIGKILL), 0);
      ASSERT_TRUE(waitUntil([&] { return !platform::process::isAlive(pid); }, 10000));
    } else {
      ASSERT_EQ(svc::stop("KeltraneService", 30000), svc::Error::None);
    }
    const auto stopped = Clock::now();
    ASSERT_EQ(svc::start("KeltraneService"), svc::Error::None);
    EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(1));
    // The new run's lines, its first one included, reach the file; the new
    // run's lines come after the last run's.
    ASSERT_TRUE(waitUntil([&] { return countIn(readFile(logFile()), up) == runs + 1; }, 30000))
        << readFile(logFile());
    const std::string file = readFile(logFile());
    EXPECT_EQ(countIn(file, preparing), runs + 1);
    EXPECT_LT(file.rfind(preparing), file.rfind(up));
  }
  ASSERT_EQ(svc::stop("KeltraneService", 30000), svc::Error::None);
}

// A log writer that cannot be reached is said (at once on stderr, and in
// the log as a line kept with the service's others: no program but the log
// writer appends to the file), and the lines the service kept meanwhile
// follow, in the order of their times, once it runs: the service does not
// wait for a line of its own to try again.
TEST_F(LoggingE2e, AServiceThatCannotReachTheLogWriterSaysSoAndItsLinesFollowOnceItRuns) {
  using kttest_service::countIn;
  namespace svc = platform::service;
  // Held here, the log writer's mutex says a log writer runs: none is started
  // and none can start, so nothing serves the pipe.
  platform::sync::NamedMutex held =
      platform::sync::NamedMutex::create("KeltraneLoggerMutexString" + platform::process::userName(), true);
  ASSERT_TRUE(held.valid() && held.owned());
  kttest_service::InstalledService service;
  ASSERT_EQ(svc::start("KeltraneService"), svc::Error::None);
  // Its loop looks for the log writer every 6 s: a few of its rounds.
  platform::clock::sleepMs(15000);
  const char *said = "\t0 KeltraneService: the log writer (KeltraneLogger) cannot be reached since ";
  EXPECT_EQ(readFile(logFile()).find(said), std::string::npos) << "written beside the log writer";
  EXPECT_TRUE(loggerPids().empty());
  const char *up = "\t0 ServiceExecutionThread: Service is up and running.\r\n";
  EXPECT_EQ(readFile(logFile()).find(up), std::string::npos);

  held.close();
  const char *back = "\t0 ServiceExecutionThread: the log writer (KeltraneLogger) runs again at ";
  ASSERT_TRUE(waitForText(back, 40000)) << readFile(logFile());
  const std::string file = readFile(logFile());
  EXPECT_EQ(countIn(file, said), 1) << file;
  const size_t first = file.find("\tCleanAppList: Preparing\r\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(first, file.find(said));
  EXPECT_LT(file.find(said), file.find(back));
  EXPECT_LT(first, file.find(up));
  EXPECT_LT(file.find(up), file.find(back));
  EXPECT_EQ(loggerPids().size(), 1u);
  ASSERT_EQ(svc::stop("KeltraneService", 30000), svc::Error::None);
}

}  // namespace
