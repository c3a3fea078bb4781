#include "alerter/keltrane_alerter_dlg.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "alerter/alerter_icons.h"
#include "alerter/alerter_tray.h"
#include "alerter/state_display.h"
#include "platform/ui_message_box.h"

namespace alerter {

namespace ui = platform::ui;

QMenu *BuildTrayMenu(QWidget *parent) {
  auto *menu = new QMenu("Alerter", parent);
  QAction *launch = menu->addAction("Launch Web");
  menu->setDefaultAction(launch);  // shown bold, run by a double click
  menu->addAction("Configure");
  menu->addSeparator();
  menu->addAction("Exit");
  return menu;
}

bool LaunchWebEnabled(const QString &address) {
  return !address.isEmpty() && address.compare("HTTP://", Qt::CaseInsensitive) != 0;
}

CKeltraneAlerterDlg::CKeltraneAlerterDlg(QWidget *parent) : QDialog(parent) {
  setWindowTitle("Keltrane Alerter");
  setWindowIcon(AlerterIcon(kIconProgram));
  auto *form = new QFormLayout;
  server_ = new QLineEdit(this);
  server_->setMaxLength(259);
  port_ = new QLineEdit(this);
  port_->setValidator(new QIntValidator(0, 65535, port_));
  web_ = new QLineEdit(this);
  web_->setMaxLength(1023);
  principal_ = new QLineEdit(this);
  principal_->setPlaceholderText("keltrane@<server name>");
  form->addRow("Keltrane Service Server Name", server_);
  form->addRow("Alerter Server TCP Port", port_);
  form->addRow("Web Launch HTTP Address", web_);
  form->addRow("Service Principal", principal_);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton *about = buttons->addButton("&About Keltrane-Alerter...", QDialogButtonBox::HelpRole);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
  connect(about, &QPushButton::clicked, this,
          [this] { QMessageBox::about(this, "About", "Keltrane-Alerter Version 3.0.1"); });
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  menu_ = BuildTrayMenu(this);
  const QList<QAction *> actions = menu_->actions();
  launchWeb_ = actions[0];
  connect(launchWeb_, &QAction::triggered, this, [this] { OnLaunchWeb(); });
  connect(actions[1], &QAction::triggered, this, [this] { OnConfigure(); });
  connect(actions[3], &QAction::triggered, this, [this] { OnExit(); });
  connect(menu_, &QMenu::aboutToShow, this, [this] { OnUpdateLaunchWeb(); });

  animation_.callOnTimeout([this] {
    animCurrent_ = animCurrent_ >= animLast_ ? animFirst_ : animCurrent_ + 1;
    tray_->setIcon(animCurrent_);
  });

  client_ = std::make_unique<AlerterClientThread>(static_cast<ClientSink &>(*this));
  LoadSettingsToControls();
  tray_ = std::make_unique<AlerterTray>(menu_, [this] {
    OnUpdateLaunchWeb();
    if (launchWeb_->isEnabled()) OnLaunchWeb();
  });
  tray_->setIcon(kIconDisconnected);
  tray_->setToolTip("Keltrane Alerter");
  handle_ = ui::registerWindow(this, [this](ui::WindowMessage &m) -> intptr_t {
    if (m.number() == kMsgAlerterState) ShowState(static_cast<int>(m.lParam()));
    return 0;
  });
  const ClientSettings s = fromControls();
  startClientIfConfigured(s);
}

CKeltraneAlerterDlg::~CKeltraneAlerterDlg() {
  ui::unregisterWindow(handle_);
  client_->quit();
}

void CKeltraneAlerterDlg::ShowState(int code) {
  const StateDisplay d = DisplayForState(code);
  if (d.animated()) {
    animFirst_ = d.FirstIcon;
    animLast_ = d.LastIcon;
    animCurrent_ = d.FirstIcon;
    tray_->setIcon(d.FirstIcon);
    animation_.start(d.PeriodMs);
  } else {
    animation_.stop();
    tray_->setIcon(d.FirstIcon);
    setWindowIcon(AlerterIcon(d.FirstIcon));
  }
  tray_->showBalloon(d.Balloon, d.Title, d.Icon, kBalloonMs);
  tray_->setToolTip(QString::fromStdString(TooltipFor(d)));
}

void CKeltraneAlerterDlg::LoadSettingsToControls() {
  ClientSettings s = client_->settings();
  ReadAlerterClientSettings(s);
  client_->setSettings(s);
  server_->setText(QString::fromStdString(s.ServerName));
  port_->setText(QString::number(s.ServerPort));
  web_->setText(QString::fromStdString(s.WebAddress));
  principal_->setText(QString::fromStdString(s.ServicePrincipal));
  if (s.ServerName.empty()) show();
  else hideToTray();
}

ClientSettings CKeltraneAlerterDlg::fromControls() const {
  ClientSettings s;
  s.ServerName = server_->text().left(259).toStdString();
  bool ok = false;
  const uint32_t port = port_->text().toUInt(&ok);
  s.ServerPort = ok ? port : 0;
  s.WebAddress = web_->text().left(1023).toStdString();
  s.ServicePrincipal = principal_->text().trimmed().toStdString();
  return s;
}

void CKeltraneAlerterDlg::startClientIfConfigured(const ClientSettings &s) {
  client_->setSettings(s);
  if (s.ServerName.empty() || s.ServerPort == 0) return;
  client_->start();
}

void CKeltraneAlerterDlg::hideToTray() { hide(); }

void CKeltraneAlerterDlg::OnOK() {
  const ClientSettings old = client_->settings();
  const ClientSettings now = fromControls();
  WriteAlerterClientSettings(now);
  hideToTray();
  const bool changed = QString::fromStdString(old.ServerName).compare(QString::fromStdString(now.ServerName),
                                                                      Qt::CaseInsensitive) != 0 ||
                       old.ServerPort != now.ServerPort || old.ServicePrincipal != now.ServicePrincipal;
  client_->setSettings(now);
  if (!changed) return;
  if (client_->running()) {
    // The running thread drops its connection and connects with `now`; with
    // no server left it keeps waiting to be given one.
    client_->signalStop();
    return;
  }
  startClientIfConfigured(now);
}

void CKeltraneAlerterDlg::OnCancel() {
  LoadSettingsToControls();
  hideToTray();
}

void CKeltraneAlerterDlg::OnLaunchWeb() {
  const QString address = web_->text().left(1023);
  if (!LaunchWebEnabled(address)) return;
  QDesktopServices::openUrl(QUrl::fromUserInput(address));
}

void CKeltraneAlerterDlg::OnUpdateLaunchWeb() { launchWeb_->setEnabled(LaunchWebEnabled(web_->text())); }

void CKeltraneAlerterDlg::OnConfigure() {
  show();
  raise();
  activateWindow();
}

void CKeltraneAlerterDlg::OnExit() { QDialog::done(0); }

// --- ClientSink (client thread) ------------------------------------------------------

void CKeltraneAlerterDlg::postState(int code) { ui::PostMsg(handle_, kMsgAlerterState, 0, code); }

void CKeltraneAlerterDlg::showBox(const QString &text, int style) {
  if (!ui::IsWindow(handle_)) return;
  QMetaObject::invokeMethod(
      this, [this, text, style] { ui::MessageBox(this, text.toStdString(), "Keltrane Alerter", style); },
      Qt::BlockingQueuedConnection);
}

void CKeltraneAlerterDlg::reportAuthError(const std::string &step) {
  showBox(QString("Error (Auth Module): %1").arg(QString::fromStdString(step)), ui::MB_ICONEXCLAMATION);
}

void CKeltraneAlerterDlg::authSystemFailed() { showBox("Auth system Failed", ui::MB_OK); }

void CKeltraneAlerterDlg::credentialsRejected() {
  showBox("Authentication failed,\r\n\r\nThe Server has rejected your cridentials. Check the server has an account "
          "with the same username and password you used to log into this computer.",
          ui::MB_ICONERROR);
}

void CKeltraneAlerterDlg::socketError(int error) {
  showBox(QString("Sockets: WSAGetOverlappedResult failed: error %1").arg(error), ui::MB_OK);
}

}  // namespace alerter
