// One queue of item-dirty signals that the model has not applied yet (one
// queue per item kind 0-4: graph, element, target, workspace, action).
// Not locked: its users hold ModelLock (service_state.h).
#pragma once

#include <cstdint>
#include <vector>

namespace ktservice {

class ItemDirtyQueue {
 public:
  // Appends (id, change) unless the queue holds that pair already. True
  // when appended.
  bool append(int32_t id, uint8_t change);
  int32_t count() const { return static_cast<int32_t>(ids_.size()); }
  const std::vector<int32_t> &ids() const { return ids_; }
  const std::vector<uint8_t> &changes() const { return changes_; }
  // Empties the queue and keeps its storage (InitItemDirtyQueues).
  void clear();
  // Empties the queue and frees its storage (FreeItemDirtyQueues).
  void free();

 private:
  std::vector<int32_t> ids_;
  std::vector<uint8_t> changes_;
};

inline constexpr int kItemDirtyKinds = 5;
// A queue holding more than this many entries is applied at once.
inline constexpr int32_t kItemDirtyApplyAbove = 100;

}  // namespace ktservice
