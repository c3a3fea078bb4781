// Why a target does not poll, between the real programs: KeltraneService is
// the aquirer app and runs two check scripts the script engine refuses (a
// syntax error in line 3), one behind an alarm target and one behind a graph
// target. A console (ktconsoledriver through the console's own entry,
// offscreen) started only after both failed shows the engine's reason in the
// Target List's Info of both rows and in their Properties; the failure is
// logged once, not again when the console's start and a person's Start try
// the aquirers again; and the person's Stop and Start say so in every row.
#include <gtest/gtest.h>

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

}  // namespace
