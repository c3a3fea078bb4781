#include "console/config/target_table.h"

#include <algorithm>
#include <cstring>

#include "console/config/aquirer_lists.h"
#include "console/config/config_test_fixture.h"
#include "console/config/console_model.h"

namespace config {
namespace {

class TargetTableTest : public testing::StoreTest {
 protected:
  // Stores a record whose own id and aquirer fields deliberately disagree
  // with the lists, titled by its id.
  void PutRecord(int32_t id) {
    TargetRecord r;
    r.MasterId = -1;
    r.AquirerId = 999;
    SetText(r.Title, "t" + std::to_string(id));
    const auto bytes = SerializeTargetRecord(r);
    Current().writeBinary(ValueName("Target", id), bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  void PutAquirer(int32_t a, std::initializer_list<int32_t> targets) {
    PutList(ValueName("Thread", a, "NumTargets"), ValueName("Thread", a, "TargetIDs"), targets);
    for (int32_t t : targets) PutRecord(t);
  }
  static std::vector<std::pair<int32_t, int32_t>> Order(const TargetTable &t) {
    std::vector<std::pair<int32_t, int32_t>> out;  // (aquirer, target)
    for (const auto &r : t.Records) out.emplace_back(r.AquirerId, r.TargetId);
    return out;
  }
  using Order_t = std::vector<std::pair<int32_t, int32_t>>;
};

TEST_F(TargetTableTest, LoadsInAquirerOrderWithIdsFromTheLists) {
  PutList("NumberThreads", "ThreadIDs", {3, 1});
  PutAquirer(3, {5, 2});
  PutAquirer(1, {0});
  TargetTable t;
  LoadTargetTable(t);
  EXPECT_EQ(Order(t), (Order_t{{3, 5}, {3, 2}, {1, 0}}));
  EXPECT_EQ(t.IdMap, (std::vector<int32_t>{2, -1, 1, -1, -1, 0}));
  EXPECT_EQ(TextOf(t.Records[0].Title), "t5");
  int32_t index = -1;
  ASSERT_TRUE(TargetIdToIndex(t, 2, index));
  EXPECT_EQ(index, 1);
  for (int32_t bad : {-1, 1, 6, 100}) EXPECT_FALSE(TargetIdToIndex(t, bad, index)) << bad;
}

TEST_F(TargetTableTest, ListedIdsNoMapCanHoldAreSkipped) {
  struct Case {
    std::initializer_list<int32_t> targets;
    Order_t order;
    int32_t mapSize;
  };
  const Case cases[] = {
      {{1, 0x7FFFFFFF}, {{0, 1}}, 2},
      {{kMaxTargetId + 1, -2, 3}, {{0, 3}}, 4},
      {{kMaxTargetId}, {{0, kMaxTargetId}}, kMaxTargetId + 1},
  };
  for (const Case &c : cases) {
    PutList("NumberThreads", "ThreadIDs", {0});
    PutAquirer(0, c.targets);
    TargetTable t;
    LoadTargetTable(t);
    EXPECT_EQ(Order(t), c.order);
    EXPECT_EQ(t.IdMapSize(), c.mapSize);
    ReloadTargetTable(t);
    EXPECT_EQ(Order(t), c.order);
  }
}

TEST_F(TargetTableTest, EmptyStoreLoadsAnEmptyTable) {
  TargetTable t;
  t.Records.resize(2);
  t.IdMap = {0, 1};
  LoadTargetTable(t);
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(t.IdMapSize(), 0);
  int32_t index = -1;
  EXPECT_FALSE(TargetIdToIndex(t, 0, index));
  EXPECT_EQ(AllocateTargetId(t), 0);
}

TEST_F(TargetTableTest, ListsFailingTheSizeTestLoadNothing) {
  // "ThreadIDs" of 8 bytes while "NumberThreads" is 3: no target at all.
  PutAquirer(1, {0, 1});
  auto key = Current();
  const auto two = Ids({1, 2});
  key.writeDword("NumberThreads", 3);
  key.writeBinary("ThreadIDs", two.data(), 8);
  TargetTable t;
  LoadTargetTable(t);
  EXPECT_EQ(t.Count(), 0);

  // One bad target list: only that aquirer's targets are missing.
  PutList("NumberThreads", "ThreadIDs", {1, 2});
  PutAquirer(2, {7});
  key.writeDword("Thread2NumTargets", 2);
  LoadTargetTable(t);
  EXPECT_EQ(Order(t), (Order_t{{1, 0}, {1, 1}}));
  EXPECT_EQ(t.IdMapSize(), 2);
}

TEST_F(TargetTableTest, ATargetListedTwiceMapsToItsLaterEntry) {
  PutList("NumberThreads", "ThreadIDs", {1, 2});
  PutAquirer(1, {0, 1});
  PutAquirer(2, {0, 1});
  TargetTable t;
  LoadTargetTable(t);
  EXPECT_EQ(t.Count(), 4);
  EXPECT_EQ(t.IdMap, (std::vector<int32_t>{2, 3}));
  // Four records but a map of two: the allocator must stay inside the map.
  EXPECT_EQ(AllocateTargetId(t), 2);
}

// A table large enough to be read by several threads: every record is its
// own target's (none skipped or doubled where one reader's share ends), in
// list order, and a reload reads the same.
TEST_F(TargetTableTest, ALargeTableReadInSharesHoldsEachTargetsOwnRecord) {
  const std::vector<std::pair<int32_t, int32_t>> aquirers = {{7, 9001}, {2, 6000}, {5, 1390}};  // id, targets
  std::vector<int32_t> threadIds;
  std::vector<Order_t::value_type> want;
  {
    platform::registry::Transaction bulk(platform::registry::Hive::User);
    auto key = Current();
    int32_t next = 0;
    for (const auto &[a, n] : aquirers) {
      threadIds.push_back(a);
      std::vector<int32_t> ids;
      for (int32_t i = 0; i < n; ++i, ++next) {
        ids.push_back(next);
        want.emplace_back(a, next);
        // The record's first bytes only (a shorter value fills the start):
        // its object id names it.
        TargetRecord r;
        r.Workspace = next % 11;
        SetText(r.ObjectId, ".1.3." + std::to_string(next));
        const auto bytes = SerializeTargetRecord(r);
        key.writeBinary(ValueName("Target", next), bytes.data(), static_cast<uint32_t>(kTargetOffMaxValue));
      }
      key.writeDword(ValueName("Thread", a, "NumTargets"), static_cast<uint32_t>(ids.size()));
      key.writeBinary(ValueName("Thread", a, "TargetIDs"), ids.data(), static_cast<uint32_t>(ids.size() * 4));
    }
    key.writeDword("NumberThreads", static_cast<uint32_t>(threadIds.size()));
    key.writeBinary("ThreadIDs", threadIds.data(), static_cast<uint32_t>(threadIds.size() * 4));
    ASSERT_EQ(bulk.commit(), platform::registry::Status::Success);
  }
  TargetTable t;
  LoadTargetTable(t);
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(Order(t), want) << "pass " << pass;
    ASSERT_EQ(t.IdMapSize(), static_cast<int32_t>(want.size()));
    int wrong = 0;
    for (int32_t id = 0; id < t.IdMapSize(); ++id) {
      const TargetRecord &r = t.Records[static_cast<size_t>(id)];
      if ((t.IdMap[static_cast<size_t>(id)] != id || TextOf(r.ObjectId) != ".1.3." + std::to_string(id) ||
           r.Workspace != id % 11) &&
          wrong++ < 5)
        ADD_FAILURE() << "pass " << pass << ", target " << id << ": index " << t.IdMap[static_cast<size_t>(id)]
                      << ", object id " << TextOf(r.ObjectId) << ", workspace " << r.Workspace;
    }
    EXPECT_EQ(wrong, 0);
    // Nothing held in memory: a reload reads every record again.
    std::fill(t.IdMap.begin(), t.IdMap.end(), -1);
    ReloadTargetTable(t);
  }
}

// An aquirer's targets name one host and community: a large table holds
// them once between neighbouring records instead of a copy a record, yet
// every record reads its own stored text (one of another host among them,
// a missing one as empty), and an edit of one record's host leaves its
// neighbours' as they were.
TEST_F(TargetTableTest, AnAquirersTargetsHoldTheirHostAndCommunityOnce) {
  const std::vector<int32_t> aquirers = {3, 8};
  constexpr int32_t kPerAquirer = 9000;
  auto hostOf = [](int32_t a, int32_t id) { return id == 4321 ? std::string("other.example") : "10.0.0." + std::to_string(a); };
  std::vector<int32_t> threadIds;
  {
    platform::registry::Transaction bulk(platform::registry::Hive::User);
    auto key = Current();
    int32_t next = 0;
    for (int32_t a : aquirers) {
      threadIds.push_back(a);
      std::vector<int32_t> ids;
      for (int32_t i = 0; i < kPerAquirer; ++i, ++next) {
        ids.push_back(next);
        if (next == 12345) continue;  // listed, never stored
        TargetRecord r;
        SetText(r.Host, hostOf(a, next));
        SetText(r.Community, "public" + std::to_string(a));
        SetText(r.ObjectId, ".1.3." + std::to_string(next));
        const auto bytes = SerializeTargetRecord(r);
        key.writeBinary(ValueName("Target", next), bytes.data(), static_cast<uint32_t>(bytes.size()));
      }
      key.writeDword(ValueName("Thread", a, "NumTargets"), static_cast<uint32_t>(ids.size()));
      key.writeBinary(ValueName("Thread", a, "TargetIDs"), ids.data(), static_cast<uint32_t>(ids.size() * 4));
    }
    key.writeDword("NumberThreads", static_cast<uint32_t>(threadIds.size()));
    key.writeBinary("ThreadIDs", threadIds.data(), static_cast<uint32_t>(threadIds.size() * 4));
    ASSERT_EQ(bulk.commit(), platform::registry::Status::Success);
  }
  TargetTable t;
  LoadTargetTable(t);
  ASSERT_EQ(t.Count(), 2 * kPerAquirer);
  int wrong = 0, copies = 0;
  for (int32_t id = 0; id < t.Count(); ++id) {
    const TargetRecord &r = t.Records[static_cast<size_t>(id)];
    const int32_t a = r.AquirerId;
    const std::string host = id == 12345 ? "" : hostOf(a, id), community = id == 12345 ? "" : "public" + std::to_string(a);
    if ((TextOf(r.Host) != host || TextOf(r.Community) != community) && wrong++ < 5)
      ADD_FAILURE() << "target " << id << ": host " << TextOf(r.Host) << ", community " << TextOf(r.Community);
    if (id > 0 && TextOf(r.Host) == TextOf(t.Records[static_cast<size_t>(id - 1)].Host) && !host.empty() &&
        !r.Host.sharesWith(t.Records[static_cast<size_t>(id - 1)].Host))
      ++copies;
  }
  EXPECT_EQ(wrong, 0);
  // Only where one reader's share begins does a record hold its own copy.
  EXPECT_LE(copies, 4);
  SetText(t.Records[100].Host, "edited.example");
  EXPECT_EQ(TextOf(t.Records[99].Host), "10.0.0.3");
  EXPECT_EQ(TextOf(t.Records[101].Host), "10.0.0.3");
  SaveTargetById(t, 100);
  TargetRecord stored;
  ReadTargetRecord(100, stored);
  EXPECT_EQ(TextOf(stored.Host), "edited.example");
  ReadTargetRecord(101, stored);
  EXPECT_EQ(TextOf(stored.Host), "10.0.0.3");
}

TEST_F(TargetTableTest, ReloadKeepsRecordsItHoldsAndReadsTheRest) {
  PutList("NumberThreads", "ThreadIDs", {1});
  PutAquirer(1, {0, 1});
  TargetTable t;
  LoadTargetTable(t);
  SetText(t.Records[0].Title, "edited in memory");
  t.Records[0].AlarmCondition = 2;

  PutAquirer(1, {0, 1, 4});
  PutRecord(0);
  t.IdMap[1] = -1;  // dropped by the caller: read again
  ReloadTargetTable(t);
  ASSERT_EQ(t.Count(), 3);
  EXPECT_EQ(TextOf(t.Records[0].Title), "edited in memory");
  EXPECT_EQ(t.Records[0].AlarmCondition, 2);
  EXPECT_EQ(TextOf(t.Records[2].Title), "t4");
  EXPECT_EQ(t.Records[2].AquirerId, 1);

  // An unreadable aquirer list leaves the table as it was.
  Current().writeDword("NumberThreads", 2);
  ReloadTargetTable(t);
  EXPECT_EQ(t.Count(), 3);
  LoadTargetTable(t);
  EXPECT_EQ(t.Count(), 0);
}

TEST_F(TargetTableTest, AllocateTargetIdTakesTheLowestFreeIdAndClearsItsHistory) {
  struct Case {
    std::initializer_list<int32_t> loaded;
    std::set<int32_t> dirty;
    int32_t expected;
  };
  const Case cases[] = {
      {{0, 1, 5}, {}, 2},
      {{0, 1, 2}, {}, 3},
      {{0, 1, 5}, {2}, 6},        // only ids below the record count are looked at
      {{0, 2, 5, 6}, {}, 1},
      {{0, 1, 5}, {2, 6}, 6},     // the map's size is taken without a dirtiness test
  };
  for (const Case &c : cases) {
    PutList("NumberThreads", "ThreadIDs", {1});
    PutAquirer(1, c.loaded);
    TargetTable t;
    LoadTargetTable(t);
    fake.dirtyTargets = c.dirty;
    fake.cleared.clear();
    auto key = Current();
    for (int k = 0; k < 3; ++k) key.writeDword(ValueName2("Target", c.expected, "UpTime", k), 1);
    key.writeDword(ValueName2("Target", c.expected + 1, "UpTime", 0), 1);
    EXPECT_EQ(AllocateTargetId(t), c.expected);
    EXPECT_EQ(fake.cleared, std::vector<int32_t>{c.expected});
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(Exists(ValueName2("Target", c.expected, "UpTime", k)));
    EXPECT_TRUE(Exists(ValueName2("Target", c.expected + 1, "UpTime", 0)));
  }
}

TEST_F(TargetTableTest, AllocateTargetIdsTestsDirtinessInBothPasses) {
  PutList("NumberThreads", "ThreadIDs", {1});
  PutAquirer(1, {0, 2, 5});
  TargetTable t;
  LoadTargetTable(t);
  fake.dirtyTargets = {1, 7};
  std::vector<int32_t> ids;
  AllocateTargetIds(t, 4, ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{6, 8, 9, 10}));  // 1 dirty; 3 and 4 lie past the record count
  EXPECT_EQ(fake.cleared, ids);
  fake.dirtyTargets.clear();
  AllocateTargetIds(t, 2, ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 6}));
}

TEST_F(TargetTableTest, AllocateThreadIdSkipsListedAndDirtyIds) {
  EXPECT_EQ(AllocateThreadId(), 0);
  PutList("NumberThreads", "ThreadIDs", {0, 2});
  fake.dirtyThreads = {1};
  EXPECT_EQ(AllocateThreadId(), 3);
  std::vector<int32_t> ids;
  EXPECT_EQ(AllocateThreadIds(3, ids), 3);
  EXPECT_EQ(ids, (std::vector<int32_t>{3, 4, 5}));

  fake.maxThreads = 5;
  ids.clear();
  EXPECT_EQ(AllocateThreadIds(3, ids), 2);  // runs out: fewer, in ascending order
  EXPECT_EQ(ids, (std::vector<int32_t>{3, 4}));
  fake.maxThreads = 3;
  EXPECT_EQ(AllocateThreadId(), -1);

  // An unreadable list is a failure, not id 0.
  fake.maxThreads = 1003;
  Current().writeDword("NumberThreads", 5);
  EXPECT_EQ(AllocateThreadId(), -1);
  ids.clear();
  EXPECT_EQ(AllocateThreadIds(2, ids), -1);
  EXPECT_TRUE(ids.empty());
}

TEST_F(TargetTableTest, GraphSlotsAndActionIds) {
  GraphTable graphs;
  graphs.Grow(3);
  EXPECT_EQ(AllocateGraphSlot(graphs), 0);
  PutList("NumberGraphs", "GraphIDs", {0, 2});
  EXPECT_EQ(AllocateGraphSlot(graphs), 1);
  PutList("NumberGraphs", "GraphIDs", {0, 1, 2});
  EXPECT_EQ(AllocateGraphSlot(graphs), 3);
  EXPECT_EQ(graphs.SlotCount(), 103);
  EXPECT_EQ(graphs.Slots[102].GraphID, -1);

  GraphTable small;
  small.Grow(2);
  std::vector<int32_t> slots;
  PutList("NumberGraphs", "GraphIDs", {0});
  EXPECT_EQ(AllocateGraphSlots(small, 3, slots), 3);
  EXPECT_EQ(slots, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(small.SlotCount(), 2 + 2 + 100);

  Current().writeDword("NumberGraphs", 4);
  EXPECT_EQ(AllocateGraphSlot(graphs), -1);

  platform::registry::Key notifications;
  platform::registry::createKey(platform::registry::Hive::User, ConfigKeyPaths::Notifications, notifications);
  EXPECT_EQ(AllocateNotificationId(), 0);
  const auto ids = Ids({0, 1, 3});
  notifications.writeDword("NumberNotifications", 3);
  notifications.writeBinary("NotificationIDs", ids.data(), 12);
  EXPECT_EQ(AllocateNotificationId(), 2);
  notifications.writeDword("NumberNotifications", 2);
  EXPECT_EQ(AllocateNotificationId(), -1);

  NotificGraphicTable fe;
  EXPECT_EQ(AllocateNotificGraphicId(fe), 0);
  fe.Entries.resize(3);
  fe.Entries[0].Id = 0;
  fe.Entries[1].Id = 2;
  fe.Entries[2].Id = 1;
  EXPECT_EQ(AllocateNotificGraphicId(fe), 3);
  EXPECT_EQ(FindNotificGraphicIndex(fe, 2), 1);
  EXPECT_EQ(FindNotificGraphicIndex(fe, 7), -1);
}

TEST_F(TargetTableTest, SaveByIdAndActionLookUp) {
  PutList("NumberThreads", "ThreadIDs", {1});
  PutAquirer(1, {3});
  TargetTable t;
  LoadTargetTable(t);
  AppendTargetAction(t.Records[0], 6, 1, 1);
  SaveTargetById(t, 3);
  SaveTargetById(t, 4);  // not held: nothing
  EXPECT_FALSE(Exists("Target4"));
  EXPECT_EQ(Raw("Target3Notifications"), (std::vector<uint8_t>{6, 0, 0, 0, 1, 1, 0, 0}));
  EXPECT_TRUE(TargetHasAction(t, 6, 1, 3));
  EXPECT_FALSE(TargetHasAction(t, 6, 0, 3));
  EXPECT_FALSE(TargetHasAction(t, 6, 1, 4));
}

}  // namespace
}  // namespace config
