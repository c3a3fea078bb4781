// A graph draws only its own target's history, whatever ids a layout opened
// gives the targets. Between the real programs, as a person runs them: a
// KeltraneService and the console Keltrane through its own entry
// (ktconsoledriver) on a display of the test's own with a window manager,
// driven by a person's input. Graphs are made through the Add Graph wizard
// on three objects of a real snmpd (10, 1000 and 500): a spare one first,
// then two, the spare deleted through its graph's menu and a third made, so
// the targets' ids and their aquirers' order are those of a definition
// edited over time. File > Save As and File > Open of that file, through the
// menus and the file dialogs by keys, number the targets by their place:
// each takes another id. Each graph then draws its own target's samples
// only, with its history from before taken along (its ring, its stamp, its
// summary files), never the history kept under that id for another target.
// So it stays when the service ends and the console takes its role over,
// and across a restart of both programs (read back by a new console). A
// definition from before stamps renumbered the same way starts each target
// afresh with one Info line, each graph with its own samples only.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/config/aquirer_lists.h"
#include "console/config/item_records.h"
#include "core/target_identity.h"
#include "platform/registry.h"
#include "tests/console_driver_answers.h"
#include "tests/snmpd_fixture.h"
#include "tests/x_display.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
using kttest::driver::answer;
using kttest::driver::ring;

constexpr const char *kObjects = ".1.3.6.1.4.1.8072.9999.9998";

// One graph as the person made it: its object's value and what it showed
// before the open.
struct Made {
  std::string Name;
  std::string Object;  // below kObjects
  double Value;
  int32_t Graph = -1, Target = -1, Aquirer = -1;
};

// What the driver's "graphs" step says of one graph: its target and that
// target's ring (samples, oldest tick, lowest and highest value) and the
// rows of its plot that hold its line colour.
struct Shown {
  int32_t Target = -1;
  int Count = 0;
  uint32_t Oldest = 0;
  double Min = 0, Max = 0;
  int Top = -1, Bottom = -1;
};

// The value of " NAME=" in `line` ("" when none).
std::string field(const std::string &line, const std::string &name) {
  const size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 2;
  return line.substr(from, line.find(' ', from) - from);
}

// Reads the lines of a "graphs" step up to "graphs end": each graph's
// target, ring and plot rows, by graph.
std::map<int32_t, Shown> readGraphs(Child &console, std::string &said) {
  std::map<int32_t, Shown> byGraph;
  std::map<int32_t, Shown> byTarget;
  for (int i = 0; i < 200; ++i) {
    const std::string line = console.nextLine(90000);
    said += line + "\n";
    if (line.empty() || line == "graphs end" || line.rfind("failed", 0) == 0) break;
    std::istringstream in(line);
    std::string word;
    int32_t id = -1;
    in >> word >> id;
    if (word == "ring") {
      Shown &s = byTarget[id];
      s.Target = id;
      s.Count = std::stoi(field(line, "count"));
      s.Oldest = static_cast<uint32_t>(std::stoul(field(line, "oldest")));
      s.Min = std::stod(field(line, "min"));
      s.Max = std::stod(field(line, "max"));
    } else if (word == "graph") {
      std::string targetWord;
      int32_t target = -1;
      in >> targetWord >> target;
      Shown s = byTarget[target];
      s.Target = target;
      s.Top = std::stoi(field(line, "top"));
      s.Bottom = std::stoi(field(line, "bottom"));
      byGraph[id] = s;
    }
  }
  return byGraph;
}

class HistoryIdentityXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    display_ = std::make_unique<kttest::XDisplay>();
    if (!display_->missing().empty()) GTEST_SKIP() << display_->missing() << " needed";
    ASSERT_TRUE(display_->valid()) << "no display with a window manager";
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    const std::string o = kObjects;
    // The walk sees the system group and the three objects only.
    agent_.setExtraConfig("view ktwiz included .1.3.6.1.2.1.1\n"
                          "view ktwiz included " + o + "\n"
                          "rocommunity kt-wiz 127.0.0.1 -V ktwiz\n"
                          "override " + o + ".1.0 integer 10\n"
                          "override " + o + ".2.0 integer 1000\n"
                          "override " + o + ".3.0 integer 500\n");
    ASSERT_TRUE(agent_.start("kt-unused")) << agent_.log();
  }
  void TearDown() override {
    console_.reset();
    service_.reset();
    XprocTest::TearDown();
    display_.reset();
  }

  void startService() {
    ++serviceStarts_;
    service_ = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
    ASSERT_TRUE(kttest::eventually(
        [&] { return log_->count("ServiceExecutionThread: Service is up and running.") >= serviceStarts_; }, 60000,
        100))
        << service_->output();
  }
  void stopService() {
    if (service_ == nullptr) return;
    service_->kill(SIGTERM);
    EXPECT_EQ(service_->wait(60000), 0) << service_->output();
    service_.reset();
  }
  // `fresh`: on an empty definition, where the console shows its First Run
  // Wizard, which the person closes.
  void startConsole(bool fresh) {
    console_ = std::make_unique<Child>("ktconsoledriver", std::vector<std::string>{"survive"});
    ASSERT_TRUE(console_->waitForLine("ready", 120000)) << console_->output();
    if (fresh) {
      ASSERT_EQ(answer(*console_, "firstrun", "firstrun ", 60000), "firstrun closed") << console_->output();
    }
  }
  // The window's close, as the window manager sends it: the console's own
  // leave path.
  void closeConsole() {
    ASSERT_TRUE(console_->writeLine("quit"));
    EXPECT_EQ(console_->wait(60000), 0) << console_->output();
    console_.reset();
  }
  // A graph made through the Add Graph wizard, clicked at (x, y).
  void addGraph(Made &m, int x, int y) {
    const kttest::driver::MadeGraph g = kttest::driver::addGraph(
        *console_, std::to_string(x) + " " + std::to_string(y) + " snmp " + agent_.address() + " kt-wiz " + kObjects +
                       m.Object + " 500 2000 " + m.Name);
    ASSERT_NE(g.Target, -1) << g.Said << "\n" << console_->output();
    m.Graph = g.Graph;
    m.Target = g.Target;
    m.Aquirer = g.Aquirer;
  }
  // The person's graphs: a spare graph, the low and the high one, the spare
  // deleted through its graph's menu, then the agent's. Each made graph
  // polls (its ring fills).
  void makeGraphs() {
    Made spare{"Spare", ".3.0", 500};
    ASSERT_NO_FATAL_FAILURE(addGraph(spare, 30, 30));
    ASSERT_NO_FATAL_FAILURE(addGraph(made_[0], 30, 260));
    ASSERT_NO_FATAL_FAILURE(addGraph(made_[1], 380, 30));
    ASSERT_EQ(answer(*console_, "delete " + std::to_string(spare.Graph), "delete ", 60000), "delete end")
        << console_->output();
    ASSERT_NO_FATAL_FAILURE(addGraph(made_[2], 380, 260));
    for (const Made &m : made_)
      ASSERT_TRUE(kttest::eventually([&] { return ring(*console_, m.Target).size() >= 8; }, 60000, 250))
          << m.Name << "\n" << console_->output();
  }
  // The graphs step of the running console.
  std::map<int32_t, Shown> graphs() {
    EXPECT_TRUE(console_->writeLine("graphs"));
    std::string said;
    auto shown = readGraphs(*console_, said);
    EXPECT_EQ(shown.size(), made_.size()) << said;
    return shown;
  }
  // Every graph draws its own object's value only, in one flat line.
  void expectOwnSamples(const std::map<int32_t, Shown> &shown, const char *when) {
    for (const Made &m : made_) {
      SCOPED_TRACE(std::string(when) + ": graph " + m.Name);
      ASSERT_EQ(shown.count(m.Graph), 1u);
      const Shown &s = shown.at(m.Graph);
      EXPECT_GT(s.Count, 0);
      EXPECT_EQ(s.Min, m.Value) << "samples of another target in its ring";
      EXPECT_EQ(s.Max, m.Value) << "samples of another target in its ring";
      EXPECT_GE(s.Top, 0) << "no line drawn";
      EXPECT_LE(s.Bottom - s.Top, 2) << "its line drawn at another level too";
    }
  }
  // File > Save As of the definition to `path`, then File > Open of it.
  void saveAndOpen(const std::string &path) {
    ASSERT_EQ(answer(*console_, "layout save " + path, "layout ", 120000), "layout end") << console_->output();
    ASSERT_EQ(answer(*console_, "layout open " + path, "layout ", 120000), "layout end") << console_->output();
  }

  std::unique_ptr<kttest::XDisplay> display_;
  kttest::SnmpAgent agent_;
  std::unique_ptr<Child> service_, console_;
  int serviceStarts_ = 0;
  std::vector<Made> made_ = {{"Low", ".1.0", 10}, {"High", ".2.0", 1000}, {"Agent", ".3.0", 500}};
};

TEST_F(HistoryIdentityXproc, TargetsAPersonsOpenRenumbersKeepTheirOwnHistoryAcrossTakeOverAndRestart) {
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(startConsole(true));
  ASSERT_NO_FATAL_FAILURE(makeGraphs());
  std::map<int32_t, Shown> before = graphs();
  ASSERT_NO_FATAL_FAILURE(expectOwnSamples(before, "first start"));
  std::map<int32_t, uint64_t> stampOf;  // by graph
  for (const Made &m : made_) {
    ASSERT_EQ(before.at(m.Graph).Target, m.Target);
    stampOf[m.Graph] = config::ReadTargetStamp(m.Target);
    ASSERT_NE(stampOf[m.Graph], 0u) << m.Name;
  }
  // Each target's summary folder carries its stamp.
  ASSERT_TRUE(kttest::eventually(
      [&] {
        for (const Made &m : made_)
          if (ktcore::ReadHistoryIdentity(m.Target) != stampOf[m.Graph]) return false;
        return true;
      },
      30000, 250));

  // The making itself may start a target afresh (the spare's id given
  // again); from the open on, none does.
  const int fresh = log_->count("start a fresh history");
  ASSERT_NO_FATAL_FAILURE(saveAndOpen(root_.path() + "/renumbered.ktd"));
  std::map<int32_t, Shown> opened = graphs();
  ASSERT_NO_FATAL_FAILURE(expectOwnSamples(opened, "after the open"));
  int renumbered = 0;
  for (const Made &m : made_) {
    SCOPED_TRACE("graph " + m.Name);
    const Shown &now = opened.at(m.Graph);
    renumbered += now.Target != m.Target;
    EXPECT_EQ(config::ReadTargetStamp(now.Target), stampOf[m.Graph]) << "its stamp";
    EXPECT_LE(static_cast<int32_t>(now.Oldest - before.at(m.Graph).Oldest), 0) << "its history from before the open";
    EXPECT_EQ(ktcore::ReadHistoryIdentity(now.Target), stampOf[m.Graph]) << "its summary files";
  }
  // The spare's deletion left the ids out of their places: the open moved
  // at least the low and the high target.
  EXPECT_GE(renumbered, 2);
  EXPECT_EQ(log_->count("start a fresh history"), fresh) << "a target of the file started fresh";

  // The service ends: the console takes the aquirer role over and polls,
  // each graph still with its own samples and its history.
  ASSERT_NO_FATAL_FAILURE(stopService());
  ASSERT_TRUE(kttest::eventually([&] { return kttest::driver::state(*console_)["aquirer"] == "1"; }, 60000, 500));
  std::map<int32_t, Shown> takenOver = graphs();
  ASSERT_NO_FATAL_FAILURE(expectOwnSamples(takenOver, "after the take-over"));
  for (const Made &m : made_)
    EXPECT_LE(static_cast<int32_t>(takenOver.at(m.Graph).Oldest - before.at(m.Graph).Oldest), 0) << m.Name;
  EXPECT_EQ(answer(*console_, "shot history_after_takeover", "shot "), "shot history_after_takeover");

  // Both programs end and start again: a new console reads each graph's
  // target and history back.
  ASSERT_NO_FATAL_FAILURE(closeConsole());
  ASSERT_NO_FATAL_FAILURE(startService());
  Child console("ktconsoledriver", {"graphs,close"});
  std::string said;
  const std::map<int32_t, Shown> restarted = readGraphs(console, said);
  EXPECT_EQ(console.wait(120000), 0) << console.output();
  ASSERT_EQ(restarted.size(), made_.size()) << said;
  ASSERT_NO_FATAL_FAILURE(expectOwnSamples(restarted, "after a restart"));
  for (const Made &m : made_) {
    EXPECT_EQ(restarted.at(m.Graph).Target, opened.at(m.Graph).Target) << m.Name;
    EXPECT_LE(static_cast<int32_t>(restarted.at(m.Graph).Oldest - before.at(m.Graph).Oldest), 0)
        << m.Name << ": its history from before the open";
  }
  EXPECT_EQ(log_->count("start a fresh history"), fresh);
  ASSERT_NO_FATAL_FAILURE(stopService());
}

// A definition from before stamps (the person's graphs, their targets
// stored without one, as an older version stored them) renumbered by the
// same Save As and Open: no target can prove that the history kept under
// its new id is its own, so each starts fresh with one Info line, and each
// graph draws only its own target's samples.
TEST_F(HistoryIdentityXproc, ADefinitionFromBeforeStampsRenumberedDrawsOnlyEachTargetsOwnSamples) {
  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(startConsole(true));
  ASSERT_NO_FATAL_FAILURE(makeGraphs());
  ASSERT_NO_FATAL_FAILURE(closeConsole());
  ASSERT_NO_FATAL_FAILURE(stopService());
  for (const Made &m : made_) ASSERT_EQ(config::WriteTargetStamp(m.Target, 0), platform::registry::Status::Success);

  ASSERT_NO_FATAL_FAILURE(startService());
  ASSERT_NO_FATAL_FAILURE(startConsole(false));
  ASSERT_NO_FATAL_FAILURE(expectOwnSamples(graphs(), "a start without stamps"));
  const int fresh = log_->count("start a fresh history");
  ASSERT_NO_FATAL_FAILURE(saveAndOpen(root_.path() + "/before_stamps.ktd"));
  const std::map<int32_t, Shown> opened = graphs();
  ASSERT_NO_FATAL_FAILURE(expectOwnSamples(opened, "after the open"));
  int renumbered = 0;
  for (const Made &m : made_) renumbered += opened.at(m.Graph).Target != m.Target;
  EXPECT_GE(renumbered, 2);
  EXPECT_TRUE(kttest::eventually([&] { return log_->count("start a fresh history") > fresh; }, 20000, 250));
  ASSERT_NO_FATAL_FAILURE(closeConsole());
  ASSERT_NO_FATAL_FAILURE(stopService());
}

}  // namespace
