#include "console/dialogs/settings_dialogs.h"

#include <algorithm>

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "console/config/pipe_helper.h"
#include "console/dialogs/access_list_editor.h"
#include "console/dialogs/access_list_rules.h"
#include "platform/ui_number_field.h"
#include "console/helpers/edit_lock.h"
#include "platform/shared_secret.h"
#include "platform/ui_text_room.h"
#include "platform/ui_message_box.h"
#include "platform/ui_store_edit.h"

namespace console {

namespace ui = platform::ui;
namespace names = dialog_names;

namespace {

template <typename W>
W *named(W *w, const char *name) {
  w->setObjectName(name);
  return w;
}

// OK and Cancel at the bottom right; OK is the default button.
QPushButton *addButtons(QDialog *dialog, QVBoxLayout *layout, const std::function<void()> &onOk) {
  auto *ok = named(new QPushButton("OK"), names::kOk);
  auto *cancel = named(new QPushButton("Cancel"), names::kCancel);
  ok->setDefault(true);
  auto *row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  layout->addLayout(row);
  QObject::connect(ok, &QPushButton::clicked, dialog, onOk);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return ok;
}


void error(QWidget *owner, const char *text) { ui::MessageBox(owner, text, kAppTitle, ui::MB_OK | ui::MB_ICONERROR); }

// OK's writes as one edit named `what`: stored whole, or refused whole with
// a box that says why while the dialog stays up with what was typed (the
// status bar and the daily log hear of it from the edit).
bool storeWhole(QWidget *owner, const char *what, const std::function<int()> &write) {
  return ui::StoreWholeOrSay(owner, what, kAppTitle, [&] { return write() == 0; });
}

// The listeners' ports (IsListenerPort) and the days old logs are kept.
constexpr double kPortMin = 1, kPortMax = 65534, kDaysMax = 2147483647.0;

}  // namespace

QLineEdit *CheckedNumbers::Add(const char *name, const char *label, double minimum, double maximum) {
  auto *edit = named(new QLineEdit, name);
  edit->setMaximumWidth(80);
  fields_.push_back({label, edit, new NumberField(edit, minimum, maximum)});
  return edit;
}

QLabel *CheckedNumbers::Hint() {
  if (hint_ == nullptr) {
    hint_ = named(new QLabel, dialog_names::kNumberHint);
    hint_->setWordWrap(true);
    hint_->setStyleSheet("color: #a00000");
    hint_->hide();
  }
  return hint_;
}

bool CheckedNumbers::Follow() {
  std::string why;
  for (const Field &f : fields_) {
    if (!f.Edit->isEnabled()) continue;
    if (why = f.Check->Refusal(); !why.empty()) {
      why = std::string(f.Label) + ": " + why;
      break;
    }
  }
  Hint()->setText(QString::fromStdString(why));
  Hint()->setVisible(!why.empty());
  return why.empty();
}

// --- remote scripts ------------------------------------------------------------

CPassiveDialog::CPassiveDialog(QWidget *parent) : QDialog(parent) {
  setWindowTitle("Remote Scripts Settings");
  enable_ = named(new QCheckBox("Enable  Remote Server Ports"), names::kEnable);
  dataPort_ = numbers_.Add(names::kPort, "TCP Port (Data)", kPortMin, kPortMax);
  commandPort_ = numbers_.Add(names::kCommandPort, "TCP Port (Commands)", kPortMin, kPortMax);
  secret_ = named(new QLineEdit, names::kSecret);
  secret_->setEchoMode(QLineEdit::Password);
  access_ = new AccessListEditor(false);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(enable_);
  auto *form = new QFormLayout;
  form->addRow("TCP Port (Data)", dataPort_);
  form->addRow("TCP Port (Commands)", commandPort_);
  form->addRow(QString(), numbers_.Hint());
  // The secret is hidden as typed; "Show" lets the person read it (a new
  // setting's offered secret is to be given to the agents).
  showSecret_ = named(new QCheckBox("Show"), names::kShowSecret);
  auto *secretRow = new QHBoxLayout;
  secretRow->addWidget(secret_);
  secretRow->addWidget(showSecret_);
  form->addRow("Shared Secret", secretRow);
  connect(showSecret_, &QCheckBox::toggled, this,
          [this](bool on) { secret_->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
  // Said while the secret in the edit is short (typed or stored).
  secretWarning_ = named(new QLabel, names::kSecretWarning);
  secretWarning_->setWordWrap(true);
  secretWarning_->setStyleSheet("color: #a00000");
  form->addRow(QString(), secretWarning_);
  layout->addLayout(form);
  layout->addWidget(access_);
  ok_ = addButtons(this, layout, [this] { OnOK(); });
  connect(enable_, &QCheckBox::toggled, this, [this] { followEnabled(); });
  connect(secret_, &QLineEdit::textChanged, this, [this] { followSecret(); });
  for (QLineEdit *edit : {dataPort_, commandPort_})
    connect(edit, &QLineEdit::textChanged, this, [this] { followNumbers(); });
}

// OK waits, with the reason under the fields, while an enabled number field
// holds no number of its range.
void CPassiveDialog::followNumbers() { ok_->setEnabled(numbers_.Follow() && IsEditAllowed(1)); }

void CPassiveDialog::followSecret() {
  // The field is as wide as its secret, hidden or shown, so that every
  // character of it reads (and "Show" moves nothing).
  const QString text = secret_->text();
  secret_->setMinimumWidth(std::max(ui::FieldTextWidth(secret_, text, QLineEdit::Normal),
                                    ui::FieldTextWidth(secret_, text, QLineEdit::Password)));
  const std::string secret = text.toStdString();
  const bool shortOne = platform::secret::isShortSharedSecret(secret);
  secretWarning_->setText(shortOne ? QString::fromStdString(platform::secret::shortSecretWarning(secret.size()))
                                   : QString());
  secretWarning_->setVisible(shortOne);
}

void CPassiveDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  loaded_ = {};
  if (config::ReadPassiveSettings(loaded_) != 0) loaded_ = {};
  enable_->setChecked(loaded_.Enabled != 0);
  ui::SetFieldText(dataPort_, QString::number(loaded_.TcpPort));
  ui::SetFieldText(commandPort_, QString::number(loaded_.SecondPort));
  // No secret yet: a strong one is offered (128 random bits), for the
  // agents' settings to be given the same.
  showSecret_->setChecked(false);
  ui::SetFieldText(secret_, QString::fromStdString(loaded_.SharedSecret.empty() ? platform::secret::makeSharedSecret()
                                                                      : loaded_.SharedSecret));
  access_->SetEntries(loaded_.AccessList);
  followEnabled();
  followSecret();
}

void CPassiveDialog::followEnabled() {
  const bool on = enable_->isChecked(), rights = IsEditAllowed(1);
  for (QWidget *w : std::initializer_list<QWidget *>{dataPort_, commandPort_, secret_}) w->setEnabled(on && rights);
  access_->SetEnabledParts(on, on && rights);
  enable_->setEnabled(rights);
  followNumbers();
}

void CPassiveDialog::OnOK() {
  if (!IsEditAllowed(1) || !numbers_.Follow()) return;
  config::PassiveSettings s = loaded_;
  s.Enabled = enable_->isChecked() ? 1 : 0;
  if (s.Enabled != 0) {
    s.TcpPort = LeadingNumber(dataPort_->text().toStdString());
    if (!IsListenerPort(s.TcpPort))
      return error(this, "Data TCP Port must be greater then 0 and then then 65535");
    s.SecondPort = LeadingNumber(commandPort_->text().toStdString());
    if (!IsListenerPort(s.SecondPort))
      return error(this, "Command TCP Port must be greater then 0 and then then 65535");
    s.SharedSecret = secret_->text().toStdString();
    if (!IsSharedSecretLength(s.SharedSecret)) return error(this, "Shared Secret must be between 6 and 50 chars");
    s.AccessList = access_->Entries();
  }
  if (!storeWhole(this, "The remote scripts settings", [&] { return config::WritePassiveSettings(s); })) return;
  PipeHelper::SignalPassiveRestart();
  accept();
}

// --- log settings ----------------------------------------------------------------

CLogSettingsDialog::CLogSettingsDialog(QWidget *parent) : QDialog(parent) {
  setWindowTitle("Log Settings");
  debug_ = named(new QCheckBox("Include Debug messages in log"), names::kDebug);
  deleteOld_ = named(new QCheckBox("Delete Old Log Files"), names::kDeleteOld);
  days_ = numbers_.Add(names::kDays, "Days", 1, kDaysMax);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(debug_);
  layout->addWidget(deleteOld_);
  auto *row = new QHBoxLayout;
  row->addWidget(new QLabel("Delete Logs file older than"));
  row->addWidget(days_);
  row->addWidget(new QLabel("days"));
  row->addStretch();
  layout->addLayout(row);
  layout->addWidget(numbers_.Hint());
  ok_ = addButtons(this, layout, [this] { OnOK(); });
  connect(deleteOld_, &QCheckBox::toggled, this, [this](bool on) {
    days_->setEnabled(on && IsEditAllowed(1));
    followNumbers();
  });
  connect(days_, &QLineEdit::textChanged, this, [this] { followNumbers(); });
}

void CLogSettingsDialog::followNumbers() { ok_->setEnabled(numbers_.Follow() && IsEditAllowed(1)); }

void CLogSettingsDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  loaded_ = {};
  if (config::ReadLogSettings(loaded_) != 0) loaded_ = {};
  debug_->setChecked(loaded_.DebugEnabled != 0);
  deleteOld_->setChecked(loaded_.DeleteOld != 0);
  ui::SetFieldText(days_, QString::number(loaded_.DeleteOlderThan));
  const bool rights = IsEditAllowed(1);
  debug_->setEnabled(rights);
  deleteOld_->setEnabled(rights);
  days_->setEnabled(rights && deleteOld_->isChecked());
  followNumbers();
}

void CLogSettingsDialog::OnOK() {
  if (!IsEditAllowed(1) || !numbers_.Follow()) return;
  config::LogSettings s;
  s.DebugEnabled = debug_->isChecked() ? 1 : 0;
  s.DeleteOld = deleteOld_->isChecked() ? 1 : 0;
  s.DeleteOlderThan = LeadingNumber(days_->text().toStdString());
  if (s.DeleteOlderThan < 1) {
    // An age below one day would delete today's log file.
    if (s.DeleteOld != 0) return error(this, "Old log files must be kept for at least 1 day.");
    s.DeleteOlderThan = loaded_.DeleteOlderThan >= 1 ? loaded_.DeleteOlderThan : config::LogSettings{}.DeleteOlderThan;
  }
  if (!storeWhole(this, "The log settings", [&] { return config::WriteLogSettings(s); })) return;
  PipeHelper::SignalLogSettingsChanged();
  accept();
}

// --- alerter ---------------------------------------------------------------------

CAlerterDialog::CAlerterDialog(QWidget *parent) : QDialog(parent) {
  setWindowTitle("Alerter Settings");
  enable_ = named(new QCheckBox("Enable  Alerter"), names::kEnable);
  port_ = numbers_.Add(names::kPort, "TCP Port", kPortMin, kPortMax);
  access_ = new AccessListEditor(true);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(enable_);
  auto *form = new QFormLayout;
  form->addRow("TCP Port", port_);
  form->addRow(QString(), numbers_.Hint());
  layout->addLayout(form);
  layout->addWidget(access_);
  ok_ = addButtons(this, layout, [this] { OnOK(); });
  connect(enable_, &QCheckBox::toggled, this, [this] { followEnabled(); });
  connect(port_, &QLineEdit::textChanged, this, [this] { followNumbers(); });
}

void CAlerterDialog::followNumbers() { ok_->setEnabled(numbers_.Follow() && IsEditAllowed(1)); }

void CAlerterDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  loaded_ = {};
  if (config::ReadAlerterListenerSettings(loaded_) != 0) loaded_ = {};
  enable_->setChecked(loaded_.Enabled != 0);
  ui::SetFieldText(port_, QString::number(loaded_.TcpPort));
  access_->SetEntries(loaded_.AccessList);
  followEnabled();
}

void CAlerterDialog::followEnabled() {
  const bool on = enable_->isChecked(), rights = IsEditAllowed(1);
  port_->setEnabled(on && rights);
  access_->SetEnabledParts(on && rights, on && rights);
  enable_->setEnabled(rights);
  followNumbers();
}

void CAlerterDialog::OnOK() {
  if (!IsEditAllowed(1) || !numbers_.Follow()) return;
  config::AlerterListenerSettings s = loaded_;
  s.Enabled = enable_->isChecked() ? 1 : 0;
  if (s.Enabled != 0) {
    s.TcpPort = LeadingNumber(port_->text().toStdString());
    if (!IsListenerPort(s.TcpPort)) return error(this, "TCP Port must be greater then 0 and then then 65535");
    s.AccessList = access_->Entries();
  }
  if (!storeWhole(this, "The alerter settings", [&] { return config::WriteAlerterListenerSettings(s); })) return;
  PipeHelper::SignalAlerterRestart();
  accept();
}

}  // namespace console
