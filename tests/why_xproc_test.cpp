// Why a target does not poll, between the real programs: KeltraneService is
// the aquirer app and runs two check scripts the script engine refuses (a
// syntax error in line 3), one behind an alarm target and one behind a graph
// target. A console (ktconsoledriver through the console's own entry,
// offscreen) started only after both failed shows the engine's reason in the
// Target List's Info of both rows and in their Properties; the failure is
// logged once, not again when the console's start and a person's Start try
// the aquirers again; and the person's Stop and Start say so in every row.
// A console started later shows every alarm target in its Alarms pane with
// its state, a failing one a person stopped among them. An SNMP target on a
// name that does not resolve (in a network namespace of the test's own,
// whose resolver asks a closed loopback port) says the name and what to do
// in the Target List, in Properties and in its Aquirer Status alike.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/config/aquirer_lists.h"
#include "console/config/target_record.h"
#include "platform/registry.h"
#include "tests/default_definition.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;

constexpr const char *kReason = "JScript compilation error [Line: 3]";

// Puts this test's thread, and so every program it starts next, in network
// and mount namespaces of its own: a loopback and nothing else, and a
// resolver that asks 127.0.0.1:53, where nothing listens, once, so that a
// name not in /etc/hosts fails at once and no query can leave the machine
// (no other interface exists there). False, with why, where the machine
// makes no namespace.
bool EnterClosedResolver(const std::string &folder, std::string &why) {
  if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
    why = std::string("unshare: ") + std::strerror(errno);
    return false;
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why = std::string("mount private: ") + std::strerror(errno);
    return false;
  }
  const std::pair<const char *, const char *> files[] = {
      {"/etc/resolv.conf", "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n"},
      {"/etc/nsswitch.conf", "hosts: files dns\n"}};
  for (const auto &[system, text] : files) {
    const std::string own = folder + "/" + std::string(std::strrchr(system, '/') + 1);
    std::ofstream(own, std::ios::binary) << text;
    if (::mount(own.c_str(), system, nullptr, MS_BIND, nullptr) != 0) {
      why = std::string("bind ") + system + ": " + std::strerror(errno);
      return false;
    }
  }
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
  const bool up = s >= 0 && ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
  if (s >= 0) ::close(s);
  if (!up) why = std::string("loopback up: ") + std::strerror(errno);
  return up;
}

// The network interfaces this thread's namespace has (/proc/self/net/dev).
std::vector<std::string> Interfaces() {
  std::vector<std::string> out;
  std::ifstream dev("/proc/thread-self/net/dev");
  std::string line;
  for (int n = 0; std::getline(dev, line); ++n) {
    if (n < 2) continue;  // the two heading lines
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const size_t first = line.find_first_not_of(' ');
    out.push_back(line.substr(first, colon - first));
  }
  return out;
}

class WhyXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::LoadDefaultDefinition();
    if (HasFatalFailure()) return;
    const std::string folder = root_.path() + "/home/ScriptsTargets";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    std::ofstream(folder + "/broken.js", std::ios::binary) << "function TargetFunction(a1, a2, a3, a4, a5, a6) {\n"
                                                              "  var x = 1;\n"
                                                              "  return x +* ;\n"
                                                              "}\n";
    config::TargetRecord first;
    ASSERT_EQ(config::ReadTargetRecord(0, first), 0);
    addScriptTarget(kAlarmTarget, kAlarmAquirer, 1, first.Workspace, folder + "/broken.js");
    addScriptTarget(kGraphTarget, kGraphAquirer, 0, first.Workspace, folder + "/broken.js");
    platform::registry::Key key;
    ASSERT_EQ(platform::registry::openKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", key),
              platform::registry::Status::Success);
    // Beside the default definition's aquirers.
    std::vector<uint8_t> bytes;
    ASSERT_EQ(key.readBinary("ThreadIDs", bytes), platform::registry::Status::Success);
    std::vector<int32_t> ids(bytes.size() / sizeof(int32_t));
    std::memcpy(ids.data(), bytes.data(), ids.size() * sizeof(int32_t));
    ids.push_back(kAlarmAquirer);
    ids.push_back(kGraphAquirer);
    key.writeBinary("ThreadIDs", ids.data(), ids.size() * sizeof(int32_t));
    key.writeDword("NumberThreads", static_cast<uint32_t>(ids.size()));
  }

  // An SNMP graph target of its own aquirer on `host`, as the Add wizard
  // writes one, beside the others.
  static void addSnmpTarget(int32_t id, int32_t aquirer, const std::string &host) {
    config::TargetRecord first;
    ASSERT_EQ(config::ReadTargetRecord(0, first), 0);
    config::TargetRecord r;
    r.MasterId = -1;
    r.Workspace = first.Workspace;
    r.Role = 0;
    r.GraphType = 1;
    r.HistorySize = 360;
    r.TargetId = id;
    r.SourceType = config::kSourceSnmp;
    r.ValueKind = kSampleKindUInt64;
    r.RefreshRate = 1000;
    r.Timeout = 1000;
    r.AquirerId = aquirer;
    r.GraphId = -1;
    config::SetText(r.Host, host.c_str());
    config::SetText(r.Community, "public");
    config::SetText(r.ObjectId, ".1.3.6.1.2.1.1.3.0");
    config::SetText(r.Title, "unresolved");
    ASSERT_EQ(config::WriteTargetRecord(id, r), platform::registry::Status::Success);
    ASSERT_TRUE(config::AddTargetToThread(aquirer, id));
    platform::registry::Key key;
    ASSERT_EQ(platform::registry::openKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", key),
              platform::registry::Status::Success);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(key.readBinary("ThreadIDs", bytes), platform::registry::Status::Success);
    std::vector<int32_t> ids(bytes.size() / sizeof(int32_t));
    std::memcpy(ids.data(), bytes.data(), ids.size() * sizeof(int32_t));
    ids.push_back(aquirer);
    key.writeBinary("ThreadIDs", ids.data(), ids.size() * sizeof(int32_t));
    key.writeDword("NumberThreads", static_cast<uint32_t>(ids.size()));
  }

  // A check script target of its own aquirer, as the Add wizard writes one.
  static void addScriptTarget(int32_t id, int32_t aquirer, uint8_t role, int32_t workspace, const std::string &file) {
    config::TargetRecord r;
    r.MasterId = -1;
    r.Workspace = workspace;
    r.Role = role;
    r.GraphType = 1;
    r.HistorySize = 360;
    r.TargetId = id;
    r.SourceType = config::kSourceScript;
    r.ValueKind = kSampleKindDouble;
    r.RefreshRate = 2000;
    r.Timeout = 2000;
    r.AquirerId = aquirer;
    r.GraphId = -1;
    config::SetText(r.Host, "127.0.0.1");
    config::SetText(r.ScriptFile, file.c_str());
    config::SetText(r.ScriptLanguage, "JScript");
    config::SetText(r.Title, role == 1 ? "broken alarm" : "broken graph");
    ASSERT_EQ(config::WriteTargetRecord(id, r), platform::registry::Status::Success);
    ASSERT_TRUE(config::AddTargetToThread(aquirer, id));
  }

  // The lines a command of the console driver answers, up to its end line.
  static std::vector<std::string> ask(Child &console, const std::string &command, const std::string &end) {
    std::vector<std::string> out;
    if (!console.writeLine(command)) return out;
    for (std::string line = console.nextLine(30000); !line.empty(); line = console.nextLine(30000)) {
      if (line == end) break;
      out.push_back(line);
    }
    return out;
  }
  // The Target List's "State|Info" of each target row, by target id.
  static std::map<int32_t, std::string> rows(Child &console) {
    std::map<int32_t, std::string> out;
    for (const std::string &line : ask(console, "rows", "rows end")) {
      if (line.rfind("row ", 0) != 0) continue;
      const size_t blank = line.find(' ', 4);
      out[std::stoi(line.substr(4, blank - 4))] = line.substr(blank + 1);
    }
    return out;
  }
  // The Properties' "Status|Info" of a target.
  static std::string props(Child &console, int32_t id) {
    const std::string head = "props " + std::to_string(id) + " ";
    for (const std::string &line : ask(console, "props " + std::to_string(id), "props end"))
      if (line.rfind(head, 0) == 0) return line.substr(head.size());
    return "";
  }
  // The Info part of a "State|Info" or "Status|Info".
  static std::string infoOf(const std::string &cells) {
    const size_t bar = cells.find('|');
    return bar == std::string::npos ? "" : cells.substr(bar + 1);
  }
  std::string lines(const std::string &text) {
    std::string out;
    for (const std::string &l : log_->matching(text)) out += l;
    return out;
  }
  int failuresLogged(int32_t aquirer) {
    int n = 0;
    for (const std::string &l : log_->matching("AquirerProcScript, Aquirer " + std::to_string(aquirer) + " failed: "))
      n += l.rfind("Error\t", 0) == 0;
    return n;
  }
  int starts(int32_t aquirer) {
    return log_->count("AquirerProcScript, Starting Script for Aquirer " + std::to_string(aquirer) + "\n");
  }

  // The rows of the bottom bar's Alarms pane as shown ("CELL|CELL|...").
  static std::vector<std::string> alarmRows(Child &console) {
    std::vector<std::string> out;
    for (const std::string &line : ask(console, "alarms", "alarms end"))
      if (line.rfind("alarm ", 0) == 0) out.push_back(line.substr(6));
    return out;
  }
  static std::string joinedRows(const std::vector<std::string> &rows) {
    std::string out;
    for (const std::string &r : rows) out += r + "\n";
    return out;
  }

  static constexpr int32_t kAlarmTarget = 60, kAlarmAquirer = 6;
  static constexpr int32_t kGraphTarget = 70, kGraphAquirer = 7;
};

TEST_F(WhyXproc, AFailingScriptSaysWhyInAConsoleStartedAfterItAndIsLoggedOnce) {
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  ASSERT_TRUE(log_->waitFor("AquirerProcScript, Aquirer 6 failed: 80020101 (" + std::string(kReason), 30000))
      << lines("Aquirer");
  ASSERT_TRUE(log_->waitFor("AquirerProcScript, Aquirer 7 failed: 80020101 (" + std::string(kReason), 30000));
  // Both ended: nothing of them is left in a slot the console could read.
  ASSERT_TRUE(log_->waitFor("Exiting Scripting for Aquirer 6", 30000));
  ASSERT_TRUE(log_->waitFor("Exiting Scripting for Aquirer 7", 30000));
  const int startsBefore = starts(kAlarmAquirer);

  Child console("ktconsoledriver", {"survive"});
  ASSERT_TRUE(console.waitForLine("ready", 90000)) << console.output();
  // The console's start asks for its workspace's aquirers: both are tried
  // again and fail the same way.
  ASSERT_TRUE(kttest::eventually([&] { return starts(kAlarmAquirer) > startsBefore; }, 30000));
  ASSERT_TRUE(log_->waitFor("Exiting Scripting for Aquirer 6", 30000));

  std::map<int32_t, std::string> shown = rows(console);
  ASSERT_TRUE(shown.count(kAlarmTarget) && shown.count(kGraphTarget)) << console.output();
  EXPECT_NE(infoOf(shown[kAlarmTarget]).find(kReason), std::string::npos) << shown[kAlarmTarget];
  EXPECT_NE(infoOf(shown[kGraphTarget]).find(kReason), std::string::npos) << shown[kGraphTarget];
  const std::string alarmProps = props(console, kAlarmTarget), graphProps = props(console, kGraphTarget);
  EXPECT_NE(infoOf(alarmProps).find(kReason), std::string::npos) << alarmProps;
  EXPECT_NE(infoOf(graphProps).find(kReason), std::string::npos) << graphProps;

  // A person's Start tries it again: the row keeps the reason, the log
  // says it once.
  const int startsNow = starts(kAlarmAquirer);
  ASSERT_EQ(ask(console, "aquirer start " + std::to_string(kAlarmTarget), "aquirer clicked").size(), 0u)
      << console.output();
  ASSERT_TRUE(kttest::eventually([&] { return starts(kAlarmAquirer) > startsNow; }, 30000));
  ASSERT_TRUE(kttest::eventually(
      [&] { return log_->count("Exiting Scripting for Aquirer 6") >= 3; }, 30000));
  EXPECT_NE(infoOf(rows(console)[kAlarmTarget]).find(kReason), std::string::npos);
  EXPECT_EQ(failuresLogged(kAlarmAquirer), 1);
  EXPECT_EQ(failuresLogged(kGraphAquirer), 1);

  // A person's Stop of a running aquirer (the default definition's first
  // target's) says so in its rows until the person's Start.
  ASSERT_EQ(ask(console, "aquirer stop 0", "aquirer clicked").size(), 0u) << console.output();
  EXPECT_TRUE(kttest::eventually([&] { return infoOf(rows(console)[0]) == "Stopped with \"Stop Aquirer\""; }, 20000))
      << rows(console)[0];
  ASSERT_EQ(ask(console, "aquirer start 0", "aquirer clicked").size(), 0u) << console.output();
  EXPECT_TRUE(kttest::eventually([&] { return infoOf(rows(console)[0]) != "Stopped with \"Stop Aquirer\""; }, 20000))
      << rows(console)[0];

  console.writeLine("quit");
  EXPECT_EQ(console.wait(60000), 0) << console.output();
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(30000), 0) << service.output();
}

// A console started later shows every alarm target in its Alarms pane
// (problems only, as it opens) with its state: the script the engine
// refused (its aquirer ended) and, once a person stopped it while it
// failed, the default definition's SNMP alarm on a loopback port where no
// agent answers, each with the state and text its other rows show.
TEST_F(WhyXproc, AConsoleStartedLaterShowsAStoppedFailingAlarmInItsAlarmsPane) {
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  ASSERT_TRUE(log_->waitFor("AquirerProcScript, Aquirer 6 failed: 80020101 (" + std::string(kReason), 30000))
      << lines("Aquirer");
  ASSERT_TRUE(log_->waitFor("Exiting Scripting for Aquirer 6", 30000));
  const std::string stoppedWhy = "Stopped with \"Stop Aquirer\"";
  // The pane's row whose title is `title` ("" when it has none).
  const auto rowOf = [](Child &console, const std::string &title) {
    for (const std::string &row : alarmRows(console))
      if (row.rfind(title + "|", 0) == 0) return row;
    return std::string();
  };
  // The target id in a row's last cell.
  const auto idOf = [](const std::string &row) { return std::atoi(row.substr(row.rfind('|') + 1).c_str()); };

  int32_t snmpAlarm = -1;
  {
    Child console("ktconsoledriver", {"survive"});
    ASSERT_TRUE(console.waitForLine("ready", 90000)) << console.output();
    std::string broken, snmp;
    EXPECT_TRUE(kttest::eventually([&] { return (broken = rowOf(console, "broken alarm")).find(kReason) != std::string::npos; },
                                   30000))
        << joinedRows(alarmRows(console));
    EXPECT_EQ(broken.rfind("broken alarm|Stopped|", 0), 0u) << broken;
    ASSERT_TRUE(kttest::eventually([&] { return (snmp = rowOf(console, "snmpd answers")).find("|Failure|") != std::string::npos; },
                                   60000))
        << joinedRows(alarmRows(console));
    snmpAlarm = idOf(snmp);
    // A person's Stop while it fails.
    ASSERT_EQ(ask(console, "aquirer stop " + std::to_string(snmpAlarm), "aquirer clicked").size(), 0u)
        << console.output();
    EXPECT_TRUE(kttest::eventually([&] { return infoOf(rows(console)[snmpAlarm]) == stoppedWhy; }, 20000))
        << rows(console)[snmpAlarm];
    EXPECT_TRUE(kttest::eventually([&] { return (snmp = rowOf(console, "snmpd answers")).find(stoppedWhy) != std::string::npos; },
                                   20000))
        << joinedRows(alarmRows(console));
    console.writeLine("quit");
    EXPECT_EQ(console.wait(60000), 0) << console.output();
  }

  // A console started now shows both as the first did.
  Child later("ktconsoledriver", {"survive"});
  ASSERT_TRUE(later.waitForLine("ready", 90000)) << later.output();
  EXPECT_EQ(infoOf(rows(later)[snmpAlarm]), stoppedWhy) << rows(later)[snmpAlarm];
  std::string snmp;
  EXPECT_TRUE(kttest::eventually([&] { return (snmp = rowOf(later, "snmpd answers")).find(stoppedWhy) != std::string::npos; },
                                 20000))
      << joinedRows(alarmRows(later));
  EXPECT_EQ(snmp.rfind("snmpd answers|Stopped|", 0), 0u) << snmp;
  const std::string broken = rowOf(later, "broken alarm");
  EXPECT_EQ(broken.rfind("broken alarm|Stopped|", 0), 0u) << joinedRows(alarmRows(later));
  EXPECT_NE(broken.find(kReason), std::string::npos) << broken;
  later.writeLine("quit");
  EXPECT_EQ(later.wait(60000), 0) << later.output();
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(30000), 0) << service.output();
}

// An SNMP target on a host whose name does not resolve (the resolver asks a
// closed port on loopback in this test's own network namespace, which has no
// other interface): the Target List's Info, the Properties' Info and the
// Aquirer Status of a console beside the polling service all say the name
// and what to do, and the Aquirer Status does not say "Running" beside it.
TEST_F(WhyXproc, AHostThatDoesNotResolveSaysItsNameAndWhatToDoInInfoPropertiesAndStatus) {
  std::string why;
  if (!EnterClosedResolver(root_.path(), why)) GTEST_SKIP() << "no namespace here: " << why;
  // Nothing but the loopback: no look-up can leave this machine.
  ASSERT_EQ(Interfaces(), std::vector<std::string>{"lo"});
  constexpr const char *kName = "keltrane-no-such-host.invalid";
  constexpr int32_t kTarget = 80, kAquirer = 8;
  addSnmpTarget(kTarget, kAquirer, kName);
  if (HasFatalFailure()) return;
  const std::string said = std::string("the host name ") + kName + " does not resolve: check the name or the DNS server";

  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 30000)) << service.output();
  EXPECT_TRUE(log_->waitFor(said, 30000)) << lines("SNMP");
  Child console("ktconsoledriver", {"survive"});
  ASSERT_TRUE(console.waitForLine("ready", 90000)) << console.output();

  std::map<int32_t, std::string> shown;
  EXPECT_TRUE(kttest::eventually([&] { return infoOf((shown = rows(console))[kTarget]).find(said) != std::string::npos; },
                                 30000))
      << shown[kTarget];
  EXPECT_EQ(shown[kTarget].substr(0, shown[kTarget].find('|')), "Not Polling") << shown[kTarget];
  std::vector<std::string> properties;
  std::string info, status;
  for (const std::string &line : ask(console, "props " + std::to_string(kTarget), "props end")) {
    properties.push_back(line);
    if (line.rfind("props " + std::to_string(kTarget) + " ", 0) == 0) info = infoOf(line);
    if (line.rfind("props-aquirer " + std::to_string(kTarget) + " ", 0) == 0)
      status = line.substr(line.find(' ', 14) + 1);
  }
  EXPECT_NE(info.find(said), std::string::npos) << joinedRows(properties);
  EXPECT_EQ(status, "Not Polling") << joinedRows(properties);

  console.writeLine("quit");
  EXPECT_EQ(console.wait(60000), 0) << console.output();
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(30000), 0) << service.output();
}

}  // namespace
