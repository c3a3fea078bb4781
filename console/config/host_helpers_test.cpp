#include "console/config/host_helpers.h"

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include "console/config/config_test_fixture.h"
#include "platform/net.h"

namespace config {
namespace {

TEST(HostHelpers, NetmaskValidity) {
  struct Case {
    const char *mask;
    bool valid;
  } cases[] = {
      {"255.255.255.255", true}, {"0.0.0.0", true},         {"255.255.255.0", true},
      {"255.255.255.254", true}, {"128.0.0.0", true},       {"255.255.252.0", true},
      {"0.0.0.255", true},  // zeros then ones: one change as well
      {"255.0.255.0", false},    {"255.255.255.1", false},  {"0.255.0.0", false},
      {"255.255.255", false},    {"", false},               {"mask", false},
      {"256.0.0.0", false},
  };
  for (const Case &c : cases) EXPECT_EQ(IsValidNetmask(c.mask), c.valid) << c.mask;
}

TEST(HostHelpers, AddressInNetwork) {
  struct Case {
    const char *address, *network, *mask;
    bool in;
  } cases[] = {
      {"192.168.1.10", "192.168.1.0", "255.255.255.0", true},
      {"192.168.1.0", "192.168.1.0", "255.255.255.0", true},
      {"192.168.1.255", "192.168.1.0", "255.255.255.0", true},  // broadcast included
      {"192.168.2.1", "192.168.1.0", "255.255.255.0", false},
      {"192.168.0.255", "192.168.1.0", "255.255.255.0", false},
      {"10.1.2.3", "10.0.0.0", "255.0.0.0", true},
      {"11.0.0.0", "10.0.0.0", "255.0.0.0", false},
      {"1.2.3.4", "0.0.0.0", "0.0.0.0", true},
      {"255.255.255.255", "255.255.255.0", "255.0.0.0", true},  // network + ~mask beyond 32 bits
      {"x", "10.0.0.0", "255.0.0.0", false},
      {"10.0.0.1", "10.0.0.0", "bad", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(IsAddressInNetwork(c.address, c.network, c.mask), c.in) << c.address << " " << c.network;
}

TEST(HostHelpers, SwapByteOrder) {
  EXPECT_EQ(SwapByteOrder32(0x11223344u), 0x44332211u);
  EXPECT_EQ(SwapByteOrder32(0x000000FFu), 0xFF000000u);
}

TEST(HostHelpers, LocalTablesHoldLoopback) {
  LocalIpRow rows[32];
  int n = GetLocalIpTable(rows, 32);
  ASSERT_GT(n, 0);
  bool found = false;
  for (int i = 0; i < n; ++i) {
    if (std::string(rows[i].Address) == "127.0.0.1") {
      found = true;
      EXPECT_STREQ(rows[i].Netmask, "255.0.0.0");
      EXPECT_STREQ(rows[i].Network, "127.0.0.0");
    }
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(GetLocalIpTable(rows, 1), 1);
  EXPECT_EQ(GetLocalIpTable(rows, 0), 0);

  std::string name = "stale";
  std::vector<std::string> addresses = {"stale"};
  EXPECT_EQ(GetLocalHostAddresses(name, addresses), 0);
  EXPECT_FALSE(name.empty());
  EXPECT_NE(name, "stale");
  for (const std::string &a : addresses) EXPECT_NE(a, "stale");
}

TEST(HostHelpers, ResolveHostName) {
  std::string out = "unchanged";
  EXPECT_EQ(ResolveHostName("10.0.0.1", out), 1);
  EXPECT_EQ(out, "unchanged");
  EXPECT_EQ(ResolveHostName("localhost", out), 0);
  EXPECT_EQ(out.rfind("127.", 0), 0u) << out;
}

class DeviceTableTest : public ::testing::Test {
 protected:
  int32_t AddDevice(const char *fqdn, const char *ip) {
    int32_t i = elements.AllocElementSlot();
    ElementSlot *s = elements.Slot(i);
    s->Type = kElementDevice;
    ReplaceElementString(fqdn, s->FQDN);
    ReplaceElementString(ip, s->IP);
    elements.CommitElement(i, 0);
    return i;
  }
  ElementTable elements;
};

TEST_F(DeviceTableTest, LookupsOverDevices) {
  AddDevice("", "10.0.0.1");  // no name: skipped by the name look-up
  int32_t line = elements.AllocElementSlot();
  elements.Slot(line)->Type = kElementLine;
  elements.Slot(line)->FQDN = "router.lan";
  elements.Slot(line)->IP = "10.0.0.9";
  elements.CommitElement(line, 0);
  AddDevice("Router.lan", "10.0.0.1");
  AddDevice("router.LAN", "10.0.0.2");
  AddDevice("ROUTER.lan", "10.0.0.1");  // same address again
  AddDevice("router.lan", nullptr);     // no address
  AddDevice("printer.lan", "10.0.0.3");

  std::string out;
  EXPECT_EQ(LookupDeviceName(elements, "10.0.0.1", out), 0);
  EXPECT_EQ(out, "Router.lan");
  EXPECT_EQ(LookupDeviceName(elements, "10.0.0.9", out), 1);  // a line, not a device
  EXPECT_EQ(out, "10.0.0.9");

  std::vector<std::string> list = {"old"};
  EXPECT_EQ(LookupDeviceAddresses(elements, "router.lan", list), 1);
  EXPECT_EQ(list, (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "router.lan"}));
  EXPECT_EQ(LookupDeviceAddresses(elements, "nobody", list), 1);
  EXPECT_EQ(list, (std::vector<std::string>{"nobody"}));

  EXPECT_EQ(IpToHostName(elements, "10.0.0.3"), "printer.lan");
  EXPECT_EQ(IpToHostName(elements, "10.0.0.77"), "10.0.0.77");
  EXPECT_EQ(IpToHostName(elements, "printer.lan"), "printer.lan");
  EXPECT_EQ(HostNameToIp(elements, "PRINTER.lan"), "10.0.0.3");
  EXPECT_EQ(HostNameToIp(elements, "unknown.lan"), "unknown.lan");
  EXPECT_EQ(HostNameToIp(elements, "10.0.0.5"), "10.0.0.5");
}

// The console's side of the resolver: a queue that the test drains as the
// console's thread would, and recorded questions and updates.
class FakeConsole : public DeviceResolveConsole {
 public:
  void PostToConsole(std::function<void()> work) override {
    std::lock_guard<std::mutex> g(lock);
    queue.push_back(std::move(work));
    posted.notify_all();
  }
  ElementTable &Elements() override { return elements; }
  uint32_t ReadSettingDword(const std::string &name) override { return settings[name]; }
  void WriteSettingDword(const std::string &name, uint32_t value) override { settings[name] = value; }
  bool AskOkCancel(const std::string &caption, const std::string &text, const std::string &checkText,
                   bool &checked) override {
    questions.push_back(caption + "|" + text + "|" + checkText);
    if (beforeAnswer) beforeAnswer();
    checked = tick;
    return answerOk;
  }
  void PostElementChanged(int32_t index) override { changed.push_back(index); }
  void SaveElementByIndex(int32_t index) override { saved.push_back(index); }

  // Runs what the workers posted; false when nothing came within 5 s.
  bool RunPosted() {
    if (!WaitForDeviceResolves(5000)) return false;
    std::deque<std::function<void()>> work;
    {
      std::lock_guard<std::mutex> g(lock);
      work.swap(queue);
    }
    for (auto &w : work) w();
    return !work.empty();
  }

  std::mutex lock;
  std::condition_variable posted;
  std::deque<std::function<void()>> queue;
  ElementTable elements;
  std::map<std::string, uint32_t> settings;
  std::vector<std::string> questions;
  std::function<void()> beforeAnswer;
  bool answerOk = true;
  bool tick = false;
  std::vector<int32_t> changed, saved;
};

class FakeNames : public NameService {
 public:
  std::optional<uint32_t> Resolve(const std::string &name) override {
    auto it = forward.find(name);
    if (it == forward.end()) return std::nullopt;
    return platform::net::parseDottedQuad(it->second);
  }
  std::optional<std::string> ReverseName(uint32_t address) override {
    auto it = reverse.find(platform::net::dottedQuad(address));
    if (it == reverse.end()) return std::nullopt;
    return it->second;
  }
  std::map<std::string, std::string> forward, reverse;
};

class ResolveTest : public config::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    SetDeviceResolveConsole(&console, &names);
    names.forward = {{"host.lan", "10.0.0.8"}};
    names.reverse = {{"10.0.0.7", "seven.lan"}, {"10.0.0.66", "evil<b>x</b>.lan"}};
  }
  void TearDown() override {
    WaitForDeviceResolves(5000);
    SetDeviceResolveConsole(nullptr);
    StoreTest::TearDown();
  }
  int32_t AddDevice(const char *fqdn, const char *ip) {
    int32_t i = console.elements.AllocElementSlot();
    ElementSlot *s = console.elements.Slot(i);
    s->Type = kElementDevice;
    ReplaceElementString(fqdn, s->FQDN);
    ReplaceElementString(ip, s->IP);
    console.elements.CommitElement(i, 0);
    return i;
  }
  FakeConsole console;
  FakeNames names;
};

TEST_F(ResolveTest, NameEditedUpdatesAddressWithoutQuestionWhenSettingIs3) {
  int32_t i = AddDevice("host.lan", "10.0.0.1");
  console.settings["MsgBoxResolveIP"] = 3;
  EXPECT_EQ(StartDeviceNameResolve(i, 0), 0);
  ASSERT_TRUE(console.RunPosted());
  EXPECT_EQ(console.elements.Slot(i)->IP, "10.0.0.8");
  EXPECT_TRUE(console.questions.empty());
  EXPECT_EQ(console.changed, std::vector<int32_t>{i});
  EXPECT_EQ(console.saved, std::vector<int32_t>{i});
  EXPECT_EQ(fake.log, (std::vector<config::testing::Recorded>{{"dirty", i, 0}}));
}

TEST_F(ResolveTest, AddressEditedAsksAndRemembersTheAnswer) {
  int32_t i = AddDevice("old.lan", "10.0.0.7");
  console.tick = true;
  StartDeviceNameResolve(i, 1);
  ASSERT_TRUE(console.RunPosted());
  ASSERT_EQ(console.questions.size(), 1u);
  EXPECT_EQ(console.questions[0],
            "Info|The IP Address <font color=#ff0000>10.0.0.7</font> resolved to <font "
            "color=#ff0000>seven.lan</font>.<br>Your current entry for this is <font "
            "color=#ff0000>old.lan</font>,<br>should the entry for the Device be updated?|Do not ask this "
            "again, repeat the selected operation.");
  EXPECT_EQ(console.elements.Slot(i)->FQDN, "seven.lan");
  EXPECT_EQ(console.settings["MsgBoxResolveFQDN"], 3u);
}

TEST_F(ResolveTest, CancelWithTickStoresOneAndStopsLaterResolves) {
  int32_t i = AddDevice("host.lan", "10.0.0.1");
  console.answerOk = false;
  console.tick = true;
  StartDeviceNameResolve(i, 0);
  ASSERT_TRUE(console.RunPosted());
  ASSERT_EQ(console.questions.size(), 1u);
  EXPECT_EQ(console.questions[0],
            "Info|The FQDN <font color=#ff0000>host.lan</font> resolved to <font "
            "color=#ff0000>10.0.0.8</font>.<br>Your current entry for this is <font "
            "color=#ff0000>10.0.0.1</font>,<br>should the entry for the Device be updated?|Do not ask this "
            "again, repeat the selected operation.");
  EXPECT_EQ(console.elements.Slot(i)->IP, "10.0.0.1");
  EXPECT_EQ(console.settings["MsgBoxResolveIP"], 1u);
  EXPECT_TRUE(console.saved.empty());
  // Setting 1: nothing starts.
  StartDeviceNameResolve(i, 0);
  EXPECT_FALSE(console.RunPosted());
  EXPECT_EQ(console.questions.size(), 1u);
}

TEST_F(ResolveTest, NothingHappensWhenThereIsNothingToCorrect) {
  int32_t same = AddDevice("seven.lan", "10.0.0.7");  // already right (any case)
  console.elements.Slot(same)->FQDN = "SEVEN.lan";
  int32_t zero = AddDevice("x.lan", "0.0.0.0");
  int32_t bad = AddDevice("x.lan", "not an address");
  int32_t unknown = AddDevice("nowhere.lan", "10.0.0.99");
  int32_t dotted = AddDevice("10.0.0.8", "10.0.0.1");  // name is an address
  StartDeviceNameResolve(same, 1);
  StartDeviceNameResolve(zero, 1);
  StartDeviceNameResolve(bad, 1);
  StartDeviceNameResolve(unknown, 1);
  StartDeviceNameResolve(unknown, 0);
  StartDeviceNameResolve(dotted, 0);
  StartDeviceNameResolve(12345, 1);
  console.RunPosted();
  EXPECT_TRUE(console.questions.empty());
  EXPECT_TRUE(console.saved.empty());
  EXPECT_EQ(console.elements.Slot(same)->FQDN, "SEVEN.lan");
}

TEST_F(ResolveTest, AnElementEditedMeanwhileIsLeftAlone) {
  int32_t i = AddDevice("host.lan", "10.0.0.1");
  console.settings["MsgBoxResolveIP"] = 3;
  StartDeviceNameResolve(i, 0);
  ASSERT_TRUE(WaitForDeviceResolves(5000));
  console.elements.Slot(i)->FQDN = "other.lan";  // the operator typed again
  console.RunPosted();
  EXPECT_EQ(console.elements.Slot(i)->IP, "10.0.0.1");

  // Changed while the question is open.
  console.settings.clear();
  console.elements.Slot(i)->FQDN = "host.lan";
  console.beforeAnswer = [&] { console.elements.Slot(i)->FQDN = "third.lan"; };
  StartDeviceNameResolve(i, 0);
  ASSERT_TRUE(console.RunPosted());
  EXPECT_EQ(console.questions.size(), 1u);
  EXPECT_EQ(console.elements.Slot(i)->IP, "10.0.0.1");
  EXPECT_TRUE(console.saved.empty());
}

TEST_F(ResolveTest, NamesFromTheNameServiceAreShownAsText) {
  int32_t i = AddDevice("", "10.0.0.66");
  StartDeviceNameResolve(i, 1);
  ASSERT_TRUE(console.RunPosted());
  ASSERT_EQ(console.questions.size(), 1u);
  EXPECT_NE(console.questions[0].find("evil&lt;b&gt;x&lt;/b&gt;.lan"), std::string::npos);
  EXPECT_EQ(console.elements.Slot(i)->FQDN, "evil<b>x</b>.lan");
}

}  // namespace
}  // namespace config
