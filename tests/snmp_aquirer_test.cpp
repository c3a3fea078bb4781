// The SNMP aquirer's round against a real snmpd on loopback, over real
// shared maps and history rings: values and their changes, a target without
// an identifier, an unknown variable, a stopped agent and a wrong community,
// and the recovery of each.
#include <gtest/gtest.h>

#include <chrono>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/app_state.h"
#include "core/aquirer_thread.h"
#include "core/logger_testing.h"
#include "core/logger_v2.h"
#include "core/map_slots.h"
#include "core/map_state.h"
#include "core/shared_app_table.h"
#include "core/snmp_aquirer.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/snmp.h"
#include "tests/snmpd_fixture.h"

namespace {

constexpr int32_t kWindow = 0x5A;
constexpr const char *kTimedOut = "Error during request; Error:40 (SNMP Request Timed-Out)";

struct AlarmCall {
  int index;
  bool failure;
  SampleValueStruct sample;
};

class SnmpRoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktsrXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
    platform::clock::install(&clock_);
    ResetSharedAppTableForTesting();
    LoggerResetForTesting();
    platform::registry::Key key;
    platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", key);
    key.writeString("HomePath", root_ + "/");
    // No log writer is started: the programs' folder holds one, and one
    // that comes up while a case runs would make the first reconnect pause
    // on the installed test clock at a moment of its own.
    LoggerSetProgramFolderForTesting(root_ + "/");
    CTargets::CleanAppList();
    ASSERT_EQ(CTargets::Startup(kWindow, 1), 0);

    calls_.handleAlarm = [this](int i, const SampleValueStruct &s) { alarms_.push_back({i, false, s}); };
    calls_.handleFailure = [this](int i) { alarms_.push_back({i, true, SampleValueStruct{}}); };
  }
  void TearDown() override {
    CloseSnmpRequest(session_, bindings_);
    CTargets::UnmapAllHistoryMaps(0);
    CTargets::CloseHistoryList();
    CTargets::DestroyAllMaps();
    CTargets::CloseApp(kWindow, true);
    ktcore::state().liveness.close();
    ktcore::state().barrier.close();
    LoggerResetForTesting();
    ResetSharedAppTableForTesting();
    LoggerSetProgramFolderForTesting("");
    platform::clock::install(nullptr);
    unsetenv("KELTRANE_ROOT");
    (void)std::system(("rm -rf '" + root_ + "'").c_str());
  }

  // Loads `n` targets of aquirer 7 into global slots with their rings, as
  // an aquirer start does, and returns their sequence ids.
  std::vector<int32_t> loadTargets(int n) {
    int th = CTargets::FindNextThreadSeqID();
    EXPECT_NE(th, -1);
    {
      std::lock_guard lock(ktcore::state().mapLock);
      ThreadMapSlot *t = ktcore::maps::threadSlot(th);
      t->AquirerId = 7;
      t->Signal = kSignalRun;
      t->ThreadHandle = 0x7001;
    }
    std::vector<int32_t> seqs;
    for (int i = 0; i < n; ++i) {
      int seq = CTargets::FindNextTargetSeqID();
      EXPECT_NE(seq, -1);
      {
        std::lock_guard lock(ktcore::state().mapLock);
        GlobalMapSlot *g = ktcore::maps::globalSlot(seq);
        ktcore::maps::setSlotTarget(seq, 100 + i);
        g->AquirerId = 7;
        g->AquirerSeqId = th;
        std::strcpy(g->InfoText, "Starting");
      }
      CTargets::AddTargetToHistoryList(seq);
      seqs.push_back(seq);
    }
    std::vector<uint8_t> alarmFlags;
    for (const SnmpRoundTarget &t : targets_) alarmFlags.push_back(t.alarmFlag);
    alarmFlags.resize(seqs.size());
    CTargets::RRDLoadV2(static_cast<int>(seqs.size()), seqs.data(), alarmFlags.data());
    return seqs;
  }

  void open(const std::string &community, int timeoutMs) {
    seqs_ = loadTargets(static_cast<int>(objectIds_.size()));
    agent_ = MakeSnmpAgent(snmpd_.address(), timeoutMs, community, objectIds_, static_cast<int>(objectIds_.size()),
                           seqs_.data());
    char text[kSnmpTextSize] = "Pending";
    ASSERT_EQ(OpenSnmpRequest(agent_, text, session_, bindings_), 0) << text;
  }

  // True once the agent answers a GET of `oid` (within 20 s).
  bool answers(const std::string &oid) {
    platform::snmp::Oid name;
    if (!platform::snmp::stringToOid(oid, name)) return false;
    uint32_t error = 0;
    platform::snmp::Session probe = platform::snmp::Session::open(snmpd_.address(), "public", 2000, 0, error);
    for (int i = 0; i < 10 && probe.valid(); ++i)
      if (probe.get({name}).error == platform::snmp::kErrorNone) return true;
    return false;
  }

  // A round against an agent that runs; a round's time-out (short, as the
  // rounds against a stopped agent wait it out) can run out on a loaded
  // machine, so a timed-out round is done again (a failed round stores
  // nothing) for at most 30 s.
  int answeredRound() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int result = round(false);
    while (result != 0 && std::chrono::steady_clock::now() < deadline) result = round(false);
    return result;
  }

  int round(bool first) {
    alarms_.clear();
    return CTargets::DoSNMPV2(agent_, targets_.data(), first, session_, bindings_, calls_);
  }

  std::string info(int i) {
    const char *text = nullptr;
    CTargets::GetTargetInfoStr(seqs_[static_cast<size_t>(i)], text);
    return text;
  }

  // The newest ring sample of target i; false when the ring holds none.
  bool newest(int i, SampleValueStruct &s) {
    uint32_t tick = 0;
    return CTargets::PullValueV2(s, tick, seqs_[static_cast<size_t>(i)], 0) == 0 && s.Kind != kSampleKindEmpty;
  }

  static uint64_t intOf(const SampleValueStruct &s) {
    uint64_t v;
    std::memcpy(&v, s.Value, 8);
    return v;
  }

  std::string root_;
  platform::clock::TestClock clock_{5000};
  kttest::SnmpAgent snmpd_;
  std::vector<std::string> objectIds_;
  std::vector<SnmpRoundTarget> targets_;
  std::vector<int32_t> seqs_;
  AgentStruct agent_;
  platform::snmp::Session session_;
  SnmpVarBindList bindings_;
  SnmpAlarmCalls calls_;
  std::vector<AlarmCall> alarms_;
};

TEST_F(SnmpRoundTest, ValuesReachInfoTextsRingsAndAlarmsAndFollowTheAgent) {
  snmpd_.setValues({{"1.0", "gauge", "4294967295"},
                    {"2.0", "integer", "-5"},
                    {"3.0", "counter", "1000"},
                    {"4.0", "timeticks", "360000"},
                    {"5.0", "string", "text"}});
  ASSERT_TRUE(snmpd_.start("public")) << snmpd_.log();
  ASSERT_TRUE(answers(snmpd_.oid("1.0"))) << snmpd_.log();  // its value script answers late at first
  // Graph targets 0, 1, 2 (no identifier), 4, 5 and alarm target 3; target 2
  // must not shift the results of the targets after it.
  objectIds_ = {snmpd_.oid("1.0"), snmpd_.oid("2.0"), "", snmpd_.oid("3.0"), snmpd_.oid("4.0"),
                snmpd_.oid("5.0")};
  targets_ = {{0x80, 0, false, 0}, {0x40, 0, false, 0}, {0x80, 0, false, 0},
              {0x80, 1, true, 0},  {0xC0, 0, false, 0}, {0x80, 0, false, 0}};
  // The test does not time anything out: the time-out leaves room for a
  // loaded machine.
  open("public", 5000);

  // First round: texts and alarm evaluation, but graph targets store nothing.
  ASSERT_EQ(round(true), 0);
  EXPECT_EQ(info(0), "Result :4294967295");
  EXPECT_EQ(info(1), "Result :-5");
  EXPECT_EQ(info(2), "Result :<UNDEF>");
  EXPECT_EQ(info(3), "Result :1000");
  EXPECT_EQ(info(4), "Result :360000");  // both kinds: the double's text
  EXPECT_EQ(info(5), "Result :<UNDEF>");  // a text is no number
  ASSERT_EQ(alarms_.size(), 1u);
  EXPECT_EQ(alarms_[0].index, 3);
  EXPECT_FALSE(alarms_[0].failure);
  EXPECT_EQ(alarms_[0].sample.Kind, 0x80);
  EXPECT_EQ(intOf(alarms_[0].sample), 1000u);
  SampleValueStruct s{};
  for (int i : {0, 1, 2, 4, 5}) EXPECT_FALSE(newest(i, s)) << i;

  // Later rounds store every graph target's sample and follow the agent.
  ASSERT_EQ(round(false), 0);
  ASSERT_TRUE(newest(0, s));
  EXPECT_EQ(s.Kind, 0x80);
  EXPECT_EQ(intOf(s), 4294967295u);
  ASSERT_TRUE(newest(1, s));
  EXPECT_EQ(s.Kind, 0x40);
  EXPECT_DOUBLE_EQ(s.AsDouble(), -5.0);
  ASSERT_TRUE(newest(2, s));
  EXPECT_EQ(s.Kind, kSampleKindNoValue);
  ASSERT_TRUE(newest(4, s));
  EXPECT_EQ(s.Kind, 0x40);
  EXPECT_DOUBLE_EQ(s.AsDouble(), 360000.0);

  snmpd_.setValues({{"1.0", "gauge", "17"},
                    {"2.0", "integer", "2147483647"},
                    {"3.0", "counter", "4294967295"},
                    {"4.0", "timeticks", "1"},
                    {"5.0", "string", "text"}});
  ASSERT_EQ(round(false), 0);
  ASSERT_TRUE(newest(0, s));
  EXPECT_EQ(intOf(s), 17u);
  ASSERT_TRUE(newest(1, s));
  EXPECT_DOUBLE_EQ(s.AsDouble(), 2147483647.0);
  EXPECT_EQ(info(3), "Result :4294967295");
  ASSERT_EQ(alarms_.size(), 1u);
  EXPECT_EQ(intOf(alarms_[0].sample), 4294967295u);
  EXPECT_EQ(info(4), "Result :1");
}

TEST_F(SnmpRoundTest, AnUnknownVariableFailsEveryTarget) {
  snmpd_.setValues({{"1.0", "gauge", "1"}});
  ASSERT_TRUE(snmpd_.start("public")) << snmpd_.log();
  ASSERT_TRUE(answers(snmpd_.oid("1.0"))) << snmpd_.log();  // its value script answers late at first
  objectIds_ = {snmpd_.oid("1.0"), snmpd_.oid("9.0")};
  targets_ = {{0x80, 1, false, 0}, {0x80, 0, false, 0}};
  open("public", 2000);
  EXPECT_EQ(round(false), 1);
  const std::string text =
      "Error during request; Error Status: 2 (The requested operation identified an unknown variable.); ErrorIndex: 2";
  EXPECT_EQ(info(0), text);
  EXPECT_EQ(info(1), text);
  ASSERT_EQ(alarms_.size(), 2u);
  EXPECT_TRUE(alarms_[0].failure);
  EXPECT_TRUE(alarms_[1].failure);
  SampleValueStruct s{};
  EXPECT_FALSE(newest(1, s));
}

TEST_F(SnmpRoundTest, AStoppedAgentFailsEveryRoundUntilItAnswersAgain) {
  snmpd_.setValues({{"1.0", "gauge", "10"}, {"2.0", "gauge", "20"}});
  ASSERT_TRUE(snmpd_.start("public")) << snmpd_.log();
  ASSERT_TRUE(answers(snmpd_.oid("1.0"))) << snmpd_.log();  // its value script answers late at first
  objectIds_ = {snmpd_.oid("1.0"), snmpd_.oid("2.0")};
  targets_ = {{0x80, 1, false, 0}, {0x80, 0, false, 0}};
  open("public", 1000);
  ASSERT_EQ(answeredRound(), 0);
  EXPECT_EQ(info(1), "Result :20");

  snmpd_.stop();
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(round(false), 1);
    EXPECT_EQ(info(0), kTimedOut);
    EXPECT_EQ(info(1), kTimedOut);
    ASSERT_EQ(alarms_.size(), 2u);
    EXPECT_TRUE(alarms_[0].failure && alarms_[1].failure);
  }
  SampleValueStruct s{};
  ASSERT_TRUE(newest(1, s));
  EXPECT_EQ(intOf(s), 20u);  // the failed rounds stored nothing

  snmpd_.setValues({{"1.0", "gauge", "11"}, {"2.0", "gauge", "21"}});
  ASSERT_TRUE(snmpd_.start("public")) << snmpd_.log();
  // A restarted snmpd answers its first request late (it starts its value
  // script then): the round waits for an agent that answers, not for one
  // that logged its start.
  ASSERT_TRUE(answers(objectIds_[0])) << snmpd_.log();
  ASSERT_EQ(answeredRound(), 0);
  EXPECT_EQ(info(0), "Result :11");
  EXPECT_EQ(info(1), "Result :21");
  ASSERT_EQ(alarms_.size(), 1u);
  EXPECT_FALSE(alarms_[0].failure);
  ASSERT_TRUE(newest(1, s));
  EXPECT_EQ(intOf(s), 21u);
}

// A round without an answer is a poll without a value for an alarm target
// of the fence controllers' table: Warning, not "Unknown". Other alarm
// targets and graph targets of the same aquirer fail as before, and the
// info texts say why in both cases; the same through the round's delivery.
TEST_F(SnmpRoundTest, AFenceAlarmWithoutAnAnswerWarnsWhereOtherTargetsFail) {
  ASSERT_TRUE(snmpd_.start("public")) << snmpd_.log();
  snmpd_.stop();
  const std::string fence = std::string(kFenceTablePrefix);
  objectIds_ = {fence + ".2.0", snmpd_.oid("1.0"), fence + ".9.0", fence + "9.0"};
  targets_ = {{0x80, 1, false, 0}, {0x80, 1, false, 0}, {0x80, 0, false, 0}, {0x80, 1, false, 0}};
  open("public", 300);
  EXPECT_EQ(round(false), 1);
  ASSERT_EQ(alarms_.size(), 4u);
  EXPECT_FALSE(alarms_[0].failure);
  EXPECT_EQ(alarms_[0].sample.Kind, kSampleKindNoValue);
  // Warning whatever the fence alarm's level: each compares bit 0 with 0 or
  // 1 and keeps 255 for the level it never raises.
  SampleValueStruct one{}, never{};
  one.SetInt32(1);
  never.SetInt32(255);
  EXPECT_EQ(CTargets::AlarmState(alarms_[0].sample, never, one, '=', 1), kConditionWarning);
  EXPECT_EQ(CTargets::AlarmState(alarms_[0].sample, one, never, '=', 1), kConditionWarning);
  EXPECT_TRUE(alarms_[1].failure);
  EXPECT_TRUE(alarms_[2].failure);  // a graph target: nothing to warn
  EXPECT_TRUE(alarms_[3].failure);  // beside the table, not under it
  for (int i = 0; i < 4; ++i) EXPECT_EQ(info(i), kTimedOut) << i;

  std::vector<ktcore::AlarmRoundValue> delivered;
  calls_.handleAlarmRound = [&](std::span<const ktcore::AlarmRoundValue> values) {
    delivered.assign(values.begin(), values.end());
  };
  EXPECT_EQ(round(false), 1);
  ASSERT_EQ(delivered.size(), 4u);
  EXPECT_FALSE(delivered[0].failed);
  EXPECT_EQ(delivered[0].sample.Kind, kSampleKindNoValue);
  EXPECT_FALSE(delivered[0].haveText);  // the info text stays the request's error
  EXPECT_TRUE(delivered[1].failed);
  EXPECT_TRUE(delivered[2].failed);
  EXPECT_TRUE(delivered[3].failed);
}

TEST_F(SnmpRoundTest, AWrongCommunityTimesOutUntilTheAgentAcceptsIt) {
  snmpd_.setValues({{"1.0", "integer", "-1"}});
  ASSERT_TRUE(snmpd_.start("secret")) << snmpd_.log();
  objectIds_ = {snmpd_.oid("1.0")};
  targets_ = {{0x80, 1, false, 0}};
  open("public", 1000);
  EXPECT_EQ(round(false), 1);
  EXPECT_EQ(info(0), kTimedOut);
  ASSERT_EQ(alarms_.size(), 1u);
  EXPECT_TRUE(alarms_[0].failure);

  ASSERT_TRUE(snmpd_.start("public")) << snmpd_.log();
  ASSERT_TRUE(answers(snmpd_.oid("1.0"))) << snmpd_.log();  // its value script answers late at first
  ASSERT_EQ(answeredRound(), 0);
  EXPECT_EQ(info(0), "Result :-1");
  ASSERT_EQ(alarms_.size(), 1u);
  EXPECT_EQ(alarms_[0].sample.AsInt64(), -1);  // sign-extended to 64 bits
}

TEST_F(SnmpRoundTest, WithoutAGlobalMapTheRoundFailsAndTouchesNothing) {
  snmpd_.setValues({{"1.0", "gauge", "1"}});
  ASSERT_TRUE(snmpd_.start("public")) << snmpd_.log();
  ASSERT_TRUE(answers(snmpd_.oid("1.0"))) << snmpd_.log();  // its value script answers late at first
  objectIds_ = {snmpd_.oid("1.0")};
  targets_ = {{0x80, 1, false, 0}};
  open("public", 2000);
  CTargets::UnmapAllHistoryMaps(0);
  CTargets::CloseHistoryList();
  CTargets::DestroyAllMaps();
  EXPECT_EQ(round(false), 1);
  EXPECT_TRUE(alarms_.empty());
}

}  // namespace
