#include "alerter/keltrane_alerter_dlg.h"

#include <algorithm>

#include <QAction>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include "alerter/alerter_icons.h"
#include "alerter/alerter_tray.h"
#include "alerter/state_display.h"
#include "platform/ui_number_field.h"
#include "platform/ui_message_box.h"
#include "platform/ui_store_edit.h"
#include "platform/ui_text_room.h"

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

CKeltraneAlerterDlg::CKeltraneAlerterDlg(QWidget *parent)
    : CKeltraneAlerterDlg(AlerterClientThread::Options{}, parent) {}

CKeltraneAlerterDlg::CKeltraneAlerterDlg(const AlerterClientThread::Options &options, QWidget *parent)
    : QDialog(parent) {
  setWindowTitle("Keltrane Alerter");
  setWindowIcon(AlerterIcon(kIconProgram));
  auto *form = new QFormLayout;
  server_ = new QLineEdit(this);
  server_->setMaxLength(259);
  port_ = new QLineEdit(this);
  port_->setObjectName("port");
  // Typed and pasted text alike is checked; a port that is no number of the
  // range keeps OK disabled, with the reason under the field.
  portCheck_ = new console::NumberField(port_, 0, 65535);
  portHint_ = new QLabel(this);
  portHint_->setObjectName("portHint");
  portHint_->setStyleSheet("color: #a00000");
  portHint_->hide();
  web_ = new QLineEdit(this);
  web_->setMaxLength(1023);
  principal_ = new QLineEdit(this);
  principal_->setPlaceholderText("keltrane@<server name>");
  form->addRow("Keltrane Service Server Name", server_);
  form->addRow("Alerter Server TCP Port", port_);
  form->addRow(QString(), portHint_);
  form->addRow("Web Launch HTTP Address", web_);
  form->addRow("Service Principal", principal_);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  const auto followPort = [this] {
    const std::string why = portCheck_->Refusal();
    portHint_->setText(QString::fromStdString(why));
    portHint_->setVisible(!why.empty());
    ok_->setEnabled(why.empty());
  };
  connect(port_, &QLineEdit::textChanged, this, followPort);
  followPort();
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

  client_ = std::make_unique<AlerterClientThread>(static_cast<ClientSink &>(*this), options);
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
  // A log-on that now succeeded: the refusal's box no longer holds.
  if (code == kStateConnected && rejectedBox_ != nullptr) rejectedBox_->close();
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

void CKeltraneAlerterDlg::ShowUnknown(const QString &why) {
  animation_.stop();
  tray_->setIcon(kIconError);
  setWindowIcon(AlerterIcon(kIconError));
  const QString text = "State unknown: " + why;
  tray_->showBalloon(text, "Error:", BalloonIcon::error, kBalloonMs);
  tray_->setToolTip("Keltrane-Alerter (" + text + ")");
}

void CKeltraneAlerterDlg::LoadSettingsToControls() {
  ClientSettings s = client_->settings();
  ReadAlerterClientSettings(s);
  client_->setSettings(s);
  ui::SetFieldText(server_, QString::fromStdString(s.ServerName));
  ui::SetFieldText(port_, QString::number(s.ServerPort));
  ui::SetFieldText(web_, QString::fromStdString(s.WebAddress));
  ui::SetFieldText(principal_, QString::fromStdString(s.ServicePrincipal));
  if (s.ServerName.empty()) show();
  else hideToTray();
}

ClientSettings CKeltraneAlerterDlg::fromControls() const {
  ClientSettings s;
  s.ServerName = server_->text().left(259).toStdString();
  // A port that is no number of the range is none (OK is disabled then).
  s.ServerPort = portCheck_->Refusal().empty() ? static_cast<uint32_t>(portCheck_->Value()) : 0;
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

void CKeltraneAlerterDlg::showEvent(QShowEvent *event) {
  // Each field is as wide as the text it shows (or its hint) where the
  // screen has room: at most half its width, a longer text read from its
  // start.
  const QScreen *screen = this->screen();
  const int widest = (screen != nullptr ? screen->availableGeometry().width() : 1280) / 2;
  for (QLineEdit *field : {server_, port_, web_, principal_}) {
    const int need = std::max(ui::FieldTextWidth(field, field->text(), QLineEdit::Normal),
                              ui::FieldTextWidth(field, field->placeholderText(), QLineEdit::Normal));
    field->setMinimumWidth(std::min(need, widest));
  }
  QDialog::showEvent(event);
}

void CKeltraneAlerterDlg::OnOK() {
  if (!portCheck_->Refusal().empty()) return;  // OK is disabled, the reason beside the port
  const ClientSettings old = client_->settings();
  const ClientSettings now = fromControls();
  // The four settings are stored whole or not at all; a refusal is said in
  // a box and the dialog stays up with what was typed, the client as it was.
  if (!ui::StoreWholeOrSay(this, "The alerter's settings", "Keltrane Alerter",
                           [&] { return WriteAlerterClientSettings(now) == 0; }))
    return;
  hideToTray();
  const bool changed = QString::fromStdString(old.ServerName).compare(QString::fromStdString(now.ServerName),
                                                                      Qt::CaseInsensitive) != 0 ||
                       old.ServerPort != now.ServerPort || old.ServicePrincipal != now.ServicePrincipal;
  client_->setSettings(now);
  // After a failed log-on OK tries again at once: the operator may have put
  // right what the box named.
  if (!changed && !client_->logOnFailed()) return;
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
  // A desktop with nothing to open a web page is said, not left silent.
  if (!QDesktopServices::openUrl(QUrl::fromUserInput(address)))
    ui::MessageBox(this,
                   "The web address " + address.toStdString() +
                       " could not be opened: the desktop has no program that opens web pages.",
                   "Keltrane Alerter", ui::MB_OK | ui::MB_ICONEXCLAMATION);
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

void CKeltraneAlerterDlg::stateUnknown(const std::string &why) {
  if (!ui::IsWindow(handle_)) return;
  const QString text = QString::fromStdString(why);
  QMetaObject::invokeMethod(this, [this, text] { ShowUnknown(text); }, Qt::QueuedConnection);
}

void CKeltraneAlerterDlg::showBox(const QString &text, int style) {
  if (!ui::IsWindow(handle_)) return;
  // Handed to the GUI thread without waiting: the client thread goes on
  // trying while the box is up.
  QMetaObject::invokeMethod(this, [this, text, style] { showLogOnBox(text, style); }, Qt::QueuedConnection);
}

void CKeltraneAlerterDlg::showLogOnBox(const QString &text, int style) {
  // One box for the log-on's failure: a new failure takes the open one.
  if (rejectedBox_ != nullptr) rejectedBox_->close();
  ui::MessageBoxOptions o;
  o.owner = this;
  o.text = text.toStdString();
  o.caption = "Keltrane Alerter";
  o.style = static_cast<uint32_t>(style);
  rejectedBox_ = ui::ShowModelessMessageBox(o);
  rejectedBox_->setObjectName("AuthFailedBox");
}

void CKeltraneAlerterDlg::reportAuthError(const std::string &step) {
  showBox(QString("Error (Auth Module): %1").arg(QString::fromStdString(step)), ui::MB_ICONEXCLAMATION);
}

void CKeltraneAlerterDlg::authSystemFailed() { showBox("Auth system Failed", ui::MB_OK); }

void CKeltraneAlerterDlg::credentialsRejected(const RejectedLogOn &why) {
  const ClientSettings s = client_->settings();
  // A refusal carries no signature: it is said as what answered at the
  // address, and none of its words are shown. The advice is the program's
  // own, the same whatever the answer claimed.
  const QString peer = QString::fromStdString(why.Peer.empty() ? s.ServerName + " port " + std::to_string(s.ServerPort)
                                                                : why.Peer);
  bool principalForm = false;
  // The principal reads as one name: no line of the box breaks inside it.
  QString target = QString::fromStdString(ServiceTargetName(s, principalForm));
  for (const QChar mark : {QChar('/'), QChar('-')})
    target.replace(mark, QString(mark) + QString::fromUtf8(ui::kWordJoiner));
  QString text = QString("The log-on was refused by an unverified answer from %1: it carries no signature of the "
                         "Keltrane service, so any program on the way could have sent it, and nothing it said is "
                         "shown.")
                     .arg(peer);
  text += QString("\r\n\r\nCheck under Configure that this is the server and port of your Keltrane service. A "
                  "refusal the service made is in its daily log, with its cause (its \"(Alerter) AlertTCPReceiver "
                  "auth failure\" line). The causes it names: no key of %1 in its keytab (its App value "
                  "\"AlerterKeytab\"), an old key there, your principal missing from its App value "
                  "\"AlerterAllowedPrincipals\", or clocks that differ by more than 5 minutes.")
              .arg(target);
  text += QString("\r\n\r\nThe alerter tries again every %1 seconds, and at once when you press OK under "
                  "Configure.")
              .arg((client_->options().AuthRetryMs + 999) / 1000);
  // The thread goes on trying while the box is up.
  showBox(text, ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

void CKeltraneAlerterDlg::socketError(int error) {
  const QString text = QString("Sockets: WSAGetOverlappedResult failed: error %1").arg(error);
  if (!ui::IsWindow(handle_)) return;
  QMetaObject::invokeMethod(
      this,
      [this, text] {
        if (socketBox_ != nullptr) socketBox_->close();
        ui::MessageBoxOptions o;
        o.owner = this;
        o.text = text.toStdString();
        o.caption = "Keltrane Alerter";
        socketBox_ = ui::ShowModelessMessageBox(o);
      },
      Qt::QueuedConnection);
}

}  // namespace alerter
