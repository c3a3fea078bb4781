#include "console/shell/store_watch.h"

#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <optional>

#include "console/services/program_notices.h"
#include "console/services/time_text.h"
#include "core/targets.h"
#include "platform/clock.h"

namespace console {

namespace reg = platform::registry;

std::string StoreSavedText(const std::string &file, int64_t at, int64_t since) {
  return "Changes are saved again at " + FormatTimeStamp(at) + ": the store " + file +
         " took an edit again (it could not be written since " + FormatTimeStamp(since) + ").";
}

StoreWatch::StoreWatch(QObject *view) : QObject(view), target_(std::make_shared<Target>()) {
  target_->Watch = this;
  // Any thread of the console may write outside an edit: the failure is
  // posted to the view's thread, while this watch lives.
  reg::setWriteFailureHandler([target = target_](const reg::WriteFailure &f) {
    std::lock_guard<std::mutex> lock(target->Lock);
    if (StoreWatch *watch = target->Watch)
      QMetaObject::invokeMethod(
          watch, [watch, f] { watch->refused(platform::registry::EditRefusal{"A change", f.file, f.reason, f.cause}, false); },
          Qt::QueuedConnection);
  });
  platform::registry::EditScope::SetRefusedHandler([this](const platform::registry::EditRefusal &r) { refused(r); });
  platform::registry::EditScope::SetStoredHandler([this] { stored(); });
  // A store that can be read but not written (its disk full, its folder
  // read-only) is said from the start, before any edit is refused.
  if (const std::optional<reg::UnreadableStore> store = reg::unwritableUserStore()) {
    file_ = store->file;
    since_ = platform::clock::wallTime();
    Notices().Raise(kStoreNoticeKey,
                    reg::unwritableStoreText(*store, "the console shows what it holds, but no change can be saved"),
                    since_);
  }
}

StoreWatch::~StoreWatch() {
  platform::registry::EditScope::SetRefusedHandler(nullptr);
  platform::registry::EditScope::SetStoredHandler(nullptr);
  reg::setWriteFailureHandler(nullptr);
  std::lock_guard<std::mutex> lock(target_->Lock);
  target_->Watch = nullptr;
}

void StoreWatch::refused(const platform::registry::EditRefusal &refusal, bool edit) {
  file_ = refusal.File;
  if (since_ == 0) since_ = platform::clock::wallTime();
  // Every refused edit is in the daily log once, with what and why: this is
  // the one place each passes (the boxes that say it log nothing). A failed
  // write of another thread, no person's edit, is logged as the notice
  // goes up.
  const std::string text = platform::registry::RefusalText(refusal);
  if (edit) CTargets::ClientLog(LogError, "%s", text.c_str());
  Notices().Raise(kStoreNoticeKey, text, since_, edit ? 0 : LogError);
}

void StoreWatch::stored() {
  if (since_ == 0) return;
  Notices().Clear(kStoreNoticeKey, StoreSavedText(file_, platform::clock::wallTime(), since_));
  since_ = 0;
}

}  // namespace console
