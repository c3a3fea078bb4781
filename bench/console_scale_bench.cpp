// The console joined to a service that polls a large definition: the example
// definition with `aquirers` SNMP aquirers of `perAquirer` alarm targets each
// added (100 000 targets by default) against a local snmpd. KeltraneService
// polls them; once every target has stored a value, the console starts
// through its own entry (ktconsoledriver, offscreen) and joins. Prints:
// - how long the service took until every target was polled and how long the
//   console took to show its workspaces;
// - the Aquirer / Target List and the Alarm List, each opened by its menu
//   item (the alarm list then shows all rows by its "Show All" button): the
//   time from the click to the rows shown (goal: 1 s at most each);
// - one refresh of every row of each list beside the same live states read
//   in a plain loop in the console (goal: at most 5 times);
// - the targets whose ring the console maps (goal: every one), its mappings
//   (goal: a few hundred, far below vm.max_map_count), its resident memory
//   and what of it is shared maps (goal: beside the rings it maps, at most
//   what it holds on a small definition plus its rows).
//
//   bench_console_scale [targets per aquirer] [aquirers]
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/config/target_record.h"
#include "core/map_slots.h"
#include "core/map_state.h"
#include "core/shared_app_table.h"
#include "platform/registry.h"
#include "platform/shm.h"
#include "tests/snmpd_fixture.h"
#include "tests/test_root.h"

namespace {

namespace reg = platform::registry;
using Clock = std::chrono::steady_clock;

constexpr int32_t kRefreshMs = 5000;
constexpr int32_t kFirstAquirer = 1000;
constexpr int32_t kFirstTarget = 1000;
constexpr const char *kPrefix = ".1.3.6.1.4.1.8072.9999.9998.";

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

std::vector<int32_t> readIds(reg::Key &key, const std::string &name) {
  std::vector<uint8_t> bytes;
  std::vector<int32_t> out;
  if (key.readBinary(name, bytes) != reg::Status::Success) return out;
  out.resize(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

bool writeIds(reg::Key &key, const std::string &name, const std::vector<int32_t> &ids) {
  return key.writeBinary(name, ids.data(), static_cast<uint32_t>(ids.size() * 4)) == reg::Status::Success;
}

// The example definition as the console starts from it, the programs' folder
// as the home folder.
bool loadDefinition() {
  reg::Key app;
  if (reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app) != reg::Status::Success) return false;
  app.writeString("HomePath", std::string(KT_BIN_DIR) + "/");
  kttest::Child loader("default_layout", {"load", std::string(KT_SOURCE_DIR) + "/examples/default.ktd"});
  return loader.wait(60000) == 0;
}

// Adds `aquirers` SNMP aquirers of `perAquirer` alarm targets each on the
// definition's first workspace; target t of an aquirer reads counter t + 1
// of the agent, whose rate stays far below its thresholds. The first target of each aquirer is
// its master.
bool addTargets(const std::string &agent, int aquirers, int perAquirer) {
  reg::Key cur;
  if (reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur) != reg::Status::Success) return false;
  const std::vector<int32_t> workspaces = readIds(cur, "WorkspaceNos");
  if (workspaces.empty()) return false;
  const int32_t workspace = workspaces.front();
  std::vector<int32_t> threads = readIds(cur, "ThreadIDs");
  reg::Transaction tx(reg::Hive::User);
  cur.writeDword("Workspace" + std::to_string(workspace) + "SettingModeOffViewers", 0);
  for (int a = 0; a < aquirers; ++a) {
    const int32_t aquirer = kFirstAquirer + a;
    threads.push_back(aquirer);
    std::vector<int32_t> ids;
    for (int t = 0; t < perAquirer; ++t) {
      const int32_t id = kFirstTarget + a * perAquirer + t;
      ids.push_back(id);
      config::TargetRecord r;
      r.TargetId = id;
      r.MasterId = t == 0 ? -1 : ids.front();
      r.AquirerId = aquirer;
      r.GraphId = -1;
      r.Workspace = workspace;
      r.Role = 1;
      r.SourceType = config::kSourceSnmp;
      r.ValueKind = kSampleKindUInt64;
      r.GraphType = 0;  // a counter: its rate, 0, stays below the thresholds
      r.RefreshRate = kRefreshMs;
      r.Timeout = 2000;
      r.HistorySize = 360;
      r.AlarmOperator = '>';
      r.WarningValue.SetInt32(1000000);
      r.CriticalValue.SetInt32(2000000);
      config::SetText(r.Host, agent);
      config::SetText(r.Community, "public");
      config::SetText(r.Title, "counter " + std::to_string(t + 1));
      config::SetText(r.ObjectId, kPrefix + std::to_string(t + 1) + ".0");
      const auto bytes = config::SerializeTargetRecord(r);
      if (cur.writeBinary("Target" + std::to_string(id), bytes.data(), static_cast<uint32_t>(bytes.size())) !=
          reg::Status::Success)
        return false;
    }
    cur.writeDword("Thread" + std::to_string(aquirer) + "NumTargets", static_cast<uint32_t>(perAquirer));
    if (!writeIds(cur, "Thread" + std::to_string(aquirer) + "TargetIDs", ids)) return false;
  }
  cur.writeDword("NumberThreads", static_cast<uint32_t>(threads.size()));
  if (!writeIds(cur, "ThreadIDs", threads)) return false;
  return tx.commit() == reg::Status::Success;
}

// The targets the service has polled: slots whose ring was written.
int polledTargets(platform::shm::SharedMap &map, int &slots) {
  if (!map.valid()) {
    SharedAppTable *t = GetSharedAppTable();
    if (t == nullptr || t->MaxGlobalSize <= 0) return 0;
    map = platform::shm::SharedMap::open(ktcore::maps::globalMapName(t->MapId));
    if (!map.valid()) return 0;
    slots = std::min<int>(t->MaxGlobalSize, static_cast<int>(map.size() / sizeof(GlobalMapSlot)));
  }
  int n = 0;
  const auto *g = static_cast<const GlobalMapSlot *>(map.data());
  for (int i = 0; i < slots; ++i)
    if (g[i].TargetId >= 0 && (__atomic_load_n(&g[i].RingHead, __ATOMIC_ACQUIRE) != 0 || g[i].LastRoundTime != 0)) ++n;
  return n;
}

// "key=value" words of a line.
std::map<std::string, long> fields(const std::string &line) {
  std::map<std::string, long> out;
  size_t at = 0;
  while ((at = line.find('=', at)) != std::string::npos) {
    size_t start = line.rfind(' ', at);
    start = start == std::string::npos ? 0 : start + 1;
    out[line.substr(start, at - start)] = std::atol(line.c_str() + at + 1);
    ++at;
  }
  return out;
}

long vmMaxMapCount() {
  std::ifstream in("/proc/sys/vm/max_map_count");
  long n = -1;
  in >> n;
  return n;
}

}  // namespace

int main(int argc, char **argv) {
  const int perAquirer = argc > 1 ? std::atoi(argv[1]) : 100;
  const int aquirers = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int targets = perAquirer * aquirers;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  kttest::TestRoot root;

  kttest::SnmpAgent agent;
  std::string overrides;
  for (int t = 1; t <= perAquirer; ++t)
    overrides += "override " + std::string(kPrefix) + std::to_string(t) + ".0 counter " + std::to_string(1000 + t) + "\n";
  agent.setExtraConfig(overrides);
  if (!agent.start()) {
    std::fprintf(stderr, "console scale bench: snmpd does not start\n");
    return 1;
  }
  auto t0 = Clock::now();
  if (!loadDefinition() || !addTargets(agent.address(), aquirers, perAquirer)) {
    std::fprintf(stderr, "console scale bench: the definition cannot be stored\n");
    return 1;
  }
  std::printf("the example definition with %d alarm targets in %d aquirers stored in %.1f s\n", targets, aquirers,
              seconds(t0));
  std::fflush(stdout);

  kttest::Child service("KeltraneService", {"/debug"});
  platform::shm::SharedMap global;
  int slots = 0, polled = 0;
  t0 = Clock::now();
  const auto deadline = Clock::now() + std::chrono::seconds(600);
  while (Clock::now() < deadline && (polled = polledTargets(global, slots)) < targets)
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  if (polled < targets) {
    std::fprintf(stderr, "console scale bench: only %d of %d targets were polled\n", polled, targets);
    return 1;
  }
  std::printf("every target polled %.1f s after the service started\n", seconds(t0));
  std::fflush(stdout);

  t0 = Clock::now();
  kttest::Child console("ktconsoledriver", {"survive"});
  if (!console.waitForLine("ready", 600000)) {
    std::fprintf(stderr, "console scale bench: the console did not come up:\n%s\n", console.output().c_str());
    return 1;
  }
  std::printf("the console showed its workspaces %.1f s after it started\n", seconds(t0));
  std::fflush(stdout);

  if (!console.writeLine("scale")) return 1;
  std::map<std::string, std::map<std::string, long>> got;
  std::vector<std::string> infos;
  for (;;) {
    const std::string line = console.nextLine(600000);
    if (line.empty() || line == "scale end") break;
    if (line.rfind("scale info ", 0) == 0) {
      infos.push_back(line.substr(11));
      continue;
    }
    if (line.rfind("scale ", 0) != 0) continue;
    const std::string rest = line.substr(6);
    got[rest.substr(0, rest.find_first_of("= "))] = fields(rest);
  }
  const auto &tl = got["target-list-ms"], &al = got["alarm-list-ms"];
  const auto &tr = got["target-round-us"], &ar = got["alarm-round-us"], &rings = got["rings"];
  std::printf("Aquirer / Target List opened with %ld rows in %ld ms (goal at most 1000 ms)\n", tl.count("rows") ? tl.at("rows") : -1,
              tl.count("target-list-ms") ? tl.at("target-list-ms") : -1);
  std::printf("Alarm List opened and shown whole with %ld rows in %ld ms (goal at most 1000 ms)\n",
              al.count("rows") ? al.at("rows") : -1, al.count("alarm-list-ms") ? al.at("alarm-list-ms") : -1);
  for (auto [what, key] : {std::pair{"Aquirer / Target List", "target-fill-us"}, std::pair{"Alarm List", "alarm-fill-us"}})
    if (got.count(key) && got[key].count(key))
      std::printf("%s filled again in its open window and repainted in %.1f ms\n", what, got[key][key] / 1000.0);
  for (auto [what, m, key] : {std::tuple{"Aquirer / Target List", &tr, "target-round-us"},
                              std::tuple{"Alarm List", &ar, "alarm-round-us"}}) {
    const long round = m->count(key) ? m->at(key) : -1, plain = m->count("plain-us") ? m->at("plain-us") : -1;
    std::printf("%s: every row refreshed once in %.2f ms; the same live states read in a plain loop %.2f ms; ratio "
                "%.1f (goal at most 5)\n",
                what, round / 1000.0, plain / 1000.0,
                plain > 0 ? static_cast<double>(round) / static_cast<double>(plain) : -1.0);
  }
  for (const std::string &info : infos) std::printf("  target list rows by info text: %s\n", info.c_str());
  std::printf("the console maps %ld rings of %ld targets (goal: every one) in %ld mappings (vm.max_map_count %ld)\n",
              rings.count("mapped") ? rings.at("mapped") : -1, rings.count("of") ? rings.at("of") : -1,
              rings.count("mappings") ? rings.at("mappings") : -1, vmMaxMapCount());
  const double ringMb = static_cast<double>(targets) * 360 * sizeof(HistoryItem) / 1048576.0;
  std::printf("console resident memory %.1f MB: shared %.1f MB (the rings' data %.1f MB), anonymous %.1f MB\n",
              rings.count("rss-kb") ? rings.at("rss-kb") / 1024.0 : -1.0,
              rings.count("shmem-kb") ? rings.at("shmem-kb") / 1024.0 : -1.0, ringMb,
              rings.count("anon-kb") ? rings.at("anon-kb") / 1024.0 : -1.0);
  std::fflush(stdout);

  console.writeLine("quit");
  const int consoleExit = console.wait(120000);
  service.kill(SIGTERM);
  const int serviceExit = service.wait(60000);
  if (consoleExit != 0 || serviceExit != 0)
    std::printf("the console ended with %d, the service with %d\n", consoleExit, serviceExit);
  agent.stop();
  return 0;
}
