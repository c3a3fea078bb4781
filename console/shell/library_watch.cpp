#include "console/shell/library_watch.h"

#include <QMetaObject>

#include "console/services/program_notices.h"
#include "platform/clock.h"

namespace console {

namespace priv = platform::privileges;

std::string RefusalNoticeKey(const priv::Refusal &refusal) {
  return (refusal.Type == priv::Refusal::Kind::Library ? "library:" : "plugins:") + refusal.What;
}

LibraryWatch::LibraryWatch(QObject *view) : QObject(view), target_(std::make_shared<Target>()) {
  target_->Watch = this;
  // A library is refused on whatever thread asks for its object: the
  // notice goes up on the view's thread, while this watch lives.
  priv::setRefusalHandler([target = target_](const priv::Refusal &refusal) {
    std::lock_guard<std::mutex> lock(target->Lock);
    if (LibraryWatch *watch = target->Watch)
      QMetaObject::invokeMethod(
          watch,
          [refusal] {
            Notices().Raise(RefusalNoticeKey(refusal), priv::refusalText(refusal), platform::clock::wallTime());
          },
          Qt::QueuedConnection);
  });
}

LibraryWatch::~LibraryWatch() {
  priv::setRefusalHandler(nullptr);
  std::lock_guard<std::mutex> lock(target_->Lock);
  target_->Watch = nullptr;
}

}  // namespace console
