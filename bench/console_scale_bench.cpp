// The console joined to a service that polls a large definition: the example
// definition with `aquirers` SNMP aquirers of `perAquirer` alarm targets each
// added (100 000 targets by default) against a local snmpd. KeltraneService
// polls them; once every target has stored a value, the console starts
// through its own entry (ktconsoledriver, offscreen) and joins. Prints:
// - how long the service took until every target was polled (and until the
//   summary files a first start makes were there: the console starts after
//   them) and how long the console took to show its workspaces;
// - the Aquirer / Target List and the Alarm List, each opened by its menu
//   item (the alarm list then shows all rows by its "Show All" button): the
//   time from the click to the rows painted (goal: 0.5 s at most each),
//   beside the same rows' texts written into a plain table model and shown
//   in a QTableView of the list's size until it painted (their ratio holds
//   across machines);
// - one refresh of every row of each list beside the same live states read
//   in a plain loop in the console (goal: at most 5 times);
// - the targets whose ring the console maps (goal: every one) and how long
//   finding every target's ring by its id took, its mappings (goal: a few
//   hundred, far below vm.max_map_count), its resident memory and what of it
//   is shared maps (goal: beside the rings it maps, at most what it holds on
//   a small definition plus its rows);
// - the service's resident memory with the console joined (goal: within
//   2 GB), its threads and mappings;
// - how long the service took to stop (goal: within the 15 s a service
//   stop waits before it kills it).
// Each figure with the machine's load average beside it.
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

#include <unistd.h>

#include "bench/load_average.h"
#include "core/map_slots.h"
#include "core/map_state.h"
#include "core/shared_app_table.h"
#include "core/summary_file.h"
#include "platform/registry.h"
#include "platform/shm.h"
#include "tests/large_definition.h"
#include "tests/snmpd_fixture.h"
#include "tests/test_root.h"

namespace {

using Clock = std::chrono::steady_clock;


double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The added alarm targets (ids from kLargeFirstTarget on) the service has
// evaluated once (their slot's LastAlarmTime set: the first round's result
// went through the alarm), and those whose ring was written at all (their
// "Starting" announced at the aquirer's start, before its first round).
struct Polled {
  int evaluated = 0, announced = 0;
};
Polled polledTargets(platform::shm::SharedMap &map, int &slots, int targets) {
  if (!map.valid()) {
    SharedAppTable *t = GetSharedAppTable();
    if (t == nullptr || t->MaxGlobalSize <= 0) return {};
    map = platform::shm::SharedMap::open(ktcore::maps::globalMapName(t->MapId));
    if (!map.valid()) return {};
    slots = std::min<int>(t->MaxGlobalSize, static_cast<int>(map.size() / sizeof(GlobalMapSlot)));
  }
  Polled n;
  const auto *g = static_cast<const GlobalMapSlot *>(map.data());
  for (int i = 0; i < slots; ++i) {
    const int32_t id = g[i].TargetId;
    if (id < kttest::kLargeFirstTarget || id >= kttest::kLargeFirstTarget + targets) continue;
    if (__atomic_load_n(&g[i].LastAlarmTime, __ATOMIC_RELAXED) != 0) ++n.evaluated;
    if (__atomic_load_n(&g[i].RingHead, __ATOMIC_ACQUIRE) != 0 || g[i].LastRoundTime != 0) ++n.announced;
  }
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

using ktbench::loadAverage;

// Lines "Name:   value kB" of /proc/<pid>/status, in kB.
std::map<std::string, long> statusKb(pid_t pid) {
  std::map<std::string, long> out;
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon != std::string::npos) out[line.substr(0, colon)] = std::atol(line.c_str() + colon + 1);
  }
  return out;
}

long mappingsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  long n = 0;
  while (std::getline(in, line)) ++n;
  return n;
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
  agent.setExtraConfig(kttest::LargeDefinitionAgentConfig(perAquirer));
  if (!agent.start()) {
    std::fprintf(stderr, "console scale bench: snmpd does not start\n");
    return 1;
  }
  auto t0 = Clock::now();
  if (!kttest::StoreLargeDefinition(agent.address(), aquirers, perAquirer)) {
    std::fprintf(stderr, "console scale bench: the definition cannot be stored\n");
    return 1;
  }
  std::printf("the example definition with %d alarm targets in %d aquirers stored in %.1f s\n", targets, aquirers,
              seconds(t0));
  std::fflush(stdout);

  kttest::Child service("KeltraneService", {"/debug"});
  platform::shm::SharedMap global;
  int slots = 0, polled = 0;
  double announcedS = -1;
  t0 = Clock::now();
  // Every target evaluated, or (once polling began) no new one evaluated for
  // a minute: the console joins either way (its rings exist once the
  // aquirers started).
  const auto deadline = Clock::now() + std::chrono::seconds(600);
  auto lastGain = Clock::now();
  while (Clock::now() < deadline && (polled == 0 || Clock::now() - lastGain < std::chrono::seconds(60))) {
    const Polled now = polledTargets(global, slots, targets);
    if (now.evaluated > polled) lastGain = Clock::now();
    if (announcedS < 0 && now.announced >= targets) announcedS = seconds(t0);
    polled = now.evaluated;
    if (polled >= targets) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (polled >= targets)
    std::printf("every target polled (its first value evaluated) %.1f s after the service started (goal: within two "
                "refresh periods, %.0f s); every target's ring written (\"Starting\" announced) after %.1f s (%s)\n",
                seconds(t0), 2 * kttest::kLargeRefreshMs / 1000.0, announcedS, loadAverage().c_str());
  else
    std::printf("%d of %d targets polled %.1f s after the service started (none more for a minute; %s)\n", polled,
                targets, seconds(t0), loadAverage().c_str());
  // A first start also makes every alarm target's summary file, once its
  // first rounds are over: start-up work of the service, not the console's.
  // The console starts once they are all there.
  {
    int made = 0;
    const auto filesDeadline = Clock::now() + std::chrono::seconds(300);
    while (made < targets && Clock::now() < filesDeadline) {
      while (made < targets &&
             ::access(summary::filePath(kttest::kLargeFirstTarget + made, summary::kAlarmLevel).c_str(), F_OK) == 0)
        ++made;
      if (made < targets) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::printf("the start's summary files (%d of %d targets) made %.1f s after the service started; the console "
                "starts after them (%s)\n",
                made, targets, seconds(t0), loadAverage().c_str());
  }
  std::fflush(stdout);

  t0 = Clock::now();
  // Where the console's start goes, when asked
  // (KT_CONSOLEBENCH_START_PROFILE=<perf data file>): the console then runs
  // under perf from its start to its end.
  const char *startProfile = std::getenv("KT_CONSOLEBENCH_START_PROFILE");
  std::string driver = "ktconsoledriver";
  std::vector<std::string> driverArgs{"survive"};
  if (startProfile != nullptr) {
    char self[4096] = {0};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
    std::string bin(self);
    driverArgs = {"record", "-e", "cpu-clock", "-F", "499", "-g", "-o", startProfile, "--",
                  bin.substr(0, bin.rfind('/') + 1) + driver, "survive"};
    driver = "/usr/bin/perf";
  }
  kttest::Child console(driver, driverArgs);
  pid_t consolePid = console.pid();
  if (startProfile != nullptr) {
    consolePid = -1;
    for (int i = 0; i < 5000 && consolePid <= 0; ++i) {
      std::ifstream children("/proc/" + std::to_string(console.pid()) + "/task/" + std::to_string(console.pid()) +
                             "/children");
      if (!(children >> consolePid)) consolePid = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (consolePid <= 0) return 1;
  }
  if (!console.waitForLine("ready", 600000)) {
    std::fprintf(stderr, "console scale bench: the console did not come up:\n%s\n", console.output().c_str());
    return 1;
  }
  std::printf("the console showed its workspaces %.1f s after it started (goal: within 1 s; %s)\n", seconds(t0),
              loadAverage().c_str());
  // What the console holds before any list opens: the definition's model
  // and the workspaces; the lists' rows come on top of it.
  const long anonAtStartKb = statusKb(consolePid)["RssAnon"];
  std::printf("the console's own memory then %.1f MB (anonymous, beside the rings it maps): %.2f KB a target "
              "(goal: at most 1.5)\n",
              anonAtStartKb / 1024.0, static_cast<double>(anonAtStartKb) / targets);
  std::fflush(stdout);

  // Where the console's time goes while it opens and refreshes the lists: a
  // profile of it when asked (KT_CONSOLEBENCH_PROFILE=<perf data file>);
  // perf stops when the console leaves.
  std::unique_ptr<kttest::Child> profiler;
  if (const char *out = std::getenv("KT_CONSOLEBENCH_PROFILE")) {
    profiler = std::make_unique<kttest::Child>(
        "/usr/bin/perf", std::vector<std::string>{"record", "-e", "cpu-clock", "-F", "199", "--call-graph", "dwarf,16384",
                                                 "-o", out, "-p", std::to_string(consolePid)});
    std::this_thread::sleep_for(std::chrono::seconds(2));  // perf attached
  }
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
  const std::string load = loadAverage();
  const auto &tl = got["target-list-ms"], &al = got["alarm-list-ms"];
  const auto &tr = got["target-round-us"], &ar = got["alarm-round-us"], &rings = got["rings"];
  if (got.count("settle-ms") && got["settle-ms"].count("settle-ms"))
    std::printf("the console handled what was pending (the log bar's new lines) %.1f s after it was asked to open "
                "the lists; they open then (%s)\n",
                got["settle-ms"]["settle-ms"] / 1000.0, load.c_str());
  for (auto [what, m, key] : {std::tuple{"Aquirer / Target List opened", &tl, "target-list-ms"},
                              std::tuple{"Alarm List opened and shown whole", &al, "alarm-list-ms"}}) {
    const long ms = m->count(key) ? m->at(key) : -1, plain = m->count("plain-ms") ? m->at("plain-ms") : -1;
    std::printf("%s with %ld rows in %ld ms (goal at most 500 ms); the same rows written into a plain table model "
                "and shown in a QTableView %ld ms; ratio %.1f (%s)\n",
                what, m->count("rows") ? m->at("rows") : -1, ms, plain,
                plain > 0 && ms >= 0 ? static_cast<double>(ms) / static_cast<double>(plain) : -1.0, load.c_str());
  }
  for (auto [what, key] : {std::pair{"Aquirer / Target List", "target-fill-us"}, std::pair{"Alarm List", "alarm-fill-us"}})
    if (got.count(key) && got[key].count(key))
      std::printf("%s filled again in its open window and repainted in %.1f ms\n", what, got[key][key] / 1000.0);
  for (auto [what, m, key] : {std::tuple{"Aquirer / Target List", &tr, "target-round-us"},
                              std::tuple{"Alarm List", &ar, "alarm-round-us"}}) {
    const long round = m->count(key) ? m->at(key) : -1, plain = m->count("plain-us") ? m->at("plain-us") : -1;
    std::printf("%s: every row refreshed once in %.2f ms; the same live states read in a plain loop %.2f ms; ratio "
                "%.1f (goal at most 5; %s)\n",
                what, round / 1000.0, plain / 1000.0,
                plain > 0 ? static_cast<double>(round) / static_cast<double>(plain) : -1.0, load.c_str());
  }
  for (const std::string &info : infos) std::printf("  target list rows by info text: %s\n", info.c_str());
  std::printf("the console maps %ld rings of %ld targets (goal: every one) in %ld mappings (goal: a few hundred; "
              "vm.max_map_count %ld)\n",
              rings.count("mapped") ? rings.at("mapped") : -1, rings.count("of") ? rings.at("of") : -1,
              rings.count("mappings") ? rings.at("mappings") : -1, vmMaxMapCount());
  const long lookupUs = rings.count("lookup-us") ? rings.at("lookup-us") : -1;
  std::printf("every target's ring found by its id in %.1f ms, %.2f us a target (a pass over the map per target "
              "would read %d slots each; %s)\n",
              lookupUs / 1000.0, rings.count("of") && rings.at("of") > 0 ? static_cast<double>(lookupUs) / rings.at("of") : -1.0,
              targets + 1000, load.c_str());
  const double ringMb = static_cast<double>(targets) * 360 * sizeof(HistoryItem) / 1048576.0;
  std::printf("console resident memory %.1f MB: shared %.1f MB (the rings' data %.1f MB), anonymous %.1f MB (%.1f MB "
              "once it showed its workspaces, before the lists' rows)\n",
              rings.count("rss-kb") ? rings.at("rss-kb") / 1024.0 : -1.0,
              rings.count("shmem-kb") ? rings.at("shmem-kb") / 1024.0 : -1.0, ringMb,
              rings.count("anon-kb") ? rings.at("anon-kb") / 1024.0 : -1.0, anonAtStartKb / 1024.0);
  std::map<std::string, long> svc = statusKb(service.pid());
  std::printf("service resident memory %.1f MB (peak %.1f MB; goal: within 2048 MB), shared %.1f MB, anonymous %.1f "
              "MB, %ld threads, %ld mappings (%s)\n",
              svc["VmRSS"] / 1024.0, svc["VmHWM"] / 1024.0, svc["RssShmem"] / 1024.0, svc["RssAnon"] / 1024.0,
              svc["Threads"], mappingsOf(service.pid()), load.c_str());
  std::fflush(stdout);

  if (profiler) profiler->kill(SIGINT);
  if (profiler) profiler->wait(60000);
  console.writeLine("quit");
  const int consoleExit = console.wait(120000);
  // Every alarm target writes its uptime back and announces "Stopped" as the
  // service leaves; a service stop waits 15 s before it kills the service.
  t0 = Clock::now();
  service.kill(SIGTERM);
  const int serviceExit = service.wait(60000);
  std::printf("the service stopped %.1f s after it was asked to (goal: within the 15 s a stop waits; %s)\n",
              seconds(t0), loadAverage().c_str());
  if (consoleExit != 0 || serviceExit != 0)
    std::printf("the console ended with %d, the service with %d\n", consoleExit, serviceExit);
  agent.stop();
  return 0;
}
