#include "console/config/perf_browse.h"

#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/net.h"

namespace config {
namespace {

// Stands in for a wizard page: records what reaches it, in order.
class RecordingPage : public PerfPageWindow {
 public:
  bool Exists() override { return exists; }
  void Post(PerfMessage m) override {
    std::lock_guard<std::mutex> g(lock);
    log.push_back({"post", std::move(m)});
    if (closeAfter > 0 && --closeAfter == 0) exists = false;
  }
  void Send(const PerfMessage &m) override {
    std::lock_guard<std::mutex> g(lock);
    log.push_back({"send", m});
  }
  struct Entry {
    std::string how;
    PerfMessage m;
  };
  std::vector<Entry> Messages(uint32_t msg) {
    std::lock_guard<std::mutex> g(lock);
    std::vector<Entry> out;
    for (const Entry &e : log)
      if (e.m.Msg == msg) out.push_back(e);
    return out;
  }
  std::vector<std::string> Texts(uint32_t msg) {
    std::vector<std::string> out;
    for (const Entry &e : Messages(msg)) out.push_back(e.m.Text);
    return out;
  }
  std::mutex lock;
  std::vector<Entry> log;
  std::atomic<bool> exists{true};
  int closeAfter = 0;
};

class PerfBrowseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPdhErrorPresenter([this](const std::string &text, const std::string &caption, int style) {
      errors.push_back(caption + "|" + std::to_string(style) + "|" + text);
    });
  }
  void TearDown() override {
    SetPdhErrorPresenter(nullptr);
    SetPerfBrowseHost("");
  }
  std::vector<std::string> errors;
};

// The object listing runs as a thread, as the pages start it.
int RunObjectsThread(std::shared_ptr<PerfPageWindow> page) {
  int result = -1;
  std::thread t([&] { result = EnumPerfObjectsThread(page); });
  t.join();
  return result;
}

TEST_F(PerfBrowseTest, ObjectListingInMessageOrder) {
  for (const std::string &host : std::vector<std::string>{"", "localhost", "127.0.0.1", platform::net::hostName()}) {
    SetPerfBrowseHost(host);
    auto page = std::make_shared<RecordingPage>();
    ASSERT_EQ(RunObjectsThread(page), 0);
    std::vector<std::string> seen;
    for (const auto &e : page->log) {
      EXPECT_EQ(e.how, "post");
      if (e.m.Msg == kMsgPerfObjectName) {
        EXPECT_EQ(e.m.WParam, e.m.Text.size());
        seen.push_back(e.m.Text);
      }
    }
    ASSERT_GE(page->log.size(), 2u);
    EXPECT_EQ(page->log.front().m.Msg, kMsgPerfListing);
    EXPECT_EQ(page->log.front().m.LParam, 1);
    EXPECT_EQ(page->log.back().m.Msg, kMsgPerfListing);
    EXPECT_EQ(page->log.back().m.LParam, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"Processor", "Memory", "Network Interface", "PhysicalDisk",
                                              "System", "Process"}))
        << host;
  }
}

TEST_F(PerfBrowseTest, ObjectListingOfAnotherComputerFailsWithoutEndMessage) {
  SetPerfBrowseHost("elsewhere.invalid");
  auto page = std::make_shared<RecordingPage>();
  EXPECT_EQ(RunObjectsThread(page), 1);
  ASSERT_EQ(page->log.size(), 1u);
  EXPECT_EQ(page->log[0].m.Msg, kMsgPerfListing);
  EXPECT_EQ(page->log[0].m.LParam, 1);
}

TEST_F(PerfBrowseTest, ClosedPageGetsNothingMore) {
  auto page = std::make_shared<RecordingPage>();
  page->exists = false;
  EXPECT_EQ(RunObjectsThread(page), 0);
  EXPECT_TRUE(page->log.empty());

  auto closing = std::make_shared<RecordingPage>();
  closing->closeAfter = 3;  // start message and two names
  EXPECT_EQ(RunObjectsThread(closing), 0);
  EXPECT_EQ(closing->log.size(), 3u);
  EXPECT_EQ(closing->log.back().m.Msg, kMsgPerfObjectName);
}

TEST_F(PerfBrowseTest, ItemListingSendsInstancesThenCounters) {
  SetPerfBrowseHost("LOCALHOST");
  RecordingPage page;
  EXPECT_EQ(EnumPerfObjectItems(page, "Processor"), 0);
  ASSERT_FALSE(page.log.empty());
  for (const auto &e : page.log) EXPECT_EQ(e.how, "send");
  EXPECT_EQ(page.log.front().m.Msg, kMsgPerfListing);
  EXPECT_EQ(page.log.front().m.LParam, 1);
  EXPECT_EQ(page.log.back().m.Msg, kMsgPerfListing);
  EXPECT_EQ(page.log.back().m.LParam, 0);
  // Every instance comes before the first counter.
  size_t lastInstance = 0, firstCounter = page.log.size();
  for (size_t i = 0; i < page.log.size(); ++i) {
    if (page.log[i].m.Msg == kMsgPerfInstanceName) lastInstance = i;
    if (page.log[i].m.Msg == kMsgPerfCounterName && firstCounter == page.log.size()) firstCounter = i;
  }
  EXPECT_LT(lastInstance, firstCounter);
  std::vector<std::string> instances = page.Texts(kMsgPerfInstanceName);
  ASSERT_GE(instances.size(), 2u);
  EXPECT_EQ(instances.front(), "0");
  EXPECT_EQ(instances.back(), "_Total");
  std::vector<std::string> counters = page.Texts(kMsgPerfCounterName);
  ASSERT_FALSE(counters.empty());
  EXPECT_EQ(counters.front(), "% Processor Time");
  EXPECT_TRUE(errors.empty());

  RecordingPage memory;
  EnumPerfObjectItems(memory, "Memory");
  EXPECT_TRUE(memory.Texts(kMsgPerfInstanceName).empty());
  EXPECT_FALSE(memory.Texts(kMsgPerfCounterName).empty());
}

TEST_F(PerfBrowseTest, ItemListingFailureShowsErrorAndStillEnds) {
  RecordingPage page;
  EXPECT_EQ(EnumPerfObjectItems(page, "No Such Object"), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Warning|16| 0xc0000bb8, The specified object is not found on the system.");
  ASSERT_EQ(page.log.size(), 2u);
  EXPECT_EQ(page.log[0].m.LParam, 1);
  EXPECT_EQ(page.log[1].m.Msg, kMsgPerfListing);
  EXPECT_EQ(page.log[1].m.LParam, 0);

  SetPerfBrowseHost("elsewhere.invalid");
  errors.clear();
  RecordingPage remote;
  EnumPerfObjectItems(remote, "Processor");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Warning|16| 0x800007d0, Unable to connect to specified machine or machine is off line.");
  EXPECT_EQ(remote.log.size(), 2u);
}

TEST_F(PerfBrowseTest, ConnectTest) {
  std::string error = "untouched";
  EXPECT_TRUE(ConnectPerfMachine("localhost", error));
  EXPECT_EQ(error, "untouched");
  EXPECT_FALSE(ConnectPerfMachine("elsewhere.invalid", error));
  EXPECT_EQ(error, " 0x800007d0, Unable to connect to specified machine or machine is off line.");

  for (auto [host, expected] : {std::pair<std::string, intptr_t>{"127.0.0.1", 1}, {"elsewhere.invalid", 0}}) {
    SetPerfBrowseHost(host);
    auto page = std::make_shared<RecordingPage>();
    std::thread t([page] { ConnectPerfMachineThread(page); });
    t.join();
    ASSERT_EQ(page->log.size(), 1u) << host;
    EXPECT_EQ(page->log[0].how, "send");
    EXPECT_EQ(page->log[0].m.Msg, kMsgPerfConnectResult);
    EXPECT_EQ(page->log[0].m.LParam, expected) << host;
  }
}

TEST_F(PerfBrowseTest, CounterTypeAndNetworkInterface) {
  EXPECT_EQ(TestPerfCounterType("localhost", "\\Processor(_Total)\\% Processor Time"), 0);
  EXPECT_EQ(TestPerfCounterType(platform::net::hostName(), "\\Memory\\Available Bytes"), 0);
  EXPECT_EQ(TestPerfCounterType("localhost", "\\No\\Such"), 0);

  std::string name = "kept";
  EXPECT_EQ(GetFirstNetworkInterface("elsewhere.invalid", name), 1);
  EXPECT_EQ(name, "kept");
  name = "kept";
  EXPECT_EQ(GetFirstNetworkInterface("localhost", name), 0);
  EXPECT_NE(name, "lo");
}

TEST(PickNetworkInterface, LastQualifyingInstanceWins) {
  auto multi = [](std::initializer_list<const char *> names) {
    std::string m;
    for (const char *n : names) {
      m += n;
      m.push_back('\0');
    }
    m.push_back('\0');
    return m;
  };
  auto skipLo = [](const std::string &n) { return n == "lo"; };
  struct Case {
    std::string list;
    const char *expected;
  } cases[] = {
      {multi({"Intel Ethernet Adapter", "MS TCP Loopback interface"}), "Intel Ethernet Adapter"},
      {multi({"First Ethernet", "Second Ethernet"}), "Second Ethernet"},
      {multi({"eth0", "Wireless 802.11 Adapter", "lo"}), "eth0"},
      {multi({"lo", "MS TCP Loopback interface"}), "before"},
      {multi({}), "before"},
  };
  for (const Case &c : cases) {
    std::string name = "before";
    PickNetworkInterface(c.list.data(), static_cast<uint32_t>(c.list.size()), skipLo, name);
    EXPECT_EQ(name, c.expected);
  }
}

}  // namespace
}  // namespace config
