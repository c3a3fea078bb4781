// The listener dialogs' checks as tables: ports, secrets and the
// access-list decisions in the order Add makes them.
#include "console/dialogs/access_list_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace console {
namespace {

TEST(ListenerRules, PortsFromTheirLeadingDigits) {
  struct Case {
    const char *text;
    int32_t number;
    bool port;
  } cases[] = {
      {"0", 0, false},        {"1", 1, true},         {"65534", 65534, true}, {"65535", 65535, false},
      {"12ab", 12, true},     {"ab12", 0, false},     {"", 0, false},         {" 80", 80, true},
      {"-5", -5, false},      {"99999999999", 2147483647, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(LeadingNumber(c.text), c.number) << c.text;
    EXPECT_EQ(IsListenerPort(LeadingNumber(c.text)), c.port) << c.text;
  }
  EXPECT_EQ(LeadingNumber("-99999999999"), -2147483647 - 1);
}

TEST(ListenerRules, SecretsOfSixToFortyNineCharacters) {
  for (size_t n : {0u, 5u, 6u, 49u, 50u}) EXPECT_EQ(IsSharedSecretLength(std::string(n, 's')), n == 6 || n == 49) << n;
}

TEST(ListenerRules, AccessEntryDecisionsInOrder) {
  struct Case {
    const char *network, *netmask;
    bool askAllOpen;
    AccessCheck first;
  } cases[] = {
      {"", "255.255.255.0", true, AccessCheck::Missing},
      {"10.1.1.0", "", false, AccessCheck::Missing},
      {"10.1.1.1", "255.255.255.0", true, AccessCheck::NotANetwork},
      {"10.0.0.1", "255.255.255.0", false, AccessCheck::NotANetwork},
      {"10.1.1.0", "255.255.255.0", true, AccessCheck::Fine},
      {"10.1.0.0", "255.255.0.0", true, AccessCheck::LargeBlock},     // 65536 addresses
      {"10.1.0.0", "255.255.128.0", false, AccessCheck::Fine},        // 32768
      {"10.0.0.0", "255.255.0.0", false, AccessCheck::LargeBlock},
      {"0.0.0.0", "0.0.0.0", true, AccessCheck::AllOpen},
      {"0.0.0.0", "0.0.0.0", false, AccessCheck::LargeBlock},
      {"10.1.1.0", "255.0.255.0", true, AccessCheck::BadNetmask},
      {"10.1.1.7", "255.255.255.255", false, AccessCheck::Fine},      // one host
      {"192.168.4.0", "255.255.252.0", false, AccessCheck::Fine},
      {"0.0.0.0", "0.0.0.255", false, AccessCheck::LargeBlock},       // one change of value: a valid mask
      {"10.1.0.0", "0.255.0.0", false, AccessCheck::BadNetmask},      // before any question
      {"10.1.0.1", "255.0.0.255", false, AccessCheck::BadNetmask},     // before the network
  };
  for (const Case &c : cases)
    EXPECT_EQ(CheckAccessEntry(c.network, c.netmask, c.askAllOpen), c.first) << c.network << "/" << c.netmask;
}

}  // namespace
}  // namespace console
