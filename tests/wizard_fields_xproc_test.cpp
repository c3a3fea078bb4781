// What a person's Add Graph wizard stores, read back by other processes.
// Between the real programs: a KeltraneService and the console Keltrane
// through its own entry (ktconsoledriver) on a display of the test's own
// with a window manager, driven by a person's menus and keys.
//  - A graph of a check script, then in the same console a graph of an SNMP
//    object: the SNMP target's record, read by this process once the
//    console has ended, holds no field of the script's run (script file,
//    language, arguments, returned argument, agent host).
//  - Names typed into the wizard's target and graph name fields: a letter
//    with more combining marks than the stored field holds, and names of
//    multi-byte letters exactly at each field's limit. Every stored name is
//    non-empty, valid UTF-8, fits its field and is the start of what was
//    typed; a console started again shows each graph's stored name.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/config/console_model.h"
#include "console/config/graph_store.h"
#include "console/config/target_record.h"
#include "tests/console_driver_answers.h"
#include "tests/snmpd_fixture.h"
#include "tests/x_display.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
using kttest::driver::answer;

constexpr const char *kObjects = ".1.3.6.1.4.1.8072.9999.9998";

std::string repeat(const std::string &piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// True when `s` is well-formed UTF-8 (no stray or missing continuation
// byte, no overlong form, no surrogate, nothing above U+10FFFF).
bool validUtf8(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    int len = 0;
    uint32_t cp = 0;
    if (c < 0x80) len = 1, cp = c;
    else if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
    else return false;
    if (i + static_cast<size_t>(len) > s.size()) return false;
    for (int k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<size_t>(len);
  }
  return true;
}

std::string hex(const std::string &s) {
  static const char *digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

template <size_t N>
std::string textOf(const std::array<char, N> &field) {
  return std::string(field.data(), strnlen(field.data(), N));
}
template <size_t N>
std::string textOf(const config::SparseText<N> &field) {
  return std::string(field.data(), strnlen(field.data(), N));
}

class WizardFieldsXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    display_ = std::make_unique<kttest::XDisplay>();
    if (!display_->missing().empty()) GTEST_SKIP() << display_->missing() << " needed";
    ASSERT_TRUE(display_->valid()) << "no display with a window manager";
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    const std::string o = kObjects;
    agent_.setExtraConfig("view ktwiz included .1.3.6.1.2.1.1\n"
                          "view ktwiz included " + o + "\n"
                          "rocommunity kt-wiz 127.0.0.1 -V ktwiz\n"
                          "override " + o + ".1.0 integer 10\n");
    ASSERT_TRUE(agent_.start("kt-unused")) << agent_.log();
    // A check script of the person's own that returns 10.
    scripts_ = root_.path() + "/home/ScriptsTargets/JScript";
    ASSERT_EQ(system(("mkdir -p '" + scripts_ + "'").c_str()), 0);
    std::ofstream(scripts_ + "/const10.js", std::ios::binary)
        << "function TargetFunction(a1, a2, a3, a4, a5, a6) {\n  return 10;\n}\n";
    service_ = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
    ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 60000)) << service_->output();
  }
  void TearDown() override {
    console_.reset();
    service_.reset();
    XprocTest::TearDown();
    display_.reset();
  }

  // A console on the empty definition, its First Run Wizard closed.
  void startConsole(bool fresh) {
    console_ = std::make_unique<Child>("ktconsoledriver", std::vector<std::string>{"survive"});
    ASSERT_TRUE(console_->waitForLine("ready", 120000)) << console_->output();
    if (fresh) {
      ASSERT_EQ(answer(*console_, "firstrun", "firstrun ", 60000), "firstrun closed") << console_->output();
    }
  }
  void closeConsole() {
    ASSERT_TRUE(console_->writeLine("quit"));
    EXPECT_EQ(console_->wait(60000), 0) << console_->output();
    console_.reset();
  }
  void stopService() {
    service_->kill(SIGTERM);
    EXPECT_EQ(service_->wait(60000), 0) << service_->output();
    service_.reset();
  }
  kttest::driver::MadeGraph scriptGraph(int x, int y, const std::string &name) {
    return kttest::driver::addGraph(*console_, std::to_string(x) + " " + std::to_string(y) + " script " + scripts_ +
                                                   "/const10.js 1000 5000 " + name);
  }

  std::unique_ptr<kttest::XDisplay> display_;
  kttest::SnmpAgent agent_;
  std::string scripts_;
  std::unique_ptr<Child> service_, console_;
};

TEST_F(WizardFieldsXproc, AnSnmpGraphAfterAScriptGraphStoresNoFieldOfTheScript) {
  ASSERT_NO_FATAL_FAILURE(startConsole(true));
  const kttest::driver::MadeGraph script = scriptGraph(30, 30, "Const");
  ASSERT_NE(script.Target, -1) << script.Said << "\n" << console_->output();
  const std::string oid = std::string(kObjects) + ".1.0";
  const kttest::driver::MadeGraph snmp = kttest::driver::addGraph(
      *console_, "380 30 snmp " + agent_.address() + " kt-wiz " + oid + " 1000 2000 Ten");
  ASSERT_NE(snmp.Target, -1) << snmp.Said << "\n" << console_->output();
  ASSERT_NO_FATAL_FAILURE(closeConsole());
  ASSERT_NO_FATAL_FAILURE(stopService());

  config::TargetRecord s;
  config::ReadTargetRecord(script.Target, s);
  EXPECT_EQ(s.SourceType, config::kSourceScript);
  EXPECT_NE(textOf(s.ScriptFile).find("const10.js"), std::string::npos) << "the script target keeps its script";

  config::TargetRecord r;
  config::ReadTargetRecord(snmp.Target, r);
  EXPECT_EQ(r.SourceType, config::kSourceSnmp);
  EXPECT_EQ(textOf(r.Community), "kt-wiz");
  EXPECT_EQ(textOf(r.ObjectId), oid);
  EXPECT_EQ(textOf(r.ScriptFile), "") << "script file of the wizard's earlier run";
  EXPECT_EQ(textOf(r.ScriptLanguage), "") << "script language of the wizard's earlier run";
  for (size_t i = 0; i < r.ScriptArgs.size(); ++i) EXPECT_EQ(textOf(r.ScriptArgs[i]), "") << "script argument " << i;
  EXPECT_EQ(r.ScriptOutput, 0) << "returned argument of the wizard's earlier run";
  EXPECT_EQ(textOf(r.RemoteHost), "");
  EXPECT_EQ(textOf(r.CounterPath), "\\()\\");
}

// One row: the target's and the graph's names as typed into the wizard.
struct NameRow {
  const char *What;
  std::string Target, Graph;
  std::string Starts;  // what every stored name starts with
};

TEST_F(WizardFieldsXproc, EveryNameTypedIntoTheWizardIsStoredNonEmptyValidAndShownAfterARestart) {
  const std::string acute = "\xCC\x81";  // U+0301, two bytes
  const std::vector<NameRow> rows = {
      // 1 + 149 marks: every character the target field takes, 299 bytes
      // for its 150; 1 + 200 marks, 401 bytes for the graph's 254.
      {"a letter with more marks than fit", "a" + repeat(acute, 149), "a" + repeat(acute, 200), "a"},
      // Each field's limit in characters, in letters of three and two bytes.
      {"three-byte letters at the limit", repeat("\xE6\x97\xA5", 150), repeat("\xE6\x97\xA5", 255), "\xE6\x97\xA5"},
      {"two-byte letters at the limit", repeat("\xC3\xA9", 150), repeat("\xC3\xA9", 255), "\xC3\xA9"},
  };
  ASSERT_NO_FATAL_FAILURE(startConsole(true));
  std::vector<kttest::driver::MadeGraph> made;
  for (size_t i = 0; i < rows.size(); ++i) {
    made.push_back(scriptGraph(30 + 300 * static_cast<int>(i), 30, rows[i].Target + "|" + rows[i].Graph));
    ASSERT_NE(made.back().Target, -1) << rows[i].What << ": " << made.back().Said << "\n" << console_->output();
  }
  ASSERT_NO_FATAL_FAILURE(closeConsole());

  // This process reads the store.
  std::vector<std::string> graphNames;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].What);
    config::TargetRecord t;
    config::ReadTargetRecord(made[i].Target, t);
    const std::string target = textOf(t.Title);
    EXPECT_FALSE(target.empty()) << "the target's name";
    EXPECT_TRUE(validUtf8(target)) << hex(target);
    EXPECT_LT(target.size(), t.Title.size());
    EXPECT_EQ(rows[i].Target.compare(0, target.size(), target), 0) << "not the start of what was typed: " << hex(target);
    EXPECT_EQ(target.rfind(rows[i].Starts, 0), 0u) << hex(target);

    config::GraphRecord g;
    config::ReadGraphRecord(g, made[i].Graph);
    const std::string graph = textOf(g.Name);
    EXPECT_FALSE(graph.empty()) << "the graph's name";
    EXPECT_TRUE(validUtf8(graph)) << hex(graph);
    EXPECT_LT(graph.size(), g.Name.size());
    EXPECT_EQ(rows[i].Graph.compare(0, graph.size(), graph), 0) << "not the start of what was typed: " << hex(graph);
    EXPECT_EQ(graph.rfind(rows[i].Starts, 0), 0u) << hex(graph);
    graphNames.push_back(graph);
  }

  // A console started again shows each graph under its stored name.
  ASSERT_NO_FATAL_FAILURE(startConsole(false));
  ASSERT_TRUE(console_->writeLine("names"));
  std::map<int32_t, std::string> shown;
  for (int i = 0; i < 50; ++i) {
    const std::string line = console_->nextLine(30000);
    if (line.empty() || line == "names end") break;
    std::istringstream in(line);
    std::string word, h;
    int32_t g = -1;
    in >> word >> g >> h;
    if (word == "name") shown[g] = h;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].What);
    ASSERT_EQ(shown.count(made[i].Graph), 1u) << "no window of the graph after the restart";
    EXPECT_EQ(shown[made[i].Graph], hex(graphNames[i]));
    EXPECT_FALSE(shown[made[i].Graph].empty());
  }
  ASSERT_NO_FATAL_FAILURE(closeConsole());
  ASSERT_NO_FATAL_FAILURE(stopService());
}

}  // namespace
