// The counter catalogue and its readers of /proc and /sys.
#include <dirent.h>
#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

#include "platform/perf.h"
#include "platform/perf_catalogue.h"

namespace platform::perf::detail {
namespace {

// PDH counter type numbers.
constexpr uint32_t kTypeRawCount = 0x00010000;
constexpr uint32_t kTypeLargeRawCount = 0x00010100;
constexpr uint32_t kTypeRawFraction = 0x20020400;
constexpr uint32_t kTypeCounter = 0x10410400;
constexpr uint32_t kTypeBulkCount = 0x10410500;
constexpr uint32_t kTypeTimer = 0x20510500;
constexpr uint32_t kTypeTimerInv = 0x21551500;
constexpr uint32_t kTypeElapsed = 0x30240500;
constexpr uint32_t kTypeQueueLen = 0x00450500;

enum ObjectIndex : size_t { kProcessor, kMemory, kNetwork, kDisk, kSystem, kProcess };

double ticksPerSecond() {
  static const double ticks = [] {
    long t = sysconf(_SC_CLK_TCK);
    return t > 0 ? static_cast<double>(t) : 100.0;
  }();
  return ticks;
}

double pageSize() {
  static const double size = [] {
    long s = sysconf(_SC_PAGESIZE);
    return s > 0 ? static_cast<double>(s) : 4096.0;
  }();
  return size;
}

std::vector<ObjectDef> buildCatalogue() {
  const double perTick = 100.0 / ticksPerSecond();
  std::vector<ObjectDef> c(6);
  c[kProcessor] = {"Processor", true,
                   {
                       {"% Processor Time", Kind::Ratio, kTypeTimerInv, 1, "Share of time the processor was busy."},
                       {"% User Time", Kind::Ratio, kTypeTimer, 1, "Share of time spent in user mode."},
                       {"% Privileged Time", Kind::Ratio, kTypeTimer, 1, "Share of time spent in kernel mode."},
                       {"% Interrupt Time", Kind::Ratio, kTypeTimer, 1, "Share of time spent serving interrupts."},
                       {"% Idle Time", Kind::Ratio, kTypeTimer, 1, "Share of time the processor was idle."},
                   }};
  c[kMemory] = {"Memory", false,
                {
                    {"Available Bytes", Kind::Raw, kTypeLargeRawCount, 1, "Memory available to processes, in bytes."},
                    {"Available KBytes", Kind::Raw, kTypeLargeRawCount, 1.0 / 1024, "Memory available to processes, in kilobytes."},
                    {"Available MBytes", Kind::Raw, kTypeLargeRawCount, 1.0 / (1024 * 1024), "Memory available to processes, in megabytes."},
                    {"Committed Bytes", Kind::Raw, kTypeLargeRawCount, 1, "Virtual memory committed, in bytes."},
                    {"Commit Limit", Kind::Raw, kTypeLargeRawCount, 1, "Virtual memory that can be committed, in bytes."},
                    {"% Committed Bytes In Use", Kind::Fraction, kTypeRawFraction, 1, "Committed bytes as a share of the commit limit."},
                    {"Cache Bytes", Kind::Raw, kTypeLargeRawCount, 1, "Memory used by the file cache, in bytes."},
                    {"Page Faults/sec", Kind::Rate, kTypeCounter, 1, "Page faults per second."},
                    {"Pages/sec", Kind::Rate, kTypeCounter, 1, "Pages swapped in and out per second."},
                }};
  c[kNetwork] = {"Network Interface", true,
                 {
                     {"Bytes Received/sec", Kind::Rate, kTypeBulkCount, 1, "Bytes received per second."},
                     {"Bytes Sent/sec", Kind::Rate, kTypeBulkCount, 1, "Bytes sent per second."},
                     {"Bytes Total/sec", Kind::Rate, kTypeBulkCount, 1, "Bytes received and sent per second."},
                     {"Packets Received/sec", Kind::Rate, kTypeBulkCount, 1, "Packets received per second."},
                     {"Packets Sent/sec", Kind::Rate, kTypeBulkCount, 1, "Packets sent per second."},
                     {"Packets/sec", Kind::Rate, kTypeBulkCount, 1, "Packets received and sent per second."},
                     {"Packets Received Errors", Kind::Raw, kTypeLargeRawCount, 1, "Received packets with errors."},
                     {"Packets Outbound Errors", Kind::Raw, kTypeLargeRawCount, 1, "Packets that could not be sent."},
                     {"Current Bandwidth", Kind::Raw, kTypeLargeRawCount, 1, "Link speed in bits per second (0 unknown)."},
                 }};
  c[kDisk] = {"PhysicalDisk", true,
              {
                  {"Disk Reads/sec", Kind::Rate, kTypeCounter, 1, "Read operations per second."},
                  {"Disk Writes/sec", Kind::Rate, kTypeCounter, 1, "Write operations per second."},
                  {"Disk Transfers/sec", Kind::Rate, kTypeCounter, 1, "Read and write operations per second."},
                  {"Disk Read Bytes/sec", Kind::Rate, kTypeBulkCount, 1, "Bytes read per second."},
                  {"Disk Write Bytes/sec", Kind::Rate, kTypeBulkCount, 1, "Bytes written per second."},
                  {"Disk Bytes/sec", Kind::Rate, kTypeBulkCount, 1, "Bytes read and written per second."},
                  {"Current Disk Queue Length", Kind::Raw, kTypeRawCount, 1, "Requests in progress now."},
                  {"Avg. Disk Queue Length", Kind::Rate, kTypeQueueLen, 1.0 / 1000, "Average number of requests in progress."},
                  {"% Disk Time", Kind::Rate, kTypeTimer, 100.0 / 1000, "Share of time the disk was busy."},
              }};
  c[kSystem] = {"System", false,
                {
                    {"System Up Time", Kind::Raw, kTypeElapsed, 1, "Seconds since the computer started."},
                    {"Processes", Kind::Raw, kTypeRawCount, 1, "Number of processes."},
                    {"Threads", Kind::Raw, kTypeRawCount, 1, "Number of threads."},
                    {"Processor Queue Length", Kind::Raw, kTypeRawCount, 1, "Threads ready to run."},
                    {"Context Switches/sec", Kind::Rate, kTypeCounter, 1, "Context switches per second."},
                }};
  c[kProcess] = {"Process", true,
                 {
                     {"% Processor Time", Kind::Rate, kTypeTimer, perTick, "Processor time of the process, in percent of one processor."},
                     {"% User Time", Kind::Rate, kTypeTimer, perTick, "User-mode processor time, in percent of one processor."},
                     {"% Privileged Time", Kind::Rate, kTypeTimer, perTick, "Kernel-mode processor time, in percent of one processor."},
                     {"Working Set", Kind::Raw, kTypeLargeRawCount, 1, "Resident memory, in bytes."},
                     {"Virtual Bytes", Kind::Raw, kTypeLargeRawCount, 1, "Virtual address space, in bytes."},
                     {"Private Bytes", Kind::Raw, kTypeLargeRawCount, 1, "Resident memory not shared, in bytes."},
                     {"Page Faults/sec", Kind::Rate, kTypeCounter, 1, "Page faults per second."},
                     {"Thread Count", Kind::Raw, kTypeRawCount, 1, "Number of threads."},
                     {"ID Process", Kind::Raw, kTypeRawCount, 1, "Process id."},
                     {"Elapsed Time", Kind::Raw, kTypeElapsed, 1, "Seconds since the process started."},
                 }};
  return c;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path);
  if (!in) return "";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> splitWords(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

double num(const std::vector<std::string> &w, size_t i) {
  return i < w.size() ? std::strtod(w[i].c_str(), nullptr) : 0.0;
}

std::vector<InstanceValues> readProcessor() {
  std::vector<InstanceValues> cpus;
  InstanceValues total;
  std::istringstream in(readFile("/proc/stat"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cpu", 0) != 0) continue;
    std::vector<std::string> w = splitWords(line);
    // user nice system idle iowait irq softirq steal
    double user = num(w, 1) + num(w, 2), system = num(w, 3), idle = num(w, 4) + num(w, 5);
    double irq = num(w, 6) + num(w, 7), steal = num(w, 8);
    double all = user + system + idle + irq + steal;
    InstanceValues v;
    v.Values = {{all - idle, all}, {user, all}, {system, all}, {irq, all}, {idle, all}};
    if (w[0] == "cpu") {
      v.Name = "_Total";
      total = std::move(v);
    } else {
      v.Name = w[0].substr(3);
      cpus.push_back(std::move(v));
    }
  }
  if (!total.Name.empty()) cpus.push_back(std::move(total));
  return cpus;
}

std::map<std::string, double> readKeyValues(const std::string &path) {
  std::map<std::string, double> out;
  std::istringstream in(readFile(path));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> w = splitWords(line);
    if (w.size() < 2) continue;
    std::string key = w[0];
    if (!key.empty() && key.back() == ':') key.pop_back();
    out[key] = num(w, 1);
  }
  return out;
}

std::vector<InstanceValues> readMemory() {
  std::map<std::string, double> mem = readKeyValues("/proc/meminfo");
  std::map<std::string, double> vm = readKeyValues("/proc/vmstat");
  double avail = mem["MemAvailable"] * 1024, committed = mem["Committed_AS"] * 1024;
  double limit = mem["CommitLimit"] * 1024;
  InstanceValues v;
  v.Values = {{avail, 0},     {avail, 0},
              {avail, 0},     {committed, 0},
              {limit, 0},     {committed, limit},
              {mem["Cached"] * 1024, 0}, {vm["pgfault"], 0},
              {vm["pswpin"] + vm["pswpout"], 0}};
  return {v};
}

std::vector<InstanceValues> readNetwork() {
  std::vector<InstanceValues> out;
  std::istringstream in(readFile("/proc/net/dev"));
  std::string line;
  while (std::getline(in, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    name.erase(0, name.find_first_not_of(' '));
    std::vector<std::string> w = splitWords(std::string_view(line).substr(colon + 1));
    // receive: bytes packets errs drop fifo frame compressed multicast; transmit: bytes packets errs ...
    double rb = num(w, 0), rp = num(w, 1), re = num(w, 2), tb = num(w, 8), tp = num(w, 9), te = num(w, 10);
    double speed = std::strtod(readFile("/sys/class/net/" + name + "/speed").c_str(), nullptr);
    if (speed < 0) speed = 0;
    InstanceValues v;
    v.Name = name;
    v.Values = {{rb, 0}, {tb, 0}, {rb + tb, 0}, {rp, 0}, {tp, 0}, {rp + tp, 0}, {re, 0}, {te, 0}, {speed * 1e6, 0}};
    out.push_back(std::move(v));
  }
  return out;
}

bool isWholeDisk(const std::string &name) {
  if (name.rfind("loop", 0) == 0 || name.rfind("ram", 0) == 0) return false;
  return access(("/sys/block/" + name).c_str(), F_OK) == 0;
}

std::vector<InstanceValues> readDisk() {
  std::vector<InstanceValues> out;
  InstanceValues total;
  total.Name = "_Total";
  total.Values.assign(catalogue()[kDisk].Counters.size(), RawValue{});
  std::istringstream in(readFile("/proc/diskstats"));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> w = splitWords(line);
    if (w.size() < 14 || !isWholeDisk(w[2])) continue;
    // reads merged sectors ms writes merged sectors ms inflight io_ms weighted_ms
    double reads = num(w, 3), rsect = num(w, 5), writes = num(w, 7), wsect = num(w, 9);
    double inflight = num(w, 11), ioMs = num(w, 12), weighted = num(w, 13);
    InstanceValues v;
    v.Name = w[2];
    v.Values = {{reads, 0},           {writes, 0},          {reads + writes, 0},
                {rsect * 512, 0},     {wsect * 512, 0},     {(rsect + wsect) * 512, 0},
                {inflight, 0},        {weighted, 0},        {ioMs, 0}};
    for (size_t i = 0; i < v.Values.size(); ++i) total.Values[i].A += v.Values[i].A;
    out.push_back(std::move(v));
  }
  out.push_back(std::move(total));
  return out;
}

bool isPidName(const char *name) {
  if (*name == '\0') return false;
  for (const char *p = name; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

std::vector<int> listPids() {
  std::vector<int> pids;
  if (DIR *dir = opendir("/proc")) {
    while (dirent *e = readdir(dir))
      if (isPidName(e->d_name)) pids.push_back(std::atoi(e->d_name));
    closedir(dir);
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

double uptimeSeconds() { return std::strtod(readFile("/proc/uptime").c_str(), nullptr); }

std::vector<InstanceValues> readSystem() {
  std::map<std::string, double> stat = readKeyValues("/proc/stat");
  std::vector<std::string> load = splitWords(readFile("/proc/loadavg"));
  double threads = 0;
  if (load.size() > 3) {
    size_t slash = load[3].find('/');
    if (slash != std::string::npos) threads = std::strtod(load[3].c_str() + slash + 1, nullptr);
  }
  InstanceValues v;
  v.Values = {{uptimeSeconds(), 0},
              {static_cast<double>(listPids().size()), 0},
              {threads, 0},
              {stat["procs_running"], 0},
              {stat["ctxt"], 0}};
  return {v};
}

std::vector<InstanceValues> readProcess() {
  std::vector<InstanceValues> out;
  InstanceValues total;
  total.Name = "_Total";
  total.Values.assign(catalogue()[kProcess].Counters.size(), RawValue{});
  std::map<std::string, int> seen;
  const double uptime = uptimeSeconds();
  for (int pid : listPids()) {
    std::string base = "/proc/" + std::to_string(pid);
    std::string stat = readFile(base + "/stat");
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::string name = stat.substr(open + 1, close - open - 1);
    // Fields after the name, from field 3 (state) on.
    std::vector<std::string> w = splitWords(std::string_view(stat).substr(close + 1));
    if (w.size() < 22) continue;
    double minflt = num(w, 7), majflt = num(w, 9), utime = num(w, 11), stime = num(w, 12);
    double threads = num(w, 17), start = num(w, 19) / ticksPerSecond(), vsize = num(w, 20);
    double rss = num(w, 21) * pageSize();
    std::vector<std::string> statm = splitWords(readFile(base + "/statm"));
    double priv = (num(statm, 1) - num(statm, 2)) * pageSize();
    if (priv < 0) priv = 0;
    InstanceValues v;
    int dup = seen[name]++;
    v.Name = dup == 0 ? name : name + "#" + std::to_string(dup);
    v.Values = {{utime + stime, 0}, {utime, 0},   {stime, 0}, {rss, 0}, {vsize, 0}, {priv, 0},
                {minflt + majflt, 0}, {threads, 0}, {static_cast<double>(pid), 0},
                {uptime > start ? uptime - start : 0, 0}};
    for (size_t i = 0; i < v.Values.size(); ++i)
      if (i != 8 && i != 9) total.Values[i].A += v.Values[i].A;
    out.push_back(std::move(v));
  }
  out.push_back(std::move(total));
  return out;
}

}  // namespace

const std::vector<ObjectDef> &catalogue() {
  static const std::vector<ObjectDef> c = buildCatalogue();
  return c;
}

std::vector<InstanceValues> readObject(size_t objectIndex) {
  switch (objectIndex) {
    case kProcessor: return readProcessor();
    case kMemory: return readMemory();
    case kNetwork: return readNetwork();
    case kDisk: return readDisk();
    case kSystem: return readSystem();
    case kProcess: return readProcess();
    default: return {};
  }
}

}  // namespace platform::perf::detail

namespace platform::perf {

bool isLoopbackOrWireless(std::string_view interfaceName) {
  std::string base = "/sys/class/net/" + std::string(interfaceName);
  if (access((base + "/wireless").c_str(), F_OK) == 0) return true;
  std::string flags = detail::readFile(base + "/flags");
  if (flags.empty()) return interfaceName == "lo";
  return (std::strtoul(flags.c_str(), nullptr, 16) & IFF_LOOPBACK) != 0;
}

}  // namespace platform::perf
