// What a person names in the console's windows, read back by other
// processes. Between the real programs: a KeltraneService and the console
// Keltrane through its own entry (ktconsoledriver) on a display of the
// test's own with a window manager, driven by a person's menus and keys.
//  - A graph of a check script, then in the same console a graph of an SNMP
//    object: the SNMP target's record, read by this process once the
//    console has ended, holds no field of the script's run (script file,
//    language, arguments, returned argument, agent host).
//  - Names typed into every window that stores one (the Add Graph wizard's
//    target and graph names, the Properties' graph Title, Target Title and
//    Workspace, a workspace tab's label, the Workspace Defaults Manager's
//    profile title, the Action Wizard's Action Name): a letter
//    with more combining marks than the stored field holds, and names of
//    multi-byte letters exactly at each field's limit. Every stored name is
//    non-empty, valid UTF-8, fits its field and is the longest
//    whole-character start of what was typed; a console started again
//    shows each stored name.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/config/action_store.h"
#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "console/config/graph_store.h"
#include "console/config/target_record.h"
#include "console/config/workspace_store.h"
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

// A name a person types into one of the console's windows, and the bytes
// its stored field holds (without the closing NUL). `Typed` is how many
// characters the window takes: its field's length, else as many as the
// stored bytes.
struct NameField {
  const char *Where;
  size_t Typed, Bytes;
};
const NameField kWizardTarget{"the Add Graph wizard's target name", 150, 150};
const NameField kWizardGraph{"the Add Graph wizard's graph name", 255, 254};
const NameField kPropertiesGraph{"the Properties' graph Title", 254, 254};
const NameField kPropertiesTarget{"the Properties' Target Title", 150, 150};
const NameField kTabLabel{"a workspace tab's label", 29, 29};
const NameField kPropertiesWorkspace{"the Properties' Workspace title", 29, 29};
const NameField kProfileTitle{"the Workspace Defaults Manager's profile title", 29, 29};
const NameField kBackEndAction{"the Action Wizard's Action Name", 127, 127};

// One row of names: what is typed into a field, and the bytes of the name
// stored for it, a whole-character start of what was typed.
struct NameRow {
  const char *What;
  std::string First;  // the first character
  std::string Then;   // repeated after it, to the field's length in characters
  size_t Unit;        // the bytes of a character kept whole after the first
  std::string typed(const NameField &f) const { return First + repeat(Then, static_cast<int>(f.Typed) - 1); }
  size_t kept(const NameField &f) const { return First.size() + (f.Bytes - First.size()) / Unit * Unit; }
};

// Checks one stored name against what was typed.
void expectStoredName(const NameRow &row, const NameField &field, const std::string &stored) {
  SCOPED_TRACE(std::string(field.Where) + ", " + row.What);
  const std::string typed = row.typed(field);
  EXPECT_FALSE(stored.empty()) << "nothing stored";
  EXPECT_TRUE(validUtf8(stored)) << hex(stored);
  EXPECT_LE(stored.size(), field.Bytes) << "longer than its field";
  EXPECT_EQ(typed.compare(0, stored.size(), stored), 0) << "not the start of what was typed: " << hex(stored);
  // Every whole character that fits: a letter with more marks than fit
  // keeps the marks that do.
  EXPECT_EQ(stored.size(), row.kept(field)) << hex(stored);
}

// Reads "WORD ID HEX" lines of the console's answer to `command` up to
// "END": HEX by ID.
std::map<int32_t, std::string> shownNames(Child &console, const std::string &command, const std::string &word,
                                          const std::string &end) {
  std::map<int32_t, std::string> shown;
  if (!console.writeLine(command)) return shown;
  for (int i = 0; i < 200; ++i) {
    const std::string line = console.nextLine(60000);
    if (line.empty() || line == end) break;
    std::istringstream in(line);
    std::string w, h;
    int32_t id = -1;
    in >> w >> id >> h;
    if (w == word) shown[id] = h;
  }
  return shown;
}

// Every window of the console a person names something in: the Add Graph
// wizard (its target and its graph), the Properties of a graph (its Title
// and its Target Title), a workspace tab's label and the Action Wizard of
// the Failure Action Manager (a back-end action's name), the Properties of a
// workspace (its title) and the Workspace Defaults Manager (a profile's
// title). Each is typed by
// keys and finished through its own buttons; this process reads the store
// once the console has ended; a console started again shows what was
// stored.
TEST_F(WizardFieldsXproc, EveryNameTypedIntoTheConsoleIsStoredNonEmptyValidAndShownAfterARestart) {
  const std::string acute = "\xCC\x81";  // U+0301, two bytes
  const std::vector<NameRow> rows = {
      // "a" and marks up to the field's length: more marks than the field
      // holds.
      {"a letter with more marks than fit", "a", acute, 2},
      // Letters of three and two bytes, as many as the field's length.
      {"three-byte letters at the limit", "\xE6\x97\xA5", "\xE6\x97\xA5", 3},
      {"two-byte letters at the limit", "\xC3\xA9", "\xC3\xA9", 2},
  };
  ASSERT_NO_FATAL_FAILURE(startConsole(true));
  // The first workspace: a graph named in the wizard per row; its tab
  // named as the first row.
  std::vector<kttest::driver::MadeGraph> wizard, properties;
  for (size_t i = 0; i < rows.size(); ++i) {
    wizard.push_back(scriptGraph(30 + 300 * static_cast<int>(i), 30,
                                 rows[i].typed(kWizardTarget) + "|" + rows[i].typed(kWizardGraph)));
    ASSERT_NE(wizard.back().Target, -1) << rows[i].What << ": " << wizard.back().Said << "\n" << console_->output();
  }
  auto renameTab = [&](size_t tab, const std::string &text) {
    ASSERT_EQ(answer(*console_, "renametab " + std::to_string(tab) + " " + text, "rename end", 60000), "rename end")
        << console_->output();
  };
  ASSERT_NO_FATAL_FAILURE(renameTab(0, rows[0].typed(kTabLabel)));
  // A second workspace: a graph per row, its title and its target's
  // renamed in the Properties; its tab named as the second row.
  ASSERT_EQ(answer(*console_, "newworkspace", "newworkspace ").rfind("newworkspace failed", 0), std::string::npos)
      << console_->output();
  for (size_t i = 0; i < rows.size(); ++i) {
    properties.push_back(scriptGraph(30 + 300 * static_cast<int>(i), 30, "P" + std::to_string(i)));
    ASSERT_NE(properties.back().Target, -1) << properties.back().Said << "\n" << console_->output();
    const std::string g = std::to_string(properties.back().Graph);
    ASSERT_EQ(answer(*console_, "retitle " + g + " graph " + rows[i].typed(kPropertiesGraph), "retitle ", 60000),
              "retitle end")
        << rows[i].What << "\n" << console_->output();
    ASSERT_EQ(answer(*console_, "retitle " + g + " target " + rows[i].typed(kPropertiesTarget), "retitle ", 60000),
              "retitle end")
        << rows[i].What << "\n" << console_->output();
  }
  ASSERT_NO_FATAL_FAILURE(renameTab(1, rows[1].typed(kTabLabel)));
  // A third workspace for the third row's tab.
  ASSERT_EQ(answer(*console_, "newworkspace", "newworkspace ").rfind("newworkspace failed", 0), std::string::npos)
      << console_->output();
  ASSERT_NO_FATAL_FAILURE(renameTab(2, rows[2].typed(kTabLabel)));
  // A workspace per row named in its Properties.
  for (const NameRow &row : rows) {
    ASSERT_EQ(answer(*console_, "newworkspace", "newworkspace ").rfind("newworkspace failed", 0), std::string::npos)
        << console_->output();
    ASSERT_EQ(answer(*console_, "retitle -1 workspace " + row.typed(kPropertiesWorkspace), "retitle ", 60000),
              "retitle end")
        << row.What << "\n" << console_->output();
  }
  // A workspace profile per row.
  for (const NameRow &row : rows)
    ASSERT_EQ(answer(*console_, "profile " + row.typed(kProfileTitle), "profile ", 60000), "profile end")
        << row.What << "\n" << console_->output();
  // A back-end action per row.
  std::vector<int32_t> actions;
  for (const NameRow &row : rows) {
    const std::string said = answer(*console_, "backend " + row.typed(kBackEndAction), "backend ", 120000);
    ASSERT_EQ(said.rfind("backend id=", 0), 0u) << row.What << ": " << said << "\n" << console_->output();
    actions.push_back(std::stoi(said.substr(11)));
  }
  ASSERT_NO_FATAL_FAILURE(closeConsole());

  // This process reads the store.
  auto targetTitle = [](int32_t id) {
    config::TargetRecord t;
    config::ReadTargetRecord(id, t);
    return textOf(t.Title);
  };
  auto graphName = [](int32_t id) {
    config::GraphRecord g;
    config::ReadGraphRecord(g, id);
    return textOf(g.Name);
  };
  std::vector<int32_t> workspaces;
  ASSERT_TRUE(config::ReadWorkspaceNumbers(workspaces, config::ReadWorkspaceCount()));
  ASSERT_EQ(workspaces.size(), 2 * rows.size());
  const int32_t profiles = config::ReadProfileCount();
  ASSERT_GE(profiles, static_cast<int32_t>(rows.size()));
  std::map<int32_t, std::string> storedGraphs, storedTargets, storedActions, storedProfiles;
  std::vector<std::string> storedTabs(workspaces.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    storedTargets[wizard[i].Target] = targetTitle(wizard[i].Target);
    expectStoredName(rows[i], kWizardTarget, storedTargets[wizard[i].Target]);
    storedGraphs[wizard[i].Graph] = graphName(wizard[i].Graph);
    expectStoredName(rows[i], kWizardGraph, storedGraphs[wizard[i].Graph]);
    storedTargets[properties[i].Target] = targetTitle(properties[i].Target);
    expectStoredName(rows[i], kPropertiesTarget, storedTargets[properties[i].Target]);
    storedGraphs[properties[i].Graph] = graphName(properties[i].Graph);
    expectStoredName(rows[i], kPropertiesGraph, storedGraphs[properties[i].Graph]);
    config::WorkspaceStoreRecord w;
    EXPECT_EQ(config::ReadWorkspaceRecord(workspaces[i], w, 0), 0);
    storedTabs[i] = textOf(w.Title);
    expectStoredName(rows[i], kTabLabel, storedTabs[i]);
    EXPECT_EQ(config::ReadWorkspaceRecord(workspaces[rows.size() + i], w, 0), 0);
    storedTabs[rows.size() + i] = textOf(w.Title);
    expectStoredName(rows[i], kPropertiesWorkspace, storedTabs[rows.size() + i]);
    // The profiles made last, in their order.
    const int32_t profile = profiles - static_cast<int32_t>(rows.size() - i);
    EXPECT_EQ(config::ReadWorkspaceRecord(profile, w, 1), 0);
    storedProfiles[profile] = textOf(w.Title);
    expectStoredName(rows[i], kProfileTitle, storedProfiles[profile]);
    config::NotificationRecord a;
    EXPECT_EQ(config::ReadNotification(actions[i], a), 0);
    storedActions[actions[i]] = a.Name;
    expectStoredName(rows[i], kBackEndAction, a.Name);
  }

  // A console started again shows each stored name: the graphs' windows,
  // the target list's rows, the tabs, the Workspace Defaults Manager's and
  // the Failure Action Manager's rows.
  ASSERT_NO_FATAL_FAILURE(startConsole(false));
  const std::map<int32_t, std::string> graphs = shownNames(*console_, "names", "name", "names end");
  for (const auto &[id, name] : storedGraphs) {
    ASSERT_EQ(graphs.count(id), 1u) << "no window of graph " << id << " after the restart";
    EXPECT_EQ(graphs.at(id), hex(name)) << "graph " << id;
  }
  const std::map<int32_t, std::string> targets = shownNames(*console_, "titles", "title", "titles end");
  for (const auto &[id, name] : storedTargets) {
    ASSERT_EQ(targets.count(id), 1u) << "no row of target " << id << " after the restart";
    EXPECT_EQ(targets.at(id), hex(name)) << "target " << id;
  }
  const std::map<int32_t, std::string> tabs = shownNames(*console_, "tabs", "tab", "tabs end");
  for (size_t i = 0; i < storedTabs.size(); ++i) {
    ASSERT_EQ(tabs.count(static_cast<int32_t>(i)), 1u) << "no tab " << i << " after the restart";
    EXPECT_EQ(tabs.at(static_cast<int32_t>(i)), hex(storedTabs[i])) << "tab " << i;
  }
  const std::map<int32_t, std::string> shownProfiles = shownNames(*console_, "profiles", "profile", "profiles end");
  for (const auto &[n, name] : storedProfiles) {
    ASSERT_EQ(shownProfiles.count(n), 1u) << "no row of profile " << n << " after the restart";
    EXPECT_EQ(shownProfiles.at(n), hex(name)) << "profile " << n;
  }
  const std::map<int32_t, std::string> shownActions = shownNames(*console_, "actions", "action", "actions end");
  for (const auto &[id, name] : storedActions) {
    ASSERT_EQ(shownActions.count(id), 1u) << "no row of back-end action " << id << " after the restart";
    EXPECT_EQ(shownActions.at(id), hex(name)) << "back-end action " << id;
  }
  ASSERT_NO_FATAL_FAILURE(closeConsole());
  ASSERT_NO_FATAL_FAILURE(stopService());
}

}  // namespace
