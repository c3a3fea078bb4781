// CMainFrame: the console's main window, titled "Keltrane", holding the view.
// This is the frame's least part: its title, the view in its client area, a
// second start's path (MsgCopyData, the stand-in of WM_COPYDATA) passed to
// the view as MsgOpenPathFile, and the close that runs the view's destroy
// order. Menus, tool bars, docking bars and the status bar are added to it by
// the frame's own code. GUI thread only.
#pragma once

#include <QMainWindow>

#include "platform/ui.h"

namespace console {

class CKTRsdiView;

class CMainFrame : public QMainWindow {
 public:
  explicit CMainFrame(CKTRsdiView *view);
  ~CMainFrame() override;
  CKTRsdiView *View() const { return view_; }
  platform::ui::WindowHandle Window() const { return window_; }

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  intptr_t OnMessage(platform::ui::WindowMessage &message);
  CKTRsdiView *view_;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
};

}  // namespace console
