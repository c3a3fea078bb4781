#include "platform/service.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/process.h"
#include "platform/registry.h"

namespace {

using namespace platform::service;
namespace reg = platform::registry;

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::vector<uint8_t> bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktsXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    for (pid_t p : children_) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
    unsetenv("KELTRANE_ROOT");
    std::string cmd = "rm -rf '" + root_ + "'";
    (void)std::system(cmd.c_str());
  }

  static ServiceConfig config(const std::string &name = "KeltraneService") {
    ServiceConfig c;
    c.name = name;
    c.displayName = "Keltrane Service";
    c.description = "Monitoring and Alarming backend for Keltrane";
    c.program = "/opt/keltrane/KeltraneService";
    return c;
  }

  // A child that lives until the test ends.
  pid_t sleeper() {
    pid_t p = fork();
    if (p == 0) {
      for (int i = 0; i < 300; ++i) usleep(100000);
      _exit(0);
    }
    children_.push_back(p);
    return p;
  }

  // The pid of a process that has ended and been reaped.
  static pid_t deadPid() {
    pid_t p = fork();
    if (p == 0) _exit(0);
    waitpid(p, nullptr, 0);
    return p;
  }

  std::string root_;
  std::vector<pid_t> children_;
};

TEST(ServiceErrors, KeepTheWindowsNumbers) {
  struct Case {
    Error e;
    uint32_t n;
  } cases[] = {
      {Error::None, 0},           {Error::FileNotFound, 2},
      {Error::AccessDenied, 5},   {Error::InvalidParameter, 87},
      {Error::InvalidName, 123},  {Error::RequestTimeout, 1053},
      {Error::DatabaseLocked, 1055}, {Error::AlreadyRunning, 1056},
      {Error::ServiceDisabled, 1058}, {Error::DoesNotExist, 1060},
      {Error::NotActive, 1062},   {Error::LogonFailed, 1069},
      {Error::ServiceExists, 1073},
  };
  std::vector<std::string> texts;
  for (const Case &c : cases) {
    EXPECT_EQ(number(c.e), c.n);
    std::string t = toString(c.e);
    EXPECT_FALSE(t.empty());
    for (const std::string &seen : texts) EXPECT_NE(seen, t) << c.n;
    texts.push_back(t);
  }
  EXPECT_EQ(static_cast<uint32_t>(ServiceState::stopped), 1u);
  EXPECT_EQ(static_cast<uint32_t>(ServiceState::startPending), 2u);
  EXPECT_EQ(static_cast<uint32_t>(ServiceState::stopPending), 3u);
  EXPECT_EQ(static_cast<uint32_t>(ServiceState::running), 4u);
}

TEST(ServiceNames, OnlyPlainNamesAreAccepted) {
  for (const char *ok : {"KeltraneService", "KeltraneRemote", "a", "x-y_z9"}) EXPECT_TRUE(validName(ok)) << ok;
  for (const char *bad : {"", "../x", "a/b", "a b", "a.b", "a\\b", "svc\n", "sv@c"})
    EXPECT_FALSE(validName(bad)) << bad;
  EXPECT_TRUE(validName(std::string(80, 'a')));
  EXPECT_FALSE(validName(std::string(81, 'a')));
}

// The record as a reader of the machine hive sees it, bytes written from the
// record's table.
TEST_F(ServiceTest, InstallWritesTheRecordIntoTheMachineHive) {
  ServiceConfig c = config();
  c.arguments = {"-x", "two words"};
  c.interactive = true;
  ASSERT_EQ(install(c), Error::None);

  reg::Key key;
  ASSERT_EQ(reg::openKey(reg::Hive::Machine, "SYSTEM\\CurrentControlSet\\Services\\KeltraneService", key),
            reg::Status::Success);
  struct Case {
    const char *value;
    std::vector<uint8_t> stored;
  } cases[] = {
      {"ImagePath", bytes(std::string_view("/opt/keltrane/KeltraneService\0", 30))},
      {"Arguments", bytes(std::string_view("-x\0two words\0\0", 14))},
      {"DisplayName", bytes(std::string_view("Keltrane Service\0", 17))},
      {"Description", bytes(std::string_view("Monitoring and Alarming backend for Keltrane\0", 45))},
      {"Start", {0x03, 0x00, 0x00, 0x00}},
      {"Type", {0x10, 0x01, 0x00, 0x00}},
      {"ObjectName", bytes(platform::process::userName() + std::string(1, '\0'))},
  };
  for (const Case &cs : cases) {
    std::vector<uint8_t> got;
    EXPECT_EQ(key.readBinary(cs.value, got), reg::Status::Success) << cs.value;
    EXPECT_EQ(got, cs.stored) << cs.value;
  }

  ServiceConfig back;
  ASSERT_EQ(readConfig("KeltraneService", back), Error::None);
  EXPECT_EQ(back.program, c.program);
  EXPECT_EQ(back.arguments, c.arguments);
  EXPECT_EQ(back.displayName, c.displayName);
  EXPECT_EQ(back.startType, StartType::demand);
  EXPECT_TRUE(back.interactive);
  EXPECT_EQ(back.user, platform::process::userName());

  ServiceStatus st;
  ASSERT_EQ(query("KeltraneService", st), Error::None);
  EXPECT_TRUE(st.installed);
  EXPECT_EQ(st.state, ServiceState::stopped);
  EXPECT_EQ(st.startType, 3);
  EXPECT_TRUE(st.interactive);
  EXPECT_EQ(st.pid, 0);
}

TEST_F(ServiceTest, InstallOfAnInstalledServiceChangesNothing) {
  ASSERT_EQ(install(config()), Error::None);
  std::string unit = readFile(unitFile("KeltraneService"));
  ASSERT_FALSE(unit.empty());

  ServiceConfig other = config();
  other.program = "/elsewhere/Other";
  other.displayName = "KeltraneService";
  other.startType = StartType::automatic;
  EXPECT_EQ(install(other), Error::ServiceExists);

  ServiceConfig back;
  ASSERT_EQ(readConfig("KeltraneService", back), Error::None);
  EXPECT_EQ(back.program, "/opt/keltrane/KeltraneService");
  EXPECT_EQ(back.displayName, "Keltrane Service");
  EXPECT_EQ(back.startType, StartType::demand);
  EXPECT_EQ(readFile(unitFile("KeltraneService")), unit);
}

TEST_F(ServiceTest, InstallRefusesBadSettingsAndWritesNothing) {
  struct Case {
    const char *what;
    ServiceConfig c;
    Error e;
  };
  std::vector<Case> cases;
  ServiceConfig c = config();
  c.program = "KeltraneService";
  cases.push_back({"relative program", c, Error::InvalidParameter});
  c = config();
  c.displayName = "two\nlines";
  cases.push_back({"line break", c, Error::InvalidParameter});
  c = config();
  c.arguments = {"ok", "bad\rarg"};
  cases.push_back({"argument with CR", c, Error::InvalidParameter});
  c = config();
  c.startType = static_cast<StartType>(1);
  cases.push_back({"system start", c, Error::InvalidParameter});
  c = config("../etc");
  cases.push_back({"path in name", c, Error::InvalidName});
  for (const Case &cs : cases) {
    EXPECT_EQ(install(cs.c), cs.e) << cs.what;
    ServiceStatus st;
    EXPECT_NE(query(cs.c.name, st), Error::None) << cs.what;
    EXPECT_FALSE(st.installed) << cs.what;
  }
  EXPECT_FALSE(exists(unitFile("KeltraneService")));
}

TEST_F(ServiceTest, UnitFileRunsTheProgramWithItsArgumentsQuoted) {
  EXPECT_EQ(unitFolder(), root_ + "/systemd/user");
  ServiceConfig c = config();
  c.displayName = "Keltrane 100% Service";
  c.program = "/opt/kel trane/KeltraneService";
  c.arguments = {"a\"b", "c\\d", "$HOME", "50%"};
  ASSERT_EQ(install(c), Error::None);
  EXPECT_EQ(readFile(root_ + "/systemd/user/KeltraneService.service"),
            "# Monitoring and Alarming backend for Keltrane\n"
            "[Unit]\n"
            "Description=Keltrane 100%% Service\n"
            "\n"
            "[Service]\n"
            "Type=simple\n"
            "ExecStart=\"/opt/kel trane/KeltraneService\" \"a\\\"b\" \"c\\\\d\" \"$$HOME\" \"50%%\"\n"
            "Restart=no\n"
            "\n"
            "[Install]\n"
            "WantedBy=default.target\n");
  struct stat st;
  ASSERT_EQ(stat(unitFile("KeltraneService").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ServiceConfig a = config("KeltraneRemote");
  a.startType = StartType::automatic;
  EXPECT_NE(unitText(a).find("\n[Install]\nWantedBy=default.target\n"), std::string::npos);
  // A demand-start unit can be enabled all the same (systemctl --user
  // enable refuses a unit without the section).
  EXPECT_NE(unitText(config()).find("\n[Install]\nWantedBy=default.target\n"), std::string::npos);
}

TEST_F(ServiceTest, UnitFolderFollowsXdgWithoutRoot) {
  // Empty: no root (an unset one is the program's starting root again).
  setenv("KELTRANE_ROOT", "", 1);
  const char *old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", "/home/op/.cfg", 1);
  EXPECT_EQ(unitFile("KeltraneRemote"), "/home/op/.cfg/systemd/user/KeltraneRemote.service");
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  setenv("KELTRANE_ROOT", root_.c_str(), 1);
}

TEST_F(ServiceTest, OperationsOnAServiceThatIsNotInstalled) {
  ServiceStatus st;
  st.installed = true;
  st.startType = 3;
  EXPECT_EQ(query("KeltraneService", st), Error::DoesNotExist);
  EXPECT_FALSE(st.installed);
  EXPECT_EQ(st.state, ServiceState::none);
  EXPECT_EQ(st.startType, -1);
  EXPECT_FALSE(st.interactive);
  EXPECT_EQ(start("KeltraneService"), Error::DoesNotExist);
  EXPECT_EQ(stop("KeltraneService"), Error::DoesNotExist);
  EXPECT_EQ(uninstall("KeltraneService"), Error::DoesNotExist);
  EXPECT_EQ(start("bad/name"), Error::InvalidName);
}

TEST_F(ServiceTest, StartRefusals) {
  ServiceConfig disabled = config("Disabled");
  disabled.startType = StartType::disabled;
  ASSERT_EQ(install(disabled), Error::None);
  EXPECT_EQ(start("Disabled"), Error::ServiceDisabled);

  ASSERT_EQ(install(config("Missing")), Error::None);  // /opt/keltrane/... does not exist
  EXPECT_EQ(start("Missing"), Error::FileNotFound);

  ServiceConfig other = config("OtherUser");
  other.program = "/bin/sleep";
  ASSERT_EQ(install(other), Error::None);
  reg::Key key;
  ASSERT_EQ(reg::openKey(reg::Hive::Machine, std::string(kServicesKey) + "\\OtherUser", key),
            reg::Status::Success);
  ASSERT_EQ(key.writeString("ObjectName", "someone-else"), reg::Status::Success);
  EXPECT_EQ(start("OtherUser"), Error::LogonFailed);

  for (const char *n : {"Disabled", "Missing", "OtherUser"}) {
    ServiceStatus st;
    EXPECT_EQ(query(n, st), Error::None);
    EXPECT_EQ(st.state, ServiceState::stopped) << n;
    EXPECT_EQ(stop(n), Error::NotActive) << n;
  }
}

TEST_F(ServiceTest, PidRecordsRoundTripAndRejectGarbage) {
  detail::PidRecord r{1234, 98765, 4};
  EXPECT_EQ(detail::formatPidRecord(r), "1234\n98765\n4\n");
  detail::PidRecord back;
  ASSERT_TRUE(detail::parsePidRecord("1234\n98765\n4\n", back));
  EXPECT_EQ(back.pid, 1234);
  EXPECT_EQ(back.startTime, 98765u);
  EXPECT_EQ(back.state, 4u);
  ASSERT_TRUE(detail::parsePidRecord("77\n", back));
  EXPECT_EQ(back.pid, 77);
  EXPECT_EQ(back.startTime, 0u);
  // The foreground mark, a fourth line only when set.
  detail::PidRecord debug{1234, 98765, 4, 1};
  EXPECT_EQ(detail::formatPidRecord(debug), "1234\n98765\n4\n1\n");
  ASSERT_TRUE(detail::parsePidRecord("1234\n98765\n4\n1\n", back));
  EXPECT_EQ(back.foreground, 1u);
  ASSERT_TRUE(detail::parsePidRecord("1234\n98765\n4\n", back));
  EXPECT_EQ(back.foreground, 0u);
  for (const char *bad : {"", "\n", "x\n", "0\n", "-5\n", "12", "12\n34\n", "12\n34\nz\n", "12 \n", "1\n2\n3\nx\n"})
    EXPECT_FALSE(detail::parsePidRecord(bad, back)) << bad;
}

TEST(ServiceStates, ReportedStateOfALiveProcess) {
  struct Case {
    uint32_t reported;
    bool alive;
    ServiceState state;
  } cases[] = {
      {0, false, ServiceState::stopped},     {4, false, ServiceState::stopped},
      {0, true, ServiceState::running},      {2, true, ServiceState::startPending},
      {3, true, ServiceState::stopPending},  {4, true, ServiceState::running},
      {1, true, ServiceState::stopPending},  // reported stopped, still ending
  };
  for (const Case &c : cases)
    EXPECT_EQ(detail::stateOf({100, 1, c.reported}, c.alive), c.state) << c.reported << " " << c.alive;
}

TEST_F(ServiceTest, StalePidFilesReadAsStopped) {
  ASSERT_EQ(install(config()), Error::None);
  uint64_t myStart = detail::processStartTime(getpid());
  ASSERT_NE(myStart, 0u);

  struct Case {
    const char *what;
    detail::PidRecord r;
    ServiceState state;
  } cases[] = {
      {"dead process", {deadPid(), 0, 4}, ServiceState::stopped},
      {"pid reused by another process", {getpid(), myStart + 1, 4}, ServiceState::stopped},
      {"live, nothing reported", {getpid(), myStart, 0}, ServiceState::running},
      {"live, start pending", {getpid(), myStart, 2}, ServiceState::startPending},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(detail::writePidFile("KeltraneService", c.r));
    ServiceStatus st;
    EXPECT_EQ(query("KeltraneService", st), Error::None);
    EXPECT_EQ(st.state, c.state) << c.what;
    EXPECT_EQ(st.pid, c.state == ServiceState::stopped ? 0 : getpid()) << c.what;
  }

  // A zombie is no longer running.
  pid_t z = fork();
  if (z == 0) _exit(0);
  children_.push_back(z);
  ASSERT_TRUE(detail::writePidFile("KeltraneService", {z, 0, 4}));
  for (int i = 0; i < 200 && !(readFile("/proc/" + std::to_string(z) + "/stat").find(") Z ") != std::string::npos);
       ++i)
    usleep(10000);
  bool zombie = false;
  detail::processStartTime(z, &zombie);
  EXPECT_TRUE(zombie);
  ServiceStatus st;
  EXPECT_EQ(query("KeltraneService", st), Error::None);
  EXPECT_EQ(st.state, ServiceState::stopped);

  // A stale file neither blocks a claim nor survives a stop.
  ASSERT_TRUE(detail::writePidFile("KeltraneService", {deadPid(), 0, 4}));
  EXPECT_EQ(stop("KeltraneService"), Error::NotActive);
  EXPECT_FALSE(exists(pidFile("KeltraneService")));
}

TEST_F(ServiceTest, InstanceClaimsAndReleasesThePidFile) {
  Error e = Error::None;
  {
    ServiceInstance inst = ServiceInstance::claim("KeltraneService", &e);
    ASSERT_TRUE(inst.valid());
    EXPECT_EQ(e, Error::None);
    detail::PidRecord r;
    ASSERT_TRUE(detail::readPidFile("KeltraneService", r));
    EXPECT_EQ(r.pid, getpid());
    EXPECT_EQ(r.startTime, detail::processStartTime(getpid()));
    struct stat st;
    ASSERT_EQ(stat(pidFile("KeltraneService").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_TRUE(inst.reportState(ServiceState::startPending));
    ASSERT_TRUE(detail::readPidFile("KeltraneService", r));
    EXPECT_EQ(r.state, 2u);

    // A claim by the same process (the file start() wrote for it) is ours.
    ServiceInstance again = ServiceInstance::claim("KeltraneService", &e);
    EXPECT_TRUE(again.valid());
    ASSERT_TRUE(detail::readPidFile("KeltraneService", r));
    EXPECT_EQ(r.state, 2u);
    again = ServiceInstance();  // releases
  }
  EXPECT_FALSE(exists(pidFile("KeltraneService")));

  // Another live process holds it.
  pid_t other = sleeper();
  detail::PidRecord theirs{other, 0, 4};
  for (int i = 0; i < 100 && theirs.startTime == 0; ++i, usleep(1000))
    theirs.startTime = detail::processStartTime(other);
  ASSERT_TRUE(detail::writePidFile("KeltraneService", theirs));
  ServiceInstance refused = ServiceInstance::claim("KeltraneService", &e);
  EXPECT_FALSE(refused.valid());
  EXPECT_EQ(e, Error::AlreadyRunning);

  // An instance whose file was taken over neither reports nor removes it.
  ASSERT_TRUE(detail::writePidFile("KeltraneService", {getpid(), 0, 0}));
  ServiceInstance mine = ServiceInstance::claim("KeltraneService", &e);
  ASSERT_TRUE(mine.valid());
  ASSERT_TRUE(detail::writePidFile("KeltraneService", theirs));
  EXPECT_FALSE(mine.reportState(ServiceState::running));
  mine.release();
  detail::PidRecord r;
  ASSERT_TRUE(detail::readPidFile("KeltraneService", r));
  EXPECT_EQ(r.pid, other);
}

TEST_F(ServiceTest, StopSignalsSetTheEvent) {
  for (int sig : {SIGTERM, SIGINT}) {
    platform::sync::Event stop = platform::sync::Event::create(platform::sync::Event::Reset::manual);
    ASSERT_TRUE(catchStopSignals(stop));
    EXPECT_EQ(stop.wait(0), platform::sync::WaitResult::timedOut);
    raise(sig);
    EXPECT_EQ(stop.wait(2000), platform::sync::WaitResult::acquired);
    EXPECT_EQ(lastStopSignal(), sig);
    releaseStopSignals();
    struct sigaction sa;
    ASSERT_EQ(sigaction(sig, nullptr, &sa), 0);
    EXPECT_EQ(sa.sa_handler, SIG_DFL);
  }
}

TEST_F(ServiceTest, ForegroundRunHoldsThePidFileWhileTheBodyRuns) {
  ASSERT_EQ(install(config()), Error::None);
  Error e = Error::WriteFault;
  int rc = runForeground(
      "KeltraneService",
      [](platform::sync::Event &stop) {
        ServiceStatus st;
        EXPECT_EQ(query("KeltraneService", st), Error::None);
        EXPECT_EQ(st.state, ServiceState::running);
        EXPECT_EQ(st.pid, getpid());
        EXPECT_EQ(start("KeltraneService"), Error::AlreadyRunning);
        raise(SIGTERM);
        EXPECT_EQ(stop.wait(2000), platform::sync::WaitResult::acquired);
        return 7;
      },
      &e);
  EXPECT_EQ(rc, 7);
  EXPECT_EQ(e, Error::None);
  EXPECT_FALSE(exists(pidFile("KeltraneService")));
  ServiceStatus st;
  EXPECT_EQ(query("KeltraneService", st), Error::None);
  EXPECT_EQ(st.state, ServiceState::stopped);

  // A second foreground run while another process holds the service.
  pid_t other = sleeper();
  usleep(20000);
  ASSERT_TRUE(detail::writePidFile("KeltraneService", {other, detail::processStartTime(other), 0}));
  bool called = false;
  rc = runForeground("KeltraneService", [&called](platform::sync::Event &) { called = true; return 0; }, &e);
  EXPECT_EQ(rc, 1);
  EXPECT_FALSE(called);
  EXPECT_EQ(e, Error::AlreadyRunning);
}

// Uninstalling the service leaves a foreground run ("/debug") of it alone:
// that is someone's own run, not the installed service. The record and the
// unit go; the run and its pid file stay.
TEST_F(ServiceTest, UninstallLeavesAForegroundRunRunning) {
  ASSERT_EQ(install(config()), Error::None);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    int rc = runForeground("KeltraneService", [&](platform::sync::Event &stop) {
      (void)!write(ready[1], "r", 1);
      return stop.wait(30000) == platform::sync::WaitResult::acquired ? 3 : 4;
    });
    _exit(rc);
  }
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  EXPECT_EQ(uninstall("KeltraneService", 2000), Error::None);
  EXPECT_FALSE(exists(unitFile("KeltraneService")));
  EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0) << "uninstall ended the foreground run";
  EXPECT_TRUE(exists(pidFile("KeltraneService")));
  kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
}

}  // namespace
