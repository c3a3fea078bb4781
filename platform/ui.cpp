#include "platform/ui.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include "platform/held_folder.h"
#include "platform/paths.h"

namespace platform::ui {

namespace detail {
// What a sender on another thread waits on. The message's destructor fills
// it: after the handler ran, or when Qt drops the event with its window.
struct SendState {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  bool delivered = false;
  intptr_t result = 0;
};
}  // namespace detail

class MessageFilter : public QObject {
 public:
  explicit MessageFilter(MessageHandler handler) : handler_(std::move(handler)) {}
  void setHandler(MessageHandler handler) { handler_ = std::move(handler); }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != WindowMessage::eventType()) return QObject::eventFilter(watched, event);
    auto *message = static_cast<WindowMessage *>(event);
    message->delivered_ = true;
    if (!handler_) return false;  // the object's own customEvent() takes it
    message->setResult(handler_(*message));
    return true;
  }

 private:
  MessageHandler handler_;
};

namespace {

struct Entry {
  QObject *object = nullptr;
  MessageFilter *filter = nullptr;
  QMetaObject::Connection destroyed;
};

// Handles are unique among all processes of the user (of one root), not
// only within a process: the core library's app table and the app pipes'
// names identify an app by its window's handle, so two band hosts or two
// consoles must never hold the same one. A process takes its handles in
// blocks from a counter file in the runtime folder, under an advisory lock.
// Handles stay below 0x80000000, so that read as a signed 32-bit number
// they are positive.
constexpr WindowHandle kFirstHandle = 0x00010000;
constexpr WindowHandle kBlockSize = 0x1000;
constexpr WindowHandle kHandleLimit = 0x80000000u;

// The first handle of a fresh block. Without a usable counter file (no app
// can join then anyway: its pipes live in the same folder), one of 64 blocks
// of this process's own by its pid.
WindowHandle takeBlock() {
  static unsigned ownBlocks = 0;
  const std::string folder = platform::paths::runtimeFolder();
  std::string why;
  const int fd = folder.empty() ? -1
                                : platform::held::openKeptFile(platform::paths::join(folder, "window-handles"),
                                                               O_RDWR | O_CREAT, 0600, why);
  if (fd >= 0) {
    WindowHandle first = 0;
    bool ok = false;
    // wait-ok: windows' code, never on an aquirer's thread
    if (::flock(fd, LOCK_EX) == 0) {
      uint32_t stored = 0;
      if (::pread(fd, &stored, sizeof stored, 0) != static_cast<ssize_t>(sizeof stored) || stored < kFirstHandle ||
          stored > kHandleLimit - kBlockSize)
        stored = kFirstHandle;
      const uint32_t next = stored + kBlockSize;
      ok = ::pwrite(fd, &next, sizeof next, 0) == static_cast<ssize_t>(sizeof next);
      first = stored;
      ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    if (ok) return first;
  }
  const uint32_t pid = static_cast<uint32_t>(::getpid()) % 8191;
  return kFirstHandle + (pid * 64 + ownBlocks++ % 64) * kBlockSize;
}

struct Registry {
  std::mutex lock;
  std::unordered_map<WindowHandle, Entry> byHandle;
  std::unordered_map<const QObject *, WindowHandle> byObject;
  WindowHandle next = 0;  // the next handle of the current block
  WindowHandle blockEnd = 0;
};

Registry &registry() {
  static Registry *r = new Registry;  // outlives every window, also at exit
  return *r;
}

// Under the registry lock.
WindowHandle newHandle(Registry &r) {
  for (;;) {
    if (r.next == r.blockEnd) {
      r.next = takeBlock();
      r.blockEnd = r.next + kBlockSize;
    }
    WindowHandle h = r.next++;
    if (r.byHandle.count(h) == 0) return h;
  }
}

}  // namespace

QEvent::Type WindowMessage::eventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

WindowMessage::WindowMessage(uint32_t number, uintptr_t wParam, intptr_t lParam, std::any payload)
    : QEvent(eventType()), number_(number), wParam_(wParam), lParam_(lParam), payload_(std::move(payload)) {}

WindowMessage::~WindowMessage() {
  if (!send_) return;
  std::lock_guard<std::mutex> guard(send_->lock);
  send_->result = result_;
  send_->delivered = delivered_;
  send_->finished = true;
  send_->done.notify_all();
}

WindowHandle registerWindow(QObject *window, MessageHandler handler) {
  if (window == nullptr) return kNoWindow;
  Registry &r = registry();
  WindowHandle handle = kNoWindow;
  MessageFilter *oldFilter = nullptr;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    auto found = r.byObject.find(window);
    if (found != r.byObject.end()) {
      handle = found->second;
      oldFilter = r.byHandle[handle].filter;
      r.byHandle[handle].filter = nullptr;
    } else {
      handle = newHandle(r);
      r.byObject[window] = handle;
      Entry &e = r.byHandle[handle];
      e.object = window;
      // Runs on the destroying thread as the object dies, before its
      // posted events are dropped, so IsWindow turns false first.
      e.destroyed = QObject::connect(window, &QObject::destroyed, [handle, window]() {
        Registry &reg = registry();
        std::lock_guard<std::mutex> g(reg.lock);
        reg.byHandle.erase(handle);
        reg.byObject.erase(window);
      });
    }
  }
  if (oldFilter != nullptr) {
    window->removeEventFilter(oldFilter);
    delete oldFilter;
  }
  auto *filter = new MessageFilter(std::move(handler));
  filter->setParent(window);
  window->installEventFilter(filter);
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.byHandle.find(handle);
  if (it != r.byHandle.end()) it->second.filter = filter;
  return handle;
}

void unregisterWindow(WindowHandle window) {
  Registry &r = registry();
  Entry entry;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.byHandle.find(window);
    if (it == r.byHandle.end()) return;
    entry = it->second;
    r.byObject.erase(entry.object);
    r.byHandle.erase(it);
  }
  QObject::disconnect(entry.destroyed);
  if (entry.filter != nullptr) {
    entry.object->removeEventFilter(entry.filter);
    delete entry.filter;
  }
}

WindowHandle handleOf(const QObject *window) {
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.byObject.find(window);
  return it == r.byObject.end() ? kNoWindow : it->second;
}

QObject *objectOf(WindowHandle window) {
  Registry &r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.byHandle.find(window);
  return it == r.byHandle.end() ? nullptr : it->second.object;
}

bool IsWindow(WindowHandle window) { return objectOf(window) != nullptr; }

bool PostMsg(WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam, std::any payload) {
  Registry &r = registry();
  auto *message = new WindowMessage(number, wParam, lParam, std::move(payload));
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.byHandle.find(window);
  if (it == r.byHandle.end()) {
    delete message;
    return false;
  }
  // Under the lock, so the window cannot finish dying between the look-up
  // and the post (its destroyed handler waits for the lock).
  QCoreApplication::postEvent(it->second.object, message);
  return true;
}

bool SendMsgTimeout(WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam, int timeoutMs,
                    intptr_t *result) {
  Registry &r = registry();
  QObject *direct = nullptr;
  std::shared_ptr<detail::SendState> state;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.byHandle.find(window);
    if (it == r.byHandle.end()) return false;
    QObject *object = it->second.object;
    if (object->thread() == QThread::currentThread()) {
      direct = object;
    } else {
      state = std::make_shared<detail::SendState>();
      auto *message = new WindowMessage(number, wParam, lParam);
      message->sent_ = true;
      message->send_ = state;
      QCoreApplication::postEvent(object, message);
    }
  }
  if (direct != nullptr) {
    // The window's own thread: a direct call, as SendMessage makes it.
    WindowMessage message(number, wParam, lParam);
    message.sent_ = true;
    QCoreApplication::sendEvent(direct, &message);
    if (result != nullptr) *result = message.result();
    return message.delivered_;
  }
  // Waits outside the registry lock: the handler may post or send itself.
  std::unique_lock<std::mutex> wait(state->lock);
  if (timeoutMs < 0) {
    // wait-ok: windows' code, never on an aquirer's thread
    state->done.wait(wait, [&] { return state->finished; });
  } else {
    // wait-ok: windows' code, never on an aquirer's thread
    state->done.wait_for(wait, std::chrono::milliseconds(timeoutMs), [&] { return state->finished; });
  }
  const bool handled = state->finished && state->delivered;
  if (handled && result != nullptr) *result = state->result;
  return handled;
}

intptr_t SendMsg(WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam) {
  intptr_t result = 0;
  if (!SendMsgTimeout(window, number, wParam, lParam, -1, &result)) return 0;
  return result;
}

}  // namespace platform::ui
