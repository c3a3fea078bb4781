// The service manager with real service processes: a small program installed
// as a service, started detached, queried, stopped with SIGTERM, and run in
// the foreground as "/debug" does.
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/registry.h"
#include "platform/service.h"
#include "tests/test_root.h"

namespace {

using namespace platform::service;
using kttest::Child;
using kttest::TestRoot;

constexpr const char *kName = "KeltraneService";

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

// The first line of `path` that starts with `prefix`, waiting up to `ms`.
std::string waitForLine(const std::string &path, const std::string &prefix, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);)
      if (line.rfind(prefix, 0) == 0) return line;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return "";
}

ServiceStatus queried(const char *name = kName) {
  ServiceStatus st;
  query(name, st);
  return st;
}

bool waitForState(ServiceState state, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    if (queried().state == state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

class ServiceXproc : public ::testing::Test {
 protected:
  std::string out() const { return root_.path() + "/out.txt"; }

  Error installChild(std::vector<std::string> args) {
    ServiceConfig c;
    c.name = kName;
    c.displayName = "KeltraneService";
    c.description = "Monitoring and Alarming backend for Keltrane";
    c.program = kttest::binPath("service_child");
    c.arguments = std::move(args);
    return install(c);
  }

  TestRoot root_;
};

TEST_F(ServiceXproc, InstallStartQueryStopUninstall) {
  ASSERT_EQ(installChild({"term", out(), "alpha", "two words"}), Error::None);
  EXPECT_EQ(queried().state, ServiceState::stopped);

  ASSERT_EQ(start(kName), Error::None);
  std::string started = waitForLine(out(), "started ");
  ASSERT_FALSE(started.empty());
  pid_t pid = std::stoi(started.substr(8));
  EXPECT_EQ(started, "started " + std::to_string(pid) + " alpha two words");

  ServiceStatus st = queried();
  EXPECT_TRUE(st.installed);
  EXPECT_EQ(st.state, ServiceState::running);
  EXPECT_EQ(st.startType, 3);
  EXPECT_EQ(st.pid, pid);
  EXPECT_EQ(start(kName), Error::AlreadyRunning);
  // "/install" again while it runs: success for the caller, nothing changed.
  std::string unit = readFile(unitFile(kName));
  EXPECT_EQ(installChild({"stubborn", out()}), Error::ServiceExists);
  EXPECT_EQ(readFile(unitFile(kName)), unit);
  EXPECT_EQ(queried().pid, pid);

  EXPECT_EQ(stop(kName, 10000), Error::None);
  EXPECT_EQ(waitForLine(out(), "ended ", 0), "ended " + std::to_string(SIGTERM));
  st = queried();
  EXPECT_EQ(st.state, ServiceState::stopped);
  EXPECT_EQ(st.pid, 0);
  EXPECT_FALSE(exists(pidFile(kName)));
  EXPECT_EQ(stop(kName), Error::NotActive);

  EXPECT_EQ(uninstall(kName), Error::None);
  st = queried();
  EXPECT_FALSE(st.installed);
  EXPECT_EQ(st.startType, -1);
  EXPECT_FALSE(exists(unitFile(kName)));
  platform::registry::Key key;
  EXPECT_EQ(platform::registry::openKey(platform::registry::Hive::Machine,
                                        std::string(kServicesKey) + "\\" + kName, key),
            platform::registry::Status::NotFound);
}

TEST_F(ServiceXproc, QueryShowsTheStatesTheServiceReports) {
  ASSERT_EQ(installChild({"service", out(), kName}), Error::None);
  ASSERT_EQ(start(kName), Error::None);
  ASSERT_FALSE(waitForLine(out(), "started ").empty());
  EXPECT_TRUE(waitForState(ServiceState::startPending));
  std::ofstream(out() + ".go").put('1');
  ASSERT_FALSE(waitForLine(out(), "running").empty());
  EXPECT_TRUE(waitForState(ServiceState::running));

  EXPECT_EQ(stop(kName, 10000), Error::None);
  EXPECT_EQ(waitForLine(out(), "ended ", 0), "ended " + std::to_string(SIGTERM));
  EXPECT_EQ(queried().state, ServiceState::stopped);
  EXPECT_FALSE(exists(pidFile(kName)));
}

TEST_F(ServiceXproc, AServiceThatIgnoresSigtermIsKilled) {
  ASSERT_EQ(installChild({"stubborn", out()}), Error::None);
  ASSERT_EQ(start(kName), Error::None);
  std::string started = waitForLine(out(), "started ");
  ASSERT_FALSE(started.empty());
  pid_t pid = std::stoi(started.substr(8));

  EXPECT_EQ(stop(kName, 300), Error::RequestTimeout);
  EXPECT_NE(kill(pid, 0), 0);
  EXPECT_EQ(queried().state, ServiceState::stopped);
  EXPECT_FALSE(exists(pidFile(kName)));
}

TEST_F(ServiceXproc, DebugRunInTheForeground) {
  ASSERT_EQ(installChild({"term", out()}), Error::None);
  Child debug("service_child", {"debug", out(), kName});
  ASSERT_TRUE(debug.waitForLine("started " + std::to_string(debug.pid()) + " " + kName, 10000));
  ServiceStatus st = queried();
  EXPECT_EQ(st.state, ServiceState::running);
  EXPECT_EQ(st.pid, debug.pid());
  EXPECT_EQ(start(kName), Error::AlreadyRunning);

  Child second("service_child", {"debug", out(), kName});
  EXPECT_TRUE(second.waitForLine("refused 1056", 10000));
  EXPECT_EQ(second.wait(), 1);

  debug.kill(SIGTERM);
  EXPECT_EQ(debug.wait(), 0);
  EXPECT_EQ(waitForLine(out(), "ended ", 0), "ended " + std::to_string(SIGTERM));
  EXPECT_FALSE(exists(pidFile(kName)));
  EXPECT_EQ(queried().state, ServiceState::stopped);
}

TEST_F(ServiceXproc, AKilledServiceLeavesAStalePidFileThatReadsAsStopped) {
  ASSERT_EQ(installChild({"term", out()}), Error::None);
  {
    Child debug("service_child", {"debug", out(), kName});
    ASSERT_TRUE(debug.waitForLine("started " + std::to_string(debug.pid()) + " " + kName, 10000));
    debug.kill(SIGKILL);
    EXPECT_EQ(debug.wait(), -1);
  }
  EXPECT_TRUE(exists(pidFile(kName)));
  ServiceStatus st = queried();
  EXPECT_EQ(st.state, ServiceState::stopped);
  EXPECT_EQ(st.pid, 0);

  // Neither a start nor a new foreground run is refused by it.
  ASSERT_EQ(start(kName), Error::None);
  EXPECT_FALSE(waitForLine(out(), "started ", 10000).empty());
  EXPECT_TRUE(waitForState(ServiceState::running));
  EXPECT_EQ(stop(kName, 10000), Error::None);
}

TEST_F(ServiceXproc, UninstallStopsARunningService) {
  ASSERT_EQ(installChild({"term", out()}), Error::None);
  ASSERT_EQ(start(kName), Error::None);
  std::string started = waitForLine(out(), "started ");
  ASSERT_FALSE(started.empty());
  pid_t pid = std::stoi(started.substr(8));

  EXPECT_EQ(uninstall(kName, 10000), Error::None);
  EXPECT_EQ(waitForLine(out(), "ended ", 0), "ended " + std::to_string(SIGTERM));
  EXPECT_NE(kill(pid, 0), 0);
  EXPECT_FALSE(queried().installed);
  EXPECT_FALSE(exists(pidFile(kName)));
  EXPECT_FALSE(exists(unitFile(kName)));
}

}  // namespace
