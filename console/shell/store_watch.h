// The console's watch on its writes to the store: a write that fails while
// the console runs (a full disk, a folder made read-only, a file another
// program holds locked) is never silent. The store keeps each failed value
// in the process (platform/registry.h); the watch says once in the status
// bar that changes cannot be saved and why, with the count of changes kept
// unsaved, and writes them every kRetryMs until they are stored; then the
// notice comes down and an Info line says what was written. Both lines go
// to the daily log as well (console/services/program_notices.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <QObject>

#include "platform/store_check.h"

class QTimer;

namespace console {

inline constexpr const char *kStoreNoticeKey = "store";

// "Changes cannot be saved: the store <file> cannot be written (<reason>).
// <what to do> The console keeps <n> unsaved change(s) and writes them as
// soon as it can."
std::string StoreUnsavedText(const std::string &file, const std::string &reason, platform::registry::StoreCause cause,
                             size_t unsaved);
// "Changes are saved again at <time>: the store <file> took the changes
// kept since <time>."
std::string StoreSavedText(const std::string &file, int64_t at, int64_t since);

// A child of the view: it lives as long as the view does.
class StoreWatch : public QObject {
 public:
  static constexpr int kRetryMs = 3000;

  // Listens to the store's write failures; handles them on `view`'s thread.
  explicit StoreWatch(QObject *view);
  // Stops listening; kept changes stay in the store's keeping.
  ~StoreWatch() override;
  StoreWatch(const StoreWatch &) = delete;
  StoreWatch &operator=(const StoreWatch &) = delete;

 private:
  void failed(const platform::registry::WriteFailure &failure);
  void retry();
  void showUnsaved();

  // The watch the failure handler posts to, taken away (under the lock)
  // before the watch goes.
  struct Target {
    std::mutex Lock;
    StoreWatch *Watch = nullptr;
  };
  std::shared_ptr<Target> target_;
  QTimer *timer_;
  platform::registry::WriteFailure last_{};
  int64_t since_ = 0;  // when the notice went up; 0 while none is up
};

}  // namespace console
