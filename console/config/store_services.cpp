#include "console/config/store_services.h"

#include "core/targets.h"

namespace config {

namespace {
StoreServices &Installed() {
  static StoreServices services;
  return services;
}
}  // namespace

void setStoreServices(const StoreServices &services) { Installed() = services; }

const StoreServices &storeServices() { return Installed(); }

void ClearSummaryFiles(int32_t targetId) {
  if (CoreQueries *core = Installed().Core) {
    core->RRDClearTarget(targetId);
  } else {
    CTargets::RRDClearTarget(targetId);
  }
}

}  // namespace config
