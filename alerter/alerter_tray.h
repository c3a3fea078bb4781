// The alerter's place in the notification area: a QSystemTrayIcon when the
// desktop has a tray; otherwise a small window of its own that shows the same
// icon, the tooltip text and the last balloon, with the same menu on a right
// click and the same default command on a double click. Without a tray,
// every state shown is also written as one line on standard output
// ("Keltrane-Alerter (<text>) icon <id>"), so a terminal session sees it.
#pragma once

#include <functional>
#include <memory>
#include <QString>

#include "alerter/state_display.h"

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace alerter {

class TrayWindow;

class AlerterTray {
 public:
  // `menu` is shown on a right click; `onDefault` runs on a double click.
  AlerterTray(QMenu *menu, std::function<void()> onDefault);
  ~AlerterTray();
  AlerterTray(const AlerterTray &) = delete;
  AlerterTray &operator=(const AlerterTray &) = delete;

  bool usesSystemTray() const { return tray_ != nullptr; }
  void setIcon(int id);
  int iconId() const { return icon_; }
  void setToolTip(const QString &text);
  QString toolTip() const { return toolTip_; }
  void showBalloon(const QString &text, const QString &title, BalloonIcon icon, int ms);
  QString balloon() const { return balloon_; }
  // The small window (null with a system tray).
  QWidget *window() const;

 private:
  void trace();
  std::unique_ptr<QSystemTrayIcon> tray_;
  std::unique_ptr<TrayWindow> window_;
  int icon_ = 0;
  QString toolTip_;
  QString balloon_;
};

}  // namespace alerter
