// Window handles and private window messages of the system on Linux.
//
// The console, the desk band and the alerter talk between their windows with
// numbered private messages (wParam, lParam) posted or sent to a window
// handle, and worker threads hand their results to windows the same way.
// Here a window is any QObject (a top-level widget, a dialog, a pane) that
// is registered with this layer:
//
//   - registerWindow() gives it a 32-bit handle of our own, never 0 (no
//     window) and never 0xFFFFFFFF (-1, the service's handle in the app
//     table). The handle stays valid until the object is destroyed or
//     unregistered; handles are not reused while the process runs, and no
//     two processes of the user hand out the same one (as window handles
//     are unique on Windows: the app table names apps by them).
//   - A message is a WindowMessage, a Qt event of its own type carrying the
//     number, wParam and lParam. The window handles it in the handler given
//     at registration or, without one, in its own QObject::customEvent().
//   - PostMsg queues the message on the window's thread and returns at once.
//     What is a pointer into the sender's memory on Windows travels as an
//     owned copy: the payload, which the event owns and frees.
//   - SendMsg runs the handler and returns its result. On the window's own
//     thread it calls the handler directly; from another thread it queues the
//     message and blocks until the window's thread has handled it (or the
//     window has gone: the result is then 0). Unlike Windows, a thread blocked
//     in SendMsg does not handle messages sent to its own windows meanwhile:
//     never send from a thread that the window's thread may be waiting for,
//     or use SendMsgTimeout.
//
// Threads: every function may be called from any thread, except
// registerWindow() and unregisterWindow(), which belong to the window's own
// thread. Nothing throws.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>

#include <QEvent>

class QObject;

namespace platform::ui {

using WindowHandle = uint32_t;
inline constexpr WindowHandle kNoWindow = 0;

namespace detail {
struct SendState;
}
class MessageFilter;

class WindowMessage : public QEvent {
 public:
  // The event type of every WindowMessage (registered with Qt once).
  static QEvent::Type eventType();

  WindowMessage(uint32_t number, uintptr_t wParam, intptr_t lParam, std::any payload = {});
  ~WindowMessage() override;
  WindowMessage(const WindowMessage &) = delete;
  WindowMessage &operator=(const WindowMessage &) = delete;

  uint32_t number() const { return number_; }
  uintptr_t wParam() const { return wParam_; }
  intptr_t lParam() const { return lParam_; }
  // The owned copy a poster attached (empty when none).
  const std::any &payload() const { return payload_; }
  std::any &payload() { return payload_; }
  // True when a sender waits for this message (SendMsg).
  bool isSent() const { return sent_; }
  // What SendMsg returns; a handler sets it (0 unless set).
  void setResult(intptr_t result) { result_ = result; }
  intptr_t result() const { return result_; }

 private:
  friend class MessageFilter;
  friend bool SendMsgTimeout(WindowHandle, uint32_t, uintptr_t, intptr_t, int, intptr_t *);
  uint32_t number_;
  uintptr_t wParam_;
  intptr_t lParam_;
  std::any payload_;
  intptr_t result_ = 0;
  bool sent_ = false;
  bool delivered_ = false;  // reached its window's filter
  std::shared_ptr<detail::SendState> send_;
};

// Handles one message for its window; the returned value becomes the
// message's result (what SendMsg gives back).
using MessageHandler = std::function<intptr_t(WindowMessage &message)>;

// Gives `window` a handle (the one it has when it is registered already; a
// new handler then replaces the old). With a handler, messages go to it;
// without, to the object's customEvent(). Call on the window's thread.
// kNoWindow for a null object.
WindowHandle registerWindow(QObject *window, MessageHandler handler = {});
// Forgets the handle (IsWindow is false from then on; queued messages are
// still delivered to the object). Call on the window's thread.
void unregisterWindow(WindowHandle window);
// The handle of a registered object, kNoWindow otherwise.
WindowHandle handleOf(const QObject *window);
// The object behind a handle, or null. Use the object only on its thread.
QObject *objectOf(WindowHandle window);
// IsWindow: true while the handle names a live registered object.
bool IsWindow(WindowHandle window);

// PostMessage: false (nothing queued) when the handle is not a window.
bool PostMsg(WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam,
             std::any payload = {});
// SendMessage: the handler's result; 0 when the handle is not a window or the
// window went away before handling it. Blocks as described above.
intptr_t SendMsg(WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam);
// SendMessageTimeout: as SendMsg, waiting at most `timeoutMs` for another
// thread's window. False when the handle is not a window, the window went
// away or the time ran out (the message may still be handled later; its
// result is then dropped).
bool SendMsgTimeout(WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam,
                    int timeoutMs, intptr_t *result);

}  // namespace platform::ui
