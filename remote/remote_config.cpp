#include "remote/remote_config.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>
#include <utility>

#include "platform/ui_number_field.h"
#include "platform/ui_store_edit.h"
#include "platform/shared_secret.h"
#include "platform/ui_text_room.h"

namespace remote {

namespace {

template <typename W>
W *named(W *w, const char *name) {
  w->setObjectName(name);
  return w;
}

// The ports are connected to (1 to 65535); the action time-out is a
// DWORD of seconds.
constexpr double kPortMin = 1, kPortMax = 65535, kTimeoutMax = 4294967295.0;

QString text(const std::optional<std::string> &t) { return QString::fromStdString(t.value_or("")); }
std::optional<std::string> unsetWhenEmpty(const QString &t) {
  if (t.isEmpty()) return std::nullopt;
  return t.toStdString();
}
// A checked field's number (OK is disabled while one holds none).
uint32_t number(const console::NumberField &check) { return static_cast<uint32_t>(check.Value()); }

QPushButton *button(const char *text, const char *name) { return named(new QPushButton(text), name); }

}  // namespace

// --- main dialog ------------------------------------------------------------------

CRemoteConfigDlg::CRemoteConfigDlg(QWidget *parent) : QDialog(parent) {
  setWindowTitle("Keltrane Remote Setup");
  // What the editor shows for a missing key (not the agent's own defaults).
  settings_.dataPort = 1234;
  settings_.commandPort = 1235;
  settings_.actionTimeout = 16;
  ReadAgentSettings(settings_);

  server_ = named(new QLineEdit, kServerName);
  identifier_ = named(new QLineEdit, kIdentifierName);
  secret_ = named(new QLineEdit, kSecretName);
  secret_->setEchoMode(QLineEdit::Password);
  platform::ui::SetFieldText(server_, text(settings_.server));
  platform::ui::SetFieldText(identifier_, text(settings_.identifier));
  platform::ui::SetFieldText(secret_, text(settings_.sharedSecret));
  dataPort_ = named(new QLineEdit, kDataPortName);
  commandPort_ = named(new QLineEdit, kCommandPortName);
  timeout_ = named(new QLineEdit, kTimeoutName);
  dataPortCheck_ = new console::NumberField(dataPort_, kPortMin, kPortMax);
  commandPortCheck_ = new console::NumberField(commandPort_, kPortMin, kPortMax);
  timeoutCheck_ = new console::NumberField(timeout_, 0, kTimeoutMax);
  platform::ui::SetFieldText(dataPort_, QString::number(settings_.dataPort));
  platform::ui::SetFieldText(commandPort_, QString::number(settings_.commandPort));
  platform::ui::SetFieldText(timeout_, QString::number(settings_.actionTimeout));

  auto *form = new QFormLayout;
  form->addRow("Keltrane Server", server_);
  form->addRow("Identifier", identifier_);
  form->addRow("Shared Secret", secret_);
  // Said while the secret typed is short: an address the server admits can
  // test guesses of it offline (the server's settings offer a strong one).
  auto *warning = named(new QLabel, kSecretWarningName);
  warning->setWordWrap(true);
  warning->setStyleSheet("color: #a00000");
  form->addRow(QString(), warning);
  const auto followSecret = [this, warning] {
    const std::string secret = secret_->text().toStdString();
    const bool shortOne = !secret.empty() && platform::secret::isShortSharedSecret(secret);
    warning->setText(shortOne ? QString::fromStdString(platform::secret::shortSecretWarning(secret.size())) : QString());
    warning->setVisible(shortOne);
  };
  connect(secret_, &QLineEdit::textChanged, this, followSecret);
  followSecret();
  form->addRow("TCP Port (Data)", dataPort_);
  form->addRow("TCP Port (Commands)", commandPort_);
  form->addRow("Action Timeout", timeout_);
  numberHint_ = named(new QLabel, kNumberHintName);
  numberHint_->setWordWrap(true);
  numberHint_->setStyleSheet("color: #a00000");
  form->addRow(QString(), numberHint_);
  auto *ok = button("OK", kOkName);
  ok_ = ok;
  auto *cancel = button("Cancel", kCancelName);
  auto *advanced = button("Advanced", kAdvancedName);
  ok->setDefault(true);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(advanced);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  const auto followNumbers = [this] {
    const std::string why = numberRefusal();
    numberHint_->setText(QString::fromStdString(why));
    numberHint_->setVisible(!why.empty());
    ok_->setEnabled(why.empty());
  };
  for (QLineEdit *edit : {dataPort_, commandPort_, timeout_}) connect(edit, &QLineEdit::textChanged, this, followNumbers);
  followNumbers();
  connect(advanced, &QPushButton::clicked, this, [this] { OnAdvanced(); });

  // The window menu's About entry: here the dialog's context menu.
  auto *about = new QAction("&About RemoteConfig...", this);
  connect(about, &QAction::triggered, this, [this] {
    QMessageBox::about(this, "About RemoteConfig", "Keltrane-Remote Setup Version 3.0.1");
  });
  addAction(about);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

CRemoteConfigDlg::~CRemoteConfigDlg() { FreeAgentSettings(settings_, map_); }

std::string CRemoteConfigDlg::numberRefusal() const {
  const std::pair<const char *, const console::NumberField *> fields[] = {
      {"TCP Port (Data)", dataPortCheck_}, {"TCP Port (Commands)", commandPortCheck_}, {"Action Timeout", timeoutCheck_}};
  for (const auto &[label, check] : fields)
    if (const std::string why = check->Refusal(); !why.empty()) return std::string(label) + ": " + why;
  return "";
}

void CRemoteConfigDlg::OnOK() {
  if (!numberRefusal().empty()) return;  // OK is disabled, the reason under the fields
  settings_.server = unsetWhenEmpty(server_->text());
  settings_.identifier = unsetWhenEmpty(identifier_->text());
  settings_.sharedSecret = unsetWhenEmpty(secret_->text());
  settings_.dataPort = number(*dataPortCheck_);
  settings_.commandPort = number(*commandPortCheck_);
  settings_.actionTimeout = number(*timeoutCheck_);
  // Stored whole or not at all: a refusal is said in a box and the dialog
  // stays up with what was typed.
  if (!platform::ui::StoreWholeOrSay(this, "The agent's settings", "Keltrane Remote Setup",
                                     [&] { return WriteAgentSettings(settings_); }))
    return;
  accept();
}

void CRemoteConfigDlg::OnAdvanced() {
  Advanced advanced(this);
  advanced.exec();
}

// --- advanced ------------------------------------------------------------------------

namespace {

QPlainTextEdit *multiLine(const char *name) {
  auto *edit = named(new QPlainTextEdit, name);
  edit->setTabChangesFocus(true);
  edit->setMinimumHeight(48);
  return edit;
}

}  // namespace

Advanced::Advanced(QWidget *parent) : QDialog(parent) {
  setWindowTitle("Advanced Script Settings");
  script_ = named(new QComboBox, kScriptName);
  command_ = multiLine(kCommandName);
  header_ = multiLine(kHeaderName);
  targetFooter_ = multiLine(kTargetFooterName);
  actionFooter_ = multiLine(kActionFooterName);
  auto *add = button("Add", kAddName);
  auto *del = button("Delete", kDeleteName);
  auto *ok = button("OK", kOkName);
  auto *cancel = button("Cancel", kCancelName);

  auto *top = new QHBoxLayout;
  top->addWidget(new QLabel("Script"));
  top->addWidget(script_, 1);
  top->addWidget(add);
  top->addWidget(del);
  auto *form = new QFormLayout;
  form->addRow("Command", command_);
  form->addRow("Header", header_);
  form->addRow("Target Footer", targetFooter_);
  form->addRow("Action Footer", actionFooter_);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(form);
  layout->addLayout(buttons);

  connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(del, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  ReadCommandMap(map_);
  refill();
  connect(script_, &QComboBox::currentIndexChanged, this, [this](int index) { OnSelChangeScript(index); });
}

void Advanced::refill() {
  const QSignalBlocker quiet(script_);
  script_->clear();
  for (const CommandMapEntry &e : map_) script_->addItem(text(e.scriptName));
  script_->setCurrentIndex(-1);
  showEntry(-1);
}

void Advanced::showEntry(int index) {
  const bool on = index >= 0 && index < static_cast<int>(map_.size());
  const CommandMapEntry none;
  const CommandMapEntry &e = on ? map_[static_cast<size_t>(index)] : none;
  command_->setPlainText(text(e.command));
  header_->setPlainText(text(e.header));
  targetFooter_->setPlainText(text(e.targetFooter));
  actionFooter_->setPlainText(text(e.actionFooter));
  for (QPlainTextEdit *edit : {command_, header_, targetFooter_, actionFooter_}) edit->setEnabled(on);
  shown_ = on ? index : -1;
}

void Advanced::StoreEntry() {
  if (shown_ < 0 || shown_ >= static_cast<int>(map_.size())) return;
  CommandMapEntry &e = map_[static_cast<size_t>(shown_)];
  e.command = unsetWhenEmpty(command_->toPlainText());
  e.header = unsetWhenEmpty(header_->toPlainText());
  e.targetFooter = unsetWhenEmpty(targetFooter_->toPlainText());
  e.actionFooter = unsetWhenEmpty(actionFooter_->toPlainText());
}

void Advanced::OnSelChangeScript(int index) {
  StoreEntry();
  showEntry(index);
}

void Advanced::OnAdd() {
  AddScriptDialog ask(this);
  if (ask.exec() != QDialog::Accepted) return;
  StoreEntry();
  CommandMapEntry e;
  e.scriptName = ask.Name();
  map_.push_back(e);
  const QSignalBlocker quiet(script_);
  script_->addItem(QString::fromStdString(ask.Name()));
  script_->setCurrentIndex(script_->count() - 1);
  showEntry(script_->count() - 1);
}

void Advanced::OnDelete() {
  const int index = script_->currentIndex();
  if (index < 0 || index >= static_cast<int>(map_.size())) return;
  map_.erase(map_.begin() + index);
  // refill() shows no entry, so a later selection change stores nothing
  // into an entry that moved or went.
  refill();
}

void Advanced::OnOK() {
  StoreEntry();
  if (!platform::ui::StoreWholeOrSay(this, "The advanced script settings", "Advanced Script Settings",
                                     [&] { return WriteCommandMap(map_); }))
    return;
  accept();
}

// --- new script --------------------------------------------------------------------

AddScriptDialog::AddScriptDialog(QWidget *parent) : QDialog(parent) {
  setWindowTitle("NewScript");
  name_ = named(new QLineEdit, kNameName);
  auto *form = new QFormLayout;
  form->addRow("Script Name", name_);
  auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(box);
}

std::string AddScriptDialog::Name() const { return name_->text().toStdString(); }

}  // namespace remote
