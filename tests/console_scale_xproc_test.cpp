// The console joined to KeltraneService on a definition of a few thousand
// SNMP alarm targets polled from a real snmpd on loopback: the console
// (ktconsoledriver, through its own entry, offscreen) maps the ring of every
// target through a few slab mappings, its Aquirer / Target List and Alarm
// List, each opened by its menu item, show a row for every target with what
// the service polled, a target's ring found by its id holds what the service
// stored, and the console leaves through its own close.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>

#include "tests/large_definition.h"
#include "tests/snmpd_fixture.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;

constexpr int kAquirers = 100;
constexpr int kPerAquirer = 30;
constexpr int kTargets = kAquirers * kPerAquirer;
// The example definition's own targets, shown beside the added ones.
constexpr int kExampleTargets = 7;

class ConsoleScaleXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    agent_.setExtraConfig(kttest::LargeDefinitionAgentConfig(kPerAquirer));
    ASSERT_TRUE(agent_.start()) << agent_.log();
    ASSERT_TRUE(kttest::StoreLargeDefinition(agent_.address(), kAquirers, kPerAquirer));
  }
  kttest::SnmpAgent agent_;
};

// "key=value" words of a line.
std::map<std::string, long> fields(const std::string &line) {
  std::map<std::string, long> out;
  for (size_t at = line.find('='); at != std::string::npos; at = line.find('=', at + 1)) {
    const size_t space = line.rfind(' ', at);
    const size_t start = space == std::string::npos ? 0 : space + 1;
    out[line.substr(start, at - start)] = std::atol(line.c_str() + at + 1);
  }
  return out;
}

TEST_F(ConsoleScaleXproc, AConsoleBesideTheServiceMapsEveryRingInFewMappingsAndListsEveryTarget) {
  Child service("KeltraneService", {"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 60000)) << service.output();
  Child console("ktconsoledriver", {"survive"});
  ASSERT_TRUE(console.waitForLine("ready", 180000)) << console.output();

  // Every added target has been polled once the service's rounds went by:
  // no row reads "Aquirer Not Running" then (the example's own targets may).
  std::map<std::string, std::map<std::string, long>> got;
  std::map<std::string, long> infos;
  const auto scale = [&] {
    got.clear();
    infos.clear();
    if (!console.writeLine("scale")) return false;
    for (int i = 0; i < 10000; ++i) {
      const std::string line = console.nextLine(120000);
      if (line.empty()) return false;
      if (line == "scale end") return true;
      if (line.rfind("scale info ", 0) == 0) {
        const std::string rest = line.substr(11);
        const size_t space = rest.find(' ');
        infos[rest.substr(space + 1)] += std::atol(rest.c_str());
      } else if (line.rfind("scale ", 0) == 0) {
        const std::string rest = line.substr(6);
        got[rest.substr(0, rest.find_first_of("= "))] = fields(rest);
      }
    }
    return false;
  };
  ASSERT_TRUE(kttest::eventually(
      [&] { return scale() && infos["Aquirer Not Running"] <= kExampleTargets; }, 120000, 2000))
      << "rows not running: " << infos["Aquirer Not Running"] << "\n"
      << console.output();

  // Both lists show a row for every target (the alarm list under one host row
  // for the agent, beside the example's alarm targets and their hosts).
  EXPECT_EQ(got["target-list-ms"]["rows"], kTargets + kExampleTargets);
  EXPECT_GE(got["alarm-list-ms"]["rows"], kTargets + 1);
  // The console maps the ring of every target, in far fewer mappings than
  // targets: the rings share slab mappings.
  const std::map<std::string, long> &rings = got["rings"];
  EXPECT_EQ(rings.at("mapped"), rings.at("of"));
  EXPECT_EQ(rings.at("of"), kTargets + kExampleTargets);
  EXPECT_LT(rings.at("mappings"), kTargets / 2);
  // Every added target's row reads what the agent answered.
  long results = 0;
  for (const auto &[text, n] : infos)
    if (text.rfind("Result :", 0) == 0) results += n;
  EXPECT_GE(results, kTargets);

  // A target's ring, found in the console by the target's id, is the one the
  // service fills: the first, a middle and the last added target.
  for (int32_t id : {kttest::kLargeFirstTarget, kttest::kLargeFirstTarget + kTargets / 2,
                     kttest::kLargeFirstTarget + kTargets - 1}) {
    ASSERT_TRUE(console.writeLine("ring " + std::to_string(id)));
    const std::string want = "ring " + std::to_string(id) + " ";
    std::string line;
    for (int i = 0; i < 100 && line.rfind(want, 0) != 0; ++i) line = console.nextLine(60000);
    EXPECT_EQ(line.rfind(want + "ticks=", 0), 0u) << line;
    EXPECT_GT(line.size(), want.size() + 6) << "no value in the ring of " << id;
  }

  console.writeLine("quit");
  EXPECT_EQ(console.wait(120000), 0) << console.output();
  service.kill(SIGTERM);
  EXPECT_EQ(service.wait(60000), 0) << service.output();
}

}  // namespace
