// Alarm evaluation: the notification's bytes from its table, the threshold
// table, and HandleAlarm over a real slot and ring with a stepped clock (the
// condition history, uptime, the action schedule, host changes, and the
// announcement's log line and message).
#include <cmath>

#include "core/alarm.h"
#include "core/aquirer_thread.h"
#include "core/aquirer_test_fixture.h"

namespace {

using namespace kttest;

SampleValueStruct doubleSample(double d) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &d, 8);
  s.Kind = kSampleKindDouble;
  return s;
}

SampleValueStruct noValue() {
  SampleValueStruct s{};
  s.Kind = kSampleKindNoValue;
  return s;
}

TEST(AlarmLayout, NotificationBytesFollowTheTable) {
  AlarmNotificationStruct n;
  std::memset(&n, 0, sizeof n);
  n.TargetId = 0x01020304;
  n.Condition = 2.0;
  std::strcpy(n.Host, "router");
  n.ElapsedSeconds = 0xA1A2A3A4;
  n.AlarmCount = 3;
  n.LastRoundTime = 0x1122334455667788;
  std::strcpy(n.InfoText, "Result :95");
  n.Workspace = 0xB1B2B3B4;

  std::vector<uint8_t> want(1320, 0);
  putLe(want, 0, 0x01020304, 4);
  putLe(want, 8, 0x4000000000000000ull, 8);  // 2.0
  putText(want, 16, "router");
  putLe(want, 272, 0xA1A2A3A4, 4);
  putLe(want, 276, 3, 4);
  putLe(want, 280, 0x1122334455667788ull, 8);
  putText(want, 288, "Result :95");
  putLe(want, 1312, 0xB1B2B3B4, 4);
  std::vector<uint8_t> got(sizeof n);
  std::memcpy(got.data(), &n, sizeof n);
  EXPECT_EQ(got, want);
}

TEST(AlarmState, ThresholdsOperatorsMasksAndMissingValues) {
  struct Case {
    SampleValueStruct value;
    uint64_t warning, critical;
    char op;
    int32_t mask;
    int want;
  } cases[] = {
      {intSample(95), 80, 90, '>', 0, kConditionCritical},
      {intSample(85), 80, 90, '>', 0, kConditionWarning},
      {intSample(80), 80, 90, '>', 0, kConditionOk},  // strictly greater
      {intSample(95), 80, 90, '#', 0, kConditionOk},  // unknown operator
      {noValue(), 80, 90, '>', 0, kConditionWarning},
      {noValue(), 80, 90, '#', 0, kConditionWarning},
      {intSample(6), 0, 4, '=', 4, kConditionCritical},  // 6 & 4 == 4
      {intSample(6), 2, 9, '=', 0, kConditionOk},
      {intSample(5), 10, 3, '<', 0, kConditionWarning},
      {intSample(2), 10, 3, '<', 0, kConditionCritical},  // both: critical first
      {intSample(1), 1, 0, '!', 0, kConditionCritical},
      {intSample(0), 1, 0, '!', 0, kConditionWarning},
      {doubleSample(90.5), 80, 90, '>', 0, kConditionCritical},
      {doubleSample(0x100000006), 0, 6, '=', 0xFF, kConditionCritical},  // low word of the truncated double
  };
  for (const Case &c : cases)
    EXPECT_EQ(CTargets::AlarmState(c.value, intSample(c.warning), intSample(c.critical), static_cast<uint8_t>(c.op),
                                   c.mask),
              c.want)
        << c.op << " " << intOf(c.value);
}

TEST(AlarmState, ConditionWords) {
  // The words the windows say (a failed round is "Failure", as the Alarm
  // List and Properties show it), so a log line says what the screen shows.
  const char *words[] = {"Pending", "OK", "Critical", "Warning", "Stopped", "Starting", "Failure", "Unknown"};
  for (int code = -1; code < 7; ++code)
    EXPECT_EQ(CTargets::AlarmCondToText(intSample(static_cast<uint64_t>(static_cast<int64_t>(code)))), words[code + 1]);
  EXPECT_EQ(CTargets::AlarmCondToText(doubleSample(2.9)), "Warning");
  EXPECT_EQ(CTargets::AlarmCondToText(noValue()), "OK");
}

// One alarm target loaded by hand into a slot with its ring, evaluated with
// a clock that starts one hour after boot.
class HandleAlarmTest : public AquirerFixture {
 protected:
  void SetUp() override {
    AquirerFixture::SetUp();
    join();
    seq_ = load(kTarget);
    clock_.setTick(3600000);
    platform::clock::install(&clock_);
    actions_.Actions.resize(1);
    actions_.Actions[0] = {.ActionId = 5, .File = "mail.js", .OnAttempt = 3, .ReNotifyMins = 180, .Enabled = 1};
  }

  int load(int32_t targetId) {
    int seq = CTargets::FindNextTargetSeqID();
    {
      std::lock_guard lock(ktcore::state().mapLock);
      GlobalMapSlot *g = ktcore::maps::globalSlot(seq);
      ktcore::maps::setSlotTarget(seq, targetId);
      g->AquirerId = 1;
      g->LastRoundTime = 1796860800;
      std::strcpy(g->InfoText, "Result :95");
    }
    CTargets::AddTargetToHistoryList(seq);
    CTargets::PushValueV2(intSample(kConditionStarting), seq);
    return seq;
  }

  // One evaluation; true when the action ran.
  bool eval(uint64_t value, bool first = false, const char *host = "10.1.1.1") {
    clock_.advanceMs(1);  // each run leaves a new last-run time
    uint64_t before = actions_.Actions[0].LastRun;
    // The sample's text goes into the slot first, as every aquirer puts it.
    ktcore::SetTargetInfoText(seq_, ("Result :" + std::to_string(value)).c_str());
    CTargets::HandleAlarm(first, "disk", seq_, intSample(value), host, intSample(80), intSample(90), '>', "info",
                          false, actions_, 7, false, 0, 0, kConditionEvaluate);
    return actions_.Actions[0].LastRun != before;
  }

  int64_t condition(int back = 0) {
    SampleValueStruct s;
    uint32_t tick;
    CTargets::PullValueV2(s, tick, seq_, back);
    return static_cast<int64_t>(intOf(s));
  }

  static constexpr int32_t kTarget = 42;
  platform::clock::TestClock clock_;
  int seq_ = -1;
  ktcore::ActionStoreStruct actions_;
};

TEST_F(HandleAlarmTest, ConditionsChangeOkWarningCriticalOkWithLogAndNotification) {
  eval(10, true);
  eval(85);
  eval(95);
  eval(95);  // unchanged: no push, no announcement
  eval(10);
  EXPECT_EQ(condition(0), kConditionOk);
  EXPECT_EQ(condition(1), kConditionCritical);
  EXPECT_EQ(condition(2), kConditionWarning);
  EXPECT_EQ(condition(3), kConditionOk);
  EXPECT_EQ(condition(4), kConditionStarting);

  // Each line says the target's info text as the screen shows it (its
  // slot's), not the aquirer's own text handed to HandleAlarm ("info").
  const char *changes[][3] = {
      {"Starting", "OK", "10"}, {"OK", "Warning", "85"}, {"Warning", "Critical", "95"}, {"Critical", "OK", "10"}};
  for (auto &c : changes) {
    std::string line = std::string("Target 'disk' on host '10.1.1.1' status changed from '") + c[0] + "' to '" + c[1] +
                       "', info 'Result :" + c[2] + "', TargetID {42}";
    EXPECT_TRUE(log_->waitFor(line)) << line;
    EXPECT_EQ(log_->count(line), 1) << line;
    for (const std::string &l : log_->matching(line)) EXPECT_EQ(l.rfind("Info\tAlarm\t", 0), 0u) << l;
  }
  ASSERT_TRUE(eventually([&] { return messages(ktcore::MsgNotification).size() == 4u; }));
  std::vector<std::vector<uint8_t>> got = messages(ktcore::MsgNotification);
  const double want[] = {0, 2, 1, 0};
  const char *const infos[] = {"Result :10", "Result :85", "Result :95", "Result :10"};
  for (size_t k = 0; k < got.size(); ++k) {
    const std::vector<uint8_t> &m = got[k];
    ASSERT_EQ(m.size(), 1u + 1320u);
    const uint8_t *p = m.data() + 1;
    int32_t id;
    double cond;
    int32_t count;
    int64_t round;
    uint32_t ws;
    std::memcpy(&id, p + 0, 4);
    std::memcpy(&cond, p + 8, 8);
    std::memcpy(&count, p + 276, 4);
    std::memcpy(&round, p + 280, 8);
    std::memcpy(&ws, p + 1312, 4);
    EXPECT_EQ(id, 42);
    EXPECT_EQ(cond, want[k]);
    EXPECT_STREQ(reinterpret_cast<const char *>(p + 16), "10.1.1.1");
    EXPECT_STREQ(reinterpret_cast<const char *>(p + 288), infos[k]);
    EXPECT_EQ(round, 1796860800);
    EXPECT_EQ(ws, 7u);
    // The count as it stood when announced (before this sample was counted).
    const int32_t counts[] = {0, 0, 1, 2};
    EXPECT_EQ(count, counts[k]);
  }
}

TEST_F(HandleAlarmTest, ActionsRunAtTheAttemptThenAfterTheReNotifyTimeAndOnReturnToOk) {
  // First round, OK: a change from "Starting", so the action runs.
  EXPECT_TRUE(eval(10, true));
  // One hour after boot the re-notify time (180 min) has not passed: the
  // action waits for its third Critical sample.
  EXPECT_FALSE(eval(95));
  EXPECT_FALSE(eval(95));
  EXPECT_TRUE(eval(95));
  EXPECT_FALSE(eval(95));
  clock_.advanceMs(179 * 60000);
  EXPECT_FALSE(eval(95));
  clock_.advanceMs(60000);
  EXPECT_TRUE(eval(95));  // 180 minutes since the last run
  EXPECT_FALSE(eval(95));
  EXPECT_TRUE(eval(10));   // back to OK: at once
  EXPECT_FALSE(eval(10));  // OK and unchanged
  GlobalMapSlot g = globalSlot(seq_);
  EXPECT_EQ(g.AlarmCount, 0u);
}

TEST_F(HandleAlarmTest, OnAttemptZeroRunsOnlyByReNotificationAndReturnToOk) {
  actions_.Actions[0].OnAttempt = 0;
  actions_.Actions[0].ReNotifyMins = 1;
  eval(10, true);  // runs (changed to OK)
  clock_.advanceMs(1000);
  EXPECT_FALSE(eval(95));
  clock_.advanceMs(60000);
  EXPECT_TRUE(eval(95));
  EXPECT_TRUE(eval(10));
}

TEST_F(HandleAlarmTest, UptimeCountsSecondsAcrossTheTickWrap) {
  clock_.setTick(0xFFFFF000ull);  // 4 s before the 32-bit tick wraps
  eval(10, true);
  clock_.advanceMs(10000);
  eval(10);
  clock_.advanceMs(5000);
  eval(95);  // the time up to this sample counts for its condition
  uint32_t uptime[3];
  ASSERT_EQ(CTargets::GetTargetUptime(seq_, uptime), 0);
  EXPECT_EQ(uptime[kConditionOk], 10u);
  EXPECT_EQ(uptime[kConditionCritical], 5u);
  EXPECT_EQ(uptime[kConditionWarning], 0u);
}

TEST_F(HandleAlarmTest, AHostTestChangeRunsTheActionsOfTheHostsTargets) {
  int hostSeq = load(43);
  ktcore::RegisterHostCheck(hostSeq, 7, "10.1.1.1");
  CTargets::PushValueV2(intSample(kConditionOk), hostSeq);
  eval(10, true);
  EXPECT_FALSE(eval(95));  // count 1, host unchanged since the first evaluation
  CTargets::PushValueV2(intSample(kConditionCritical), hostSeq);
  EXPECT_TRUE(eval(95));   // count 2, but the host test changed
  // Another workspace's host test does not count.
  ktcore::UnregisterHostCheck(hostSeq, 7);
  ktcore::RegisterHostCheck(hostSeq, 8, "10.1.1.1");
  CTargets::PushValueV2(intSample(kConditionOk), hostSeq);
  actions_.Actions[0].OnAttempt = 99;
  EXPECT_FALSE(eval(95));
  ktcore::ClearHostChecks();
}

TEST_F(HandleAlarmTest, AFailedRoundIsAFailureAndGraphTargetsIgnoreIt) {
  eval(10, true);
  CTargets::HandleFailure(false, "disk", seq_, "10.1.1.1", 0, intSample(80), intSample(90), '>', "x", false, actions_,
                          7, false, 0, 0);
  EXPECT_EQ(condition(), kConditionOk);
  CTargets::HandleFailure(false, "disk", seq_, "10.1.1.1", 1, intSample(80), intSample(90), '>', "timed out", false,
                          actions_, 7, false, 0, 0);
  EXPECT_EQ(condition(), kConditionUnknown);
  EXPECT_TRUE(
      log_->waitFor("Target 'disk' on host '10.1.1.1' status changed from 'OK' to 'Failure', info 'timed out', TargetID {42}"));
}

// An aquirer's stop pushes "Stopped" and its start "Starting". The first
// evaluation after them that finds the condition from before the stop is no
// change of the alarm: it is announced from "Starting" and kept in the ring,
// but its count goes on and no action runs. A condition that differs from
// the one before the stop runs the actions as any change does.
TEST_F(HandleAlarmTest, AConditionThatResumesAfterARestartRunsNoAction) {
  constexpr uint64_t kOk = 10, kWarning = 85, kCritical = 95;
  const int64_t S = kConditionStopped, B = kConditionStarting;
  struct Case {
    const char *title;
    uint64_t before;
    std::vector<int64_t> marks;  // pushed between the two evaluations
    uint64_t after;
    bool runs;
    uint32_t count;  // AlarmCount after the evaluation after the restart
  } cases[] = {
      {"Critical, restart, Critical", kCritical, {S, B}, kCritical, false, 2},
      {"OK, restart, OK", kOk, {S, B}, kOk, false, 0},
      {"Critical, killed (no Stopped), Critical", kCritical, {B}, kCritical, false, 2},
      {"Critical, two restarts, Critical", kCritical, {S, B, S, B}, kCritical, false, 2},
      {"OK, restart, Critical", kOk, {S, B}, kCritical, true, 1},
      {"Critical, restart, OK", kCritical, {S, B}, kOk, true, 0},
      {"Warning, restart, Critical", kWarning, {S, B}, kCritical, true, 1},
      {"Critical, reload, Critical (no marks: unchanged)", kCritical, {}, kCritical, false, 2},
  };
  int32_t id = 60;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.title);
    const int seq = load(id++);
    ktcore::ActionStoreStruct actions = actions_;
    actions.Actions[0].OnAttempt = 1;
    auto eval = [&](uint64_t value, bool first) {
      clock_.advanceMs(1000);
      const uint64_t before = actions.Actions[0].LastRun;
      CTargets::HandleAlarm(first, "disk", seq, intSample(value), "10.1.1.1", intSample(80), intSample(90), '>',
                            "info", false, actions, 7, false, 0, 0, kConditionEvaluate);
      return actions.Actions[0].LastRun != before;
    };
    EXPECT_TRUE(eval(c.before, true));  // the first evaluation ever: a change from "Starting"
    for (int64_t m : c.marks) CTargets::PushValueV2(intSample(static_cast<uint64_t>(m)), seq);
    EXPECT_EQ(eval(c.after, !c.marks.empty()), c.runs);
    EXPECT_EQ(globalSlot(seq).AlarmCount, c.count);
    // The history keeps the marks and the evaluated condition after them.
    SampleValueStruct newest;
    uint32_t tick;
    CTargets::PullValueV2(newest, tick, seq, 0);
    EXPECT_EQ(static_cast<int64_t>(intOf(newest)), CTargets::AlarmState(intSample(c.after), intSample(80), intSample(90), '>', 0));
    if (!c.marks.empty()) {
      CTargets::PullValueV2(newest, tick, seq, 1);
      EXPECT_EQ(static_cast<int64_t>(intOf(newest)), kConditionStarting);
    }
  }
  // A count that goes on reaches a later attempt: Critical once before the
  // restart, the action on the third attempt runs on the second after it.
  const int seq = load(id);
  ktcore::ActionStoreStruct actions = actions_;  // OnAttempt 3
  auto eval = [&](bool first) {
    clock_.advanceMs(1000);
    const uint64_t before = actions.Actions[0].LastRun;
    CTargets::HandleAlarm(first, "disk", seq, intSample(kCritical), "10.1.1.1", intSample(80), intSample(90), '>',
                          "info", false, actions, 7, false, 0, 0, kConditionEvaluate);
    return actions.Actions[0].LastRun != before;
  };
  EXPECT_FALSE(eval(true));
  CTargets::PushValueV2(intSample(kConditionStopped), seq);
  CTargets::PushValueV2(intSample(kConditionStarting), seq);
  EXPECT_FALSE(eval(true));
  EXPECT_TRUE(eval(false));
  EXPECT_FALSE(eval(false));
}

// A round of an aquirer's alarm targets handed on together
// (DeliverAlarmRound) leaves every slot, ring, announcement and action as
// HandleAlarm and HandleFailure leave them for the same values target by
// target: first round, unchanged values, changes, failed rounds and a host
// check that changes.
TEST_F(HandleAlarmTest, ARoundTogetherMatchesTheTargetsOneByOne) {
  constexpr int kTargets = 2;
  const int32_t singleIds[kTargets] = {kTarget, 44}, roundIds[kTargets] = {50, 51};
  int singleSeqs[kTargets] = {seq_, load(44)};
  ktcore::AquirerTargets t;
  t.Host = "10.1.1.1";
  ktcore::ActionStoreStruct singleActions[kTargets];
  for (int j = 0; j < kTargets; ++j) {
    t.TargetIds.push_back(roundIds[j]);
    t.SeqIds.push_back(load(roundIds[j]));
    t.Names.push_back(j == 0 ? "disk" : "cpu");
    t.ValueKinds.push_back(kSampleKindUInt64);
    t.RateFlags.push_back(0);
    t.Consolidations.push_back(0);
    t.AlarmFlags.push_back(1);
    t.WarningValues.push_back(intSample(80));
    t.CriticalValues.push_back(intSample(90));
    t.Operators.push_back('>');
    t.HostChecks.push_back(0);
    t.Workspaces.push_back(7);
    t.Masks.push_back(0);
    t.ActionLists.push_back(actions_);
    singleActions[j] = actions_;
  }
  const int hostSeq = load(43);
  ktcore::RegisterHostCheck(hostSeq, 7, "10.1.1.1");
  CTargets::PushValueV2(intSample(kConditionOk), hostSeq);

  constexpr int64_t kFailed = -1;
  struct Round {
    int64_t values[kTargets];
    int64_t hostCondition;  // pushed into the host check's ring first; -1 none
    bool restart = false;   // "Stopped" and "Starting" pushed first, then a first round
  } rounds[] = {
      {{10, 95}, -1}, {{10, 95}, -1}, {{85, 95}, -1}, {{95, 95}, kConditionCritical}, {{kFailed, kFailed}, -1},
      {{95, 10}, -1}, {{95, 10}, kConditionOk},   {{95, 95}, -1},  {{95, 10}, -1, true}, {{95, 10}, -1},
      {{kFailed, 95}, -1, true}, {{kFailed, 95}, -1, true}, {{10, 10}, -1},
  };
  for (size_t r = 0; r < std::size(rounds); ++r) {
    const Round &round = rounds[r];
    const bool first = r == 0 || round.restart;
    clock_.advanceMs(1500);
    if (round.hostCondition >= 0) CTargets::PushValueV2(intSample(static_cast<uint64_t>(round.hostCondition)), hostSeq);
    if (round.restart) {
      for (int j = 0; j < kTargets; ++j) {
        for (int32_t seq : {singleSeqs[j], t.SeqIds[j]}) {
          CTargets::PushValueV2(intSample(kConditionStopped), seq);
          CTargets::PushValueV2(intSample(kConditionStarting), seq);
        }
      }
    }
    std::vector<ktcore::AlarmRoundValue> values(kTargets);
    for (int j = 0; j < kTargets; ++j) {
      const int64_t v = round.values[j];
      values[j].index = static_cast<size_t>(j);
      if (v == kFailed) {
        values[j].failed = true;
        // A round's failure text goes into the slots before its
        // announcement; HandleFailure puts its own there itself.
        ktcore::SetTargetInfoText(t.SeqIds[j], "timed out");
        CTargets::HandleFailure(first, t.Names[j], singleSeqs[j], "10.1.1.1", 1, intSample(80), intSample(90), '>',
                                "timed out", false, singleActions[j], 7, false, 0, 0);
        continue;
      }
      values[j].sample = intSample(static_cast<uint64_t>(v));
      values[j].haveText = true;
      std::snprintf(values[j].text, sizeof values[j].text, "Result :%d", static_cast<int>(v));
      ktcore::SetTargetInfoText(singleSeqs[j], values[j].text);
      CTargets::HandleAlarm(first, t.Names[j], singleSeqs[j], intSample(static_cast<uint64_t>(v)), "10.1.1.1",
                            intSample(80), intSample(90), '>', "info", false, singleActions[j], 7, false, 0, 0,
                            kConditionEvaluate);
    }
    ktcore::DeliverAlarmRound(t, values, "info", first);

    for (int j = 0; j < kTargets; ++j) {
      SCOPED_TRACE("round " + std::to_string(r) + ", target " + std::to_string(j));
      const GlobalMapSlot a = globalSlot(singleSeqs[j]), b = globalSlot(t.SeqIds[j]);
      EXPECT_EQ(a.RingHead, b.RingHead);
      for (int back = 0; back < 4; ++back) {
        SampleValueStruct sa, sb;
        uint32_t ta, tb;
        CTargets::PullValueV2(sa, ta, singleSeqs[j], back);
        CTargets::PullValueV2(sb, tb, t.SeqIds[j], back);
        EXPECT_EQ(intOf(sa), intOf(sb)) << back;
        EXPECT_EQ(sa.Kind, sb.Kind) << back;
      }
      EXPECT_EQ(a.AlarmCount, b.AlarmCount);
      EXPECT_EQ(a.LastAlarmTime, b.LastAlarmTime);
      EXPECT_EQ(a.HostCheckValue, b.HostCheckValue);
      for (int c = 0; c < 3; ++c) EXPECT_EQ(a.Uptime[c], b.Uptime[c]) << c;
      EXPECT_STREQ(a.InfoText, b.InfoText);
      EXPECT_EQ(singleActions[j].Actions[0].LastRun, t.ActionLists[j].Actions[0].LastRun);
    }
  }
  // The same announcements, in the same order for each target, with the
  // same conditions and counts.
  auto announced = [&](int32_t id) {
    std::vector<std::pair<double, int32_t>> out;
    for (const std::vector<uint8_t> &m : messages(ktcore::MsgNotification)) {
      int32_t got, count;
      double cond;
      std::memcpy(&got, m.data() + 1, 4);
      std::memcpy(&cond, m.data() + 1 + 8, 8);
      std::memcpy(&count, m.data() + 1 + 276, 4);
      if (got == id) out.emplace_back(cond, count);
    }
    return out;
  };
  for (int j = 0; j < kTargets; ++j) {
    ASSERT_TRUE(eventually([&] { return announced(singleIds[j]).size() >= 5u && announced(singleIds[j]).size() == announced(roundIds[j]).size(); }))
        << j;
    EXPECT_EQ(announced(singleIds[j]), announced(roundIds[j])) << j;
  }
  ktcore::ClearHostChecks();
}

TEST_F(HandleAlarmTest, WithoutAGlobalMapNothingHappens) {
  CTargets::UnmapAllHistoryMaps(0);
  CTargets::DestroyAllMaps();
  EXPECT_FALSE(eval(95, true));
  EXPECT_EQ(CTargets::PipeTargetStatus("disk", seq_, intSample(1), intSample(0), "h", "i", 7), 1);
}

}  // namespace
