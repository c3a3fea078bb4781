// The console's watch on its writes to the store: an edit the store refuses
// (a full disk, a folder made read-only, a file another program holds
// locked) and any other write that fails while the console runs is never
// silent. Nothing is kept to be written later: an edit is stored whole or
// not at all (platform::registry::EditScope). The watch puts a notice on the status bar
// that says what could not be saved, why and what to do; it stays while
// the store cannot be written and comes down, with an Info line, when a
// later edit is stored. Both lines go to the daily log as well
// (console/services/program_notices.h).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <QObject>

#include "platform/registry_edits.h"
#include "platform/store_check.h"

namespace console {

inline constexpr const char *kStoreNoticeKey = "store";

// "Changes are saved again at <time>: the store <file> took an edit again
// (it could not be written since <time>)."
std::string StoreSavedText(const std::string &file, int64_t at, int64_t since);

// A child of the view: it lives as long as the view does.
class StoreWatch : public QObject {
 public:
  // Listens to refused edits and failed writes; handles them on `view`'s
  // thread.
  explicit StoreWatch(QObject *view);
  ~StoreWatch() override;
  StoreWatch(const StoreWatch &) = delete;
  StoreWatch &operator=(const StoreWatch &) = delete;

 private:
  // `edit`: a person's edit (logged each time), else a failed write of
  // another thread (logged as the notice goes up).
  void refused(const platform::registry::EditRefusal &refusal, bool edit = true);
  void stored();

  // The watch the failure handler posts to, taken away (under the lock)
  // before the watch goes.
  struct Target {
    std::mutex Lock;
    StoreWatch *Watch = nullptr;
  };
  std::shared_ptr<Target> target_;
  std::string file_;
  int64_t since_ = 0;  // when the notice went up; 0 while none is up
};

}  // namespace console
