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

namespace {
class CoreLibrary : public CoreQueries {
 public:
  int32_t GetMaxAvailThreads() override {
    const int32_t slots = CTargets::GetMaxAvailThreads();
    return slots > 0 ? slots : kDefaultMaxAvailThreads;
  }
  bool DirtyThreadTest(int32_t aquirerId) override { return CTargets::DirtyThreadTest(aquirerId); }
  bool DirtyTargetTest(int32_t targetId) override { return CTargets::DirtyTargetTest(targetId); }
  void RRDClearTarget(int32_t targetId) override { CTargets::RRDClearTarget(targetId); }
};
}  // namespace

CoreQueries &CoreLibraryQueries() {
  static CoreLibrary core;
  return core;
}

void ClearSummaryFiles(int32_t targetId) {
  if (CoreQueries *core = Installed().Core) {
    core->RRDClearTarget(targetId);
  } else {
    CTargets::RRDClearTarget(targetId);
  }
}

}  // namespace config
