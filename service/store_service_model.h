// The service's model until its web model exists: the target table and the
// workspace list (number and SettingModeOffViewers) read from the store, as
// much as the aquirer start plans and the last conditions need. Item-dirty
// queues are applied by reading both again. Callers hold ModelLock.
#pragma once

#include <vector>

#include "console/config/target_table.h"
#include "service/service_hooks.h"

namespace ktservice {

class StoreServiceModel : public ServiceModel {
 public:
  void Load() override;
  void LoadServiceGraphsAndElements() override {}
  void AttachDevicesAndRefresh() override {}
  bool SetLastCondition(int32_t targetId, int32_t condition) override;
  void ApplyAlarmNotification(const uint8_t *) override {}
  void ApplyItemDirtyQueue(int kind, ItemDirtyQueue &queue) override;
  void ReloadWebModel() override;
  PlanInput Plans() override;

  const config::TargetTable &targets() const { return targets_; }

 private:
  config::TargetTable targets_;
  std::vector<PlanWorkspace> workspaces_;
};

}  // namespace ktservice
