#include "console/wizards/action_wizard.h"

#include <cmath>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "console/config/host_helpers.h"
#include "console/dialogs/wide_combo.h"
#include "console/grids/actions/avail_checks_grid.h"
#include "console/grids/grid_messages.h"
#include "console/helpers/script_files.h"
#include "console/messages/print_messages.h"
#include "console/wizards/page_helpers.h"
#include "console/wizards/wizard_view.h"
#include "platform/ui_text_room.h"

namespace console {

using wizards::IsDottedAddress;

namespace ui = platform::ui;

namespace {

std::string trimmed(const std::string &text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

int32_t readDefault(const char *name, int32_t fallback) {
  int32_t value = fallback;
  config::ReadSettingDword(name, value);
  return value;
}

// A number field's value; -1 for a text that is no number of its range.
int spinNumber(const NumberSpin *spin) {
  return spin->Check().Refusal().empty() ? static_cast<int>(std::lround(spin->Check().Value())) : -1;
}

NumberSpin *numberSpin(const char *name, int minimum, int maximum) {
  auto *spin = new NumberSpin(minimum, maximum);
  spin->setObjectName(name);
  return spin;
}

}  // namespace

void HostEntryList::Add(const std::string &name, const std::string &address) {
  const bool valid = IsDottedAddress(address);
  std::string text;
  if (valid && !name.empty() && !address.empty()) text = name + " (" + address + ")";
  else if (valid) text = name + address;
  else if (!name.empty()) text = name;
  else return;
  for (const HostEntry &e : entries_) {
    if (e.Text == text) return;
    if (valid && e.Address == address) return;
  }
  entries_.push_back({text, valid ? address : std::string()});
}

HostEntryList ConsoleHostEntries() {
  HostEntryList list;
  list.AddPlain("<Local>");
  list.AddPlain("<Remote>");
  const config::ConsoleModel &model = config::Model();
  for (const config::TargetRecord &t : model.Targets.Records) {
    const std::string host(config::TextOf(t.Host));
    if (host.empty()) continue;
    if (!IsDottedAddress(host)) {
      std::vector<std::string> addresses;
      config::LookupDeviceAddresses(model.Elements, host, addresses);
      for (const std::string &a : addresses) list.Add(host, a);
    } else {
      std::string name;
      config::LookupDeviceName(model.Elements, host, name);
      list.Add(name, host);
    }
  }
  for (int32_t i = 0; i < model.Elements.SlotCount(); ++i) {
    const config::ElementSlot *slot = model.Elements.Slot(i);
    if (slot == nullptr || slot->Type != config::kElementDevice) continue;
    list.Add(slot->FQDN, slot->IP);
  }
  return list;
}

// --- script page ---------------------------------------------------------------------------

CWizActionScript::CWizActionScript(CWizAction &sheet)
    : WizardPage("Script File",
                 "Select from one of the Located Action Scripts, or select an Action Script File from the file "
                 "system. The second option requires that a Script Language also be specified."),
      sheet_(sheet) {
  setObjectName("CWizActionScript");
  auto *layout = new QGridLayout(this);
  layout->addWidget(new QLabel("Located Actions"), 0, 0, 1, 3);
  placeholder_ = new QLabel("\nScanning");
  placeholder_->setObjectName("1118");
  placeholder_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  placeholder_->setFrameShape(QFrame::Box);
  grid_ = new CAvailChecksGrid(this);
  grid_->setObjectName("4097");
  if (!sheet.HomePath().empty()) grid_->SetHomePath(sheet.HomePath());
  grid_->hide();
  auto *stack = new QWidget;
  auto *stackLayout = new QVBoxLayout(stack);
  stackLayout->setContentsMargins(0, 0, 0, 0);
  stackLayout->addWidget(placeholder_);
  stackLayout->addWidget(grid_);
  layout->addWidget(stack, 1, 0, 1, 3);
  layout->setRowStretch(1, 1);
  layout->addWidget(new QLabel("Action Script File"), 2, 0);
  path_ = new QLineEdit;
  path_->setObjectName("1005");
  layout->addWidget(path_, 2, 1);
  browse_ = new QPushButton("...");
  browse_->setObjectName("1003");
  browse_->setFixedWidth(28);
  layout->addWidget(browse_, 2, 2);
  layout->addWidget(new QLabel("Script Language"), 3, 0);
  language_ = new CHComboBox;
  language_->setObjectName("1016");
  language_->setEditable(true);
  language_->setInsertPolicy(QComboBox::InsertAlphabetically);
  layout->addWidget(language_, 3, 1);
  auto *contract = new QLabel(
      "An action script defines the function DoAction(title, host, target id, condition, previous condition, "
      "extras, count, host test, host state, host changed); each run calls it with these ten texts and logs what "
      "it returns.");
  contract->setObjectName("doActionHint");
  contract->setWordWrap(true);
  layout->addWidget(contract, 4, 0, 1, 3);
  // The installed engines, each put at the top as it is found.
  std::vector<std::string> engines;
  ListScriptEngines(engines);
  for (const std::string &name : engines) {
    if (name.find(".Encode") != std::string::npos || name.find("\"Signed") != std::string::npos) continue;
    language_->insertItem(0, QString::fromStdString(name));
  }
  language_->model()->sort(0);
  language_->setCurrentIndex(-1);
  ui::SetComboEditText(language_, QString());

  // The grid reports its ticks to this page's window.
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) -> intptr_t {
    if (m.number() == gridmsg::MsgGridCheckChanged) toggled(m.wParam() != 0);
    if (m.number() == gridmsg::MsgGridPrintPreview) {
      const ui::WindowHandle view = wizards::WizardViewWindow();
      if (ui::IsWindow(view)) ui::PostMsg(view, msg::MsgPrintPreview, window_, kPrintKind);
    }
    return 0;
  });
  connect(this, &QObject::destroyed, [w = window_] { ui::unregisterWindow(w); });
  connect(path_, &QLineEdit::textChanged, this, [this] { Validate(); });
  connect(language_, &QComboBox::currentIndexChanged, this, [this] { Validate(); });
  connect(language_, &QComboBox::editTextChanged, this, [this] { Validate(); });
  connect(browse_, &QPushButton::clicked, this, [this] { browseFile(); });
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, [this] { scan(); });
  timer_->start(100);
}

QFont CWizActionScript::PrintFont() const { return grid_->PrintFont(); }
int32_t CWizActionScript::CountPrintLines(const QRect &rect) { return grid_->CountPrintLines(rect); }
void CWizActionScript::PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) {
  grid_->PrintPage(painter, page, info);
}
void CWizActionScript::EndPrinting() {
  // The sheet stays the modal window; the page takes the focus back.
  if (Sheet() != nullptr) Sheet()->activateWindow();
  setFocus();
}

void CWizActionScript::scan() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  placeholder_->show();
  auto *progress = new QProgressBar(placeholder_);
  progress->setObjectName("scanProgress");
  progress->setGeometry(10, 40, std::max(20, placeholder_->width() - 20), 16);
  progress->show();
  grid_->ScanScripts(false, false, false, true, progress);
  delete progress;
  placeholder_->hide();
  grid_->show();
  QApplication::restoreOverrideCursor();
  scanned_ = true;
}

void CWizActionScript::toggled(bool checked) {
  located_ = checked;
  path_->setEnabled(!checked);
  language_->setEnabled(!checked);
  browse_->setEnabled(!checked);
  Validate();
}

void CWizActionScript::Validate() {
  bool valid = located_;
  if (!valid)
    valid = !path_->text().isEmpty() && (language_->currentIndex() >= 0 || !language_->currentText().isEmpty());
  ui::PostMsg(sheet_.Window(), ui::MsgWizardEnableNext, 1, valid ? 1 : 0);
}

void CWizActionScript::browseFile() {
  const QString file = QFileDialog::getOpenFileName(this, "Open", path_->text(), "All (*);;Text (*.TXT *.txt)");
  if (file.isEmpty()) return;
  ui::SetFieldText(path_, file);
  Validate();
}

void CWizActionScript::OnSetActive() {
  sheet_.SetNextText("Next");
  Validate();
}

int CWizActionScript::OnWizardNext() {
  if (located_) {
    const std::vector<std::string> paths = grid_->GetCheckedScriptPath(1);
    sheet_.ScriptFile = paths.empty() ? std::string() : paths.front();
    // The language is the folder that holds the script.
    sheet_.ScriptLanguage = std::filesystem::path(sheet_.ScriptFile).parent_path().filename().string();
  } else {
    sheet_.ScriptFile = path_->text().toStdString();
    sheet_.ScriptLanguage = language_->currentText().toStdString();
  }
  return 1;
}

// --- settings page -------------------------------------------------------------------------

CWizActionSettings::CWizActionSettings(CWizAction &sheet)
    : WizardPage("Action Script Settings",
                 "Settings required by the systems that control the launching of the Action Script, and by the "
                 "Script itself. If the description of the Extra field has an * then it is required before you can "
                 "continue. An Action Name is required."),
      sheet_(sheet) {
  setObjectName("CWizActionSettings");
  auto *layout = new QGridLayout(this);
  description_ = new QLabel("Action Host");
  description_->setObjectName("1119");
  description_->setWordWrap(true);
  layout->addWidget(description_, 0, 0, 1, 3);
  name_ = new QLineEdit;
  name_->setObjectName("1118");
  name_->setMaxLength(127);
  layout->addWidget(new QLabel("Action Name"), 1, 0);
  layout->addWidget(name_, 1, 1, 1, 2);
  host_ = new CHComboBox;
  host_->setObjectName("1016");
  host_->setEditable(true);
  wizards::NoInlineCompletion(host_);
  host_->lineEdit()->setMaxLength(511);
  layout->addWidget(new QLabel("Action Host"), 2, 0);
  layout->addWidget(host_, 2, 1, 1, 2);
  attemptSpin_ = numberSpin("1005", 1, 100);
  layout->addWidget(new QLabel("Perform  on Attempt"), 3, 0);
  layout->addWidget(attemptSpin_, 3, 1);
  rePerformSpin_ = numberSpin("1112", 1, 1440);
  layout->addWidget(new QLabel("Re-Perform After"), 4, 0);
  layout->addWidget(rePerformSpin_, 4, 1);
  layout->addWidget(new QLabel("Mins"), 4, 2);
  extras_ = new QLineEdit;
  extras_->setObjectName("1113");
  extras_->setMaxLength(511);
  layout->addWidget(new QLabel("Extras"), 5, 0);
  layout->addWidget(extras_, 5, 1, 1, 2);
  extraDescription_ = new QLabel;
  extraDescription_->setObjectName("1117");
  layout->addWidget(extraDescription_, 6, 1, 1, 2);
  numberHint_ = new QLabel;
  numberHint_->setObjectName("numberHint");
  numberHint_->setWordWrap(true);
  numberHint_->hide();
  wait_ = new QCheckBox;
  wait_->setObjectName("1114");
  layout->addWidget(new QLabel("Wait For Host"), 7, 0);
  layout->addWidget(wait_, 7, 1);
  layout->addWidget(numberHint_, 8, 0, 1, 3);
  layout->setRowStretch(9, 1);
  layout->setColumnStretch(1, 1);

  // Host entries, sorted as the combo sorts them, with their addresses.
  const HostEntryList hosts = ConsoleHostEntries();
  std::vector<HostEntry> sorted = hosts.Entries();
  std::stable_sort(sorted.begin(), sorted.end(), [](const HostEntry &a, const HostEntry &b) {
    return QString::fromStdString(a.Text).compare(QString::fromStdString(b.Text), Qt::CaseInsensitive) < 0;
  });
  for (const HostEntry &e : sorted)
    host_->addItem(QString::fromStdString(e.Text), QString::fromStdString(e.Address));
  attemptSpin_->setValue(readDefault("WizActionOnAttempt", 3));
  rePerformSpin_->setValue(readDefault("WizActionRePerform", 180));
  ui::SetComboIndex(host_, host_->findText("<Local>"));
  wait_->setChecked(readDefault("WizActionWaitForHost", 0) == 1);

  // Every change validates (host and numbers too: a cleared number never
  // leaves Finish enabled).
  connect(name_, &QLineEdit::textChanged, this, [this] { Validate(); });
  connect(extras_, &QLineEdit::textChanged, this, [this] { Validate(); });
  connect(host_, &QComboBox::currentIndexChanged, this, [this] { Validate(); });
  connect(host_, &QComboBox::editTextChanged, this, [this] { Validate(); });
  for (NumberSpin *spin : {attemptSpin_, rePerformSpin_})
    connect(spin->lineEdit(), &QLineEdit::textChanged, this, [this] { Validate(); });
}

void CWizActionSettings::OnSetActive() {
  sheet_.SetNextText("Finish");
  ScriptHeader header;
  ParseScriptHeader(sheet_.ScriptFile, sheet_.ScriptLanguage, header);
  const std::string extra = trimmed(header.Extra);
  // A script that describes no extra argument shows nothing there.
  extraDescription_->setText(extra.empty() ? QString() : QString::fromStdString(" (" + extra + ")"));
  extrasRequired_ = !extra.empty() && extra.back() == '*';
  const std::string description = trimmed(header.Description);
  description_->setText(description.empty() ? QString("No Description located for the Action Script")
                                            : QString::fromStdString("Action Description: " + description));
  if (name_->text().isEmpty()) {
    const std::string file = std::filesystem::path(sheet_.ScriptFile).filename().string();
    ui::SetFieldText(name_, QString::fromStdString(file.substr(0, file.find('.'))));
  }
  Validate();
}

void CWizActionSettings::Validate() {
  const int attempt = spinNumber(attemptSpin_), rePerform = spinNumber(rePerformSpin_);
  // A number field's text that is no number of its range is named with the
  // range; Finish stays disabled until it is one.
  QString hint;
  for (const auto &[spin, label] : {std::pair{attemptSpin_, "Perform on Attempt"}, std::pair{rePerformSpin_, "Re-Perform After"}})
    if (const std::string why = spin->Check().Refusal(); hint.isEmpty() && !why.empty())
      hint = QString::fromStdString(std::string(label) + ": " + why);
  numberHint_->setText(hint);
  numberHint_->setVisible(!hint.isEmpty());
  const bool hostChosen = host_->currentIndex() >= 0 || !host_->currentText().isEmpty();
  const bool valid = hostChosen && !name_->text().isEmpty() && attempt > 0 && rePerform > 0 &&
                     (!extrasRequired_ || !extras_->text().isEmpty());
  ui::PostMsg(sheet_.Window(), ui::MsgWizardEnableNext, 2, valid ? 1 : 0);
}

config::NotificationRecord CWizActionSettings::Record() const {
  config::NotificationRecord r;
  r.Name = name_->text().toStdString();
  r.File = sheet_.ScriptFile;
  r.Language = sheet_.ScriptLanguage;
  const int index = host_->currentIndex();
  const bool typed = index < 0 || host_->itemText(index) != host_->currentText();
  const std::string address = typed ? std::string() : host_->itemData(index).toString().toStdString();
  r.OnHost = address.empty() ? host_->currentText().toStdString() : address;
  r.OnAttempt = spinNumber(attemptSpin_);
  r.ReNotifyAfterMins = spinNumber(rePerformSpin_);
  r.Extras = extras_->text().toStdString();
  r.WaitForHost = wait_->isChecked() ? 1 : 0;
  config::FitNotificationRecord(r);  // the owner holds what the store will hold
  return r;
}

int CWizActionSettings::OnWizardNext() {
  const config::NotificationRecord record = Record();
  // The record is valid only during the call; the owner copies it.
  if (ui::IsWindow(sheet_.Owner()))
    ui::SendMsg(sheet_.Owner(), MsgBackendActionCreated, 0, reinterpret_cast<intptr_t>(&record));
  ui::SendMsg(sheet_.Window(), MsgWizardEndOk, 0, 0);
  config::WriteSettingDword("WizActionOnAttempt", record.OnAttempt);
  config::WriteSettingDword("WizActionRePerform", record.ReNotifyAfterMins);
  config::WriteSettingDword("WizActionWaitForHost", record.WaitForHost != 0 ? 1 : 0);
  return 0;
}

// --- sheet ---------------------------------------------------------------------------------

CWizAction::CWizAction(const std::string &caption, ui::WindowHandle owner, int firstPage, const std::string &homePath)
    : WizardSheet(nullptr), owner_(owner), homePath_(homePath), firstPage_(firstPage) {
  setObjectName("CWizAction");
  SetTitle(caption);
  resize(520, 420);
  script_ = new CWizActionScript(*this);
  settings_ = new CWizActionSettings(*this);
  AddPage(script_);
  AddPage(settings_);
}

bool CWizAction::WindowProc(ui::WindowMessage &message, intptr_t &result) {
  if (message.number() == MsgWizardEndOk) {
    accept();
    return true;
  }
  return WizardSheet::WindowProc(message, result);
}

void CWizAction::showEvent(QShowEvent *event) {
  if (ActiveIndex() < 0) SetActivePage(firstPage_);
  WizardSheet::showEvent(event);
  NextButton()->setFocus();
}

}  // namespace console
