#include "service/item_dirty_queue.h"

#include <cstddef>

namespace ktservice {

bool ItemDirtyQueue::append(int32_t id, uint8_t change) {
  for (std::size_t i = 0; i < ids_.size(); ++i)
    if (ids_[i] == id && changes_[i] == change) return false;
  ids_.push_back(id);
  changes_.push_back(change);
  return true;
}

void ItemDirtyQueue::clear() {
  ids_.clear();
  changes_.clear();
}

void ItemDirtyQueue::free() {
  std::vector<int32_t>().swap(ids_);
  std::vector<uint8_t>().swap(changes_);
}

}  // namespace ktservice
