#include "core/shared_app_table.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/shm.h"
#include "platform/sync.h"

namespace {

constexpr const char *kTableName = "KtrSharedAppTable";
// Held while the table is created and given its first values, so no process
// reads a freshly created table before MapsNew and AquirerApp are set.
constexpr const char *kInitLockName = "KtrSharedAppTableInit";

std::mutex g_lock;
platform::shm::SharedMap g_map;

}  // namespace

SharedAppTable *GetSharedAppTable() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_map.valid()) return static_cast<SharedAppTable *>(g_map.data());

  platform::sync::NamedMutex init = platform::sync::NamedMutex::create(kInitLockName, false);
  if (!init.valid() || init.wait(10000) != platform::sync::WaitResult::acquired) {
    std::fprintf(stderr, "KeltraneTarget: cannot lock the app table for set-up\n");
    return nullptr;
  }
  platform::shm::SharedMap map = platform::shm::SharedMap::createOrOpen(kTableName, sizeof(SharedAppTable));
  if (!map.valid() || map.size() < sizeof(SharedAppTable)) {
    std::fprintf(stderr, "KeltraneTarget: cannot map the app table: %s\n",
                 map.valid() ? "too small" : platform::shm::toString(map.error()));
    init.release();
    return nullptr;
  }
  auto *table = static_cast<SharedAppTable *>(map.data());
  if (!map.existed()) {
    std::memset(table, 0, sizeof *table);
    table->MapsNew = 1;
    table->AquirerApp = -1;
  }
  init.release();
  g_map = std::move(map);
  return table;
}

void ResetSharedAppTableForTesting() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_map.close();
}
