#include "console/config/id_list.h"

#include "console/config/config_test_fixture.h"

namespace config {
namespace {

using IdListTest = testing::StoreTest;

TEST_F(IdListTest, SizeTestDecidesWhetherAListIsRead) {
  struct Case {
    const char *name;
    uint32_t count;
    std::vector<uint8_t> stored;
    bool storeArray;
    IdListResult result;
    std::vector<int32_t> ids;
  };
  const std::vector<Case> cases = {
      {"exact", 3, Ids({4, -1, 70000}), true, IdListResult::Read, {4, -1, 70000}},
      {"short", 3, Ids({1, 2}), true, IdListResult::Unreadable, {}},
      {"long", 1, Ids({1, 2}), true, IdListResult::Unreadable, {}},
      {"ragged", 1, {1, 0, 0, 0, 0}, true, IdListResult::Unreadable, {}},
      {"count zero", 0, Ids({1, 2}), true, IdListResult::Read, {}},
      {"array missing", 2, {}, false, IdListResult::ReadFailed, {}},
      {"wrapping count", 0x40000001u, Ids({1}), true, IdListResult::Unreadable, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto key = Current();
    key.deleteValue("GraphIDs");
    key.writeDword("NumberGraphs", c.count);
    if (c.storeArray) key.writeBinary("GraphIDs", c.stored.data(), static_cast<uint32_t>(c.stored.size()));
    std::vector<int32_t> ids = {99};
    EXPECT_EQ(ReadIdList(key, "NumberGraphs", "GraphIDs", ids), c.result);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST_F(IdListTest, MissingCountIsAnEmptyList) {
  std::vector<int32_t> ids = {1};
  EXPECT_EQ(ReadIdList(Current(), "NumberThreads", "ThreadIDs", ids), IdListResult::Read);
  EXPECT_TRUE(ids.empty());
}

TEST_F(IdListTest, AddAndRemoveFollowTheEditingRule) {
  auto key = Current();
  EXPECT_EQ(AddIdToList(key, "NumberGraphs", "GraphIDs", 5), IdListEdit::Changed);
  EXPECT_EQ(AddIdToList(key, "NumberGraphs", "GraphIDs", 2), IdListEdit::Changed);
  EXPECT_EQ(AddIdToList(key, "NumberGraphs", "GraphIDs", 5), IdListEdit::Unchanged);
  EXPECT_EQ(Raw("GraphIDs"), Ids({5, 2}));
  EXPECT_EQ(RawDword("NumberGraphs"), 2u);

  EXPECT_EQ(RemoveIdFromList(key, "NumberGraphs", "GraphIDs", 9), IdListEdit::Unchanged);
  EXPECT_EQ(RemoveIdFromList(key, "NumberGraphs", "GraphIDs", 5), IdListEdit::Changed);
  EXPECT_EQ(Raw("GraphIDs"), Ids({2}));
  EXPECT_EQ(RawDword("NumberGraphs"), 1u);
  EXPECT_EQ(RemoveIdFromList(key, "NumberGraphs", "GraphIDs", 2), IdListEdit::Changed);
  bool exists = false;
  EXPECT_TRUE(Raw("GraphIDs", &exists).empty());
  EXPECT_TRUE(exists);
  EXPECT_EQ(RawDword("NumberGraphs"), 0u);
}

TEST_F(IdListTest, EditorsLeaveAnUnreadableListAlone) {
  auto key = Current();
  const auto two = Ids({1, 2});
  key.writeDword("NumberGraphs", 3);
  key.writeBinary("GraphIDs", two.data(), static_cast<uint32_t>(two.size()));
  EXPECT_EQ(AddIdToList(key, "NumberGraphs", "GraphIDs", 7), IdListEdit::Refused);
  EXPECT_EQ(RemoveIdFromList(key, "NumberGraphs", "GraphIDs", 1), IdListEdit::Refused);
  EXPECT_EQ(Raw("GraphIDs"), two);
  EXPECT_EQ(RawDword("NumberGraphs"), 3u);
}

}  // namespace
}  // namespace config
