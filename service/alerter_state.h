// The overall alarm state that the alerter server offers: StateTracker keeps
// the last condition of every target that has had an alarm notification and
// derives one state from them: 1 Critical when any target's last condition
// is 1, else 2 Warning when any is 2, else 0 OK. Conditions 0 (OK), 3
// (Stopped), 4 (Starting) and any other value count as neither.
//
// Thread-safe: notifications arrive on the app pipe's instance threads and
// once on the execution thread. Every change and its broadcast happen under
// one lock, so clients see the changes in the order they were made.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace ktservice {

struct AlerterStateEntry {
  int32_t TargetId = -1;
  uint8_t Condition = 0;  // the last condition, truncated toward zero
};

class AlerterStateTracker {
 public:
  // Called with each new overall state, under the tracker's lock.
  using Broadcast = std::function<void(int state)>;
  explicit AlerterStateTracker(Broadcast broadcast) : broadcast_(std::move(broadcast)) {}

  // Takes the target's new condition. 1 for a negative target id, 0 for a
  // known target, the new number of entries for a new one.
  int StateTracker(int32_t targetId, double condition);
  // OverallAlerterState: 0, 1 or 2; 0 before any notification.
  int overall() const { return overall_.load(); }
  size_t entryCount() const;

 private:
  // What an entry adds to the counters.
  enum class Counted : uint8_t { none, critical, warning };
  struct Slot {
    AlerterStateEntry entry;
    Counted counted = Counted::none;
  };
  mutable std::mutex mu_;
  std::vector<Slot> entries_;
  std::unordered_map<int32_t, size_t> index_;
  int critical_ = 0;
  int warning_ = 0;
  std::atomic<int> overall_{0};
  Broadcast broadcast_;
};

}  // namespace ktservice
