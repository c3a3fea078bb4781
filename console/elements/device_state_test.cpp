#include "console/elements/device_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "tests/fake_target_states.h"

namespace {

using ::testing::ElementsAre;
using Ids = std::vector<int32_t>;

class DeviceStateTest : public ::testing::Test {
 protected:
  // A target record of the table; the id map follows.
  config::TargetRecord &addTarget(int32_t id, uint8_t role, int32_t workspace, const char *host,
                                  int32_t aquirer = 1) {
    config::TargetRecord r;
    r.TargetId = id;
    r.Role = role;
    r.Workspace = workspace;
    r.AquirerId = aquirer;
    config::SetText(r.Host, host);
    targets_.Records.push_back(r);
    if (targets_.IdMapSize() <= id) targets_.IdMap.resize(static_cast<size_t>(id) + 1, -1);
    targets_.IdMap[static_cast<size_t>(id)] = targets_.Count() - 1;
    return targets_.Records.back();
  }
  int32_t addDevice(int32_t workspace, const char *ip, const char *fqdn, const char *community = nullptr) {
    const int32_t i = elements_.AllocElementSlot();
    config::ElementSlot &s = *elements_.Slot(i);
    s.Type = config::kElementDevice;
    s.Workspace = workspace;
    config::ReplaceElementString(ip, s.IP);
    config::ReplaceElementString(fqdn, s.FQDN);
    config::ReplaceElementString(community, s.HeadText);
    elements::BuildDeviceRuntime(targets_, s, states_);
    elements_.CommitElement(i, 0);
    return i;
  }
  config::DeviceRuntime &rt(int32_t i) { return *elements_.Slot(i)->Runtime; }
  AlarmNotificationStruct notice(int32_t id, double condition, const char *host, uint32_t workspace) {
    AlarmNotificationStruct n{};
    n.TargetId = id;
    n.Condition = condition;
    std::strncpy(n.Host, host, sizeof n.Host - 1);
    n.Workspace = workspace;
    return n;
  }

  config::TargetTable targets_;
  config::ElementTable elements_;
  kttest::FakeTargetStates states_;
};

TEST_F(DeviceStateTest, AttachesAlarmTargetsOfItsWorkspaceAndHost) {
  addTarget(1, elements::kRoleAlarm, 3, "10.0.0.5");
  addTarget(2, elements::kRoleAlarm, 4, "10.0.0.5");      // other workspace
  addTarget(3, elements::kRoleTracker, 3, "10.0.0.5");    // tracker
  addTarget(4, elements::kRoleGraph, 3, "10.0.0.5");      // graph target
  addTarget(5, elements::kRoleAlarm, 3, "10.0.0.6");      // other host
  addTarget(6, elements::kRoleAlarm, 3, "ROUTER.example");  // FQDN, other case
  addTarget(7, elements::kRoleAlarm, 3, "");                // no host
  addTarget(8, elements::kRoleAlarm, 3, "10.0.0.5");
  const int32_t d = addDevice(3, "10.0.0.5", nullptr);
  EXPECT_THAT(rt(d).TargetIds, ElementsAre(1, 8));
  const int32_t e = addDevice(3, "10.0.0.7", "router.EXAMPLE");
  EXPECT_THAT(rt(e).TargetIds, ElementsAre(6));
  const int32_t none = addDevice(3, nullptr, nullptr);
  EXPECT_TRUE(rt(none).TargetIds.empty());  // an empty host belongs to no device

  // The tracker target binds the device, waiting for its slot.
  ASSERT_TRUE(elements_.Slot(d)->Tracker);
  EXPECT_EQ(elements_.Slot(d)->Tracker->TrackerTargetId, 3);
  EXPECT_EQ(elements_.Slot(d)->Tracker->SequenceId, -1);
  EXPECT_EQ(elements_.Slot(d)->Tracker->LastPosition.Kind, kSampleKindNoValue);
  EXPECT_FALSE(elements_.Slot(e)->Tracker);
}

TEST_F(DeviceStateTest, StateFromTheCoreNeedsARunningAquirerAndAConditionChange) {
  struct Case {
    const char *what;
    int32_t code;
    uint32_t mode;
    bool changed;
    int32_t state;
  } cases[] = {
      {"critical", 1, 0, true, elements::kDeviceCritical},
      {"warning, five-minute mode", 2, 1, true, elements::kDeviceWarning},
      {"ok", 0, 0, true, elements::kDeviceOk},
      {"stopped code", 3, 0, true, elements::kDeviceUnknown},
      {"failure code", 5, 0, true, elements::kDeviceUnknown},
      {"pending code", -1, 0, true, elements::kDeviceUnknown},
      {"aquirer off", 1, 2, true, elements::kDeviceUnknown},
      {"never changed", 1, 0, false, elements::kDeviceUnknown},
  };
  int32_t id = 10;
  for (const Case &c : cases) {
    config::TargetRecord &t = addTarget(id, elements::kRoleAlarm, 3, "h", id);
    states_.setCondition(id, id, c.code);
    states_.modes[id] = c.mode;
    if (!c.changed) states_.changeTimes.erase(id);
    EXPECT_EQ(elements::TargetDeviceState(t, states_), c.state) << c.what;
    ++id;
  }
  // A target without a slot is Unknown.
  EXPECT_EQ(elements::TargetDeviceState(addTarget(99, elements::kRoleAlarm, 3, "h"), states_),
            elements::kDeviceUnknown);

  const int32_t d = addDevice(3, "h", nullptr);
  EXPECT_THAT(rt(d).TargetIds, ElementsAre(10, 11, 12, 13, 14, 15, 16, 17, 99));
  EXPECT_THAT(rt(d).CriticalIds, ElementsAre(10));
  EXPECT_THAT(rt(d).WarningIds, ElementsAre(11));
  EXPECT_THAT(rt(d).UnknownIds, ElementsAre(13, 14, 15, 16, 17, 99));
}

TEST_F(DeviceStateTest, ATargetMovesBetweenListsAndIsInAtMostOne) {
  addTarget(1, elements::kRoleAlarm, 3, "h");
  addTarget(2, elements::kRoleAlarm, 3, "h");
  const int32_t d = addDevice(3, "h", nullptr);
  EXPECT_THAT(rt(d).UnknownIds, ElementsAre(1, 2));  // nothing runs yet
  struct Step {
    int32_t id, state;
    Ids critical, warning, unknown;
  } steps[] = {
      {1, 1, {1}, {}, {2}},
      {2, 1, {1, 2}, {}, {}},
      {1, 1, {1, 2}, {}, {}},  // already there: not twice
      {1, 2, {2}, {1}, {}},
      {1, 0, {2}, {}, {}},
      {2, 7, {}, {}, {2}},     // any other code is Unknown
      {2, -1, {}, {}, {2}},
      {5, 1, {}, {}, {2}},     // not attached: nothing
      {2, 0, {}, {}, {}},
  };
  for (const Step &s : steps) {
    EXPECT_EQ(elements::SetDeviceTargetState(s.id, *elements_.Slot(d), s.state), 0);
    EXPECT_EQ(rt(d).CriticalIds, s.critical) << s.id << "->" << s.state;
    EXPECT_EQ(rt(d).WarningIds, s.warning) << s.id << "->" << s.state;
    EXPECT_EQ(rt(d).UnknownIds, s.unknown) << s.id << "->" << s.state;
  }
}

TEST_F(DeviceStateTest, NotificationsReachDevicesOfTheirWorkspaceAndHost) {
  addTarget(1, elements::kRoleAlarm, 3, "host.example");
  const int32_t byFqdn = addDevice(3, "10.0.0.1", "Host.Example");
  const int32_t byIp = addDevice(3, "host.example", nullptr);
  const int32_t otherWs = addDevice(4, "10.0.0.1", "host.example");
  Ids heard;
  auto changed = [&](int32_t i) { heard.push_back(i); };

  elements::ApplyAlarmStateToDevices(elements_, notice(1, 1.0, "HOST.example", 3), changed);
  EXPECT_THAT(heard, ElementsAre(byFqdn, byIp));
  EXPECT_THAT(rt(byFqdn).CriticalIds, ElementsAre(1));
  EXPECT_THAT(rt(byIp).CriticalIds, ElementsAre(1));
  EXPECT_EQ(rt(byFqdn).AlarmActive, 1);
  EXPECT_TRUE(rt(otherWs).CriticalIds.empty());
  EXPECT_EQ(rt(otherWs).AlarmActive, 0);

  elements::ApplyAlarmStateToDevices(elements_, notice(1, 2.9, "host.example", 3));  // truncated: Warning
  EXPECT_TRUE(rt(byFqdn).CriticalIds.empty());
  EXPECT_THAT(rt(byFqdn).WarningIds, ElementsAre(1));
  elements::ApplyAlarmStateToDevices(elements_, notice(1, 0.0, "host.example", 3));
  EXPECT_TRUE(rt(byFqdn).WarningIds.empty());
  EXPECT_EQ(rt(byFqdn).AlarmActive, 0);
  elements::ApplyAlarmStateToDevices(elements_, notice(1, 1e300, "host.example", 3));  // no code: Unknown
  EXPECT_THAT(rt(byFqdn).UnknownIds, ElementsAre(1));
  EXPECT_EQ(rt(byFqdn).AlarmActive, 1);

  // The last condition, truncated; an unknown id is refused.
  EXPECT_TRUE(elements::SetLastCondition(targets_, 1, 2.7));
  EXPECT_EQ(targets_.Records[0].AlarmCondition, 2);
  EXPECT_FALSE(elements::SetLastCondition(targets_, 2, 1));
  EXPECT_FALSE(elements::SetLastCondition(targets_, -1, 1));
}

TEST_F(DeviceStateTest, LastConditionsOfAlarmTargetsComeFromTheirNewestSample) {
  addTarget(1, elements::kRoleAlarm, 3, "h");
  addTarget(2, elements::kRoleGraph, 3, "h");
  addTarget(3, elements::kRoleAlarm, 3, "h");
  states_.setCondition(1, 1, 2);
  states_.setCondition(2, 2, 1);
  targets_.Records[1].AlarmCondition = 9;
  elements::RefreshLastConditions(targets_, states_);
  EXPECT_EQ(targets_.Records[0].AlarmCondition, 2);
  EXPECT_EQ(targets_.Records[1].AlarmCondition, 9);  // a graph target keeps its value
  EXPECT_EQ(targets_.Records[2].AlarmCondition, 0);  // no sample
}

// States that answer from any thread: a large table's rows are shared out
// among threads, and every row still gets its own target's condition (none
// skipped at a share's edge, none given a neighbour's).
TEST_F(DeviceStateTest, ALargeTablesLastConditionsAreEachRowsOwnWhenSharedOut) {
  struct AnyThreadStates : kttest::FakeTargetStates {
    bool AnswersFromAnyThread() const override { return true; }
  } states;
  constexpr int32_t kRows = 33001;  // up to four shares, the last one shorter
  for (int32_t id = 0; id < kRows; ++id) {
    config::TargetRecord &r = addTarget(id, id % 7 == 3 ? elements::kRoleGraph : elements::kRoleAlarm, 1, "h");
    r.AlarmCondition = -5;
    if (id % 5 != 4) states.setCondition(id, 100000 + id, id % 3);
  }
  elements::RefreshLastConditions(targets_, states);
  int wrong = 0;
  for (int32_t id = 0; id < kRows; ++id) {
    const int32_t want = id % 7 == 3 ? -5 : id % 5 == 4 ? 0 : id % 3;
    if (targets_.Records[static_cast<size_t>(id)].AlarmCondition != want && wrong++ < 5)
      ADD_FAILURE() << "row " << id << ": " << targets_.Records[static_cast<size_t>(id)].AlarmCondition << ", want "
                    << want;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(DeviceStateTest, DetachingATargetFromOneDeviceOrFromAll) {
  addTarget(1, elements::kRoleAlarm, 3, "h");
  addTarget(2, elements::kRoleAlarm, 3, "h");
  addTarget(9, elements::kRoleTracker, 3, "h");
  const int32_t a = addDevice(3, "h", nullptr);
  const int32_t b = addDevice(3, "h", nullptr);
  elements::SetDeviceTargetState(1, *elements_.Slot(a), 1);
  elements::SetDeviceTargetState(1, *elements_.Slot(b), 2);

  Ids heard;
  auto changed = [&](int32_t i) { heard.push_back(i); };
  elements::DetachTargetFromDevices(elements_, 1, a, changed);
  EXPECT_THAT(rt(a).TargetIds, ElementsAre(2));
  EXPECT_TRUE(rt(a).CriticalIds.empty());
  EXPECT_THAT(rt(b).WarningIds, ElementsAre(1));  // the other device keeps it
  EXPECT_THAT(heard, ElementsAre(a));

  // One device: a tracker binding stops following; every device: it goes.
  elements::DetachTargetFromDevices(elements_, 9, a);
  ASSERT_TRUE(elements_.Slot(a)->Tracker);
  EXPECT_EQ(elements_.Slot(a)->Tracker->TrackerTargetId, -1);
  heard.clear();
  elements::DetachTargetFromDevices(elements_, 9, -1, changed);
  EXPECT_FALSE(elements_.Slot(b)->Tracker);
  EXPECT_TRUE(heard.empty());
  elements::DetachTargetFromDevices(elements_, 1, -1, changed);
  EXPECT_THAT(rt(b).TargetIds, ElementsAre(2));
  EXPECT_TRUE(rt(b).WarningIds.empty());
  EXPECT_THAT(heard, ElementsAre(b));
}

TEST_F(DeviceStateTest, RefreshDevicesForTargetRecollectsDevicesOfItsHost) {
  addTarget(1, elements::kRoleAlarm, 3, "h");
  const int32_t a = addDevice(3, "h", nullptr);
  const int32_t other = addDevice(3, "g", nullptr);
  addTarget(2, elements::kRoleAlarm, 3, "h");
  Ids heard;
  EXPECT_EQ(elements::RefreshDevicesForTarget(elements_, targets_, 2, [&](int32_t i) { heard.push_back(i); }), 0);
  EXPECT_THAT(rt(a).TargetIds, ElementsAre(1, 2));
  EXPECT_THAT(heard, ElementsAre(a));
  EXPECT_TRUE(rt(other).TargetIds.empty());
  EXPECT_EQ(elements::RefreshDevicesForTarget(elements_, targets_, 7, {}), 1);
}

TEST_F(DeviceStateTest, FrontEndActionStatesTakeTheWorstCondition) {
  // Actions 40, 41, 42, 43 at table indexes 0-3; action 50 is not in the table.
  auto indexOf = [](int32_t id) { return id >= 40 && id <= 43 ? id - 40 : -1; };
  auto target = [&](int32_t id, int32_t workspace, int32_t condition,
                    std::vector<config::TargetNotificationEntry> actions) {
    config::TargetRecord &t = addTarget(id, elements::kRoleAlarm, workspace, "h");
    t.AlarmCondition = condition;
    t.Actions = std::move(actions);
  };
  target(1, 3, 1, {{40, 0, 1}, {50, 0, 1}});
  target(2, 3, 2, {{40, 0, 1}, {41, 0, 1}});
  target(3, 3, 0, {{42, 0, 1}, {41, 1, 1}});  // a back-end entry counts for nothing
  target(4, 3, 3, {{42, 0, 1}, {43, 0, 0}});  // Stopped is "other"; a disabled entry counts for nothing
  target(5, 4, 1, {{43, 0, 1}});              // another workspace
  std::vector<int32_t> states{7, 7};
  elements::ComputeFrontEndActionStates(targets_, 3, 4, indexOf, states);
  EXPECT_THAT(states, ElementsAre(4, 3, 2, 0));
  elements::ComputeFrontEndActionStates(targets_, 3, 0, indexOf, states);
  EXPECT_TRUE(states.empty());
}

TEST_F(DeviceStateTest, HostCommunityPrefersADevicesCommunity) {
  config::SetText(addTarget(1, elements::kRoleAlarm, 3, "10.0.0.5").Community, "from-target");
  config::SetText(addTarget(2, elements::kRoleGraph, 3, "other").Community, "other-target");
  addDevice(3, "10.0.0.9", "10.0.0.5", "by-fqdn-but-has-ip");  // its IP is the name compared
  addDevice(3, "10.0.0.5", nullptr, nullptr);                   // no community
  std::string out = "unchanged";
  EXPECT_EQ(elements::FindHostCommunity(elements_, targets_, "10.0.0.5", out), 0);
  EXPECT_EQ(out, "from-target");
  addDevice(3, nullptr, "10.0.0.5", "by-fqdn");
  addDevice(3, "10.0.0.5", nullptr, "by-ip");
  EXPECT_EQ(elements::FindHostCommunity(elements_, targets_, "10.0.0.5", out), 0);
  EXPECT_EQ(out, "by-fqdn");  // the first device in table order
  EXPECT_EQ(elements::FindHostCommunity(elements_, targets_, "OTHER", out), 0);
  EXPECT_EQ(out, "other-target");
  out = "unchanged";
  EXPECT_EQ(elements::FindHostCommunity(elements_, targets_, "nobody", out), 1);
  EXPECT_EQ(elements::FindHostCommunity(elements_, targets_, "", out), 1);
  EXPECT_EQ(out, "unchanged");
}

}  // namespace
