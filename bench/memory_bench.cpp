// The service at scale: KeltraneService loads 10 000 SNMP graph targets in
// 100 aquirers (100 targets each, one GET of 100 objects a round) against a
// local snmpd, and polls them. Once every target has stored a value and the
// service has run a while, the program prints the service's resident memory
// beside the bytes its shared maps hold (global map, thread map, rings), where
// the rest of the memory lies (anonymous, file, shared; heap and thread
// stacks), the descriptors it holds, and the CPU time per stored value over a
// measured window beside the CPU time per value of a raw net-snmp GET loop
// over the same objects (the same GETs of the same agent, the answers freed
// unread), with their ratio: back to back (the median of five passes), on
// one thread at the pace the service sends them, and on the service's own
// schedule (one thread per aquirer, each sending its GET once a period):
// run once the service is gone, and in turns with the service's windows
// (the figure the goal is taken on; see below).
// It also says how long after the service's start every target had been
// polled once, beside the first round of the same GETs sent raw from one
// thread per aquirer, all started at once (the floor of that figure).
//
// A first start also makes every target's four summary level files (a few
// threads of the service make them once the start's first rounds are over:
// 400 000 files at 100 000 targets). That is start-up work, not polling: the
// measured window begins once they are all there, and the program says when
// that was and what CPU the service had spent until then.
//
//   bench_memory [targets per aquirer] [aquirers] [window seconds]
//
// 50 000 targets: bench_memory 50 1000
//
// With "alarm" as the fourth argument the targets are alarm targets (the
// kind an operator adds most): each value is evaluated against its
// thresholds and its condition stored when it changes (the first round
// stores every target's first condition and announces it). Their rate stays
// far below the thresholds, so after the first round a value is evaluated,
// not stored: the CPU figures are then per evaluated value.
//
//   bench_memory 100 1000 20 alarm
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <dirent.h>
#include <time.h>

#include "bench/load_average.h"
#include "bench/raw_snmp.h"
#include "core/aquirer_data.h"
#include "core/map_slots.h"
#include "core/map_state.h"
#include "core/shared_app_table.h"
#include "core/summary_file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/shm.h"
#include "platform/snmp.h"
#include "tests/snmpd_fixture.h"
#include "tests/test_root.h"

namespace {

namespace reg = platform::registry;
using Clock = std::chrono::steady_clock;

constexpr int32_t kWorkspace = 4;
constexpr int32_t kRefreshMs = 2000;
// Alarm targets instead of graph targets (the fourth argument "alarm").
bool g_alarmTargets = false;
constexpr const char *kPrefix = ".1.3.6.1.4.1.8072.9999.9998.";

void put32(std::vector<uint8_t> &b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

std::vector<uint8_t> idList(const std::vector<int32_t> &ids) {
  std::vector<uint8_t> b(ids.size() * 4);
  for (size_t i = 0; i < ids.size(); ++i) put32(b, i * 4, ids[i]);
  return b;
}

// One workspace whose aquirers run without viewers, `aquirers` SNMP aquirers
// of `perAquirer` counter targets each; target t of an aquirer reads object
// t + 1 of its agent (aquirer a polls agents[a % agents.size()]).
bool defineTargets(const std::vector<std::string> &agents, int aquirers, int perAquirer) {
  namespace rec = ktcore::target_record;
  reg::Key cur;
  if (reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur) != reg::Status::Success) return false;
  // The aquirers read the notification list with the targets' settings.
  reg::Key notifications;
  if (reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Notifications", notifications) != reg::Status::Success)
    return false;
  reg::Transaction tx(reg::Hive::User);
  cur.writeDword("WorkspaceCount", 1);
  auto nos = idList({kWorkspace});
  cur.writeBinary("WorkspaceNos", nos.data(), static_cast<uint32_t>(nos.size()));
  cur.writeDword("Workspace" + std::to_string(kWorkspace) + "SettingModeOffViewers", 0);
  std::vector<int32_t> threads;
  for (int a = 0; a < aquirers; ++a) threads.push_back(a + 1);
  cur.writeDword("NumberThreads", static_cast<uint32_t>(aquirers));
  auto th = idList(threads);
  cur.writeBinary("ThreadIDs", th.data(), static_cast<uint32_t>(th.size()));
  for (int a = 0; a < aquirers; ++a) {
    const int32_t aquirer = a + 1;
    std::vector<int32_t> ids;
    for (int t = 0; t < perAquirer; ++t) {
      const int32_t id = a * perAquirer + t;
      ids.push_back(id);
      std::vector<uint8_t> r(rec::kSize, 0);
      put32(r, 0, -1);  // master of its aquirer
      put32(r, 4, id);
      put32(r, rec::kWorkspace, kWorkspace);
      r[rec::kValueKind] = kSampleKindUInt64;
      r[rec::kSourceType] = 1;
      r[rec::kGraphType] = 2;  // counter
      if (g_alarmTargets) {
        // Its rate, 0, stays below both thresholds: the condition stays OK.
        r[rec::kRole] = 1;
        r[rec::kAlarmOperator] = '>';
        SampleValueStruct warning{}, critical{};
        const uint64_t w = 1000000, c = 2000000;
        std::memcpy(warning.Value, &w, 8);
        std::memcpy(critical.Value, &c, 8);
        warning.Kind = critical.Kind = kSampleKindUInt64;
        std::memcpy(r.data() + rec::kWarningValue, &warning, sizeof warning);
        std::memcpy(r.data() + rec::kCriticalValue, &critical, sizeof critical);
      }
      put32(r, rec::kTimeout, 2000);
      put32(r, rec::kRefreshRate, kRefreshMs);
      std::string object = kPrefix + std::to_string(t + 1) + ".0";
      const std::string &agent = agents[static_cast<size_t>(a) % agents.size()];
      std::memcpy(r.data() + rec::kHost, agent.data(), agent.size());
      std::memcpy(r.data() + rec::kCommunity, "public", 6);
      std::memcpy(r.data() + rec::kObjectId, object.data(), object.size());
      put32(r, 3204, aquirer);  // its aquirer
      put32(r, 3208, -1);       // no owning graph
      put32(r, 3160, 360);      // history size
      cur.writeBinary("Target" + std::to_string(id), r.data(), static_cast<uint32_t>(r.size()));
    }
    cur.writeDword("Thread" + std::to_string(aquirer) + "NumTargets", static_cast<uint32_t>(perAquirer));
    auto list = idList(ids);
    cur.writeBinary("Thread" + std::to_string(aquirer) + "TargetIDs", list.data(), static_cast<uint32_t>(list.size()));
  }
  return tx.commit() == reg::Status::Success;
}

// Lines "Name:   value kB" of /proc/<pid>/status, in kB.
std::map<std::string, long> statusKb(pid_t pid) {
  std::map<std::string, long> out;
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    out[line.substr(0, colon)] = std::atol(line.c_str() + colon + 1);
  }
  return out;
}

// Resident kB of the process's mappings by kind: the shared maps, the heap,
// the malloc arenas of other threads (glibc places each arena's heap at a
// 64 MiB boundary), thread stacks (1 MiB each, less the guard page), other
// anonymous memory (large allocations mapped on their own), libraries.
std::string anonymousKind(const std::string &range) {
  const unsigned long start = std::stoul(range, nullptr, 16);
  const unsigned long end = std::stoul(range.substr(range.find('-') + 1), nullptr, 16);
  if (start % (64ul << 20) == 0) return "malloc arenas";
  if (end - start == (1ul << 20) - 4096 || end - start == (1ul << 20)) return "thread stacks";
  return "other anonymous";
}

std::map<std::string, long> residentByKind(pid_t pid, const std::string &shmFolder) {
  std::map<std::string, long> out;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::string line, kind = "other";
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first.back() != ':') {
      // A mapping's header: range, perms, offset, device, inode, [path].
      std::string perms, offset, dev, inode, path;
      words >> perms >> offset >> dev >> inode;
      std::getline(words, path);
      path.erase(0, path.find_first_not_of(' '));
      if (path.rfind(shmFolder, 0) == 0)
        kind = path.find("KtrTargetHistory") != std::string::npos ? "rings" : "global and thread maps";
      else if (path == "[heap]")
        kind = "heap";
      else if (path.empty() && perms == "rw-p")
        kind = anonymousKind(first);
      else if (path.empty() || path[0] == '[')
        kind = "other anonymous";
      else
        kind = "files and libraries";
      continue;
    }
    if (first == "Rss:") {
      long kb = 0;
      words >> kb;
      out[kind] += kb;
    }
  }
  return out;
}

using ktbench::loadAverage;

// Mappings of the process: all of them, and those of the history rings.
std::pair<int, int> mappingCount(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  int all = 0, rings = 0;
  while (std::getline(in, line)) {
    ++all;
    if (line.find("KtrTargetHistory") != std::string::npos) ++rings;
  }
  return {all, rings};
}

long maxMapCount() {
  std::ifstream in("/proc/sys/vm/max_map_count");
  long n = -1;
  in >> n;
  return n;
}

// UDP datagrams this network namespace dropped so far because a socket's
// receive buffer was full (RcvbufErrors of /proc/net/snmp), or -1.
long udpReceiveBufferDrops() {
  std::ifstream in("/proc/net/snmp");
  std::string names, values;
  while (std::getline(in, names) && std::getline(in, values)) {
    if (names.rfind("Udp:", 0) != 0) continue;
    std::istringstream n(names), v(values);
    std::string name, value;
    while (n >> name && v >> value)
      if (name == "RcvbufErrors") return std::atol(value.c_str());
  }
  return -1;
}

// User plus system CPU seconds of the process so far.
double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), {});
  auto close = all.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  unsigned long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoul(field);
    if (i == 15) stime = std::stoul(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Descriptors the process holds now.
int descriptorCount(pid_t pid) {
  int n = 0;
  if (DIR *d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// Context switches of all the process's threads so far: voluntary (a
// thread that waited: a sleep, a lock, an answer) and involuntary (a thread
// that the scheduler preempted). On a virtual machine each costs tens of
// microseconds of CPU, so their count per GET shows where the time goes.
std::pair<long, long> contextSwitches(pid_t pid) {
  long voluntary = 0, preempted = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  if (DIR *d = opendir(tasks.c_str())) {
    while (dirent *e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream in(tasks + "/" + e->d_name + "/status");
      std::string line;
      while (std::getline(in, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) voluntary += std::atol(line.c_str() + 24);
        if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) preempted += std::atol(line.c_str() + 27);
      }
    }
    closedir(d);
  }
  return {voluntary, preempted};
}

// The "Max open files" soft limit of the process.
long descriptorLimit(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Max open files", 0) == 0) return std::atol(line.c_str() + 26);
  return -1;
}

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The objects one aquirer reads.
std::vector<std::string> aquirerObjects(int perAquirer) {
  std::vector<std::string> out;
  for (int t = 0; t < perAquirer; ++t) out.push_back(kPrefix + std::to_string(t + 1) + ".0");
  return out;
}

// The raw cost of the same values on one thread: GETs until `values` values
// came back, with `pauseMs` of sleep before each (0: back to back). CPU
// seconds of this thread per value, or -1 when a GET fails.
double rawGetCpuPerValue(const std::string &agent, int perAquirer, long values, int pauseMs) {
  ktbench::RawGetter getter(agent, aquirerObjects(perAquirer));
  if (!getter.valid()) return -1;
  long got = 0;
  const double c0 = threadCpuSeconds();
  while (got < values) {
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    if (!getter.get()) return -1;
    got += getter.values();
  }
  return (threadCpuSeconds() - c0) / static_cast<double>(got);
}

double processCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The raw cost of the same values on the service's schedule: `aquirers`
// threads, each with its own session, each sending its GET once every
// `refreshMs`, their starts spread over one period, as the service's
// aquirers do. A GET that fails is counted and the thread goes on (the
// service's aquirer goes on too); what keeps the figure from being taken is
// said in `why`.
struct ScheduledRun {
  double cpuPerValue = -1;  // CPU seconds of this process per value; -1 when not measured
  long values = 0, gets = 0, failedGets = 0;
  int started = 0, sessionsOpened = 0;
  long voluntarySwitches = 0, preemptedSwitches = 0;  // of the process over the window
  std::string why;  // why there is no figure, or what went wrong beside it
};

ScheduledRun rawThreadsCpuPerValue(const std::vector<std::string> &agents, int perAquirer, int aquirers,
                                   int refreshMs, int seconds) {
  ScheduledRun run;
  std::atomic<long> got{0}, gets{0}, failedGets{0};
  std::atomic<int> opened{0}, failedOpens{0};
  std::atomic<bool> measuring{false}, stop{false};
  std::mutex whyLock;
  std::map<std::string, long> reasons;  // failures by reason, under whyLock
  auto note = [&](const std::string &why) {
    std::lock_guard<std::mutex> lock(whyLock);
    ++reasons[why];
  };
  const auto start = Clock::now() + std::chrono::milliseconds(200);
  const std::vector<std::string> objects = aquirerObjects(perAquirer);
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(aquirers));
  for (int a = 0; a < aquirers; ++a) {
    try {
      threads.emplace_back([&, a] {
        ktbench::RawGetter getter(agents[static_cast<size_t>(a) % agents.size()], objects);
        if (!getter.valid()) {
          ++failedOpens;
          note("session: " + getter.why());
          return;
        }
        ++opened;
        auto next = start + std::chrono::milliseconds(static_cast<long>(a) * refreshMs / aquirers);
        while (!stop) {
          std::this_thread::sleep_until(next);
          if (stop) break;
          const bool ok = getter.get();
          if (measuring) {
            ++gets;
            if (ok)
              got += getter.values();
            else
              ++failedGets;
          }
          if (!ok) note("GET: " + getter.why());
          next += std::chrono::milliseconds(refreshMs);
        }
      });
    } catch (const std::system_error &e) {
      note(std::string("thread: ") + e.what());
      break;
    }
  }
  run.started = static_cast<int>(threads.size());
  std::this_thread::sleep_for(std::chrono::milliseconds(refreshMs + 400));
  measuring = true;
  const auto switches0 = contextSwitches(getpid());
  const double c0 = processCpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = processCpuSeconds() - c0;
  const auto switches1 = contextSwitches(getpid());
  measuring = false;
  run.voluntarySwitches = switches1.first - switches0.first;
  run.preemptedSwitches = switches1.second - switches0.second;
  run.values = got;
  run.gets = gets;
  run.failedGets = failedGets;
  stop = true;
  for (auto &t : threads) t.join();
  run.sessionsOpened = opened;
  for (const auto &[why, n] : reasons) {
    if (!run.why.empty()) run.why += "; ";
    run.why += std::to_string(n) + " x " + why;
  }
  if (run.started < aquirers)
    run.why = "only " + std::to_string(run.started) + " of " + std::to_string(aquirers) + " threads started; " + run.why;
  if (run.values > 0) run.cpuPerValue = cpu / static_cast<double>(run.values);
  else if (run.why.empty()) run.why = "no GET came back in the window";
  return run;
}

// The global map as the service made it, read from outside.
struct GlobalView {
  platform::shm::SharedMap map;
  int slots = 0;
  bool open() {
    SharedAppTable *t = GetSharedAppTable();
    if (t == nullptr || t->MaxGlobalSize <= 0) return false;
    map = platform::shm::SharedMap::open(ktcore::maps::globalMapName(t->MapId));
    if (!map.valid()) return false;
    slots = std::min<int>(t->MaxGlobalSize, static_cast<int>(map.size() / sizeof(GlobalMapSlot)));
    return true;
  }
  const GlobalMapSlot &slot(int i) const { return static_cast<const GlobalMapSlot *>(map.data())[i]; }
  // Ring heads of the loaded targets (slot -> head); a ring not written yet
  // counts as not polled, and so does an alarm target not evaluated yet.
  std::map<int, int32_t> heads(int *polled) const {
    std::map<int, int32_t> out;
    int n = 0;
    for (int i = 0; i < slots; ++i) {
      const GlobalMapSlot &g = slot(i);
      if (g.TargetId < 0) continue;
      int32_t head = __atomic_load_n(&g.RingHead, __ATOMIC_ACQUIRE);
      out[i] = head;
      // An alarm target's ring holds its "Starting" before its first round:
      // it counts once its first value was evaluated.
      if (g_alarmTargets ? __atomic_load_n(&g.LastAlarmTime, __ATOMIC_RELAXED) != 0
                         : head != 0 || g.LastRoundTime != 0)
        ++n;
    }
    if (polled) *polled = n;
    return out;
  }
  // Values stored between two readings of the heads.
  long storedBetween(const std::map<int, int32_t> &before, const std::map<int, int32_t> &after) const {
    long stored = 0;
    for (const auto &[seq, h] : after) {
      auto b = before.find(seq);
      if (b == before.end()) continue;
      const int32_t size = slot(seq).RingSize;
      if (size > 0) stored += ((h - b->second) % size + size) % size;
    }
    return stored;
  }
};

// Alarm targets store a value only when their condition changes: what
// counts for them is each evaluation, seen as a new LastAlarmTime (the
// seconds of the tick at the evaluation; one target's evaluations lie a
// refresh period apart, so each gives a new one) in a pass over the map
// every 250 ms, on a thread of this program.
class EvaluationCounter {
 public:
  explicit EvaluationCounter(const GlobalView &view) : view_(view) {}
  ~EvaluationCounter() { stop(); }
  void start() {
    seen_.assign(static_cast<size_t>(view_.slots), 0);
    pass(false);
    thread_ = std::thread([this] {
      while (!stop_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        pass(true);
      }
    });
  }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  long total() const { return total_.load(); }

 private:
  void pass(bool count) {
    long n = 0;
    for (int i = 0; i < view_.slots; ++i) {
      const GlobalMapSlot &g = view_.slot(i);
      if (g.TargetId < 0) continue;
      const uint32_t t = __atomic_load_n(&g.LastAlarmTime, __ATOMIC_RELAXED);
      if (t != seen_[static_cast<size_t>(i)]) {
        if (count) ++n;
        seen_[static_cast<size_t>(i)] = t;
      }
    }
    total_ += n;
  }
  const GlobalView &view_;
  std::vector<uint32_t> seen_;
  std::atomic<long> total_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Waits until every target's level files are there: the level-4 file of
// targets 0..targets-1 (each target's load queues it after its levels 1 to
// 3, and the makers take them in that order). True when they all are
// before `deadline`.
bool waitForLevelFiles(int targets, Clock::time_point deadline) {
  int next = 0;
  for (;;) {
    // An alarm target has one file, its alarm summary.
    const uint8_t last = g_alarmTargets ? summary::kAlarmLevel : 4;
    while (next < targets && ::access(summary::filePath(next, last).c_str(), F_OK) == 0) ++next;
    if (next >= targets) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// The floor of the start: how long the same GETs take to come back once when
// every aquirer's thread starts at once and sends its first GET at once, as
// the service's aquirers do in their first round. `aquirers` threads, each
// with its own session, timed from the first thread's creation until the
// last answer. Seconds, or -1 with `why` said when a thread, a session or a
// GET failed.
double rawFirstRoundSeconds(const std::vector<std::string> &agents, int perAquirer, int aquirers, std::string &why) {
  platform::process::raiseOpenFileLimit();  // a session (a socket) per thread
  const std::vector<std::string> objects = aquirerObjects(perAquirer);
  std::atomic<long> lastNs{0};
  std::atomic<int> failedSessions{0}, failedGets{0};
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(aquirers));
  const auto t0 = Clock::now();
  try {
    for (int a = 0; a < aquirers; ++a)
      threads.emplace_back([&, a] {
        ktbench::RawGetter getter(agents[static_cast<size_t>(a) % agents.size()], objects);
        if (!getter.valid()) {
          ++failedSessions;
          return;
        }
        if (!getter.get()) {
          ++failedGets;
          return;
        }
        const long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
        long seen = lastNs.load();
        while (ns > seen && !lastNs.compare_exchange_weak(seen, ns)) {
        }
      });
  } catch (const std::system_error &e) {
    why = std::string("a thread did not start: ") + e.what();
  }
  for (auto &t : threads) t.join();
  if (failedSessions > 0 || failedGets > 0)
    why = std::to_string(failedSessions.load()) + " sessions and " + std::to_string(failedGets.load()) +
          " GETs of " + std::to_string(aquirers) + " failed";
  return why.empty() ? static_cast<double>(lastNs.load()) * 1e-9 : -1;
}

}  // namespace

int main(int argc, char **argv) {
  const int perAquirer = argc > 1 ? std::atoi(argv[1]) : 100;
  const int aquirers = argc > 2 ? std::atoi(argv[2]) : 100;
  const int windowS = argc > 3 ? std::atoi(argv[3]) : 20;
  g_alarmTargets = argc > 4 && std::strcmp(argv[4], "alarm") == 0;
  const int targets = perAquirer * aquirers;

  char tmpl[] = "/tmp/ktmemXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string root = tmpl;
  setenv("KELTRANE_ROOT", tmpl, 1);
  auto cleanUp = [&] {
    if (!std::getenv("KT_MEMBENCH_KEEP")) (void)std::system(("rm -rf '" + root + "'").c_str());
  };

  // One agent (snmpd) stands for every aquirer's host: it answers the
  // service's round at about half of one processor. KT_MEMBENCH_AGENTS=n
  // spreads the aquirers over n agents (aquirer a polls agent a % n).
  const int agentCount =
      std::getenv("KT_MEMBENCH_AGENTS") ? std::max(1, std::atoi(std::getenv("KT_MEMBENCH_AGENTS"))) : 1;
  std::string overrides;
  for (int t = 1; t <= perAquirer; ++t)
    overrides += "override " + std::string(kPrefix) + std::to_string(t) + ".0 counter " + std::to_string(1000 + t) + "\n";
  // Each aquirer's first GET reaches its agent at once: the agent's socket's
  // receive buffer holds its share of a whole round (a GET of 100 objects
  // takes about 4 KB of it), as the hosts' buffers would. With the system's
  // default (208 KB) one agent dropped about a thousand of the first round's
  // requests, whose aquirers then waited out their time-out. The kernel caps
  // it at net.core.rmem_max.
  overrides += "[snmp] serverRecvBuf " + std::to_string(std::max(1 << 20, (aquirers / agentCount + 1) * 4096)) + "\n";
  std::vector<std::unique_ptr<kttest::SnmpAgent>> agents;
  std::vector<std::string> addresses;
  // The agent stands for a thousand hosts, each answering its own aquirer;
  // it must not be what the first round waits on. Left to its allocator's
  // default, it gave its freed memory back after every burst of requests
  // and took fresh pages again for the next: on this machine its raw first
  // round (the floor printed below) took 1.4 s instead of 0.4 s. Only the
  // agents get the setting; the service and the log writer start without it.
  const char *tunablesBefore = std::getenv("GLIBC_TUNABLES");
  const std::string keepTunables = tunablesBefore == nullptr ? "" : tunablesBefore;
  setenv("GLIBC_TUNABLES",
         ((keepTunables.empty() ? "" : keepTunables + ":") + "glibc.malloc.trim_threshold=67108864").c_str(), 1);
  for (int i = 0; i < agentCount; ++i) {
    agents.push_back(std::make_unique<kttest::SnmpAgent>());
    agents.back()->setExtraConfig(overrides);
    if (!agents.back()->start()) {
      std::fprintf(stderr, "memory bench: snmpd does not start\n");
      cleanUp();
      return 1;
    }
    addresses.push_back(agents.back()->address());
  }
  if (tunablesBefore == nullptr)
    unsetenv("GLIBC_TUNABLES");
  else
    setenv("GLIBC_TUNABLES", keepTunables.c_str(), 1);
  auto stopAgents = [&] {
    for (auto &a : agents) a->stop();
  };
  auto agentsCpu = [&] {
    double sum = 0;
    for (auto &a : agents) sum += cpuSeconds(a->pid());
    return sum;
  };
  auto t0 = Clock::now();
  if (!defineTargets(addresses, aquirers, perAquirer)) {
    std::fprintf(stderr, "memory bench: the targets cannot be stored\n");
    cleanUp();
    return 1;
  }
  std::printf("%d %s targets in %d aquirers (polling %d agent%s) stored in %.1f s; %s\n", targets,
              g_alarmTargets ? "alarm" : "graph", aquirers, agentCount,
              agentCount == 1 ? "" : "s",
              std::chrono::duration<double>(Clock::now() - t0).count(), loadAverage().c_str());

  // Where the start-up time goes, when asked (KT_MEMBENCH_START_PROFILE=<perf
  // data file>): the service then runs under perf, which follows every thread
  // it starts, until every target was polled.
  const char *startProfile = std::getenv("KT_MEMBENCH_START_PROFILE");
  std::unique_ptr<kttest::Child> service;
  pid_t pid = -1;
  if (startProfile != nullptr) {
    char self[4096] = {0};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
    std::string bin(self);
    bin = bin.substr(0, bin.rfind('/') + 1) + "KeltraneService";
    service = std::make_unique<kttest::Child>(
        "/usr/bin/perf",
        std::vector<std::string>{"record", "-e", "cpu-clock", "-F", "997", "-g", "-o", startProfile, "--", bin, "/debug"});
    for (int i = 0; i < 5000 && pid <= 0; ++i) {
      std::ifstream children("/proc/" + std::to_string(service->pid()) + "/task/" + std::to_string(service->pid()) +
                             "/children");
      if (!(children >> pid)) pid = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (pid <= 0) return 1;
  } else {
    // In the foreground (/debug), as the tests run it: it ends when its input does.
    service = std::make_unique<kttest::Child>("KeltraneService", std::vector<std::string>{"/debug"});
    pid = service->pid();
  }
  auto stopService = [&] {
    ::kill(pid, SIGTERM);
    if (service->wait(30000) == -1) ::kill(pid, SIGKILL);
    service->wait(30000);
    service.reset();
  };

  // Every target loaded and polled at least once.
  const long dropsBefore = udpReceiveBufferDrops();
  GlobalView view;
  int polled = 0;
  auto deadline = Clock::now() + std::chrono::seconds(std::getenv("KT_MEMBENCH_WAIT") ? std::atoi(std::getenv("KT_MEMBENCH_WAIT")) : 300);
  t0 = Clock::now();
  while (Clock::now() < deadline) {
    if (view.slots > 0 || view.open()) {
      view.heads(&polled);
      if (polled >= targets) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  if (polled < targets) {
    std::fprintf(stderr, "memory bench: only %d of %d targets were polled\n", polled, targets);
    for (int i = 0; i < view.slots; ++i)
      if (view.slot(i).TargetId >= 0) {
        std::fprintf(stderr, "  target %d: %s\n", view.slot(i).TargetId, view.slot(i).InfoText);
        break;
      }
    stopService();
    stopAgents();
    cleanUp();
    return 1;
  }
  const double polledSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const std::string polledLoad = loadAverage();
  std::printf("every target polled %.1f s after the service started (goal: within two refresh periods, %.1f s); %s\n",
              polledSeconds, 2 * kRefreshMs / 1000.0, polledLoad.c_str());
  std::printf("UDP datagrams dropped by full receive buffers meanwhile (this machine, any program): %ld\n",
              udpReceiveBufferDrops() - dropsBefore);

  // Only the start beside its floor, when asked (KT_MEMBENCH_START_ONLY=1):
  // the service is stopped once every target was polled, and the same first
  // round is sent raw at once.
  if (std::getenv("KT_MEMBENCH_START_ONLY") != nullptr) {
    stopService();
    std::string why;
    const double firstRound = rawFirstRoundSeconds(addresses, perAquirer, aquirers, why);
    if (firstRound >= 0)
      std::printf("every target polled %.2f s after start, raw schedule's first round %.2f s: %.2f x (goal at most "
                  "2); service run %s, raw run %s\n",
                  polledSeconds, firstRound, polledSeconds / firstRound, polledLoad.c_str(), loadAverage().c_str());
    else
      std::printf("every target polled %.2f s after start; raw schedule's first round not measured: %s\n",
                  polledSeconds, why.c_str());
    stopAgents();
    cleanUp();
    return 0;
  }

  // The start's level files, before the window.
  {
    const bool made = waitForLevelFiles(targets, Clock::now() + std::chrono::seconds(300));
    const double madeSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (made)
      std::printf("level files of every target (%d) made %.1f s after the service started; the service's CPU since "
                  "its start %.1f s; the window below starts after them; %s\n",
                  g_alarmTargets ? targets : 4 * targets, madeSeconds, cpuSeconds(pid), loadAverage().c_str());
    else
      std::printf("level files of every target (%d) not all made %.1f s after the service started: the window "
                  "below includes their making; %s\n",
                  g_alarmTargets ? targets : 4 * targets, madeSeconds, loadAverage().c_str());
  }

  // Where the time goes: a profile of the service over the window when asked
  // (KT_MEMBENCH_PROFILE=<perf data file>).
  std::unique_ptr<kttest::Child> profiler;

  // A few rounds more, then the window.
  EvaluationCounter evaluations(view);
  if (g_alarmTargets) evaluations.start();
  // Values stored (graph targets) or evaluated (alarm targets) since a mark.
  struct Mark {
    std::map<int, int32_t> heads;
    long evaluated = 0;
  };
  auto mark = [&] { return Mark{view.heads(nullptr), evaluations.total()}; };
  auto valuesBetween = [&](const Mark &a, const Mark &b) {
    return g_alarmTargets ? b.evaluated - a.evaluated : view.storedBetween(a.heads, b.heads);
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * kRefreshMs));
  const Mark before = mark();
  if (const char *out = std::getenv("KT_MEMBENCH_PROFILE"))
    profiler = std::make_unique<kttest::Child>(
        "/usr/bin/perf", std::vector<std::string>{"record", "-e", "cpu-clock", "-F", "997", "-g", "-o", out, "-p", std::to_string(pid),
                                                 "--", "sleep", std::to_string(windowS)});
  const auto switchesBefore = contextSwitches(pid);
  double cpuBefore = cpuSeconds(pid);
  const double agentsBefore = agentsCpu();
  auto w0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(windowS));
  const Mark after = mark();
  double cpuAfter = cpuSeconds(pid);
  const double agentsAfter = agentsCpu();
  const auto switchesAfter = contextSwitches(pid);
  double seconds = std::chrono::duration<double>(Clock::now() - w0).count();
  const long stored = valuesBetween(before, after);

  if (profiler) profiler->wait(60000);
  std::map<std::string, long> status = statusKb(pid);
  const auto [mappings, ringMappings] = mappingCount(pid);
  std::map<std::string, long> kinds = residentByKind(pid, platform::paths::runtimeFolder("shm"));
  long mapsKb = kinds["rings"] + kinds["global and thread maps"];
  SharedAppTable *table = GetSharedAppTable();
  double dataKb = (static_cast<double>(table->MaxGlobalSize) * sizeof(GlobalMapSlot) +
                   static_cast<double>(table->MaxAvailThreads) * sizeof(ThreadMapSlot) +
                   static_cast<double>(targets) * 360 * sizeof(HistoryItem)) /
                  1024.0;

  std::printf("service resident memory %.1f MB (peak %.1f MB), %ld threads\n", status["VmRSS"] / 1024.0,
              status["VmHWM"] / 1024.0, status["Threads"]);
  std::printf("  anonymous %.1f MB, file %.1f MB, shared memory %.1f MB\n", status["RssAnon"] / 1024.0,
              status["RssFile"] / 1024.0, status["RssShmem"] / 1024.0);
  for (const auto &[kind, kb] : kinds) std::printf("  %-34s %8.1f MB\n", kind.c_str(), kb / 1024.0);
  std::printf("shared maps resident %.1f MB, their data %.1f MB (global and thread slots, %d rings of 360 items)\n",
              mapsKb / 1024.0, dataKb / 1024.0, targets);
  std::printf("resident memory beside the shared maps' data: %.2f x (goal at most 1.5)\n", status["VmRSS"] / dataKb);
  const double besideKb = static_cast<double>(status["VmRSS"] - mapsKb);
  // A ring's pages become resident as its items are first written: a few
  // rounds after the start the maps hold fewer pages than they will once
  // every ring went round. The figure is taken against the larger of the
  // two, the size the maps reach.
  const double mapsSizeKb = std::max(static_cast<double>(mapsKb), dataKb);
  std::printf("held beside the shared maps %.1f MB = %.2f of the maps' %.1f MB (their data; %.1f MB of them resident "
              "so far) (goal at most 0.25)\n",
              besideKb / 1024.0, besideKb / std::max(1.0, mapsSizeKb), mapsSizeKb / 1024.0, mapsKb / 1024.0);
  std::printf("mappings %d, of them %d for %d rings (vm.max_map_count %ld)\n", mappings, ringMappings, targets,
              maxMapCount());
  std::printf("descriptors in use %d (soft limit %ld) for %d aquirers\n", descriptorCount(pid), descriptorLimit(pid),
              aquirers);
  double perValue = -1;
  if (stored > 0) {
    perValue = (cpuAfter - cpuBefore) * 1e6 / static_cast<double>(stored);
    std::printf("CPU %.2f s for %ld %s values in %.1f s: %.2f us per value; %s\n", cpuAfter - cpuBefore, stored,
                g_alarmTargets ? "evaluated" : "stored", seconds, perValue, loadAverage().c_str());
    std::printf("agents' CPU meanwhile: %.0f %% of a processor each (%d of them)\n",
                (agentsAfter - agentsBefore) * 100 / seconds / agentCount, agentCount);
    const double serviceGets = static_cast<double>(stored) / perAquirer;
    std::printf("service context switches per GET: %.2f voluntary, %.2f preempted\n",
                static_cast<double>(switchesAfter.first - switchesBefore.first) / serviceGets,
                static_cast<double>(switchesAfter.second - switchesBefore.second) / serviceGets);
  }

  // The service beside the same GETs raw on its schedule, taken in turns:
  // this machine's speed moves from one minute to the next (the raw
  // schedule alone took 1.8 to 3.2 us a value in runs of one day), so each
  // raw window lies between two of the service's, the service stopped
  // (SIGSTOP) while the raw threads send, and a few rounds given after it
  // goes on before its next window. Both figures then come from the same
  // minutes of the machine.
  constexpr int kTurnS = 10, kTurns = 2;
  double turnsService = -1, turnsRaw = -1;
  std::string turnsWhy;
  if (perValue > 0) {
    double serviceCpu = 0, rawCpu = 0;
    long serviceValues = 0, rawValues = 0;
    auto serviceTurn = [&] {
      const Mark at = mark();
      const double c0 = cpuSeconds(pid);
      std::this_thread::sleep_for(std::chrono::seconds(kTurnS));
      serviceCpu += cpuSeconds(pid) - c0;
      serviceValues += valuesBetween(at, mark());
    };
    serviceTurn();
    for (int turn = 0; turn < kTurns && turnsWhy.empty(); ++turn) {
      ::kill(pid, SIGSTOP);
      const ScheduledRun raw = rawThreadsCpuPerValue(addresses, perAquirer, aquirers, kRefreshMs, kTurnS);
      ::kill(pid, SIGCONT);
      if (raw.cpuPerValue <= 0) turnsWhy = raw.why;
      rawCpu += raw.cpuPerValue * static_cast<double>(raw.values);
      rawValues += raw.values;
      std::this_thread::sleep_for(std::chrono::milliseconds(3 * kRefreshMs));
      serviceTurn();
    }
    if (turnsWhy.empty() && serviceValues > 0 && rawValues > 0) {
      turnsService = serviceCpu * 1e6 / static_cast<double>(serviceValues);
      turnsRaw = rawCpu * 1e6 / static_cast<double>(rawValues);
    }
  }
  evaluations.stop();
  stopService();

  // The start beside its floor: the first round of the same GETs sent raw,
  // every aquirer's thread started at once.
  {
    std::string why;
    const double firstRound = rawFirstRoundSeconds(addresses, perAquirer, aquirers, why);
    char raw[160];
    if (firstRound >= 0)
      std::snprintf(raw, sizeof raw, "%.1f s", firstRound);
    else
      std::snprintf(raw, sizeof raw, "not measured: %s", why.c_str());
    std::printf("every target polled %.1f s after start (goal 2 periods = %.0f s; raw schedule's first round %s); "
                "service run %s, raw run %s\n",
                polledSeconds, 2 * kRefreshMs / 1000.0, raw, polledLoad.c_str(), loadAverage().c_str());
  }

  // The raw loops run once the service is gone, so that the agent and the
  // processors serve them alone. A back-to-back loop keeps its thread, its
  // session and the agent hot, and its figure swings from run to run: the
  // median of five passes is taken. The paced loop sends the same GETs at the
  // pace the service sends them (one GET of an aquirer's objects every
  // refresh / aquirers ms), so that it also pays waking up for each.
  if (perValue > 0) {
    std::vector<double> passes;
    for (int i = 0; i < 5; ++i) {
      const double raw = rawGetCpuPerValue(addresses[0], perAquirer, std::min<long>(stored, 50000), 0);
      if (raw <= 0) break;
      passes.push_back(raw * 1e6);
    }
    const int pauseMs = std::max(1, kRefreshMs / aquirers);
    const double paced = rawGetCpuPerValue(addresses[0], perAquirer, std::min<long>(stored, 200L * perAquirer), pauseMs);
    if (passes.size() == 5) {
      std::vector<double> sorted = passes;
      std::sort(sorted.begin(), sorted.end());
      std::printf("raw net-snmp GET loop of the same objects, back to back, five passes:");
      for (double p : passes) std::printf(" %.2f", p);
      std::printf(" us CPU per value; median %.2f\n", sorted[2]);
      std::printf("service / raw loop = %.2f (for the record: the loop keeps its thread and the agent hot)\n",
                  perValue / sorted[2]);
    } else {
      std::printf("raw net-snmp GET loop failed\n");
    }
    if (paced > 0)
      std::printf("raw GET loop at the service's pace (one GET every %d ms): %.2f us CPU per value; service / paced = %.2f\n",
                  pauseMs, paced * 1e6, perValue / (paced * 1e6));
    const double agentsBeforeRaw = agentsCpu();
    const auto raw0 = Clock::now();
    const ScheduledRun scheduled = rawThreadsCpuPerValue(addresses, perAquirer, aquirers, kRefreshMs, 10);
    std::printf("agents' CPU meanwhile: %.0f %% of a processor each (%d of them)\n",
                (agentsCpu() - agentsBeforeRaw) * 100 / std::chrono::duration<double>(Clock::now() - raw0).count() /
                    agentCount,
                agentCount);
    if (scheduled.cpuPerValue > 0)
      std::printf("raw GETs on the service's schedule (%d threads, each one GET every %d ms): %.2f us CPU per value "
                  "(%ld GETs, %ld failed); service / scheduled = %.2f (the service's window above, minutes "
                  "before); %s\n",
                  scheduled.started, kRefreshMs, scheduled.cpuPerValue * 1e6, scheduled.gets, scheduled.failedGets,
                  perValue / (scheduled.cpuPerValue * 1e6), loadAverage().c_str());
    if (scheduled.gets > 0)
      std::printf("raw GETs on the service's schedule: context switches per GET: %.2f voluntary, %.2f preempted\n",
                  static_cast<double>(scheduled.voluntarySwitches) / static_cast<double>(scheduled.gets),
                  static_cast<double>(scheduled.preemptedSwitches) / static_cast<double>(scheduled.gets));
    if (scheduled.cpuPerValue <= 0)
      std::printf("raw GETs on the service's schedule (%d threads): not measured\n", aquirers);
    if (!scheduled.why.empty())
      std::printf("  raw GETs on the service's schedule: %s (%d of %d sessions opened)\n", scheduled.why.c_str(),
                  scheduled.sessionsOpened, aquirers);
    if (turnsService > 0)
      std::printf("in turns (service %d s, then raw schedule %d s with the service stopped and service %d s, %d "
                  "times): service %.2f us, raw schedule %.2f us CPU per value; service / scheduled = %.2f (goal at "
                  "most 1.2)\n",
                  kTurnS, kTurnS, kTurnS, kTurns, turnsService, turnsRaw, turnsService / turnsRaw);
    else
      std::printf("in turns with the service: not measured%s%s\n", turnsWhy.empty() ? "" : ": ", turnsWhy.c_str());
  }

  stopAgents();
  cleanUp();
  return 0;
}
