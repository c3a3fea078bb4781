// The SNMP helpers against a real snmpd on 127.0.0.1: walks that end (also
// at an agent that answers GETNEXT with the identifier it was asked for),
// SETs read back with snmpget, the probe and the connection test, and the
// texts of failures.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <mutex>

#include "console/tools/snmp/snmp_manager.h"
#include "console/tools/snmp/snmp_values.h"
#include "console/tools/snmp/snmp_walk_job.h"
#include "tests/snmpd_fixture.h"

namespace snmp = platform::snmp;
using namespace tools;

namespace {

constexpr const char *kTest = ".1.3.6.1.4.1.8072.9999.9998";
constexpr const char *kLoop = ".1.3.6.1.4.1.8072.9999.9997";

class SnmpAgentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    agent_ = new kttest::SnmpAgent;
    const std::string dir = agent_->folder();
    // While the file "looping" exists, GETNEXT answers the identifier it was
    // asked for. (snmpd itself asks it again and again for a community whose
    // view leaves the answer out, so only the looping test switches it on.)
    std::ofstream(dir + "/repeat.sh") << "#!/bin/sh\n"
                                         "[ \"$1\" = \"-n\" ] && [ -e '" + dir + "/looping' ] && "
                                         "printf '%s\\ninteger\\n7\\n' \"$2\"\n"
                                         "exit 0\n";
    std::string t = kTest;
    agent_->setExtraConfig(
        "view ktall included .1.3.6.1.2.1.1\n"
        "view ktall included .1.3.6.1.2.1.11\n"
        "view ktall included " + t + "\n"
        "view ktloop included .1.3.6.1.2.1.1\n"
        "view ktloop included " + std::string(kLoop) + "\n"
        "rocommunity public 127.0.0.1 -V ktall\n"
        "rwcommunity kt-write 127.0.0.1 -V ktall\n"
        "rocommunity kt-loop 127.0.0.1 -V ktloop\n"
        "sysname kt-snmp-tools\n"
        "syslocation loopback-lab\n"
        "override " + t + ".1.0 integer -5\n"
        "override " + t + ".2.0 octet_str plain\n"
        "override " + t + ".3.0 object_id .1.3.6.1.4.1.8072\n"
        "override " + t + ".4.0 counter 4000000000\n"
        "override " + t + ".5.0 timeticks 6100\n"
        "override -rw " + t + ".6.0 integer 1\n"
        "override -rw " + t + ".7.0 octet_str start\n"
        "override -rw " + t + ".8.0 uinteger 1\n"
        "pass " + std::string(kLoop) + " /bin/sh " + dir + "/repeat.sh\n");
    ASSERT_TRUE(agent_->start("kt-unused")) << agent_->log();
  }
  static void TearDownTestSuite() {
    delete agent_;
    agent_ = nullptr;
  }
  void SetUp() override {
    if (!agent_->running()) {
      ASSERT_TRUE(agent_->start("kt-unused"));
    }
  }

  // snmpget's reading of one value ("" when it failed).
  static std::string snmpget(const std::string &oid) {
    // A persistent folder of its own whose folders exist already: net-snmp
    // says so on its output when it has to make one (a fresh machine's first
    // run makes cert_indexes).
    const std::filesystem::path persist = std::filesystem::temp_directory_path() / "kt-snmpget-persist";
    std::filesystem::create_directories(persist / "cert_indexes");
    std::string cmd = "MIBS= SNMPCONFPATH=/nonexistent SNMP_PERSISTENT_DIR=" + persist.string() +
                      " snmpget -v1 -c public -m '' -On -Oqv -t 2 -r 1 " +
                      agent_->address() + " " + oid + " 2>&1";
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
      char buffer[512];
      while (fgets(buffer, sizeof buffer, p)) out += buffer;
      pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }

  static std::vector<SnmpWalkRow> walk(const std::string &community, SnmpWalkOutcome &outcome) {
    std::atomic<bool> go{true};
    std::vector<SnmpWalkRow> rows;
    outcome = RunSnmpWalk(agent_->address(), community, go, [&](SnmpWalkRow &&r) { rows.push_back(r); });
    return rows;
  }

  static kttest::SnmpAgent *agent_;
};
kttest::SnmpAgent *SnmpAgentTest::agent_ = nullptr;

const SnmpWalkRow *findRow(const std::vector<SnmpWalkRow> &rows, const std::string &oidText) {
  for (const SnmpWalkRow &r : rows)
    if (r.oidText == oidText) return &r;
  return nullptr;
}

TEST_F(SnmpAgentTest, WalkReadsEveryObjectWithNamesTypesAndValuesAndEnds) {
  std::string mibs = agent_->folder() + "/mibs";
  std::string cmd = "mkdir -p '" + mibs + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ofstream(mibs + "/KELTRANE-TEST-MIB.txt")
      << "KELTRANE-TEST-MIB DEFINITIONS ::= BEGIN\n"
         "IMPORTS enterprises, OBJECT-TYPE FROM RFC1155-SMI; -- OBJECT-TYPE here names nothing\n"
         "ktTest OBJECT IDENTIFIER ::= { enterprises 8072 9999 9998 }\n"
         "ktNumber OBJECT-TYPE\n  SYNTAX INTEGER\n  ACCESS read-only\n  STATUS mandatory\n"
         "  DESCRIPTION \"A number ::= { ktTest 9 } that is not a definition.\"\n  ::= { ktTest 1 }\n"
         "ktText OBJECT-TYPE SYNTAX OCTET STRING ACCESS read-only STATUS mandatory ::= { ktTest 2 }\n"
         "END\n";
  EXPECT_EQ(snmp::loadMibFolder(mibs), 3);  // ktTest, ktNumber, ktText
  EXPECT_EQ(snmp::loadMibFolder(mibs), 0);  // read once

  SnmpWalkOutcome outcome;
  std::vector<SnmpWalkRow> rows = walk("public", outcome);
  EXPECT_EQ(outcome.error, "");
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.rows, rows.size());
  // Rows in identifier order: system first, the test objects last.
  ASSERT_GE(rows.size(), 15u);
  EXPECT_EQ(rows.front().oidText, ".1.3.6.1.2.1.1.1.0");
  EXPECT_EQ(rows.front().name, "system.sysDescr.0");
  EXPECT_EQ(rows.front().typeName, "OCTETSTRING");
  const SnmpWalkRow *name = findRow(rows, ".1.3.6.1.2.1.1.5.0");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->name, "system.sysName.0");
  EXPECT_EQ(name->valueText, "kt-snmp-tools");
  const SnmpWalkRow *upTime = findRow(rows, ".1.3.6.1.2.1.1.3.0");
  ASSERT_NE(upTime, nullptr);
  EXPECT_EQ(upTime->typeName, "TIMETICKS");
  EXPECT_NE(upTime->valueText.find("Secs"), std::string::npos);
  struct Expect {
    const char *suffix, *name, *type, *value;
  };
  const std::string prefix = ".iso.org.dod.internet.private.enterprises.8072.9999.ktTest.";
  const Expect expected[] = {
      {".1.0", "ktNumber.0", "INTEGER", "-5"},         {".2.0", "ktText.0", "OCTETSTRING", "plain"},
      {".3.0", "3.0", "OBJECTIDENTIFIER", ".1.3.6.1.4.1.8072"},        {".4.0", "4.0", "COUNTER32", "4000000000"},
      {".5.0", "5.0", "TIMETICKS", "1 Mins 1 Secs"},
  };
  for (const Expect &e : expected) {
    const SnmpWalkRow *r = findRow(rows, kTest + std::string(e.suffix));
    ASSERT_NE(r, nullptr) << e.suffix << " " << rows.back().oidText << " " << rows.back().typeName;
    EXPECT_EQ(r->name, prefix + e.name);
    EXPECT_EQ(r->typeName, e.type);
    EXPECT_EQ(r->valueText, e.value);
  }
  EXPECT_EQ(rows.back().oidText, kTest + std::string(".8.0"));
}

TEST_F(SnmpAgentTest, WalkEndsAtAnAgentThatRepeatsTheIdentifierAskedFor) {
  const std::string looping = agent_->folder() + "/looping";
  std::ofstream(looping) << "on\n";
  SnmpWalkOutcome outcome;
  std::vector<SnmpWalkRow> rows = walk("kt-loop", outcome);
  std::remove(looping.c_str());
  EXPECT_EQ(outcome.error, "");
  EXPECT_TRUE(outcome.ended);
  // The system group, then the repeated answer once: the walk took the
  // first answer below the looping subtree and stopped at its repeat.
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back().oidText, kLoop);
  EXPECT_EQ(rows.back().valueText, "7");
  EXPECT_LT(rows.size(), 100u);
}

TEST_F(SnmpAgentTest, SessionReadsPastTheEndWithV2cAsAnException) {
  uint32_t error = 0;
  snmp::Session s = snmp::Session::open(agent_->address(), "public", 2000, 1, error, nullptr, snmp::Version::V2c);
  ASSERT_TRUE(s.valid());
  snmp::Oid last;
  ASSERT_TRUE(snmp::stringToOid(kTest + std::string(".8.0"), last));
  snmp::GetResult r = s.getNext({last});
  ASSERT_EQ(r.error, 0u);
  EXPECT_EQ(r.errorStatus, 0);
  ASSERT_EQ(r.bindings.size(), 1u);
  EXPECT_EQ(r.bindings[0].type, snmp::ValueType::EndOfMibView);
  // The same with v1: "no such name".
  snmp::Session v1 = snmp::Session::open(agent_->address(), "public", 2000, 1, error);
  EXPECT_EQ(v1.getNext({last}).errorStatus, snmp::kStatusNoSuchName);
}

TEST_F(SnmpAgentTest, SetsTakeTheirValueFromTheTextAndReadBack) {
  struct Case {
    std::string oid, type, value, readBack;
  };
  const std::string t = kTest;
  const Case cases[] = {
      {t + ".6.0", "INTEGER", "42", "42"},
      {t + ".6.0", "INTEGER", " -3 ", "-3"},
      {t + ".6.0", "integer", "12", "12"},  // a type name in any letter case
      {t + ".7.0", "OCTETSTRING", "hello there", "\"hello there\""},
      {t + ".7.0", "OCTETSTRING", " 00 01 FF", "\"00 01 FF\""},
      {".1.3.6.1.2.1.1.4.0", "OCTETSTRING", "kt contact", "\"kt contact\""},
  };
  for (const Case &c : cases) {
    std::string message = "x";
    EXPECT_EQ(SnmpSetValueText(agent_->address(), "kt-write", c.oid, c.type, c.value, message), 0) << message;
    EXPECT_EQ(message, "");
    std::string got = snmpget(c.oid);
    // snmpget writes a string with unprintable octets in hexadecimal.
    if (c.value.front() == ' ' && c.type == "OCTETSTRING") {
      EXPECT_NE(got.find("00 01 FF"), std::string::npos) << got;
    } else {
      EXPECT_EQ(got, c.readBack);
    }
  }
}

TEST_F(SnmpAgentTest, SetFailuresGiveTheirTextsAndSendNothingForTextsThatDoNotRead) {
  const std::string t = kTest;
  std::string first;
  ASSERT_EQ(SnmpSetValueText(agent_->address(), "kt-write", t + ".6.0", "INTEGER", "11", first), 0) << first;
  struct Case {
    std::string community, oid, type, value, message;
  };
  const Case cases[] = {
      {"kt-write", t + ".6.0", "INTEGER", "abc", "Error: Invalid value, abc, for type INTEGER.\n"},
      {"kt-write", t + ".6.0", "INT", "12",
       "Error: Unknown type, INT. The types are INTEGER, BITS, OCTETSTRING, OBJECTIDENTIFIER, IPADDRESS, "
       "COUNTER32, GAUGE32, TIMETICKS, OPAQUE, COUNTER64, UNSIGNED32.\n"},
      {"kt-write", t + ".6.0", "SEQUENCE", "", "Error: Invalid value, , for type SEQUENCE.\n"},
      {"kt-write", ".1..3", "INTEGER", "1", "Error: Invalid oid, .1..3, specified.\n"},
      // v1 agents answer a SET of a read-only object, or a SET with a
      // read-only community, with "no such name": the refusal names the
      // community as the usual cause.
      {"kt-write", ".1.3.6.1.2.1.1.1.0", "OCTETSTRING", "x",
       "Attempting to Write\n Status:2\n Message:NO SUCH NAME\n"
       "The agent refused the change: a read-only or wrong community is the usual cause.\n"},
      {"public", t + ".6.0", "INTEGER", "12",
       "Attempting to Write\n Status:2\n Message:NO SUCH NAME\n"
       "The agent refused the change: a read-only or wrong community is the usual cause.\n"},
      {"kt-write", t + ".8.0", "OCTETSTRING", "x", "Attempting to Write\n Status:3\n Message:BAD VALUE\n"},
      // A community the agent does not know gets no answer at all.
      {"kt-nobody", t + ".6.0", "INTEGER", "12",
       "Error Attempting Request!\n"
       "The agent did not answer: it may be down, or it ignores a community it does not know.\n"},
  };
  for (const Case &c : cases) {
    std::string message;
    EXPECT_EQ(SnmpSetValueText(agent_->address(), c.community, c.oid, c.type, c.value, message), 1) << c.value;
    EXPECT_EQ(message, c.message);
  }
  EXPECT_EQ(snmpget(t + ".6.0"), "11");
  // A host text with a transport prefix is never opened: no box either.
  std::string message = "x";
  EXPECT_EQ(SnmpSetValueText("tcp:" + agent_->address(), "kt-write", t + ".6.0", "INTEGER", "1", message), 1);
  EXPECT_EQ(message, "");
}

TEST_F(SnmpAgentTest, ProbeAnswersAndRefusals) {
  auto inPackets = [] {
    uint32_t error = 0;
    snmp::Session s = snmp::Session::open(agent_->address(), "public", 2000, 1, error);
    snmp::GetResult r = s.get({{1, 3, 6, 1, 2, 1, 11, 1, 0}});
    return r.bindings.empty() ? -1 : static_cast<int64_t>(r.bindings[0].unsigned64);
  };
  struct Case {
    std::string community;
    std::vector<std::string> oids;
    int result;
  };
  const Case cases[] = {
      {"public", {"system.sysDescr.0"}, 0},
      {"public", {".1.3"}, 0},                                // an error status is an answer too
      {"public", {"", ".1.3.6.1.2.1.1.5.0", ""}, 0},          // empty slots are skipped
      {"wrong-community", {".1.3.6.1.2.1.1.5.0"}, 1},         // v1 agents ignore it: no answer
  };
  for (const Case &c : cases)
    EXPECT_EQ(SnmpProbeAgent({agent_->address(), c.community, c.oids}, 300), c.result) << c.community;
  // A bad identifier: 1 without a packet sent (only the counter reads reach the agent).
  int64_t before = inPackets();
  EXPECT_EQ(SnmpProbeAgent({agent_->address(), "public", {".1.3", "not..an.oid"}}, 300), 1);
  EXPECT_EQ(inPackets(), before + 1);
  EXPECT_EQ(SnmpProbeAgent({"unix:/tmp/x", "public", {".1.3"}}, 300), 1);
}

TEST_F(SnmpAgentTest, ConnectionTestAndWalkAtAStoppedAgent) {
  std::mutex m;
  std::condition_variable cv;
  std::vector<int> results;
  auto report = [&](int answered) {
    std::lock_guard<std::mutex> g(m);
    results.push_back(answered);
    cv.notify_all();
  };
  StartSnmpConnectionTest(agent_->address(), "public", report);
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return results.size() == 1; }));
  }
  EXPECT_EQ(results[0], 1);

  agent_->stop();
  StartSnmpConnectionTest(agent_->address(), "public", report);
  SnmpWalkOutcome outcome;
  std::vector<SnmpWalkRow> rows = walk("public", outcome);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(outcome.error,
            "Error Sending Request\nErrorID:40 (There was no response from the host, the request timed-out)");
  EXPECT_TRUE(outcome.ended);  // the error came inside the loop
  std::string message;
  EXPECT_EQ(SnmpSetValueText(agent_->address(), "kt-write", ".1.3.6.1.2.1.1.4.0", "OCTETSTRING", "x", message), 1);
  EXPECT_EQ(message,
            "Error Attempting Request!\n"
            "The agent did not answer: it may be down, or it ignores a community it does not know.\n");
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return results.size() == 2; }));
  }
  EXPECT_EQ(results[1], 0);
}

TEST_F(SnmpAgentTest, WalkErrorsBeforeTheLoopLeaveTheCommunityOut) {
  SnmpWalkOutcome outcome;
  std::atomic<bool> go{true};
  outcome = RunSnmpWalk("tcp:127.0.0.1:1", "secret-community", go, [](SnmpWalkRow &&) {});
  EXPECT_EQ(outcome.error, "Error attempting to connect to 'tcp:127.0.0.1:1'\nError ID:87\n");
  EXPECT_FALSE(outcome.ended);
  outcome = RunSnmpWalk("no-such-host.invalid", "secret-community", go, [](SnmpWalkRow &&) {});
  EXPECT_EQ(outcome.error, "Error attempting to connect to 'no-such-host.invalid'\nError ID:11001\n");
}

TEST_F(SnmpAgentTest, WalkJobBuildsTidiedRootsOnItsThreads) {
  auto state = std::make_shared<SnmpWalkState>();
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> events;
  std::map<int, std::shared_ptr<SnmpWalkNode>> done;
  std::string found;
  bool ended = false;
  SnmpWalkCallbacks cb;
  cb.rootStarted = [&](int root, const std::string &text) {
    std::lock_guard<std::mutex> g(m);
    events.push_back("start " + std::to_string(root) + " " + text);
  };
  cb.rootCleaning = [&](int root) {
    std::lock_guard<std::mutex> g(m);
    events.push_back("clean " + std::to_string(root));
  };
  cb.rootDone = [&](int root, std::shared_ptr<SnmpWalkNode> tree, const std::string &foundOid) {
    std::lock_guard<std::mutex> g(m);
    done[root] = tree;
    if (!foundOid.empty()) found = foundOid;
    cv.notify_all();
  };
  cb.walkEnded = [&](bool e) {
    std::lock_guard<std::mutex> g(m);
    ended = e;
    events.push_back("ended");
    cv.notify_all();
  };
  StartSnmpWalk(state, agent_->address(), "public", "system.sysName.0", cb);
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return ended && done.size() == 3; }));
  }
  for (int i = 0; i < 2000 && !state->idle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(state->idle());
  std::lock_guard<std::mutex> g(m);
  EXPECT_EQ(events, (std::vector<std::string>{"start 1 system", "clean 1", "start 2 snmp", "clean 2", "start 3 iso",
                                              "clean 3", "ended"}));
  EXPECT_EQ(found, ".1.3.6.1.2.1.1.5.0");
  ASSERT_TRUE(done[1]);
  const SnmpWalkNode *sysName = FindSnmpWalkNode(*done[1], ".1.3.6.1.2.1.1.5.0");
  ASSERT_NE(sysName, nullptr);
  EXPECT_EQ(sysName->text, "sysName.0");
  EXPECT_EQ(sysName->image, 2);
}

}  // namespace

namespace {

// Stopping mid-walk: the walk thread ends without handing over its root,
// tidying passes already under way end early, and every thread is gone.
TEST_F(SnmpAgentTest, StopMidWalkEndsEveryThread) {
  for (int round = 0; round < 3; ++round) {
    auto state = std::make_shared<SnmpWalkState>();
    std::atomic<int> started{0}, done{0};
    std::atomic<bool> ended{true}, endedSeen{false};
    SnmpWalkCallbacks cb;
    cb.rootStarted = [&](int, const std::string &) { started.fetch_add(1); };
    cb.rootDone = [&](int, std::shared_ptr<SnmpWalkNode>, const std::string &) { done.fetch_add(1); };
    cb.walkEnded = [&](bool e) {
      ended = e;
      endedSeen = true;
    };
    StartSnmpWalk(state, agent_->address(), "public", "", cb);
    // Stop once the walk is in its second root (or at once on later rounds).
    for (int i = 0; i < 2000 && started.load() < 2 - round; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state->keepWalking.store(false);
    for (int i = 0; i < 3000 && !(state->idle() && endedSeen.load()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(state->idle());
    EXPECT_TRUE(endedSeen.load());
    EXPECT_FALSE(ended.load());
    EXPECT_LE(done.load(), started.load());
  }
}

}  // namespace
