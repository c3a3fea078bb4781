// platform/snmp sessions against a real snmpd on loopback: typed values in
// request order, the agent's error status, and the transport failures of a
// silent agent and of a wrong community.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <string>

#include "platform/snmp.h"
#include "tests/snmpd_fixture.h"
#include "tests/test_root.h"

extern char **environ;

namespace snmp = platform::snmp;

namespace {

snmp::Oid oidOf(const std::string &text) {
  snmp::Oid o;
  EXPECT_TRUE(snmp::stringToOid(text, o)) << text;
  return o;
}

class SnmpSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    agent_.setValues({{"1.0", "integer", "-5"},
                      {"2.0", "gauge", "4294967295"},
                      {"3.0", "counter", "123456"},
                      {"4.0", "timeticks", "360000"},
                      {"5.0", "string", "two words"}});
    ASSERT_TRUE(agent_.start("public")) << agent_.log();
  }
  kttest::TestRoot root_;
  kttest::SnmpAgent agent_;
};

TEST_F(SnmpSessionTest, OneGetReturnsEveryTypedValueInRequestOrder) {
  uint32_t error = 1;
  snmp::Session s = snmp::Session::open(agent_.address(), "public", 2000, 1, error);
  ASSERT_TRUE(s.valid());
  ASSERT_EQ(error, 0u);
  std::vector<snmp::Oid> names = {oidOf(agent_.oid("5.0")), oidOf(agent_.oid("1.0")), oidOf(agent_.oid("2.0")),
                                  oidOf(agent_.oid("3.0")), oidOf(agent_.oid("4.0")), oidOf("system.sysDescr.0")};
  snmp::GetResult r = s.get(names);
  ASSERT_EQ(r.error, 0u);
  ASSERT_EQ(r.errorStatus, 0);
  ASSERT_EQ(r.bindings.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(r.bindings[i].name, names[i]);
  EXPECT_EQ(r.bindings[0].type, snmp::ValueType::OctetString);
  EXPECT_EQ(std::string(r.bindings[0].bytes.begin(), r.bindings[0].bytes.end()), "two words");
  EXPECT_EQ(r.bindings[1].type, snmp::ValueType::Integer);
  EXPECT_EQ(r.bindings[1].integer, -5);
  EXPECT_EQ(r.bindings[2].type, snmp::ValueType::Gauge32);
  EXPECT_EQ(r.bindings[2].unsigned64, 4294967295u);
  EXPECT_EQ(r.bindings[3].type, snmp::ValueType::Counter32);
  EXPECT_EQ(r.bindings[3].unsigned64, 123456u);
  EXPECT_EQ(r.bindings[4].type, snmp::ValueType::TimeTicks);
  EXPECT_EQ(r.bindings[4].unsigned64, 360000u);
  EXPECT_EQ(r.bindings[5].type, snmp::ValueType::OctetString);
  EXPECT_FALSE(r.bindings[5].bytes.empty());

  // The agent's value changes between two requests of the same session.
  agent_.setValues({{"2.0", "gauge", "7"}});
  r = s.get({oidOf(agent_.oid("2.0"))});
  ASSERT_EQ(r.error, 0u);
  ASSERT_EQ(r.bindings.size(), 1u);
  EXPECT_EQ(r.bindings[0].unsigned64, 7u);
}

TEST_F(SnmpSessionTest, AnUnknownVariableFailsTheWholeRequestWithStatusAndIndex) {
  uint32_t error = 1;
  snmp::Session s = snmp::Session::open(agent_.address(), "public", 2000, 1, error);
  ASSERT_TRUE(s.valid());
  snmp::GetResult r = s.get({oidOf(agent_.oid("1.0")), oidOf(agent_.oid("2.0")), oidOf(agent_.oid("77.0"))});
  EXPECT_EQ(r.error, 0u);
  EXPECT_EQ(r.errorStatus, snmp::kStatusNoSuchName);
  EXPECT_EQ(r.errorIndex, 3);
  EXPECT_TRUE(r.bindings.empty());
}

TEST_F(SnmpSessionTest, ABuiltRequestSentAgainReadsEachValueAfresh) {
  uint32_t error = 1;
  snmp::Session s = snmp::Session::open(agent_.address(), "public", 2000, 1, error);
  ASSERT_TRUE(s.valid());
  snmp::GetRequest request;
  ASSERT_TRUE(request.build({oidOf(agent_.oid("1.0")), oidOf(agent_.oid("2.0")), oidOf(agent_.oid("3.0")),
                             oidOf(agent_.oid("4.0")), oidOf(agent_.oid("5.0"))}));
  snmp::GetResult r;
  for (const char *gauge : {"4294967295", "7", "8"}) {
    agent_.setValues({{"1.0", "integer", "-5"},
                      {"2.0", "gauge", gauge},
                      {"3.0", "counter", "123456"},
                      {"4.0", "timeticks", "360000"},
                      {"5.0", "string", "two words"}});
    s.getValues(request, r);
    ASSERT_EQ(r.error, 0u) << gauge;
    ASSERT_EQ(r.errorStatus, 0);
    ASSERT_EQ(r.bindings.size(), 5u);
    EXPECT_EQ(r.bindings[0].type, snmp::ValueType::Integer);
    EXPECT_EQ(r.bindings[0].integer, -5);
    EXPECT_EQ(r.bindings[1].type, snmp::ValueType::Gauge32);
    EXPECT_EQ(r.bindings[1].unsigned64, std::stoull(gauge));
    EXPECT_EQ(r.bindings[2].type, snmp::ValueType::Counter32);
    EXPECT_EQ(r.bindings[2].unsigned64, 123456u);
    EXPECT_EQ(r.bindings[3].type, snmp::ValueType::TimeTicks);
    EXPECT_EQ(r.bindings[3].unsigned64, 360000u);
    // Values only: a string's type comes back, its bytes and every name stay out.
    EXPECT_EQ(r.bindings[4].type, snmp::ValueType::OctetString);
    EXPECT_TRUE(r.bindings[4].bytes.empty());
    for (const snmp::VarBind &b : r.bindings) EXPECT_TRUE(b.name.empty());
  }
  // A name with no BER form of ours sends the whole request through the
  // library, every name copied into its identifier form: the agent finds the
  // names before it and stops at that one.
  snmp::GetRequest library;
  ASSERT_TRUE(library.build({oidOf(agent_.oid("1.0")), oidOf(agent_.oid("2.0")), snmp::Oid{1, 40, 1}}));
  s.getValues(library, r);
  EXPECT_EQ(r.error, 0u);
  EXPECT_EQ(r.errorStatus, snmp::kStatusNoSuchName);
  EXPECT_EQ(r.errorIndex, 3);
  // An unknown variable: the agent's status and index, no bindings.
  snmp::GetRequest unknown;
  ASSERT_TRUE(unknown.build({oidOf(agent_.oid("1.0")), oidOf(agent_.oid("77.0"))}));
  s.getValues(unknown, r);
  EXPECT_EQ(r.error, 0u);
  EXPECT_EQ(r.errorStatus, snmp::kStatusNoSuchName);
  EXPECT_EQ(r.errorIndex, 2);
  EXPECT_TRUE(r.bindings.empty());
  // A request not built, and a closed session.
  s.getValues(snmp::GetRequest(), r);
  EXPECT_EQ(r.error, snmp::kErrorNotEnoughMemory);
  s.close();
  s.getValues(request, r);
  EXPECT_EQ(r.error, snmp::kErrorInvalidSession);
}

TEST_F(SnmpSessionTest, AStoppedAgentAndAWrongCommunityTimeOutAndASessionRecovers) {
  uint32_t error = 1;
  snmp::Session wrong = snmp::Session::open(agent_.address(), "not-public", 200, 1, error);
  ASSERT_TRUE(wrong.valid());
  // An SNMPv1 agent drops a request with a wrong community without answer.
  EXPECT_EQ(wrong.get({oidOf(agent_.oid("1.0"))}).error, snmp::kErrorTimeout);

  // The session's short time-out makes the stopped agent's answer quick; an
  // agent that runs may still answer one request later than that on a
  // loaded machine, so a request that must be answered is asked again (the
  // same session) until it is, for at most 30 s.
  snmp::Session s = snmp::Session::open(agent_.address(), "public", 200, 1, error);
  ASSERT_TRUE(s.valid());
  auto answered = [&s](const snmp::Oid &name) {
    snmp::GetResult r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
      r = s.get({name});
    } while (r.error == snmp::kErrorTimeout && std::chrono::steady_clock::now() < deadline);
    return r;
  };
  ASSERT_EQ(answered(oidOf(agent_.oid("1.0"))).error, 0u);
  agent_.stop();
  EXPECT_EQ(s.get({oidOf(agent_.oid("1.0"))}).error, snmp::kErrorTimeout);
  ASSERT_TRUE(agent_.start("public")) << agent_.log();
  snmp::GetResult r = answered(oidOf(agent_.oid("1.0")));
  EXPECT_EQ(r.error, 0u);
  ASSERT_EQ(r.bindings.size(), 1u);
  EXPECT_EQ(r.bindings[0].integer, -5);
}

// The library's start runs while other threads read the environment (the
// root's paths are found through getenv): it adds no variable, which would
// move the process's environment array and free the one another thread
// reads (a test program died so, in getenv under paths::root, while its
// first session opened).
TEST(SnmpLibraryStart, LeavesTheProcessEnvironmentAsItIs) {
  unsetenv("MIBS");
  char **const before = environ;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      (void)std::getenv("KELTRANE_ROOT");
    }
  });
  snmp::initialize();
  done.store(true);
  reader.join();
  EXPECT_EQ(environ, before) << "the environment array was moved";
  EXPECT_EQ(std::getenv("MIBS"), nullptr);
}

}  // namespace
