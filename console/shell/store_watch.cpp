#include "console/shell/store_watch.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <mutex>

#include "console/services/program_notices.h"
#include "console/services/time_text.h"
#include "platform/clock.h"

namespace console {

namespace reg = platform::registry;

namespace {

std::string folderOf(const std::string &file) {
  const size_t cut = file.rfind('/');
  return cut == std::string::npos ? std::string(".") : file.substr(0, cut);
}

}  // namespace

std::string StoreUnsavedText(const std::string &file, const std::string &reason, reg::StoreCause cause,
                             size_t unsaved) {
  std::string text = "Changes cannot be saved: the store " + file + " cannot be written (" + reason + "). ";
  switch (cause) {
    case reg::StoreCause::Full: text += "Free some space on the disk that holds " + folderOf(file) + ". "; break;
    case reg::StoreCause::ReadOnly:
      text += "Give this user the right to write the folder " + folderOf(file) + ". ";
      break;
    case reg::StoreCause::Locked: text += "Another program holds the file locked. "; break;
    default: text += "Check the folder " + folderOf(file) + " and its disk. "; break;
  }
  text += "The console keeps " + std::to_string(unsaved) + (unsaved == 1 ? " unsaved change" : " unsaved changes") +
          " and writes them as soon as it can.";
  return text;
}

std::string StoreSavedText(const std::string &file, int64_t at, int64_t since) {
  return "Changes are saved again at " + FormatTimeStamp(at) + ": the store " + file +
         " took the changes kept since " + FormatTimeStamp(since) + ".";
}

StoreWatch::StoreWatch(QObject *view) : QObject(view), target_(std::make_shared<Target>()), timer_(new QTimer(this)) {
  timer_->setInterval(kRetryMs);
  QObject::connect(timer_, &QTimer::timeout, this, [this] { retry(); });
  target_->Watch = this;
  // Any thread of the console may write: the failure is posted to the
  // view's thread, while this watch lives.
  reg::setWriteFailureHandler([target = target_](const reg::WriteFailure &f) {
    std::lock_guard<std::mutex> lock(target->Lock);
    if (StoreWatch *watch = target->Watch)
      QMetaObject::invokeMethod(watch, [watch, f] { watch->failed(f); }, Qt::QueuedConnection);
  });
}

StoreWatch::~StoreWatch() {
  reg::setWriteFailureHandler(nullptr);
  std::lock_guard<std::mutex> lock(target_->Lock);
  target_->Watch = nullptr;
}

void StoreWatch::failed(const reg::WriteFailure &failure) {
  last_ = failure;
  if (since_ == 0) since_ = platform::clock::wallTime();
  showUnsaved();
  if (!timer_->isActive()) timer_->start();
}

void StoreWatch::showUnsaved() {
  Notices().Raise(kStoreNoticeKey, StoreUnsavedText(last_.file, last_.reason, last_.cause, reg::unsavedWrites()),
                  since_);
}

void StoreWatch::retry() {
  if (reg::writeUnsaved() != reg::Status::Success) {
    showUnsaved();  // the count as it is now
    return;
  }
  timer_->stop();
  const int64_t now = platform::clock::wallTime();
  Notices().Clear(kStoreNoticeKey, StoreSavedText(last_.file, now, since_));
  since_ = 0;
}

}  // namespace console
