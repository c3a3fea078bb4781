#include "service/alerter_state.h"

#include <cmath>

#include "core/targets.h"

namespace ktservice {

namespace {

// The condition as the byte an entry keeps; a value no byte holds (a damaged
// message) is kept as 255, which counts as nothing.
uint8_t conditionByte(double condition) {
  if (!std::isfinite(condition) || condition <= -1.0 || condition >= 256.0) return 255;
  return static_cast<uint8_t>(static_cast<int>(std::trunc(condition)) & 0xFF);
}

}  // namespace

int AlerterStateTracker::StateTracker(int32_t targetId, double condition) {
  CTargets::ClientLog(LogDebug, "(Alerter) StateTracker, recv state change for %i", targetId);
  if (targetId < 0) return 1;
  std::lock_guard<std::mutex> lock(mu_);
  int result = 0;
  Slot *slot;
  auto it = index_.find(targetId);
  if (it != index_.end()) {
    slot = &entries_[it->second];
    // The counters follow what the entry added, so a condition such as 1.5
    // (stored as 1, counted as neither) cannot drive them below zero.
    if (slot->counted == Counted::critical) --critical_;
    if (slot->counted == Counted::warning) --warning_;
  } else {
    index_.emplace(targetId, entries_.size());
    entries_.push_back({{targetId, 0}, Counted::none});
    slot = &entries_.back();
    result = static_cast<int>(entries_.size());
  }
  slot->entry.Condition = conditionByte(condition);
  slot->counted = Counted::none;
  if (condition == 1.0) {
    ++critical_;
    slot->counted = Counted::critical;
  } else if (condition == 2.0) {
    ++warning_;
    slot->counted = Counted::warning;
  }
  const int overall = critical_ > 0 ? 1 : warning_ > 0 ? 2 : 0;
  if (overall != overall_.load()) {
    // Stored first: a GetState answered meanwhile never undoes the broadcast.
    overall_ = overall;
    if (broadcast_) broadcast_(overall);
  }
  return result;
}

size_t AlerterStateTracker::entryCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return entries_.size();
}

}  // namespace ktservice
