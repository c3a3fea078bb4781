// The items tree's tags, address parser and network texts as tables.
#include "console/grids/items/items_rules.h"

#include <gtest/gtest.h>

namespace console::items {
namespace {

TEST(ItemsRules, AddressesParseAsTheClassicSocketParserReadsThem) {
  const struct {
    const char *text;
    bool ok;
    uint32_t value;
  } cases[] = {
      {"10.1.2.3", true, 0x0A010203},
      {"0x0A.1.2.3", true, 0x0A010203},
      {"012.1.2.3", true, 0x0A010203},  // octal 12 = 10
      {"10.258", true, 0x0A000102},    // the last part fills three bytes
      {"10.1.515", true, 0x0A010203},
      {"167838211", true, 0x0A010203},  // one part: all four bytes
      {"0", true, 0},
      {"255.255.255.254", true, 0xFFFFFFFE},
      {"255.255.255.255", false, 0},    // the same as a failure
      {"0xFFFFFFFF", false, 0},
      {"4294967295", false, 0},
      {"256.1.2.3", false, 0},
      {"10.1.2.256", false, 0},
      {"10.1.65536", false, 0},
      {"1.2.3.4.5", false, 0},
      {"08.1.2.3", false, 0},           // 8 is no octal digit
      {"10.1.2.3 x", false, 0},          // trailing text after a blank
      {"10.1.2.3x", false, 0},
      {" 10.1.2.3", false, 0},
      {"10..2.3", false, 0},
      {"", false, 0},
      {"0x", false, 0},
      {"4294967296", false, 0},          // beyond 32 bits
  };
  for (const auto &c : cases) {
    uint32_t v = 0;
    EXPECT_EQ(ParseDottedAddress(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(ItemsRules, NetworkTextsInBothNotations) {
  const struct {
    const char *mask;
    const char *dot, *slash;
  } suffixes[] = {
      {"255.255.0.0", "(255.255.0.0)", "/16"},
      {"255.255.255.255", "(255.255.255.255)", "/32"},
      {"0.0.0.0", "(0.0.0.0)", "/0"},
      {"", "()", "/0"},
      {"255.255.240.0", "(255.255.240.0)", "/20"},
      {"255.255", "(255.255)", "/16"},  // missing numbers count 0
  };
  for (const auto &s : suffixes) {
    EXPECT_EQ(FormatNetworkSuffix(s.mask, false), s.dot) << s.mask;
    EXPECT_EQ(FormatNetworkSuffix(s.mask, true), s.slash) << s.mask;
    EXPECT_EQ(FormatNetworkSuffix(s.mask, false, true), s.slash) << s.mask;
  }
  EXPECT_EQ(PrefixLength("255.255.255.128"), 25);
}

TEST(ItemsRules, ContainmentOfAddressesInNetworkTexts) {
  const struct {
    const char *text;
    bool slash;
    const char *address;
    bool in;
  } cases[] = {
      {"10.1.0.0(255.255.0.0)", false, "10.1.7.9", true},
      {"10.1.0.0(255.255.0.0)", false, "10.2.0.1", false},
      {"10.1.0.0/16", true, "10.1.255.255", true},
      {"10.1.0.0/16", true, "10.0.255.255", false},
      {"10.1.2.0/24", true, "10.1.2.200", true},
      {"10.1.2.128/25", true, "10.1.2.127", false},
      {"10.1.2.128/25", true, "10.1.2.129", true},
      {"10.1.0.0/16", false, "10.1.0.1", false},    // the wrong notation: no "("
      {"10.1.0.0(255.255.0.0)", true, "10.1.0.1", false},
      {"10.1.0.0/33", true, "10.1.0.1", false},
      {"10.1.0.0/-1", true, "10.1.0.1", false},
      {"10.1.0.0/32", true, "10.1.0.0", false},     // a host mask parses as a failure
      {"0.0.0.0/0", true, "10.1.0.1", true},        // every address
      {"0.0.0.0(0.0.0.1)", false, "0.0.0.1", true},
      {"10.1.0.0(255.255.0.0)", false, "255.255.255.255", false},
      {"10.1.0.0(255.255.0.0)", false, "10.1.0.1 trailing", false},
      {"012.1.0.0(0xFFFF0000)", false, "10.1.3.3", true},  // octal and hex forms
      {"10.1(255.255.0.0)", false, "10.0.0.5", true},       // short form: 10.0.0.1 up to 10.1.0.0
      {"10.1(255.255.0.0)", false, "10.1.0.1", false},
      {"200.0.0.0/1", true, "210.0.0.0", false},  // 200.0.0.0 + 127.255.255.255 wraps below the network
      {"200.0.0.0/1", true, "100.0.0.0", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(NetworkTextContains(c.text, c.address, c.slash), c.in) << c.text << " " << c.address;
  EXPECT_TRUE(IsNetworkAddress("10.1.0.0", "255.255.0.0"));
  EXPECT_FALSE(IsNetworkAddress("10.1.0.1", "255.255.0.0"));
  EXPECT_FALSE(IsNetworkAddress("", "255.255.0.0"));
  EXPECT_FALSE(IsNetworkAddress("nonsense", "255.255.0.0"));
}

TEST(ItemsRules, TagsNameElementsGraphsAndTargets) {
  EXPECT_EQ(ElementTag(7), "E 7");
  EXPECT_EQ(GraphTargetTag(3, 12), "G 3 T 12");
  EXPECT_EQ(GraphTargetTag(-1, 2147483647), "G -1 T 2147483647");
  EXPECT_EQ(GraphTargetTag(-2147483647 - 1, 0), "G -2147483648 T 0");
  const struct {
    const char *tag;
    char kind;
    int32_t number, target;
  } cases[] = {
      {"E 7", 'E', 7, -1}, {"G 3", 'G', 3, -1}, {"G 3 T 12", 'G', 3, 12}, {"E", 'E', 0, -1},
      {"Ex", 'E', 0, -1},  {"", 0, -1, -1},     {"X 1", 0, -1, -1},
  };
  for (const auto &c : cases) {
    const ItemTag t = ParseTag(c.tag);
    EXPECT_EQ(t.Kind, c.kind) << c.tag;
    EXPECT_EQ(t.Number, c.number) << c.tag;
    EXPECT_EQ(t.Target, c.target) << c.tag;
  }
  EXPECT_TRUE(TagMatchesItem("G 3 T 12", 3, -1));
  EXPECT_FALSE(TagMatchesItem("G 3", -1, 3));
  EXPECT_TRUE(TagMatchesItem("E 5", -1, 5));
  EXPECT_FALSE(TagMatchesItem("", -1, -1));
}

}  // namespace
}  // namespace console::items
