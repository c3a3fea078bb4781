#include "console/shell/main_frame.h"

#include <QCloseEvent>
#include <QTimer>

#include "console/shell/console_messages.h"
#include "console/shell/ktr_view.h"

namespace console {

namespace ui = platform::ui;

CMainFrame::CMainFrame(CKTRsdiView *view) : view_(view) {
  setWindowTitle("Keltrane");
  setObjectName("KeltraneMainFrame");
  setCentralWidget(view_);
  resize(1024, 720);
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) { return OnMessage(m); });
}

CMainFrame::~CMainFrame() { ui::unregisterWindow(window_); }

intptr_t CMainFrame::OnMessage(ui::WindowMessage &message) {
  if (message.number() != msg::MsgCopyData || message.wParam() != 1) return 0;
  const auto *path = std::any_cast<std::string>(&message.payload());
  if (path == nullptr) return 0;
  if (ViewWindow() != ui::kNoWindow) ui::PostMsg(ViewWindow(), msg::MsgOpenPathFile, 0, 0, *path);
  return 1;
}

void CMainFrame::closeEvent(QCloseEvent *event) {
  if (view_->Busy()) {
    // The view is still joining the core library: cut its waits short and
    // close once it is done.
    view_->CancelJoin();
    event->ignore();
    QTimer::singleShot(100, this, [this] { close(); });
    return;
  }
  // Leaving the core library may take seconds (the aquirers stop when the
  // console is the last app): the window goes first.
  hide();
  view_->WmDestroy();
  event->accept();
}

}  // namespace console
