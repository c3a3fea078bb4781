#include "platform/perf.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/net.h"

namespace {

namespace perf = platform::perf;

std::vector<std::string> splitMulti(const char *list, uint32_t size) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < size && list[i] != '\0';) {
    std::string name(list + i);
    out.push_back(name);
    i += static_cast<uint32_t>(name.size()) + 1;
  }
  return out;
}

std::string upper(std::string s) {
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// One counter collected `n` times, `gapMs` apart; the last formatted value.
perf::Status sample(const std::string &path, double &value, int n = 2, int gapMs = 200) {
  perf::Query q;
  perf::openQuery(q);
  perf::CounterHandle h;
  perf::Status s = q.addCounter(path, h);
  if (s != perf::kSuccess) return s;
  for (int i = 0; i < n; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    q.collect();
  }
  return q.formattedValue(h, perf::kFormatDouble, value);
}

TEST(PerfStatusText, TableRowsAndFallbacks) {
  struct Case {
    perf::Status status;
    const char *function;
    perf::StatusTable table;
    const char *text;
  } cases[] = {
      {0x00000000, "F", perf::StatusTable::Core, " 0x0, The returned data is valid."},
      {0x00000001, "F", perf::StatusTable::Core,
       " 0x1, The return data value is valid and different from the last sample."},
      {0x800007D0, "PdhConnectMachine", perf::StatusTable::Core,
       " 0x800007d0, Unable to connect to specified machine or machine is off line."},
      {0x800007D1, "F", perf::StatusTable::Core, " 0x800007d1, The specified instance is not present."},
      {0x800007D2, "F", perf::StatusTable::Core,
       " 0x800007d2, There is more data to return than would fit in the supplied buffer. Allocate a "
       "larger buffer and call the function again."},
      {0xC0000BB8, "F", perf::StatusTable::Core, " 0xc0000bb8, The specified object is not found on the system."},
      {0xC0000BB9, "PdhAddCounter", perf::StatusTable::Core,
       " 0xc0000bb9, The specified counter could not be found."},
      {0xC0000BC0, "F", perf::StatusTable::Core,
       " 0xc0000bc0, Unable to parse the counter path. Check the format and syntax of the specified path."},
      {0xC0000BC3, "F", perf::StatusTable::Core, " 0xc0000bc3, Unable to connect to the requested machine."},
      {0xC0000BC6, "F", perf::StatusTable::Core, " 0xc0000bc6, The data is not valid."},
      {0x80000BF3, "F", perf::StatusTable::Core, " 0x80000bf3, The information passed is not valid."},
      {0xC0000BF2, "F", perf::StatusTable::Core, " 0xc0000bf2, The information passed is not valid."},
      // Outside the table, unknown to the system.
      {0x12345678, "PdhCollectQueryData", perf::StatusTable::Core,
       "PerfMon Failed, function: PdhCollectQueryData. Error 0x12345678"},
      {0xC0000BD5, "PdhCollectQueryData", perf::StatusTable::Core,
       "PerfMon Failed, function: PdhCollectQueryData. Error 0xc0000bd5"},
      {0x80000BD4, "X", perf::StatusTable::Core, "PerfMon Failed, function: X. Error 0x80000bd4"},
      // The console's table has no row for 0: the system's text follows.
      {0x00000000, "PdhEnumObjectItems", perf::StatusTable::Console,
       "PerfMon Failed, function: PdhEnumObjectItems. Error 0x0 (The operation completed successfully.)"},
      {0x800007D0, "PdhConnectMachine", perf::StatusTable::Console,
       " 0x800007d0, Unable to connect to specified machine or machine is off line."},
  };
  for (const Case &c : cases) EXPECT_EQ(perf::PdhStatusText(c.status, c.function, c.table), c.text);
}

TEST(PerfStatusText, TableHoldsTheListedStatuses) {
  EXPECT_EQ(perf::statusTableSize(), 86);
  std::vector<perf::Status> listed = {0x00000000, 0x00000001, 0x80000BD5, 0x80000BF3};
  for (perf::Status s = 0x800007D0; s <= 0x800007DC; ++s) listed.push_back(s);
  for (perf::Status s = 0xC0000BB8; s <= 0xC0000BFE; ++s)
    if (s != 0xC0000BD5 && s != 0xC0000BF3) listed.push_back(s);
  EXPECT_EQ(listed.size(), 86u);
  for (perf::Status s : listed) EXPECT_TRUE(perf::statusMessage(s).has_value()) << std::hex << s;
  EXPECT_FALSE(perf::statusMessage(0xC0000BF3).has_value());
  EXPECT_FALSE(perf::statusMessage(0x800007DD).has_value());
}

TEST(PerfMachine, LocalNamesMapToNone) {
  std::string self = platform::net::hostName();
  ASSERT_FALSE(self.empty());
  std::vector<std::string> local = {"", "localhost", "LocalHost", "127.0.0.1", self, upper(self)};
  for (const auto &row : platform::net::localAddressTable())
    local.push_back(platform::net::dottedQuad(row.Address));
  for (const std::string &host : local) {
    EXPECT_FALSE(perf::PerfMachineName(host).has_value()) << host;
    EXPECT_EQ(perf::connectMachine(host), perf::kSuccess) << host;
    EXPECT_EQ(perf::connectMachine("\\\\" + host), perf::kSuccess) << host;
  }
  for (const std::string host : {"otherhost.invalid", "127.0.0.2", "127.0.0.1 "}) {
    auto name = perf::PerfMachineName(host);
    ASSERT_TRUE(name.has_value()) << host;
    EXPECT_EQ(*name, host);
  }
}

TEST(PerfMachine, AnotherComputerCannotBeReached) {
  const std::string text = " 0x800007d0, Unable to connect to specified machine or machine is off line.";
  perf::Status s = perf::connectMachine("otherhost.invalid");
  EXPECT_EQ(s, perf::kNoMachine);
  EXPECT_EQ(perf::PdhStatusText(s, "PdhConnectMachine"), text);

  perf::Query q;
  ASSERT_EQ(perf::openQuery(q), perf::kSuccess);
  perf::CounterHandle h = 7;
  EXPECT_EQ(q.addCounter("\\\\otherhost.invalid\\Processor(_Total)\\% Processor Time", h), perf::kNoMachine);
  EXPECT_EQ(h, -1);
  uint32_t size = 0;
  EXPECT_EQ(perf::enumObjects("otherhost.invalid", nullptr, &size, true), perf::kNoMachine);
}

TEST(PerfQuery, AddCounterStatuses) {
  const std::string self = platform::net::hostName();
  struct Case {
    std::string path;
    perf::Status status;
  } cases[] = {
      {"\\Processor(_Total)\\% Processor Time", perf::kSuccess},
      {"\\\\" + self + "\\Processor(_Total)\\% Processor Time", perf::kSuccess},
      {"\\\\localhost\\memory\\available bytes", perf::kSuccess},
      {"\\Memory\\Available Bytes", perf::kSuccess},
      {"\\Memory()\\Available Bytes", perf::kSuccess},  // as the console stores it
      {"\\Processor()\\% Processor Time", perf::kNoInstance},
      {"\\Process(_Total)\\Thread Count", perf::kSuccess},
      {"\\Process(no such process here)\\Working Set", perf::kSuccess},  // data invalid later
      {"Processor(_Total)\\% Processor Time", perf::kBadCounterName},
      {"\\Processor(_Total)", perf::kBadCounterName},
      {"\\Processor(_Total\\% Processor Time", perf::kBadCounterName},
      {"\\\\\\Memory\\Available Bytes", perf::kBadCounterName},
      {"", perf::kBadCounterName},
      {"\\NoSuchObject\\Anything", perf::kNoObject},
      {"\\Processor(_Total)\\No Such Counter", perf::kNoCounter},
      {"\\Memory(0)\\Available Bytes", perf::kNoInstance},
      {"\\Processor\\% Processor Time", perf::kNoInstance},
  };
  perf::Query q;
  perf::openQuery(q);
  for (const Case &c : cases) {
    perf::CounterHandle h;
    EXPECT_EQ(q.addCounter(c.path, h), c.status) << c.path;
    EXPECT_EQ(h >= 0, c.status == perf::kSuccess) << c.path;
  }
  perf::closeQuery(q);
  perf::CounterHandle h;
  EXPECT_EQ(q.addCounter("\\Memory\\Available Bytes", h), perf::kInvalidHandle);
  EXPECT_EQ(perf::closeQuery(q), perf::kInvalidHandle);
}

TEST(PerfQuery, RateCountersNeedTwoCollections) {
  perf::Query q;
  perf::openQuery(q);
  perf::CounterHandle cpu, mem, gone;
  ASSERT_EQ(q.addCounter("\\Processor(_Total)\\% Processor Time", cpu), perf::kSuccess);
  ASSERT_EQ(q.addCounter("\\Memory\\Available Bytes", mem), perf::kSuccess);
  ASSERT_EQ(q.addCounter("\\Process(no such process here)\\Working Set", gone), perf::kSuccess);
  double v = -1;
  EXPECT_EQ(q.formattedValue(mem, perf::kFormatDouble, v), perf::kInvalidData);  // not collected
  ASSERT_EQ(q.collect(), perf::kSuccess);
  EXPECT_EQ(q.formattedValue(cpu, perf::kFormatDouble, v), perf::kInvalidData);
  EXPECT_EQ(q.formattedValue(mem, perf::kFormatDouble, v), perf::kSuccess);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(q.collect(), perf::kSuccess);
  EXPECT_EQ(q.formattedValue(cpu, perf::kFormatDouble, v), perf::kSuccess);
  EXPECT_EQ(q.formattedValue(gone, perf::kFormatDouble, v), perf::kInvalidData);
  EXPECT_EQ(q.formattedValue(5, perf::kFormatDouble, v), perf::kInvalidHandle);
  EXPECT_EQ(q.formattedValue(-1, perf::kFormatDouble, v), perf::kInvalidHandle);
}

TEST(PerfCounters, ProcessorTotalRisesUnderLoad) {
  // The per-CPU instances tell how many processors the total spreads over.
  uint32_t cs = 0, is = 0;
  ASSERT_EQ(perf::enumObjectItems("", "Processor", nullptr, &cs, nullptr, &is, perf::kDetailWizard),
            perf::kMoreData);
  std::vector<char> c(cs), i(is);
  ASSERT_EQ(perf::enumObjectItems("", "Processor", c.data(), &cs, i.data(), &is, perf::kDetailWizard),
            perf::kSuccess);
  const size_t cpus = splitMulti(i.data(), is).size() - 1;  // less "_Total"
  ASSERT_GE(cpus, 1u);

  const std::string path = "\\\\" + platform::net::hostName() + "\\Processor(_Total)\\% Processor Time";
  double idle = -1;
  ASSERT_EQ(sample(path, idle, 2, 300), perf::kSuccess);
  EXPECT_GE(idle, 0.0);
  EXPECT_LE(idle, 100.0);

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20);  // never outlives a failed test
    volatile unsigned long n = 0;
    for (;;) n = static_cast<unsigned long>(n) + 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  double busy = -1;
  perf::Status s = sample(path, busy, 2, 800);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_EQ(s, perf::kSuccess);
  EXPECT_LE(busy, 100.0);
  // The child alone keeps one processor busy: at least half of its share,
  // whatever else runs on the machine.
  EXPECT_GE(busy, 50.0 / static_cast<double>(cpus)) << "cpus " << cpus << ", before " << idle;
}

TEST(PerfCounters, PlausibleValues) {
  double avail = -1, limit = -1, percent = -1, uptime = -1, procs = -1, threads = -1, lo = -1;
  EXPECT_EQ(sample("\\Memory\\Available Bytes", avail, 1), perf::kSuccess);
  EXPECT_EQ(sample("\\Memory\\Commit Limit", limit, 1), perf::kSuccess);
  EXPECT_EQ(sample("\\Memory\\% Committed Bytes In Use", percent, 1), perf::kSuccess);
  long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  EXPECT_GT(avail, 1024.0 * 1024);
  EXPECT_LE(avail, static_cast<double>(pages) * static_cast<double>(pageSize));
  EXPECT_GT(limit, 0.0);
  EXPECT_GT(percent, 0.0);
  EXPECT_EQ(sample("\\System\\System Up Time", uptime, 1), perf::kSuccess);
  EXPECT_GT(uptime, 0.0);
  EXPECT_EQ(sample("\\System\\Processes", procs, 1), perf::kSuccess);
  EXPECT_GE(procs, 2.0);
  EXPECT_EQ(sample("\\Process(_Total)\\Thread Count", threads, 1), perf::kSuccess);
  EXPECT_GE(threads, procs);
  EXPECT_EQ(sample("\\Network Interface(lo)\\Bytes Total/sec", lo, 2, 100), perf::kSuccess);
  EXPECT_GE(lo, 0.0);
}

TEST(PerfCounters, OwnProcessIsAnInstance) {
  uint32_t cs = 0, is = 0;
  ASSERT_EQ(perf::enumObjectItems("localhost", "Process", nullptr, &cs, nullptr, &is, 400), perf::kMoreData);
  std::vector<char> c(cs), i(is);
  ASSERT_EQ(perf::enumObjectItems("localhost", "Process", c.data(), &cs, i.data(), &is, 400), perf::kSuccess);
  std::vector<std::string> instances = splitMulti(i.data(), is);
  ASSERT_FALSE(instances.empty());
  EXPECT_EQ(instances.back(), "_Total");
  // Our own instance: the one whose "ID Process" is our pid.
  bool found = false;
  perf::Query q;
  perf::openQuery(q);
  std::vector<perf::CounterHandle> handles;
  for (const std::string &name : instances) {
    perf::CounterHandle h;
    ASSERT_EQ(q.addCounter("\\Process(" + name + ")\\ID Process", h), perf::kSuccess) << name;
    handles.push_back(h);
  }
  q.collect();
  for (perf::CounterHandle h : handles) {
    double pid = 0;
    if (q.formattedValue(h, perf::kFormatDouble, pid) == perf::kSuccess && pid == getpid()) found = true;
  }
  EXPECT_TRUE(found);
}

TEST(PerfListing, ObjectsAndItemsWithSizing) {
  uint32_t size = 0;
  ASSERT_EQ(perf::enumObjects("", nullptr, &size, true), perf::kMoreData);
  std::vector<char> list(size);
  uint32_t small = size - 1;
  EXPECT_EQ(perf::enumObjects("", list.data(), &small, false), perf::kMoreData);
  EXPECT_EQ(small, size);
  ASSERT_EQ(perf::enumObjects("", list.data(), &size, false), perf::kSuccess);
  EXPECT_EQ(list[size - 1], '\0');
  EXPECT_EQ(list[size - 2], '\0');
  EXPECT_EQ(splitMulti(list.data(), size),
            (std::vector<std::string>{"Processor", "Memory", "Network Interface", "PhysicalDisk",
                                      "System", "Process"}));

  // An object without instances: the instance size is 0.
  uint32_t cs = 0, is = 99;
  ASSERT_EQ(perf::enumObjectItems("", "Memory", nullptr, &cs, nullptr, &is, 400), perf::kMoreData);
  EXPECT_EQ(is, 0u);
  std::vector<char> counters(cs);
  ASSERT_EQ(perf::enumObjectItems("", "Memory", counters.data(), &cs, nullptr, &is, 400), perf::kSuccess);
  std::vector<std::string> names = splitMulti(counters.data(), cs);
  EXPECT_NE(std::find(names.begin(), names.end(), "Available Bytes"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "% Committed Bytes In Use"), names.end());

  cs = is = 0;
  EXPECT_EQ(perf::enumObjectItems("", "No Such Object", nullptr, &cs, nullptr, &is, 400), perf::kNoObject);
  EXPECT_EQ(perf::enumObjectItems("far.invalid", "Memory", nullptr, &cs, nullptr, &is, 400), perf::kNoMachine);
}

TEST(PerfQuery, CounterInfoIsNumeric) {
  perf::Query q;
  perf::openQuery(q);
  perf::CounterHandle h;
  ASSERT_EQ(q.addCounter("\\\\localhost\\Processor(0)\\% Processor Time", h), perf::kSuccess);
  perf::CounterInfo info;
  ASSERT_EQ(q.counterInfo(h, info), perf::kSuccess);
  EXPECT_EQ(info.Type & perf::kCounterTypeText, 0u);
  EXPECT_EQ(info.FullPath, "\\\\" + platform::net::hostName() + "\\Processor(0)\\% Processor Time");
  EXPECT_FALSE(info.ExplainText.empty());
}

TEST(PerfInterfaces, LoopbackIsSkipped) {
  EXPECT_TRUE(perf::isLoopbackOrWireless("lo"));
}

}  // namespace
