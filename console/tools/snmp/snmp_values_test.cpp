// SNMP value texts both ways and the SET status texts.
#include <gtest/gtest.h>

#include "console/tools/snmp/snmp_values.h"

namespace snmp = platform::snmp;
using namespace tools;

namespace {

snmp::VarBind value(snmp::ValueType type) {
  snmp::VarBind v;
  v.type = type;
  return v;
}

TEST(SnmpValueTexts, TypeNamesByCode) {
  const std::pair<uint8_t, const char *> cases[] = {
      {0x02, "INTEGER"},   {0x03, "BITS"},      {0x04, "OCTETSTRING"}, {0x06, "OBJECTIDENTIFIER"},
      {0x30, "SEQUENCE"},  {0x40, "IPADDRESS"}, {0x41, "COUNTER32"},   {0x42, "GAUGE32"},
      {0x43, "TIMETICKS"}, {0x44, "OPAQUE"},    {0x46, "COUNTER64"},   {0x47, "UNSIGNED32"},
      {0x80, "EXCEPTION_NOSUCHOBJECT"}, {0x81, "EXCEPTION_NOSUCHINSTANCE"}, {0x82, "EXCEPTION_ENDOFMIBVIEW"},
      {0x05, "Unknown"},   {0x45, "Unknown"},   {0xFF, "Unknown"}};
  for (auto [code, name] : cases) {
    EXPECT_STREQ(SnmpTypeName(code), name) << int(code);
    snmp::ValueType t;
    if (std::string(name) != "Unknown") {
      ASSERT_TRUE(SnmpTypeFromName(name, t));
      EXPECT_EQ(static_cast<uint8_t>(t), code);
    }
  }
  snmp::ValueType t;
  ASSERT_TRUE(SnmpTypeFromName("integer", t));  // any letter case
  EXPECT_EQ(t, snmp::ValueType::Integer);
  ASSERT_TRUE(SnmpTypeFromName("OctetString", t));
  EXPECT_EQ(t, snmp::ValueType::OctetString);
  EXPECT_FALSE(SnmpTypeFromName("Unknown", t));
  EXPECT_FALSE(SnmpTypeFromName("INTEGER ", t));
}

TEST(SnmpValueTexts, AnswersAsText) {
  struct Case {
    snmp::VarBind v;
    const char *text;
  };
  auto integer = [](int64_t n) { auto v = value(snmp::ValueType::Integer); v.integer = n; return v; };
  auto u = [](snmp::ValueType t, uint64_t n) { auto v = value(t); v.unsigned64 = n; return v; };
  auto bytes = [](snmp::ValueType t, std::vector<uint8_t> b) { auto v = value(t); v.bytes = std::move(b); return v; };
  auto oid = [](snmp::Oid o) { auto v = value(snmp::ValueType::ObjectId); v.objectId = std::move(o); return v; };
  const Case cases[] = {
      {integer(42), "42"},
      {integer(-7), "-7"},
      {integer(-2147483648LL), "-2147483648"},
      {bytes(snmp::ValueType::OctetString, {'L', 'i', 'n', 'u', 'x'}), "Linux"},
      {bytes(snmp::ValueType::OctetString, {'a', '\r', '\n', 'b'}), "a\r\nb"},
      {bytes(snmp::ValueType::OctetString, {'a', 'b', 0, 'c'}), " 61 62 00 63"},  // nothing cut at a NUL
      {bytes(snmp::ValueType::OctetString, {'a', 'b', 0}), " 61 62 00"},
      // A text that reads as octets is shown as its octets.
      {bytes(snmp::ValueType::OctetString, {' ', '4', '1'}), " 20 34 31"},
      {bytes(snmp::ValueType::OctetString, {' ', '0', '0', ' ', 'F', 'F'}), " 20 30 30 20 46 46"},
      {bytes(snmp::ValueType::OctetString, {' ', '4', '1', ' '}), " 41 "},  // not the octets' form: text
      {bytes(snmp::ValueType::OctetString, {'x', 0x80}), " 78 80"},          // 0x80 is no character
      {bytes(snmp::ValueType::OctetString, {0x80}), " 80"},
      {bytes(snmp::ValueType::OctetString, {'~', 0x7F}), "~\x7F"},
      {bytes(snmp::ValueType::OctetString, {0x00, 0x1A, 0xFF}), " 00 1A FF"},
      {bytes(snmp::ValueType::OctetString, {'a', 0x81}), " 61 81"},
      {bytes(snmp::ValueType::OctetString, {}), ""},
      {oid({1, 3, 6, 1, 4, 1, 8072, 3, 2, 10}), ".1.3.6.1.4.1.8072.3.2.10"},
      {oid({1, 3, 4294967295u}), ".1.3.4294967295"},
      {bytes(snmp::ValueType::IpAddress, {127, 0, 0, 1}), "127.0.0.1"},
      {bytes(snmp::ValueType::IpAddress, {255, 254, 10, 0}), "255.254.10.0"},
      {u(snmp::ValueType::Counter32, 4294967295u), "4294967295"},
      {u(snmp::ValueType::Gauge32, 0), "0"},
      {u(snmp::ValueType::Unsigned32, 3000000000u), "3000000000"},
      {u(snmp::ValueType::Counter64, 18446744073709551615ull), "18446744073709551615"},
      {u(snmp::ValueType::TimeTicks, 99), "0 Secs"},
      {u(snmp::ValueType::TimeTicks, 6199), "1 Mins 1 Secs"},
      {u(snmp::ValueType::TimeTicks, 9000000), "1 Days 1 Hours 0 Mins 0 Secs"},
      {bytes(snmp::ValueType::Opaque, {1, 2}), ""},
      // A float and a double wrapped in the Opaque (0.12 and 1.5).
      {bytes(snmp::ValueType::Opaque, {0x9F, 0x78, 0x04, 0x3D, 0xF5, 0xC2, 0x8F}), "0.120000"},
      {bytes(snmp::ValueType::Opaque, {0x9F, 0x79, 0x08, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}), "1.500000"},
      {bytes(snmp::ValueType::Opaque, {0x9F, 0x78, 0x04, 0x3D, 0xF5, 0xC2}), ""},  // cut short
      {bytes(snmp::ValueType::Bits, {0xF0}), ""},
      {value(snmp::ValueType::NoSuchObject), ""},
      {value(snmp::ValueType::EndOfMibView), ""},
  };
  for (const Case &c : cases) EXPECT_EQ(SnmpValueText(c.v), c.text) << SnmpTypeName(uint8_t(c.v.type));
}

TEST(SnmpValueTexts, SetValuesFromTextForEveryType) {
  struct Case {
    const char *type;
    const char *text;
    bool ok;
    int64_t integer = 0;
    uint64_t unsigned64 = 0;
    std::vector<uint8_t> bytes = {};
    snmp::Oid oid = {};
  };
  const Case cases[] = {
      {"INTEGER", "42", true, 42},
      {"INTEGER", "  -17 ", true, -17},
      {"INTEGER", "+5", true, 5},
      {"INTEGER", "2147483647", true, 2147483647},
      {"INTEGER", "-2147483648", true, -2147483648LL},
      {"INTEGER", "2147483648", false},
      {"INTEGER", "abc", false},  // not silently 0
      {"INTEGER", "12abc", false},
      {"INTEGER", "", false},
      {"UNSIGNED32", "4294967295", true, 0, 4294967295u},
      {"UNSIGNED32", "3000000000", true, 0, 3000000000u},  // above the signed range
      {"UNSIGNED32", "4294967296", false},
      {"UNSIGNED32", "-1", false},
      {"COUNTER32", "7", true, 0, 7},
      {"GAUGE32", "x", false},
      {"COUNTER64", "18446744073709551615", true, 0, 18446744073709551615ull},
      {"COUNTER64", "18446744073709551616", false},
      {"TIMETICKS", "1 Mins 1 Secs", true, 0, 6100},
      {"TIMETICKS", "1 Days 1 Hours 0 Mins 0 Secs", true, 0, 9000000},
      {"TIMETICKS", "12345", true, 0, 12345},
      {"TIMETICKS", "1 Secs 1 Mins", false},
      {"TIMETICKS", "soon", false},
      {"OCTETSTRING", "hello", true, 0, 0, {'h', 'e', 'l', 'l', 'o'}},
      {"OCTETSTRING", " 00 1A FF", true, 0, 0, {0x00, 0x1A, 0xFF}},
      {"OCTETSTRING", " 0G", true, 0, 0, {' ', '0', 'G'}},  // not the hex form: the characters
      {"OCTETSTRING", "", true, 0, 0, {}},
      {"OPAQUE", " 01 02", true, 0, 0, {1, 2}},
      {"OPAQUE", "0102", false},
      {"BITS", " 80", true, 0, 0, {0x80}},
      {"BITS", "", false},
      {"IPADDRESS", "127.1.2.3", true, 0, 0, {127, 1, 2, 3}},
      {"IPADDRESS", "127.1.2", false},
      {"IPADDRESS", "127.1.2.300", false},
      {"OBJECTIDENTIFIER", ".1.3.6.1.4.1.8072", true, 0, 0, {}, {1, 3, 6, 1, 4, 1, 8072}},
      {"OBJECTIDENTIFIER", "system.sysName.0", true, 0, 0, {}, {1, 3, 6, 1, 2, 1, 1, 5, 0}},
      {"OBJECTIDENTIFIER", ".1..3", false},
      {"SEQUENCE", "", false},
      {"EXCEPTION_NOSUCHOBJECT", "", false},
      {"integer", "42", true, 42},  // names in any letter case
      {"octetString", " 80", true, 0, 0, {0x80}},
      {"Unknown", "1", false},
  };
  for (const Case &c : cases) {
    snmp::VarBind v;
    v.name = {1, 3, 6, 1, 4, 1, 1};
    bool ok = ParseSnmpValue(c.type, c.text, v);
    ASSERT_EQ(ok, c.ok) << c.type << " '" << c.text << "'";
    EXPECT_EQ(v.name, (snmp::Oid{1, 3, 6, 1, 4, 1, 1}));
    if (!ok) continue;
    snmp::ValueType t;
    ASSERT_TRUE(SnmpTypeFromName(c.type, t));
    EXPECT_EQ(v.type, t) << c.type;
    EXPECT_EQ(v.integer, c.integer) << c.type << " " << c.text;
    EXPECT_EQ(v.unsigned64, c.unsigned64) << c.type << " " << c.text;
    EXPECT_EQ(v.bytes, c.bytes) << c.type << " " << c.text;
    EXPECT_EQ(v.objectId, c.oid) << c.type << " " << c.text;
  }
}

TEST(SnmpValueTexts, ShownTextsReadBackToTheSameValue) {
  snmp::VarBind back;
  // Every octet string shown is set back as the same octets: text, octets,
  // text that looks like octets, and octets with NULs anywhere.
  const std::vector<std::vector<uint8_t>> strings = {
      {0x00, 0x7F, 0xFE}, {' ', '4', '1'}, {' ', '0', '0'}, {'A'}, {'a', 0, 'b'}, {0}, {}, {' ', 'a', 'b'},
      {'L', 'i', 'n', 'u', 'x', 0}, {' ', '4', '1', ' ', '4', '2'}, {'\r', '\n'}};
  for (const std::vector<uint8_t> &octets : strings) {
    snmp::VarBind shown = value(snmp::ValueType::OctetString);
    shown.bytes = octets;
    const std::string text = SnmpValueText(shown);
    ASSERT_TRUE(ParseSnmpValue("OCTETSTRING", text, back)) << text;
    EXPECT_EQ(back.bytes, octets) << "shown as \"" << text << "\"";
  }
  snmp::VarBind ticks = value(snmp::ValueType::TimeTicks);
  ticks.unsigned64 = 8640000 + 3600 * 100 * 5 + 4200;
  ASSERT_TRUE(ParseSnmpValue("TIMETICKS", SnmpValueText(ticks), back));
  EXPECT_EQ(back.unsigned64, ticks.unsigned64 / 100 * 100);
}

TEST(SnmpValueTexts, OctetStringsAreCappedAtTheSnmpLimit) {
  snmp::VarBind v;
  std::string atLimit(kSnmpMaxOctets, 'a');
  ASSERT_TRUE(ParseSnmpValue("OCTETSTRING", atLimit, v));
  EXPECT_EQ(v.bytes.size(), 65535u);
  EXPECT_FALSE(ParseSnmpValue("OCTETSTRING", atLimit + "a", v));
  std::string hex;
  for (size_t i = 0; i < kSnmpMaxOctets + 1; ++i) hex += " 41";
  EXPECT_FALSE(ParseSnmpValue("OCTETSTRING", hex, v));
}

// The text a SET's question names is what the SET sends, as the walk would
// show it: " 41" typed as an octet string is the one octet "A".
TEST(SnmpValueTexts, TheSentValueIsNamedAsItGoes) {
  const struct {
    const char *type, *typed, *named;
  } cases[] = {
      {"OCTETSTRING", " 41", "A"},
      {"OCTETSTRING", " 20 34 31", " 20 34 31"},  // the octets " 41", shown as the walk shows them
      {"OCTETSTRING", "plain", "plain"},
      {"OCTETSTRING", " 00 01", " 00 01"},
      {"INTEGER", " 41", "41"},
      {"INTEGER", "-7", "-7"},
      {"GAUGE32", " 9 ", "9"},
      {"TIMETICKS", "550", "550"},
      {"IPADDRESS", " 10.0.0.1", "10.0.0.1"},
      {"OPAQUE", " 9F 78", " 9F 78"},
      {"INTEGER", "4x", "4x"},  // does not read: named as typed, and the SET refuses it
  };
  for (const auto &c : cases) EXPECT_EQ(SnmpSentValueText(c.type, c.typed), c.named) << c.type << " '" << c.typed << "'";
}

TEST(SnmpValueTexts, SetStatusTexts) {
  const char *expected[] = {"",           "TOO BIG",        "NO SUCH NAME",       "BAD VALUE",
                            "READ ONLY",  "GENERAL ERROR",  "NO ACCESS",          "WRONG TYPE",
                            "WRONG LENGTH", "WRONG ENCODING", "WRONG VALUE",      "NO CREATION",
                            "INCONSISTENT VALUE", "RESOURCE UNAVAILABLE", "COMMIT FAILED", "UNDO FAILED",
                            "AUTHORIZATION ERROR", "NOT WRITABLE", "INCONSISTENT NAME", ""};
  for (int s = 0; s <= 19; ++s) EXPECT_STREQ(SnmpSetStatusText(s), expected[s]) << s;
  EXPECT_STREQ(SnmpSetStatusText(-1), "");
}

}  // namespace
