#include "deskband/band_module_count.h"

#include "deskband/band_log.h"

namespace band {

std::atomic<int32_t> &DllRefCount() {
  static std::atomic<int32_t> count{0};
  return count;
}

void ModuleAddRef(bool minimalBand) {
  BandLog("g_DllRefCount pre++ 0x%x", DllRefCount().load());
  const int32_t n = ++DllRefCount();
  if (minimalBand)
    BandLog("g_DllRefCount post++ 0x%x", n);
  else
    BandLog("g_DllRefCount Post++ 0x%x", n);
}

void ModuleRelease() {
  BandLog("g_DllRefCount pre-- 0x%x", DllRefCount().load());
  const int32_t n = --DllRefCount();
  BandLog("g_DllRefCount post-- 0x%x", n);
}

}  // namespace band
