#include "core/shared_app_table.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/aquirer_why.h"
#include "core/pipes.h"
#include "core/pipes_internal.h"
#include "platform/shm.h"
#include "platform/sync.h"

namespace {

constexpr const char *kTableName = "KtrSharedAppTable";
constexpr const char *kProgressName = "KtrAquirerProgress";
// Held while the table is created and given its first values, so no process
// reads a freshly created table before MapsNew and AquirerApp are set.
constexpr const char *kInitLockName = "KtrSharedAppTableInit";

std::mutex g_lock;
// The table's mapping. Never freed: threads of the process (pipe instances,
// aquirers) read the table on every log line until the process is gone, also
// while static objects are destroyed at exit.
platform::shm::SharedMap &tableMap() {
  static auto *map = new platform::shm::SharedMap;
  return *map;
}
// The mapped table once set up: every log line and table access reads it,
// so the common path takes no lock.
std::atomic<SharedAppTable *> g_table{nullptr};
platform::shm::SharedMap &progressMap() {
  static auto *map = new platform::shm::SharedMap;
  return *map;
}
std::atomic<AquirerProgress *> g_progress{nullptr};

}  // namespace

SharedAppTable *GetSharedAppTable() {
  if (SharedAppTable *t = g_table.load(std::memory_order_acquire)) return t;
  std::lock_guard<std::mutex> guard(g_lock);
  if (tableMap().valid()) return static_cast<SharedAppTable *>(tableMap().data());

  platform::sync::NamedMutex init = platform::sync::NamedMutex::create(kInitLockName, false);
  // wait-ok: the table's set-up at the program's start, before any aquirer runs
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
  // A new map is all zero: no round, no pids.
  platform::shm::SharedMap progress = platform::shm::SharedMap::createOrOpen(kProgressName, sizeof(AquirerProgress));
  if (progress.valid() && progress.size() >= sizeof(AquirerProgress)) {
    g_progress.store(static_cast<AquirerProgress *>(progress.data()), std::memory_order_release);
    progressMap() = std::move(progress);
  } else {
    std::fprintf(stderr, "KeltraneTarget: cannot map the aquirer progress: %s\n",
                 progress.valid() ? "too small" : platform::shm::toString(progress.error()));
  }
  init.release();
  tableMap() = std::move(map);
  g_table.store(table, std::memory_order_release);
  return table;
}

AquirerProgress *GetAquirerProgress() {
  if (GetSharedAppTable() == nullptr) return nullptr;
  return g_progress.load(std::memory_order_acquire);
}

void ResetSharedAppTableForTesting() {
  ktcore::ResetWhyMapForTesting();
  // A test that joined as the aquirer app and left without Shutdown leaves
  // the server-pipe thread serving this table: it ends here, while the table
  // is still mapped, or the next test's aquirer app would find it "running"
  // in a root it no longer serves.
  ktcore::StopHeartbeat();
  if (SharedAppTable *t = g_table.load(std::memory_order_acquire)) {
    bool stuck = false;
    if (ktcore::endServerPipeThread(t, stuck) && stuck) {
      std::fprintf(stderr, "ResetSharedAppTableForTesting: the server pipe thread did not end; its table stays mapped\n");
      std::lock_guard<std::mutex> guard(g_lock);
      g_table.store(nullptr, std::memory_order_release);
      g_progress.store(nullptr, std::memory_order_release);
      new platform::shm::SharedMap(std::move(progressMap()));
      progressMap() = platform::shm::SharedMap();
      new platform::shm::SharedMap(std::move(tableMap()));  // kept for the thread that still reads it
      tableMap() = platform::shm::SharedMap();
      return;
    }
  }
  std::lock_guard<std::mutex> guard(g_lock);
  g_table.store(nullptr, std::memory_order_release);
  tableMap().close();
  // Kept mapped (never read again once forgotten) for threads that may
  // still hold the pointer.
  g_progress.store(nullptr, std::memory_order_release);
  new platform::shm::SharedMap(std::move(progressMap()));
  progressMap() = platform::shm::SharedMap();
}
