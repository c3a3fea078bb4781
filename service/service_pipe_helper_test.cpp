// What the service does with each app-pipe message, with the model and the
// alerter replaced by recorders; and the DisableActions setting.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/shared_app_table.h"
#include "platform/registry.h"
#include "service/service_hooks.h"
#include "service/service_pipe_helper.h"
#include "service/service_state.h"
#include "tests/log_reader.h"
#include "tests/test_root.h"

namespace ktservice {
namespace {

namespace reg = platform::registry;

struct RecordingModel : ServiceModel {
  void Load() override {}
  void LoadServiceGraphsAndElements() override {}
  void AttachDevices() override {}
  std::vector<int32_t> StartConditionRefresh() override { return {}; }
  void FinishConditionRefresh(std::span<const int32_t>, std::span<const int32_t>) override {}
  bool SetLastCondition(int32_t targetId, int32_t condition) override {
    conditions.push_back({targetId, condition});
    return targetId == 4;
  }
  void ApplyAlarmNotification(const uint8_t *n) override {
    int32_t id;
    std::memcpy(&id, n, 4);
    notified.push_back(id);
  }
  void ApplyItemDirtyQueue(int kind, ItemDirtyQueue &queue) override {
    applied.push_back({kind, queue.count()});
    queue.clear();
  }
  void ReloadWebModel() override {
    ++reloads;
    FreeItemDirtyQueues();
  }
  PlanInput Plans() override { return {}; }
  std::vector<std::pair<int32_t, int32_t>> conditions, applied;
  std::vector<int32_t> notified;
  int reloads = 0;
};

struct RecordingAlerter : ServiceAlerter {
  void StateTracker(const uint8_t *) override { ++tracked; }
  void SeedStateTracker() override {}
  void StartupAlerter(bool restart) override { restarts += restart ? 1 : 0; }
  void DisableAlerter() override {}
  void CloseListener() override {}
  int tracked = 0, restarts = 0;
};

std::vector<uint8_t> le32(std::vector<uint8_t> m, int32_t v) {
  for (int i = 0; i < 4; ++i) m.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  return m;
}
std::vector<uint8_t> dirty(uint8_t kind, int32_t id, uint8_t change) {
  std::vector<uint8_t> m = le32({16, 16, kind}, id);
  m.push_back(change);
  return m;
}
std::vector<uint8_t> notification(int32_t targetId, double condition) {
  std::vector<uint8_t> m(1 + 1320, 0);
  m[0] = 3;
  std::memcpy(&m[1], &targetId, 4);
  std::memcpy(&m[9], &condition, 8);
  return m;
}

class ServicePipes : public ::testing::Test {
 protected:
  void SetUp() override {
    reg::Key key;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", key), reg::Status::Success);
    key.writeString("HomePath", root_.path() + "/home/");
    setServiceHooks({&model_, &alerter_, nullptr});
    InitItemDirtyQueues();
  }
  void TearDown() override {
    setServiceHooks({});
    FreeItemDirtyQueues();
  }
  void receive(const std::vector<uint8_t> &m) { ServicePipeHelper::PipingReceived(seq_++, m); }
  int32_t postsRec() { return GetSharedAppTable()->PostsRec; }

  kttest::TestRoot root_;
  RecordingModel model_;
  RecordingAlerter alerter_;
  uint32_t seq_ = 0;
};

// The service's requests fail with its own text; a disconnect request with
// no aquirer app to read it is not sent at all.
TEST_F(ServicePipes, RequestsFailWithTheServicesTextAndUnreadOnesAreSkipped) {
  kttest::LogReader log;
  struct Case {
    const char *name;
    int (*send)();
    int result;
    int failures;  // "Client Send Message" lines after the call
  };
  const Case cases[] = {
      {"start request", [] { return ServicePipeHelper::SignalThreadStart(3, 0); }, 1, 1},
      {"disconnect request", [] { return ServicePipeHelper::RequestServerDisconnect(kServiceWindow); }, 0, 1},
      {"reload request", [] { return ServicePipeHelper::SignalThreadReload(3); }, 1, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.send(), c.result);
    EXPECT_EQ(log.waitForCount("Client Send Message: failed to pipe message, Error: 6.", c.failures), c.failures);
  }
  EXPECT_EQ(log.count("Client failed to pipe message"), 0);
}

TEST_F(ServicePipes, ItemDirtyPairsAreQueuedOnceAndTheHundredAndFirstAppliesTheQueue) {
  auto &q = itemDirtyQueues();
  receive(dirty(2, 7, 0));
  receive(dirty(2, 7, 0));
  receive(dirty(2, 7, 1));
  ASSERT_EQ(q[2].count(), 2);
  EXPECT_EQ(q[2].ids(), (std::vector<int32_t>{7, 7}));
  EXPECT_EQ(q[2].changes(), (std::vector<uint8_t>{0, 1}));
  for (int i = 0; i < 98; ++i) receive(dirty(0, i, 0));
  EXPECT_EQ(q[0].count(), 98);
  receive(dirty(0, 97, 0));  // already queued: still 98
  receive(dirty(0, 98, 0));
  receive(dirty(0, 99, 0));
  EXPECT_TRUE(model_.applied.empty());
  EXPECT_EQ(q[0].count(), 100);
  receive(dirty(0, 100, 0));
  EXPECT_EQ(model_.applied, (std::vector<std::pair<int32_t, int32_t>>{{0, 101}}));
  EXPECT_EQ(q[0].count(), 0);
  EXPECT_EQ(q[2].count(), 2);  // other kinds wait

  // Kind 5 reloads the model (and frees the queues); 255 and 7 do nothing.
  receive(dirty(5, -1, 255));
  EXPECT_EQ(model_.reloads, 1);
  EXPECT_EQ(q[2].count(), 0);
  int32_t before = postsRec();
  receive(dirty(255, -1, 0));
  receive(dirty(7, 3, 0));
  EXPECT_EQ(postsRec(), before + 2);
  for (auto &k : q) EXPECT_EQ(k.count(), 0);
}

TEST_F(ServicePipes, BandGraphIsReadAgainOnKindSix) {
  reg::Key key;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", key), reg::Status::Success);
  key.writeDword("BandGraphID", 12);
  receive(dirty(6, 0, 0));
  EXPECT_EQ(globals().ServiceBandGraphId.load(), 12);
  key.deleteValue("BandGraphID");
  receive(dirty(6, 0, 0));
  EXPECT_EQ(globals().ServiceBandGraphId.load(), -1);
}

TEST_F(ServicePipes, NotificationsReachTrackerAndModelAlsoForUnknownTargets) {
  receive(notification(4, 2.0));
  receive(notification(9, 1.7));    // not held by the model: still tracked and applied
  receive(notification(5, -1e300)); // no 32-bit condition: kept as -1
  EXPECT_EQ(alerter_.tracked, 3);
  EXPECT_EQ(model_.notified, (std::vector<int32_t>{4, 9, 5}));
  EXPECT_EQ(model_.conditions, (std::vector<std::pair<int32_t, int32_t>>{{4, 2}, {9, 1}, {5, -1}}));
  // A notification cut short is dropped before anything sees it.
  std::vector<uint8_t> shortOne = notification(4, 1.0);
  shortOne.resize(100);
  receive(shortOne);
  EXPECT_EQ(alerter_.tracked, 3);
}

// Every message is counted as received, types 10 and 19 included (they mean
// nothing to the service, but the aquirer app counted them as sent).
TEST_F(ServicePipes, EveryTypeIsCountedAsReceived) {
  struct Case {
    std::vector<uint8_t> message;
    int counted;
  } cases[] = {
      {{4}, 1}, {{18}, 1}, {{10}, 1}, {{19}, 1}, {{13}, 1}, {{0}, 1}, {{20}, 1}, {{17, 0}, 1},
  };
  for (const Case &c : cases) {
    int32_t before = postsRec();
    receive(c.message);
    EXPECT_EQ(postsRec(), before + c.counted) << "type " << int(c.message[0]);
  }
  EXPECT_EQ(alerter_.restarts, 1);
}

TEST_F(ServicePipes, DisableActionsReadsOnlyAsOneByte) {
  EXPECT_TRUE(ReadDisableActions());  // no key
  reg::Key key;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\KeltraneService", key), reg::Status::Success);
  EXPECT_TRUE(ReadDisableActions());  // no value
  uint8_t one = 1, zero = 0;
  key.writeBinary("DisableActions", &one, 1);
  EXPECT_FALSE(ReadDisableActions());
  key.writeBinary("DisableActions", &zero, 1);
  EXPECT_TRUE(ReadDisableActions());
  key.writeDword("DisableActions", 1);  // four bytes: counts as missing
  EXPECT_TRUE(ReadDisableActions());
}

}  // namespace
}  // namespace ktservice
