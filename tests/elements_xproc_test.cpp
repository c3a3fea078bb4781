// Device state from real alarm notifications: this test process joins as a
// console would (app kind 1) with devices built from the stored targets; a
// polling app in another process (tests/ktpollapp, the aquirer app) turns
// one of a device's two alarm targets Critical, then Warning, then OK, and
// the 1320-byte notifications it announces drive the device's state lists,
// the targets' last conditions and - read back from the core - the same
// states again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

#include "console/config/element_table.h"
#include "console/config/target_table.h"
#include "console/elements/device_state.h"
#include "core/alarm.h"
#include "core/pipes.h"
#include "platform/registry.h"
#include "tests/app_join.h"
#include "tests/fake_aquirer.h"
#include "tests/polled_target.h"
#include "tests/test_root.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int32_t kWindow = 0xC3;
constexpr int32_t kAquirer = 5;
constexpr int32_t kQuiet = 51;  // stays OK
constexpr int32_t kMoving = 52;

// Notifications as the app pipe's instance thread hands them over.
class NotificationQueue {
 public:
  void push(const ktcore::AppMessage &m) {
    if (m.type != ktcore::MsgNotification) return;
    std::lock_guard<std::mutex> lock(mutex_);
    sizes_.push_back(m.payload.size());
    if (m.payload.size() == sizeof(AlarmNotificationStruct)) {
      AlarmNotificationStruct n;
      std::memcpy(&n, m.payload.data(), sizeof n);
      queue_.push_back(n);
    }
    cv_.notify_all();
  }
  // The next notification, waiting up to `ms`; false on time-out.
  bool pop(AlarmNotificationStruct &out, int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !queue_.empty(); })) return false;
    out = queue_.front();
    queue_.pop_front();
    return true;
  }
  std::vector<size_t> sizes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sizes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<AlarmNotificationStruct> queue_;
  std::vector<size_t> sizes_;
};

class ElementsXproc : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::registry::Key key;
    ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", key),
              platform::registry::Status::Success);
    key.writeString("HomePath", root_.path() + "/home/");
    platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Notifications", key);
  }
  void TearDown() override {
    if (joined_) kttest::LeaveAsApp(kWindow, appPipe_, true);
    if (aquirerApp_) {
      aquirerApp_->writeLine("quit");
      aquirerApp_->wait(40000);
    }
  }

  static void addTarget(int32_t id, bool master) { kttest::AddPolledTarget(kAquirer, id, "temp", true, master); }

  int32_t addDevice(int32_t workspace, const char *ip) {
    config::NewElementTexts texts;
    texts.IP = ip;
    config::ElementDefaults defaults;
    defaults.Workspace = workspace;
    return elements_.AddElement(config::kElementDevice, {100, 100, 140, 140}, texts, 0, defaults);
  }

  // Applies notifications as the console does (last condition, then the
  // devices) until each (target id, condition) of `wanted` has been applied.
  bool applyUntil(std::vector<std::pair<int32_t, int32_t>> wanted) {
    AlarmNotificationStruct n;
    while (!wanted.empty() && queue_.pop(n, 20000)) {
      elements::SetLastCondition(targets_, n.TargetId, n.Condition);
      elements::ApplyAlarmStateToDevices(elements_, n, [&](int32_t i) { changed_.push_back(i); });
      std::erase(wanted, std::make_pair(n.TargetId, static_cast<int32_t>(n.Condition)));
    }
    return wanted.empty();
  }

  // Waits (bounded) until the core's view of the device, rebuilt from the
  // rings and alarm times, equals its lists as the notifications left them.
  bool coreAgrees(int32_t device) {
    const config::DeviceRuntime &rt = *elements_.Slot(device)->Runtime;
    const auto want = std::make_tuple(rt.CriticalIds, rt.WarningIds, rt.UnknownIds);
    config::ElementSlot probe;
    probe.Type = config::kElementDevice;
    probe.Workspace = 3;
    probe.IP = "127.0.0.1";
    for (int waited = 0; waited < 10000; waited += 20) {
      elements::BuildDeviceRuntime(targets_, probe, elements::CoreTargetStates());
      if (std::make_tuple(probe.Runtime->CriticalIds, probe.Runtime->WarningIds, probe.Runtime->UnknownIds) == want)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  int32_t lastCondition(int32_t id) {
    int32_t index;
    EXPECT_TRUE(config::TargetIdToIndex(targets_, id, index));
    return targets_.Records[static_cast<size_t>(index)].AlarmCondition;
  }

  kttest::TestRoot root_;
  std::unique_ptr<kttest::Child> aquirerApp_;
  ktcore::AppPipeServer appPipe_;
  bool joined_ = false;
  NotificationQueue queue_;
  config::TargetTable targets_;
  config::ElementTable elements_;
  std::vector<int32_t> changed_;
};

TEST_F(ElementsXproc, DeviceStateFollowsAlarmNotificationsFromAPollingApp) {
  addTarget(kQuiet, true);
  addTarget(kMoving, false);
  kttest::setFakeValue(kQuiet, "10");
  kttest::setFakeValue(kMoving, "10");

  aquirerApp_ = std::make_unique<kttest::Child>("ktpollapp", std::vector<std::string>{"a1", "2"});
  ASSERT_TRUE(aquirerApp_->waitForLine("ready")) << aquirerApp_->output();
  ASSERT_EQ(kttest::JoinAsApp(kWindow, 1, appPipe_, [this](const ktcore::AppMessage &m) { queue_.push(m); }), 0);
  joined_ = true;

  config::LoadTargetTable(targets_);
  ASSERT_EQ(targets_.Count(), 2);
  elements_.BuildDeviceRuntime = [this](int32_t, config::ElementSlot &slot) {
    elements::BuildDeviceRuntime(targets_, slot, elements::CoreTargetStates());
  };
  const int32_t device = addDevice(3, "127.0.0.1");
  const int32_t elsewhere = addDevice(4, "127.0.0.1");  // same host, other workspace
  const config::DeviceRuntime &rt = *elements_.Slot(device)->Runtime;
  EXPECT_THAT(rt.TargetIds, ElementsAre(kQuiet, kMoving));
  EXPECT_THAT(rt.UnknownIds, ElementsAre(kQuiet, kMoving));  // nothing polls yet
  EXPECT_THAT(elements_.Slot(elsewhere)->Runtime->TargetIds, IsEmpty());

  ASSERT_EQ(ktcore::ServerPipeClient::instance().send(ktcore::buildRequest(ktcore::ReqSignalThreadStart, kAquirer, 0)),
            0);
  ASSERT_TRUE(applyUntil({{kQuiet, kConditionOk}, {kMoving, kConditionOk}}));
  EXPECT_THAT(rt.CriticalIds, IsEmpty());
  EXPECT_THAT(rt.WarningIds, IsEmpty());
  EXPECT_THAT(rt.UnknownIds, IsEmpty());
  EXPECT_TRUE(coreAgrees(device));

  struct Step {
    const char *value;
    int32_t condition;
    std::vector<int32_t> critical, warning;
  } steps[] = {
      {"95", kConditionCritical, {kMoving}, {}},
      {"85", kConditionWarning, {}, {kMoving}},
      {"10", kConditionOk, {}, {}},
  };
  for (const Step &s : steps) {
    changed_.clear();
    kttest::setFakeValue(kMoving, s.value);
    ASSERT_TRUE(applyUntil({{kMoving, s.condition}})) << s.value;
    EXPECT_EQ(rt.CriticalIds, s.critical) << s.value;
    EXPECT_EQ(rt.WarningIds, s.warning) << s.value;
    EXPECT_THAT(rt.UnknownIds, IsEmpty()) << s.value;
    EXPECT_EQ(rt.TargetIds.size(), 2u);
    EXPECT_EQ(rt.AlarmActive, s.condition != kConditionOk ? 1 : 0) << s.value;
    EXPECT_EQ(lastCondition(kMoving), s.condition);
    EXPECT_EQ(lastCondition(kQuiet), kConditionOk);
    EXPECT_THAT(changed_, ElementsAre(device)) << s.value;
    EXPECT_TRUE(coreAgrees(device)) << s.value;
    const config::DeviceRuntime &other = *elements_.Slot(elsewhere)->Runtime;
    EXPECT_TRUE(other.CriticalIds.empty() && other.WarningIds.empty() && other.UnknownIds.empty());
  }
  for (size_t size : queue_.sizes()) EXPECT_EQ(size, 1320u);
}

}  // namespace
