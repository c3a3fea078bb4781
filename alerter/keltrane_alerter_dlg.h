// The tray alerter's dialog: it holds the settings (server name, port, web
// address and the service's principal), lives in the tray while a server is
// configured, runs the client thread (alerter_client.h) and shows each state
// the thread posts (message 9999) as tray icon, balloon and tooltip
// (state_display.h), animated while something is Critical or in Warning.
//
// How this differs from Windows:
// - The tray is a QSystemTrayIcon, or a small window when the desktop has
//   none (alerter_tray.h). The About box is a button of the dialog (there is
//   no system menu).
// - "Launch Web" opens the web address with the desktop's opener
//   (xdg-open) instead of the ".htm" class's command line; a desktop
//   without one is said in a box.
// - A change of server, port or principal makes the running client thread
//   drop its connection and connect again with the new settings; the dialog
//   never waits for it.
// - The client thread's message boxes are shown on the GUI thread without
//   the client thread waiting for them: it tries again every AuthRetryMs
//   whatever is on the screen. A failed log-on has one box (the service's
//   refusal with its cause, or the alerter's own failing step), which a
//   later failure replaces and a successful log-on closes. Configure > OK
//   after a failed log-on tries again at once, even with the settings
//   unchanged. Ctrl+C copies every box.
#pragma once

#include <memory>

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "alerter/alerter_client.h"
#include "platform/registry_edits.h"
#include "platform/ui.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QMenu;
class QAction;


namespace console {
class NumberField;
}

namespace alerter {

class AlerterTray;

// The state message the client thread posts (lParam: the state code).
inline constexpr uint32_t kMsgAlerterState = 9999;

// The tray menu "Alerter": "Launch Web" (default, shown bold), "Configure",
// a separator and "Exit". The actions are the menu's first, second and
// fourth.
QMenu *BuildTrayMenu(QWidget *parent);

// True when "Launch Web" may run for `address`: not empty and not "HTTP://"
// (compared without regard to case).
bool LaunchWebEnabled(const QString &address);

class CKeltraneAlerterDlg : public QDialog, private ClientSink {
 public:
  explicit CKeltraneAlerterDlg(QWidget *parent = nullptr);
  // With the client thread's waits of `options` (tests).
  CKeltraneAlerterDlg(const AlerterClientThread::Options &options, QWidget *parent = nullptr);
  ~CKeltraneAlerterDlg() override;

  // Message 9999: shows state `code`.
  void ShowState(int code);
  // Shows that the state is not known, and why: the error icon, the balloon
  // and the tooltip "Keltrane-Alerter (State unknown: <why>)".
  void ShowUnknown(const QString &why);

  // Test access.
  AlerterTray &tray() { return *tray_; }
  QMenu *trayMenu() const { return menu_; }
  AlerterClientThread &client() { return *client_; }
  QLineEdit *serverEdit() const { return server_; }
  QLineEdit *portEdit() const { return port_; }
  // Why OK is disabled (the port's refusal with its range), hidden while
  // the port is a number of its range.
  QLabel *portHint() const { return portHint_; }
  QPushButton *okButton() const { return ok_; }
  QLineEdit *webEdit() const { return web_; }
  QLineEdit *principalEdit() const { return principal_; }
  // The open box of a failed log-on (null when none).
  QMessageBox *rejectedBox() const { return rejectedBox_; }
  platform::ui::WindowHandle handle() const { return handle_; }
  bool animating() const { return animation_.isActive(); }

  void OnOK();
  void OnCancel();
  void OnLaunchWeb();
  void OnConfigure();
  void OnExit();
  void OnUpdateLaunchWeb();
  void LoadSettingsToControls();

 protected:
  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }
  void showEvent(QShowEvent *event) override;

 private:
  // The dialog's thread is the alerter's interface thread: each of its
  // writes to the store belongs to a person's edit (an OK).
  platform::registry::EditsOnlyThread editsOnly_;

  // ClientSink, called on the client thread.
  void postState(int code) override;
  void reportAuthError(const std::string &step) override;
  void authSystemFailed() override;
  void credentialsRejected(const RejectedLogOn &why) override;
  void socketError(int error) override;
  void stateUnknown(const std::string &why) override;
  void showBox(const QString &text, int style);
  void showLogOnBox(const QString &text, int style);

  void hideToTray();
  ClientSettings fromControls() const;
  void startClientIfConfigured(const ClientSettings &s);

  QLineEdit *server_;
  QLineEdit *port_;
  console::NumberField *portCheck_;
  QLabel *portHint_;
  QPushButton *ok_;
  QLineEdit *web_;
  QLineEdit *principal_;
  QMenu *menu_;
  QAction *launchWeb_;
  std::unique_ptr<AlerterTray> tray_;
  std::unique_ptr<AlerterClientThread> client_;
  QPointer<QMessageBox> rejectedBox_;
  QPointer<QMessageBox> socketBox_;
  QTimer animation_;
  int animFirst_ = 0;
  int animLast_ = 0;
  int animCurrent_ = 0;
  platform::ui::WindowHandle handle_ = platform::ui::kNoWindow;
};

}  // namespace alerter
