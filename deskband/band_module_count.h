// The band module's object count (g_DllRefCount): +1 for every live class
// factory, band object and minimal band object, and for every running
// start-up or shutdown-monitor thread of the band, so the host never unloads
// the module while code of it still runs. DllCanUnloadNow answers S_OK only
// at 0.
#pragma once

#include <atomic>
#include <cstdint>

namespace band {

std::atomic<int32_t> &DllRefCount();
// +1 and -1, traced in the debug log ("g_DllRefCount pre++ 0x%x" ...).
void ModuleAddRef(bool minimalBand = false);
void ModuleRelease();

// Holds one count for its lifetime (the band's own threads).
class ModuleRef {
 public:
  ModuleRef() { ModuleAddRef(); }
  ~ModuleRef() { ModuleRelease(); }
  ModuleRef(const ModuleRef &) = delete;
  ModuleRef &operator=(const ModuleRef &) = delete;
};

}  // namespace band
