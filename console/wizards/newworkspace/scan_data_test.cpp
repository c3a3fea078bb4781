#include "console/wizards/newworkspace/scan_data.h"

#include <gtest/gtest.h>

namespace newws {
namespace {

uint32_t ip(const char *text) {
  uint32_t v = 0;
  EXPECT_TRUE(ParseDotted(text, v)) << text;
  return v;
}

TEST(ScanAddresses, EveryBlockSizeProbesItsHostAddressesOnly) {
  struct Case {
    const char *address, *mask;
    uint32_t count;
    const char *first, *last;
  };
  const Case cases[] = {
      {"10.1.2.3", "255.255.255.255", 1, "10.1.2.3", "10.1.2.3"},
      {"10.1.2.2", "255.255.255.254", 0, nullptr, nullptr},
      {"192.168.7.0", "255.255.255.0", 254, "192.168.7.1", "192.168.7.254"},
      {"10.1.0.0", "255.255.0.0", 65534, "10.1.0.1", "10.1.255.254"},
      {"10.2.3.8", "255.255.255.248", 6, "10.2.3.9", "10.2.3.14"},
  };
  for (const Case &c : cases) {
    const WizardBlockRecord b = MakeBlock(c.address, c.mask);
    const uint32_t n = HostAddressCount(b.NetmaskValue);
    EXPECT_EQ(n, c.count) << c.address;
    if (n == 0) continue;
    EXPECT_EQ(DottedText(HostAddressAt(b.AddressValue(), b.NetmaskValue, 0)), c.first);
    EXPECT_EQ(DottedText(HostAddressAt(b.AddressValue(), b.NetmaskValue, n - 1)), c.last);
  }
  // The /16 carries from the fourth octet into the third.
  const WizardBlockRecord b = MakeBlock("10.1.0.0", "255.255.0.0");
  EXPECT_EQ(DottedText(HostAddressAt(b.AddressValue(), b.NetmaskValue, 255)), "10.1.1.0");
}

TEST(ScanAddresses, DottedTextIsExactlyFourParts) {
  uint32_t v = 0;
  for (const char *bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "1.2.3.x", "01234.1.1.1", "-1.2.3.4"})
    EXPECT_FALSE(ParseDotted(bad, v)) << bad;
  EXPECT_TRUE(ParseDotted("10.0.0.1 ", v));  // a proposed entry's trailing blank
  EXPECT_EQ(v, 0x0A000001u);
}

TEST(BlocksPage, AddChecksInTheirOrder) {
  struct Case {
    const char *address, *mask;
    const char *message;
    char icon;
  };
  const std::vector<std::string> list = {"192.168.1.0(255.255.255.0)"};
  const Case cases[] = {
      {"10.1.0.0", "255.255.0.0", "", 0},
      {"0.0.0.0", "255.255.0.0", "Network Address and Mask are both required!", 'e'},
      {"10.1.2.3", "255.255.255.0", "Not a valid network!", 'e'},
      {"10.0.0.0", "255.0.0.0",
       "Maximum Number of Hosts is 65535, ie Mask should not be larger then '255.255.0.0'.", 'i'},
      {"10.1.0.0", "255.255.0.255", "The Netmask is not valid!", 'e'},
      {"192.168.1.0", "255.255.255.0", "Duplicate block detected.", 'w'},
  };
  for (const Case &c : cases) {
    const std::string entry = std::string(c.address) + "(" + c.mask + ")";
    const std::string m = CheckNewBlock(c.address[0] == '0' ? 0 : ip(c.address), ip(c.mask), c.mask, entry, list);
    EXPECT_EQ(m, c.message) << entry;
    if (!m.empty()) {
      EXPECT_EQ(CheckNewBlockIcon(m), c.icon);
    }
  }
}

TEST(BlocksPage, ATextThatIsNoAddressIsNamedWithTheFormItNeeds) {
  struct Case {
    const char *address, *mask, *message;
  };
  const Case cases[] = {
      {"6000x", "255.255.0.0",
       "\"6000x\" is not a network address: enter four numbers from 0 to 255 separated by dots, such as 192.168.1.0."},
      {" 10.1.0.0 ", "255.255.0.x",
       "\"255.255.0.x\" is not a netmask: enter four numbers from 0 to 255 separated by dots, such as 255.255.255.0."},
      {"10.1.0.256", "", "\"10.1.0.256\" is not a network address: enter four numbers from 0 to 255 separated by dots, "
                         "such as 192.168.1.0."},
      {"10.1.0.0", "255.255.0.0", ""},
      {"", "", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(BlockFieldsRefusal(c.address, c.mask), c.message) << c.address << " " << c.mask;
}

TEST(BlocksPage, OverlapNamesTheEarlierBlockFirstAndSkipsTheInternet) {
  std::vector<WizardBlockRecord> blocks = {MakeBlock("10.1.2.0", "255.255.255.0"), MakeBlock("0.0.0.0", "0.0.0.0"),
                                           MakeBlock("10.1.0.0", "255.255.0.0")};
  EXPECT_EQ(OverlapMessage(blocks), "Network 10.1.2.0(255.255.255.0) and network 10.1.0.0(255.255.0.0) overlap!.");
  blocks.pop_back();
  EXPECT_EQ(OverlapMessage(blocks), "");
  std::string a, m;
  ASSERT_TRUE(SplitEntry("10.0.0.0 (255.0.0.0)", a, m));
  EXPECT_EQ(a, "10.0.0.0 ");
  EXPECT_EQ(m, "255.0.0.0");
}

// Every entry the blocks page lists has the one form "network(mask)",
// whether this computer's table proposes it or an earlier run stored it.
TEST(BlocksPage, EntriesHaveTheOneFormNetworkMask) {
  struct Entry {
    std::string_view stored, listed;
  };
  const Entry stored[] = {{"192.0.2.0 (255.255.255.0)", "192.0.2.0(255.255.255.0)"},
                          {"127.0.0.0(255.255.255.248)", "127.0.0.0(255.255.255.248)"},
                          {" 10.0.0.0  ( 255.0.0.0 )", "10.0.0.0(255.0.0.0)"},
                          {"no mask", "no mask"}};
  for (const Entry &e : stored) EXPECT_EQ(ListedEntry(e.stored), e.listed) << e.stored;
  EXPECT_EQ(EntryText("192.0.2.0", "255.255.255.0"), "192.0.2.0(255.255.255.0)");

  struct Case {
    std::vector<LocalNetworkRow> rows;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      // Only loopback: nothing to propose.
      {{{"127.0.0.1", "255.0.0.0", "127.0.0.0"}}, {}},
      {{}, {}},
      // Two interfaces and loopback; a second address on one network once.
      {{{"127.0.0.1", "255.0.0.0", "127.0.0.0"},
        {"192.0.2.10", "255.255.255.0", "192.0.2.0"},
        {"198.51.100.7", "255.255.255.128", "198.51.100.0"},
        {"192.0.2.11", "255.255.255.0", "192.0.2.0"}},
       {"192.0.2.0(255.255.255.0)", "198.51.100.0(255.255.255.128)"}},
      // Another loopback address than 127.0.0.1 is a network like any; a row
      // without an address is none.
      {{{"127.0.0.2", "255.255.255.248", "127.0.0.0"}, {"", "255.255.255.0", "0.0.0.0"}},
       {"127.0.0.0(255.255.255.248)"}},
  };
  for (const Case &c : cases) EXPECT_EQ(LocalNetworkEntries(c.rows), c.entries);
  // What the page lists, the scan splits back into its two texts.
  std::string a, m;
  ASSERT_TRUE(SplitEntry(LocalNetworkEntries(cases[2].rows).front(), a, m));
  EXPECT_EQ(a, "192.0.2.0");
  EXPECT_EQ(m, "255.255.255.0");
}

TEST(HostsGrid, HopBounds) {
  struct Case {
    std::vector<int32_t> hops;
    int32_t lowest, next;
  };
  const Case cases[] = {{{3, 3, 5}, 3, 5}, {{3, 3}, 3, 3}, {{5, 1, 2}, 1, 2}, {{}, 9999, 9999}};
  for (const Case &c : cases) {
    WizardBlockRecord b;
    for (int32_t h : c.hops) {
      WizardHostEntry e;
      e.Hops = h;
      b.Hosts.push_back(e);
    }
    ComputeHopBounds(b);
    EXPECT_EQ(b.LowestHops, c.lowest);
    EXPECT_EQ(b.NextHops, c.next);
  }
}

}  // namespace
}  // namespace newws
