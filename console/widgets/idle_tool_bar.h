// CNewToolBarIdle: a tool bar that reports to its parent window when one of
// its buttons is pressed and released (MsgToolBarButton) and takes its
// buttons' enabled and checked states from its parent rather than from the
// frame. Qt has no idle time: while the bar is shown and has a parent it
// asks every 250 ms. Shared by the console's areas. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include <QTimer>
#include <QToolBar>

namespace shell {

// MsgToolBarButton: wParam the button's command id, lParam 1 pressed, 0
// released.
inline constexpr uint32_t kMsgToolBarButton = 8888;

class CNewToolBarIdle : public QToolBar {
 public:
  explicit CNewToolBarIdle(const QString &title, QWidget *parent = nullptr);
  // Whether the parent window hears of presses and releases (off at first;
  // the owner sets it).
  void SetNotify(bool on) { notify_ = on; }
  bool Notify() const { return notify_; }
  bool Pressed() const { return pressed_; }
  int32_t PressedCommand() const { return pressedId_; }
  // The parent window's update handler: a command's enabled and checked
  // state. While the bar is shown and has a parent, its buttons take their
  // states from it every 250 ms (and at UpdateCommandStates).
  struct CommandState {
    bool Enabled = true;
    bool Checked = false;
  };
  std::function<CommandState(int32_t command)> UpdateHandler;
  void UpdateCommandStates();

 protected:
  void actionEvent(QActionEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  void press(int32_t command);
  void release();
  void tellParent(int32_t command, intptr_t pressed);

  bool notify_ = false;
  bool pressed_ = false;
  int32_t pressedId_ = -1;
  QTimer idle_;
};

}  // namespace shell
