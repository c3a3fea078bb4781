#include "console/tools/host_cache.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/registry_edits.h"
#include "console/config/config_keys.h"
#include "platform/text.h"

namespace tools {

namespace reg = platform::registry;

namespace {

std::mutex g_lock;
std::vector<HostCacheEntry> g_cache;

std::string cut(const std::string &text) {
  return platform::text::cutUtf8Copy(text, kHostCacheTextMax);
}

void writeText(const reg::Key &key, const std::string &name, const std::string &text) {
  char data[kHostCacheMax] = {};
  const std::string t = cut(text);
  std::memcpy(data, t.data(), t.size());
  key.setValue(name, reg::REG_DWORD, data, sizeof data);
}

}  // namespace

void LoadHostCache() {
  // A read makes no key: a missing one holds no host.
  config::KeyScope scope(nullptr, config::ConfigKeyPaths::CacheHost, false);
  std::lock_guard lock(g_lock);
  g_cache.clear();
  if (!scope.valid()) return;
  uint32_t stored = 0;
  scope.key().readDword("CacheSize", stored);
  const int32_t count = std::clamp(static_cast<int32_t>(stored), 0, kHostCacheMax);
  for (int32_t i = 0; i < count; ++i) {
    HostCacheEntry e;
    scope.key().readString(config::ValueName("Host", i, "Name"), e.Name, kHostCacheMax);
    scope.key().readString(config::ValueName("Host", i, "Community"), e.Community, kHostCacheMax);
    g_cache.push_back(std::move(e));
  }
}

void AddHostCacheEntry(const std::string &name, const std::string &community) {
  std::lock_guard lock(g_lock);
  for (HostCacheEntry &e : g_cache) {
    if (e.Name != name) continue;
    if (!community.empty()) e.Community = community;
    return;
  }
  if (static_cast<int32_t>(g_cache.size()) >= kHostCacheMax) g_cache.erase(g_cache.begin());
  g_cache.push_back({name, community});
}

int32_t GetHostCacheCount() {
  std::lock_guard lock(g_lock);
  return static_cast<int32_t>(g_cache.size());
}

bool GetHostCacheEntry(int32_t index, std::string &name, std::string &community) {
  std::lock_guard lock(g_lock);
  if (index < 0 || index >= static_cast<int32_t>(g_cache.size())) return false;
  name = g_cache[static_cast<size_t>(index)].Name;
  community = g_cache[static_cast<size_t>(index)].Community;
  return true;
}

void GetHostCacheCommunity(const std::string &name, std::string &community) {
  std::lock_guard lock(g_lock);
  for (const HostCacheEntry &e : g_cache) {
    if (e.Name == name) {
      community = e.Community;
      return;
    }
  }
}

std::vector<std::string> HostCacheNames() {
  std::lock_guard lock(g_lock);
  std::vector<std::string> names;
  for (const HostCacheEntry &e : g_cache) names.push_back(e.Name);
  return names;
}

void SaveHostCache() {
  // Kept as one setting, said by name when the store cannot take it.
  platform::registry::KeepSetting("The tools' host history", [&] {
    config::KeyScope scope(nullptr, config::ConfigKeyPaths::CacheHost, true);
    if (!scope.valid()) return;
    std::lock_guard lock(g_lock);
    reg::Transaction transaction(reg::Hive::User);
    scope.key().writeDword("CacheSize", static_cast<uint32_t>(g_cache.size()));
    for (size_t i = 0; i < g_cache.size(); ++i) {
      writeText(scope.key(), config::ValueName("Host", static_cast<int32_t>(i), "Name"), g_cache[i].Name);
      writeText(scope.key(), config::ValueName("Host", static_cast<int32_t>(i), "Community"), g_cache[i].Community);
    }
    transaction.commit();
  });
}

void FreeHostCache() {
  std::lock_guard lock(g_lock);
  g_cache.clear();
}

}  // namespace tools
