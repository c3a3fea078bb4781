#include "platform/net.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

using platform::net::parseDottedQuad;

TEST(NetTest, ParseDottedQuadTable) {
  struct Case {
    const char *text;
    bool ok;
    uint32_t host;  // host byte order when ok
  } cases[] = {
      {"127.0.0.1", true, 0x7F000001},      {"0.0.0.0", true, 0},
      {"255.255.255.255", true, 0xFFFFFFFF}, {"192.168.10.254", true, 0xC0A80AFE},
      {"010.1.1.1", true, 0x0A010101},      {"256.1.1.1", false, 0},
      {"1.2.3", false, 0},                  {"1.2.3.4.5", false, 0},
      {"1.2.3.", false, 0},                 {".1.2.3", false, 0},
      {"1..2.3", false, 0},                 {"a.b.c.d", false, 0},
      {" 1.2.3.4", false, 0},               {"1.2.3.4 ", false, 0},
      {"", false, 0},                       {"1234.1.1.1", false, 0},
      {"host.example", false, 0},
  };
  for (const Case &c : cases) {
    auto got = parseDottedQuad(c.text);
    EXPECT_EQ(got.has_value(), c.ok) << c.text;
    if (got && c.ok) {
      EXPECT_EQ(ntohl(*got), c.host) << c.text;
    }
  }
}

TEST(NetTest, DottedQuadIsNetworkOrder) {
  EXPECT_EQ(platform::net::dottedQuad(htonl(0xC0A80001)), "192.168.0.1");
}

TEST(NetTest, LocalTableHoldsLoopback) {
  bool found = false;
  for (const auto &row : platform::net::localAddressTable()) {
    if (platform::net::dottedQuad(row.Address) == "127.0.0.1") {
      found = true;
      EXPECT_EQ(platform::net::dottedQuad(row.Mask), "255.0.0.0");
    }
  }
  EXPECT_TRUE(found);
}

TEST(NetTest, ResolvesLocalNames) {
  auto a = platform::net::resolveIPv4("localhost");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(ntohl(*a) >> 24, 127u);
  auto d = platform::net::resolveIPv4("10.2.3.4");
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(platform::net::dottedQuad(*d), "10.2.3.4");
  EXPECT_FALSE(platform::net::hostName().empty());
}

}  // namespace
