// Fuzz entry of what the aquirer threads read back from the store: the
// aquirer list, an aquirer's target id list, the target records and their
// action lists, stored as arbitrary bytes under their value names (a store
// written by another tool, an older layout or a damaged one) and read the
// way a starting aquirer thread reads them.
//
// Input: up to 9 pieces, each a 2-byte little-endian length and its bytes,
// stored in this order as "NumberThreads", "ThreadIDs", "Thread1NumTargets",
// "Thread1TargetIDs", "Target1", "Target2", "Target3",
// "Target1Notifications", "Target2Notifications".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/aquirer_data.h"
#include "fuzz/fuzz_root.h"
#include "platform/registry.h"

namespace {

namespace reg = platform::registry;

const char *const kNames[] = {"NumberThreads", "ThreadIDs", "Thread1NumTargets", "Thread1TargetIDs", "Target1",
                              "Target2", "Target3", "Target1Notifications", "Target2Notifications"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ktfuzz::UseFuzzRoot("ktfuzzstore");  // one store for the whole run
  reg::deleteKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current");
  {
    reg::Key key;
    if (reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", key) != reg::Status::Success) return 0;
    reg::Transaction tx(reg::Hive::User);
    size_t at = 0;
    for (const char *name : kNames) {
      if (at + 2 > size) break;
      size_t n = data[at] | static_cast<size_t>(data[at + 1]) << 8;
      at += 2;
      if (n > size - at) n = size - at;
      key.setValue(name, reg::REG_BINARY, data + at, static_cast<uint32_t>(n));
      at += n;
    }
    tx.commit();
  }
  // As the aquirer app and a starting thread read them.
  std::vector<int32_t> threads;
  ktcore::ReadThreadIds(ktcore::ReadThreadCount(), threads);
  ktcore::AquirerTargets t;
  const int count = ktcore::ReadThreadTargetCount(1);
  if (count > 0 && ktcore::ReadThreadTargetIds(1, count, t.TargetIds) == 0) {
    ktcore::LoadTargetSettings(t);
    ktcore::LoadTargetActionLists(t.TargetIds, t.ActionLists);
    for (int32_t id : t.TargetIds) {
      uint8_t type = 0;
      uint32_t uptime[3];
      ktcore::ReadTargetSourceType(id, type);
      ktcore::ReadTargetUptime(id, uptime);
    }
  }
  return 0;
}
