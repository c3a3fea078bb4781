// The SNMP aquirer's pieces that need no agent: value conversion, status
// texts, the settings read from target records and the binding list. The
// round against a real agent is in tests/snmp_aquirer_test.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/snmp_aquirer.h"
#include "platform/registry.h"

namespace snmp = platform::snmp;

namespace {

struct ConversionCase {
  const char *what;
  snmp::VarBind variable;
  uint8_t kind;
  int64_t integer;
  double dbl;
};

snmp::VarBind var(snmp::ValueType type, int64_t integer, uint64_t u) {
  snmp::VarBind v;
  v.type = type;
  v.integer = integer;
  v.unsigned64 = u;
  return v;
}

TEST(SnmpAquirerValues, EveryVariableTypeBecomesItsResult) {
  using T = snmp::ValueType;
  const ConversionCase cases[] = {
      {"INTEGER 42", var(T::Integer, 42, 0), 0xC0, 42, 42.0},
      {"negative INTEGER keeps its sign", var(T::Integer, -5, 0), 0xC0, -5, -5.0},
      {"INTEGER minimum", var(T::Integer, INT32_MIN, 0), 0xC0, INT32_MIN, static_cast<double>(INT32_MIN)},
      {"Gauge32 maximum", var(T::Gauge32, 0, 4294967295u), 0xC0, 4294967295, 4294967295.0},
      {"Counter32", var(T::Counter32, 0, 3000000000u), 0xC0, 3000000000, 3000000000.0},
      {"TimeTicks", var(T::TimeTicks, 0, 360000), 0xC0, 360000, 360000.0},
      {"Counter64 whole in the integer, low word in the double", var(T::Counter64, 0, 0x100000005ull), 0xC0,
       0x100000005ll, 5.0},
      {"OCTET STRING", var(T::OctetString, 0, 0), 0x02, 0, 0.0},
      {"IpAddress", var(T::IpAddress, 0, 0), 0x02, 0, 0.0},
      {"OBJECT IDENTIFIER", var(T::ObjectId, 0, 0), 0x02, 0, 0.0},
      {"NULL", var(T::Null, 0, 0), 0x02, 0, 0.0},
      {"noSuchInstance", var(T::NoSuchInstance, 0, 0), 0x02, 0, 0.0},
  };
  for (const ConversionCase &c : cases) {
    AllSampleValueStruct r = SnmpValueToResult(c.variable);
    EXPECT_EQ(r.Kind, c.kind) << c.what;
    EXPECT_EQ(r.Int64Value, c.integer) << c.what;
    EXPECT_EQ(r.DoubleValue, c.dbl) << c.what;
  }
}

TEST(SnmpAquirerValues, ErrorStatusTextsFollowTheTable) {
  const std::pair<int32_t, const char *> rows[] = {
      {0, "The agent reports that no errors occurred during transmission."},
      {1, "The agent could not place the results of the requested operation into a single SNMP message."},
      {2, "The requested operation identified an unknown variable."},
      {3, "The requested operation tried to change a variable but it specified either a syntax or value error."},
      {4, "The requested operation tried to change a variable that was not allowed to change according to the "
          "community profile of the variable."},
      {5, "An error other than one of those listed here occurred during the requested operation."},
      {6, "Error code is undefined."},
      {-1, "Error code is undefined."},
  };
  for (auto [status, text] : rows) {
    char out[160];
    EXPECT_EQ(SnmpErrorStatusText(status, out), 0);
    EXPECT_STREQ(out, text) << status;
  }
}

class SnmpSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktsaXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KELTRANE_ROOT");
    (void)std::system(("rm -rf '" + root_ + "'").c_str());
  }
  // A 3384-byte record with the community at 562 and the object identifier
  // at 817, 255 bytes each.
  void writeRecord(int32_t id, const std::string &community, const std::string &objectId) {
    std::vector<uint8_t> rec(3384, 0);
    std::memcpy(rec.data() + 562, community.data(), std::min<size_t>(community.size(), 254));
    std::memcpy(rec.data() + 817, objectId.data(), std::min<size_t>(objectId.size(), 255));
    platform::registry::Key key;
    ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", key),
              platform::registry::Status::Success);
    key.writeBinary("Target" + std::to_string(id), rec.data(), static_cast<uint32_t>(rec.size()));
  }
  std::string root_;
};

TEST_F(SnmpSettingsTest, CommunityOfTheFirstTargetAndEveryTargetsIdentifier) {
  std::string community = "kept";
  std::vector<std::string> ids;
  int32_t targets[3] = {11, 12, 13};
  EXPECT_EQ(LoadSnmpTargetSettings(3, targets, community, ids), 1);  // no Current key
  EXPECT_EQ(community, "kept");
  EXPECT_TRUE(ids.empty());

  writeRecord(11, "first", "system.sysUpTime.0");
  writeRecord(12, "second", "interfaces.ifTable.ifEntry.ifInOctets.1");
  // A 255-character identifier without its NUL stays inside its field.
  writeRecord(13, "third", std::string(255, '7'));
  ASSERT_EQ(LoadSnmpTargetSettings(3, targets, community, ids), 0);
  EXPECT_EQ(community, "first");
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], "system.sysUpTime.0");
  EXPECT_EQ(ids[1], "interfaces.ifTable.ifEntry.ifInOctets.1");
  EXPECT_EQ(ids[2], std::string(255, '7'));

  // A target without a record gets no identifier.
  int32_t withMissing[2] = {11, 99};
  ASSERT_EQ(LoadSnmpTargetSettings(2, withMissing, community, ids), 0);
  EXPECT_EQ(ids, (std::vector<std::string>{"system.sysUpTime.0", ""}));

  int32_t seqs[3] = {4, 5, 6};
  AgentStruct a = MakeSnmpAgent("127.0.0.1", 1500, "first", {"a", std::string(300, '1'), ""}, 3, seqs);
  EXPECT_EQ(a.agent, "127.0.0.1");
  EXPECT_EQ(a.timeout, 1500);
  EXPECT_EQ(a.count, 3);
  EXPECT_EQ(a.objectIds[1].size(), 254u);
  EXPECT_EQ(a.seqIds, (std::vector<int32_t>{4, 5, 6}));
  EXPECT_EQ(a.seqIdCopy, a.seqIds);
}

TEST_F(SnmpSettingsTest, OpenBuildsOneBindingPerIdentifierOrFailsWithItsText) {
  int32_t seqs[4] = {0, 1, 2, 3};
  char text[kSnmpTextSize] = "Pending";
  snmp::Session session;
  SnmpVarBindList bindings;

  // An empty identifier adds no binding and keeps the others in place.
  AgentStruct a = MakeSnmpAgent("127.0.0.1:9", 300, "public", {"1.1.0", "", "system.sysUpTime.0", ".1.3.6.1.4.1.1"},
                                4, seqs);
  ASSERT_EQ(OpenSnmpRequest(a, text, session, bindings), 0);
  EXPECT_STREQ(text, "Pending");
  EXPECT_TRUE(session.valid());
  EXPECT_EQ(bindings.targetBinding, (std::vector<int32_t>{0, -1, 1, 2}));
  EXPECT_EQ(bindings.count(), 3u);
  ASSERT_EQ(bindings.request.size(), 3u);
  EXPECT_EQ(snmp::oidToString(bindings.request.name(1)), "1.3.6.1.2.1.1.3.0");
  EXPECT_EQ(CloseSnmpRequest(session, bindings), 0);
  EXPECT_FALSE(session.valid());
  EXPECT_EQ(bindings.count(), 0u);
  EXPECT_EQ(bindings.request.size(), 0u);

  a = MakeSnmpAgent("127.0.0.1:9", 300, "public", {"1.1.0", "system.noSuchThing.0"}, 2, seqs);
  EXPECT_EQ(OpenSnmpRequest(a, text, session, bindings), 1);
  EXPECT_STREQ(text, "Error: Invalid OID; OID:system.noSuchThing.0");
  EXPECT_TRUE(bindings.names.empty());
  EXPECT_FALSE(session.valid());

  a = MakeSnmpAgent("no-such-host.invalid", 300, "public", {"1.1.0"}, 1, seqs);
  EXPECT_EQ(OpenSnmpRequest(a, text, session, bindings), 1);
  EXPECT_STREQ(text,
               "Error during Open; Error:11001 (the host name no-such-host.invalid does not resolve: check the name or "
               "the DNS server)");
  EXPECT_TRUE(bindings.names.empty());

  // Every request of a session that did not open fails.
  std::vector<AllSampleValueStruct> results;
  EXPECT_EQ(SnmpGetValues(results, text, session, bindings), 1);
  EXPECT_STREQ(text, "Error during request; Error:47 (No text description located)");
}

}  // namespace
