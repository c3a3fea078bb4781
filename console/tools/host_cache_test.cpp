#include "console/tools/host_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/config/config_keys.h"
#include "platform/registry.h"
#include "tests/test_root.h"

namespace tools {
namespace {

namespace reg = platform::registry;

std::vector<HostCacheEntry> entries() {
  std::vector<HostCacheEntry> out;
  for (int32_t i = 0; i < GetHostCacheCount(); ++i) {
    HostCacheEntry e;
    GetHostCacheEntry(i, e.Name, e.Community);
    out.push_back(e);
  }
  return out;
}

reg::Key cacheKey() {
  reg::Key key;
  reg::createKey(reg::Hive::User, config::ConfigKeyPaths::CacheHost, key);
  return key;
}

class HostCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { FreeHostCache(); }
  void TearDown() override { FreeHostCache(); }
  kttest::TestRoot root_;
};

TEST_F(HostCacheTest, AddKeepsFirstUseOrderAndOneEntryPerExactName) {
  struct Step {
    std::string Name, Community;
  };
  const struct {
    const char *What;
    std::vector<Step> Steps;
    std::vector<HostCacheEntry> Expected;
  } cases[] = {
      {"a name again only sets its community", {{"A", ""}, {"B", ""}, {"A", "public"}}, {{"A", "public"}, {"B", ""}}},
      {"an empty community keeps the stored one", {{"A", "private"}, {"A", ""}}, {{"A", "private"}}},
      {"a new community replaces the stored one", {{"A", "private"}, {"A", "public"}}, {{"A", "public"}}},
      {"names differing in case are two entries", {{"host", ""}, {"HOST", "c"}}, {{"host", ""}, {"HOST", "c"}}},
  };
  for (const auto &c : cases) {
    FreeHostCache();
    for (const Step &s : c.Steps) AddHostCacheEntry(s.Name, s.Community);
    EXPECT_EQ(entries(), c.Expected) << c.What;
  }
  std::string community = "untouched";
  GetHostCacheCommunity("nobody", community);
  EXPECT_EQ(community, "untouched");
  GetHostCacheCommunity("HOST", community);
  EXPECT_EQ(community, "c");
  std::string name, comm;
  EXPECT_FALSE(GetHostCacheEntry(2, name, comm));
  EXPECT_FALSE(GetHostCacheEntry(-1, name, comm));
}

TEST_F(HostCacheTest, The256thNameDropsTheOldest) {
  for (int i = 0; i < 256; ++i) AddHostCacheEntry("h" + std::to_string(i), "");
  ASSERT_EQ(GetHostCacheCount(), 255);
  const auto e = entries();
  EXPECT_EQ(e.front().Name, "h1");
  EXPECT_EQ(e.back().Name, "h255");
  AddHostCacheEntry("h100", "x");  // known: no shift
  EXPECT_EQ(entries().front().Name, "h1");
}

TEST_F(HostCacheTest, SavedValuesAre255ZeroFilledBytesUnderTypeCode4) {
  AddHostCacheEntry("127.0.0.1", "public");
  AddHostCacheEntry("router", "");
  SaveHostCache();
  reg::Key key = cacheKey();
  uint32_t count = 0;
  ASSERT_EQ(key.readDword("CacheSize", count), reg::Status::Success);
  EXPECT_EQ(count, 2u);
  const struct {
    const char *Value;
    std::string Text;
  } expected[] = {{"Host0Name", "127.0.0.1"}, {"Host0Community", "public"}, {"Host1Name", "router"},
                  {"Host1Community", ""}};
  for (const auto &x : expected) {
    uint32_t type = 0, size = 0;
    ASSERT_EQ(key.queryValue(x.Value, &type, nullptr, &size), reg::Status::Success) << x.Value;
    EXPECT_EQ(type, 4u) << x.Value;
    ASSERT_EQ(size, 255u) << x.Value;
    std::vector<uint8_t> data(255);
    key.queryValue(x.Value, nullptr, data.data(), &size);
    std::vector<uint8_t> want(255, 0);
    std::copy(x.Text.begin(), x.Text.end(), want.begin());
    EXPECT_EQ(data, want) << x.Value;
  }
  FreeHostCache();
  EXPECT_EQ(GetHostCacheCount(), 0);
  LoadHostCache();
  EXPECT_EQ(entries(), (std::vector<HostCacheEntry>{{"127.0.0.1", "public"}, {"router", ""}}));
}

TEST_F(HostCacheTest, LoadClampsTheCountAndReadsMissingOrOtherTypedTextsAsTheyCome) {
  const struct {
    int32_t CacheSize;
    int32_t Loaded;
  } counts[] = {{-1, 0}, {0, 0}, {3, 3}, {255, 255}, {1000, 255}};
  for (const auto &c : counts) {
    reg::Key key = cacheKey();
    key.writeDword("CacheSize", static_cast<uint32_t>(c.CacheSize));
    LoadHostCache();
    EXPECT_EQ(GetHostCacheCount(), c.Loaded) << c.CacheSize;
  }
  // Size 3 with only the first name: three entries, two of them empty. A
  // REG_SZ text loads as well as the type-4 form.
  reg::deleteKey(reg::Hive::User, config::ConfigKeyPaths::CacheHost);
  reg::Key key = cacheKey();
  key.writeDword("CacheSize", 3);
  key.writeString("Host0Name", "first");
  LoadHostCache();
  EXPECT_EQ(entries(), (std::vector<HostCacheEntry>{{"first", ""}, {"", ""}, {"", ""}}));
}

TEST_F(HostCacheTest, SaveCutsLongTextsAndLeavesHigherIndexesAlone) {
  reg::Key key = cacheKey();
  key.writeDword("CacheSize", 5);
  key.writeString("Host4Name", "stale");
  const std::string longName(300, 'n');
  // 253 ASCII bytes and a 2-byte character: the cut may not split it.
  const std::string utf8 = std::string(253, 'c') + "\xC3\xA9";
  AddHostCacheEntry(longName, utf8);
  SaveHostCache();
  std::string stale;
  EXPECT_EQ(key.readString("Host4Name", stale), reg::Status::Success);
  EXPECT_EQ(stale, "stale");
  LoadHostCache();
  ASSERT_EQ(GetHostCacheCount(), 1);
  EXPECT_EQ(entries()[0].Name, std::string(254, 'n'));
  EXPECT_EQ(entries()[0].Community, std::string(253, 'c'));
}

}  // namespace
}  // namespace tools
