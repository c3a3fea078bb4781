#include "console/canvas/wiz_coord.h"

#include "platform/registry_edits.h"
#include "console/config/target_table.h"

#include <arpa/inet.h>
#include <strings.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "console/canvas/canvas_state.h"
#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "console/config/host_helpers.h"
#include "console/config/target_table.h"
#include "platform/ui_number_field.h"
#include "console/helpers/script_files.h"
#include "core/app_state.h"
#include "core/map_slots.h"
#include "platform/ui_message_box.h"
#include "platform/ui_text_room.h"

namespace ui = platform::ui;

namespace {

// Inputs take at most the stored argument's width less its NUL.
constexpr int kInputMax = 254;

QString qs(const std::string &text) { return QString::fromStdString(text); }

bool sameText(const std::string &a, const std::string &b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The tracker target the element is bound to, null when it has none or the
// target is not in the table.
const config::TargetRecord *boundTarget(const config::ConsoleModel &model, int32_t element) {
  const config::ElementSlot *slot = model.Elements.Slot(element);
  if (slot == nullptr || !slot->Tracker) return nullptr;
  int32_t index = -1;
  if (!config::TargetIdToIndex(model.Targets, slot->Tracker->TrackerTargetId, index)) return nullptr;
  return &model.Targets.Records[static_cast<size_t>(index)];
}

bool hasBinding(const config::ConsoleModel &model, int32_t element) {
  const config::ElementSlot *slot = model.Elements.Slot(element);
  return slot != nullptr && slot->Tracker != nullptr;
}

WizCoord *wizardOf(const ui::WizardPage *page) { return dynamic_cast<WizCoord *>(page->Sheet()); }

void sendToSheet(const ui::WizardPage *page, uint32_t number, uintptr_t wParam, intptr_t lParam) {
  if (page->Sheet() != nullptr) ui::SendMsg(page->Sheet()->Window(), number, wParam, lParam);
}

}  // namespace

// --- Page 1 ------------------------------------------------------------------

WizCoordSelRemote::WizCoordSelRemote(config::ConsoleModel &model, std::string host, int32_t element)
    : ui::WizardPage("Remote Host", "Select where the tracking data will come from"),
      model_(model),
      host_(std::move(host)),
      element_(element) {
  remoteHost_ = new QComboBox(this);
  remoteHost_->setObjectName(kRemoteHostId);
  remoteHost_->setEditable(true);
  remoteHost_->setInsertPolicy(QComboBox::NoInsert);
  remoteHost_->lineEdit()->setMaxLength(kInputMax);
  type_ = new QComboBox(this);
  type_->setObjectName(kTypeId);
  type_->setEnabled(false);
  // Milliseconds, kept in the target's 32-bit fields.
  refreshRate_ = new QLineEdit(this);
  refreshRate_->setObjectName(kRefreshRateId);
  refreshCheck_ = new console::NumberField(refreshRate_, 0, INT32_MAX);
  timeOut_ = new QLineEdit(this);
  timeOut_->setObjectName(kTimeOutId);
  timeOutCheck_ = new console::NumberField(timeOut_, 0, INT32_MAX);
  numberHint_ = new QLabel(this);
  numberHint_->setObjectName(kNumberHintId);
  numberHint_->setWordWrap(true);
  numberHint_->setStyleSheet("color: #a00000");
  numberHint_->hide();
  auto *form = new QFormLayout(this);
  form->setContentsMargins(40, 24, 40, 24);
  form->addRow("Remote Host", remoteHost_);
  form->addRow("Type", type_);
  form->addRow("Refresh Rate", refreshRate_);
  form->addRow("Time-Out", timeOut_);
  form->addRow(QString(), numberHint_);
  for (QLineEdit *edit : {refreshRate_, timeOut_})
    connect(edit, &QLineEdit::textChanged, this, [this] {
      if (started_) validate();
    });
  connect(remoteHost_, &QComboBox::currentTextChanged, this, [this] {
    if (started_) fillTypeCombo();
  });
}

std::string WizCoordSelRemote::AgentText(const PipeHelper::RemoteClient &agent) {
  if (agent.Identifier) return *agent.Identifier;
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = agent.Address;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

void WizCoordSelRemote::init() {
  started_ = true;
  std::string current, currentName;
  const config::TargetRecord *target = boundTarget(model_, element_);
  if (target != nullptr) current = std::string(config::TextOf(target->RemoteHost));
  if (!current.empty()) config::LookupDeviceName(model_.Elements, current, currentName);

  agents_ = PipeHelper::RemoteClientList();
  int selected = -1;
  for (size_t i = 0; i < agents_.size(); ++i) {
    const std::string text = AgentText(agents_[i]);
    // A sorted list, as the operator reads it.
    int at = 0;
    while (at < remoteHost_->count() && remoteHost_->itemText(at).compare(qs(text), Qt::CaseInsensitive) <= 0) ++at;
    remoteHost_->insertItem(at, qs(text), static_cast<int>(i));
    if (selected >= at) ++selected;
    if (!current.empty() && (text == current || sameText(text, currentName))) selected = at;
  }
  ui::SetComboIndex(remoteHost_, selected);

  int32_t refresh = canvas::kTrackerDefaultMs, timeOut = canvas::kTrackerDefaultMs;
  if (target != nullptr) {
    refresh = target->RefreshRate;
    timeOut = target->Timeout;
  } else {
    config::ReadSettingDword(canvas::kSettingRefreshRate, refresh);
    config::ReadSettingDword(canvas::kSettingTimeOut, timeOut);
  }
  ui::SetFieldText(refreshRate_, QString::number(refresh));
  ui::SetFieldText(timeOut_, QString::number(timeOut));
  fillTypeCombo();
}

void WizCoordSelRemote::fillTypeCombo() {
  const std::string text = remoteHost_->currentText().toStdString();
  type_->clear();
  for (const PipeHelper::RemoteClient &agent : agents_) {
    if (AgentText(agent) != text) continue;
    std::vector<std::string> scripts;
    if (WizCoord *wizard = wizardOf(this)) console::ListScriptTargetModules(wizard->HomePath, scripts);
    for (const std::string &entry : canvas::TrackerTypeEntries(agent.Capability, scripts)) type_->addItem(qs(entry));
    if (type_->count() > 0) type_->setCurrentIndex(0);
    type_->setEnabled(true);
    break;
  }
  validate();
}

void WizCoordSelRemote::validate() {
  // A number field that holds no number of its range keeps Next disabled,
  // with the reason under the fields.
  std::string why;
  if (const std::string r = refreshCheck_->Refusal(); !r.empty()) why = "Refresh Rate: " + r;
  else if (const std::string t = timeOutCheck_->Refusal(); !t.empty()) why = "Time-Out: " + t;
  numberHint_->setText(QString::fromStdString(why));
  numberHint_->setVisible(!why.empty());
  const bool valid = remoteHost_->currentIndex() >= 0 && why.empty();
  sendToSheet(this, ui::MsgWizardEnableNext, static_cast<uintptr_t>(Index() + 1), valid ? 1 : 0);
}

void WizCoordSelRemote::OnSetActive() {
  if (!started_) init();
  if (Sheet() != nullptr) Sheet()->NextButton()->setText("Next >");
  sendToSheet(this, ui::MsgWizardEnableBack, static_cast<uintptr_t>(Index()), 0);
  validate();
  if (WizCoord *wizard = wizardOf(this)) wizard->UpdateTitle();
}

int WizCoordSelRemote::OnWizardNext() {
  sendToSheet(this, WizCoord::MsgTrackerWizardSource, 0, 0);
  return 1;
}

// --- Page 2 ------------------------------------------------------------------

WizCoordParams::WizCoordParams(config::ConsoleModel &model, int32_t element)
    : ui::WizardPage("GRS Parameters", "The GRP script/module is requesting the following info."),
      model_(model),
      element_(element) {
  // Hidden: they only give the inputs' heights.
  templateCombo_ = new QComboBox(this);
  templateCombo_->setObjectName(kTemplateComboId);
  templateCombo_->hide();
  templateEdit_ = new QLineEdit(this);
  templateEdit_->setObjectName(kTemplateEditId);
  templateEdit_->hide();
}

void WizCoordParams::SetSource(int32_t agentIndex, std::string typeText, std::string description) {
  agentIndex_ = agentIndex;
  typeText_ = std::move(typeText);
  description_ = std::move(description);
}

QWidget *WizCoordParams::Input(int i) const {
  return i >= 0 && static_cast<size_t>(i) < windows_.size() ? windows_[static_cast<size_t>(i)].Input : nullptr;
}

QLabel *WizCoordParams::Label(int i) const {
  return i >= 0 && static_cast<size_t>(i) < windows_.size() ? windows_[static_cast<size_t>(i)].Label : nullptr;
}

void WizCoordParams::OnSetActive() {
  WizCoord *wizard = wizardOf(this);
  if (wizard != nullptr) {
    wizard->UpdateTitle();
    wizard->NextButton()->setText("Finished");
  }
  sendToSheet(this, ui::MsgWizardEnableBack, static_cast<uintptr_t>(Index()), 1);
  const int editHeight = templateEdit_->sizeHint().height();
  const int comboHeight = templateCombo_->sizeHint().height();

  lines_.clear();
  const canvas::TrackerSource source = canvas::ParseTrackerType(typeText_);
  if (!source.Module) {
    console::ScriptHeader header;
    console::ParseScriptHeader(canvas::TrackerScriptPath(wizard != nullptr ? wizard->HomePath : "", source),
                               source.Folder, header);
    lines_ = header.InArgs;
  } else if (!description_.empty()) {
    config::SplitAgentValueList(lines_, config::GetAgentModuleTag(description_, canvas::kTrackerModuleTag));
  }
  std::vector<std::string> existing;
  if (const config::TargetRecord *target = boundTarget(model_, element_))
    for (const auto &argument : target->ScriptArgs) existing.emplace_back(config::TextOf(argument));
  rows_ = canvas::BuildParameterRows(lines_, hasBinding(model_, element_) ? &existing : nullptr);

  const QFontMetrics metrics(font());
  int labelWidth = 0, labelHeight = 0;
  for (const canvas::ParameterRow &row : rows_) {
    const QRect r = metrics.boundingRect(qs(row.Label));
    labelWidth = std::max(labelWidth, metrics.horizontalAdvance(qs(row.Label)));
    labelHeight = std::max(labelHeight, r.height());
  }
  // The page fills the sheet's page area, which may not have sized a page
  // that was never shown yet.
  const QSize client = parentWidget() != nullptr ? parentWidget()->size() : size();
  const int n = static_cast<int>(rows_.size());
  for (int j = 0; j < n; ++j) {
    const canvas::ParameterRow &row = rows_[static_cast<size_t>(j)];
    const int h = row.Combo ? comboHeight : editHeight;
    const canvas::RowPlace place =
        canvas::PlaceParameterRow(j, n, h, client.width(), client.height(), labelWidth, labelHeight);
    const QString id = QString::number(kFirstInputId + static_cast<int>(windows_.size()));
    RowWindows w{};
    if (!row.Combo) {
      auto *edit = new QLineEdit(this);
      edit->setMaxLength(kInputMax);
      ui::SetFieldText(edit, qs(row.Text));
      w.Input = edit;
      w.Kind = 2;
    } else {
      auto *combo = new QComboBox(this);
      combo->setEditable(row.Editable);
      if (row.Editable) {
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->lineEdit()->setMaxLength(kInputMax);
      }
      for (const std::string &item : row.Items) combo->addItem(qs(item));
      ui::SetComboIndex(combo, row.Selected);
      w.Input = combo;
      w.Kind = 1;
    }
    w.Input->setObjectName(id);
    w.Input->setGeometry(place.Input.Left, place.Input.Top, place.Input.Right - place.Input.Left,
                         place.Input.Bottom - place.Input.Top);
    w.Label = new QLabel(qs(row.Label), this);
    w.Label->setObjectName(QString::number(0xFFFF));
    w.Label->setGeometry(place.Label.Left, place.Label.Top, place.Label.Right - place.Label.Left,
                         place.Label.Bottom - place.Label.Top);
    w.Label->show();
    w.Input->show();
    windows_.push_back(w);
  }
}

void WizCoordParams::collect() {
  if (windows_.empty()) return;
  values_.clear();
  for (const RowWindows &w : windows_) {
    QString text = w.Kind == 1 ? static_cast<QComboBox *>(w.Input)->currentText()
                               : static_cast<QLineEdit *>(w.Input)->text();
    values_.push_back(text.left(255).toStdString());
  }
}

void WizCoordParams::OnKillActive() {
  collect();
  for (RowWindows &w : windows_) {
    delete w.Label;
    delete w.Input;
  }
  windows_.clear();
}

int WizCoordParams::OnWizardNext() {
  collect();
  sendToSheet(this, WizCoord::MsgTrackerWizardFinish, 0, 0);
  return 1;
}

// --- The sheet ---------------------------------------------------------------

WizCoord::WizCoord(const std::string &caption, QWidget *parent, int firstPage, std::string host, int32_t workspace,
                   int32_t element, config::ConsoleModel &model)
    : ui::WizardSheet(parent),
      model_(model),
      caption_(caption),
      host_(std::move(host)),
      workspace_(workspace),
      element_(element) {
  setObjectName("WizCoord");
  HomePath = ktcore::state().homePath;
  HistorySize = kDefaultHistorySize;
  if (CWorkspace *shown = canvas::ProcessCanvasState().ShownCanvas)
    HistorySize = shown->CanvasSettings().DefaultHistorySize;
  selRemote_ = new WizCoordSelRemote(model_, host_, element_);
  params_ = new WizCoordParams(model_, element_);
  AddPage(selRemote_);
  AddPage(params_);
  (void)firstPage;  // the wizard always opens on its first page
  resize(560, 400);
  UpdateTitle();
  NextButton()->setFocus();
}

void WizCoord::UpdateTitle() { SetTitle(hasBinding(model_, element_) ? kEditTitle : kAddTitle); }

bool WizCoord::WindowProc(ui::WindowMessage &message, intptr_t &result) {
  if (message.number() == MsgTrackerWizardSource) {
    const int index = selRemote_->RemoteHostCombo()->currentIndex();
    const int agent = index >= 0 ? selRemote_->RemoteHostCombo()->itemData(index).toInt() : -1;
    std::string description;
    const auto &agents = selRemote_->Agents();
    if (agent >= 0 && static_cast<size_t>(agent) < agents.size() && agents[static_cast<size_t>(agent)].Modules)
      description = *agents[static_cast<size_t>(agent)].Modules;
    params_->SetSource(agent, selRemote_->TypeCombo()->currentText().toStdString(), std::move(description));
    return true;
  }
  if (message.number() == MsgTrackerWizardFinish) {
    finish();
    return true;
  }
  return ui::WizardSheet::WindowProc(message, result);
}

void WizCoord::finish() {
  canvas::TrackerRecordInput in;
  in.Workspace = workspace_;
  in.Source = canvas::ParseTrackerType(params_->TypeText());
  in.HomePath = HomePath;
  in.Timeout = canvas::DecimalNumber(selRemote_->TimeOutEdit()->text().toStdString());
  in.RefreshRate = canvas::DecimalNumber(selRemote_->RefreshRateEdit()->text().toStdString());
  in.Host = host_;
  in.RemoteHost = selRemote_->RemoteHostCombo()->currentText().toStdString();
  in.Values = params_->Values();
  in.HistorySize = HistorySize;
  // The tracker's whole result (its target, the aquirer's list, the
  // remembered rate and time-out) is one edit: refused, nothing of it is
  // kept and the wizard stays open with what was typed.
  platform::registry::EditScope edit("The tracker");
  const config::ElementSlot *slot = model_.Elements.Slot(element_);
  const bool wasBound = slot != nullptr && slot->Tracker != nullptr;
  outcome_ = canvas::FinishTrackerWizard(model_, element_, in, Hooks);
  if ((outcome_ == canvas::TrackerFinish::Added || outcome_ == canvas::TrackerFinish::Edited) && !edit.Finish()) {
    config::ReloadTargetTable(model_.Targets);
    if (config::ElementSlot *s = model_.Elements.Slot(element_); s != nullptr && !wasBound) s->Tracker.reset();
    if (Hooks.RefillTrackerList) Hooks.RefillTrackerList(workspace_);
    ui::MessageBox(this, platform::registry::RefusalText(edit.Refusal()), "Warning", ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return;
  }
  finished_ = true;
  const char *failure = nullptr;
  switch (outcome_) {
    case canvas::TrackerFinish::Added:
    case canvas::TrackerFinish::Edited:
      accept();
      return;
    case canvas::TrackerFinish::TargetGone:
      failure = "The tracker's target no longer exists. Nothing was changed.";
      break;
    case canvas::TrackerFinish::NoAquirerId:
      failure = "No aquirer is free for the tracker. Nothing was changed.";
      break;
    case canvas::TrackerFinish::TooLong:
      failure = "A host, script path or value is too long for the tracker's target. Nothing was changed.";
      break;
    case canvas::TrackerFinish::NoDevice:
      failure = "The element is not a device. Nothing was changed.";
      break;
  }
  ui::MessageBox(this, failure, "Warning", ui::MB_OK | ui::MB_ICONEXCLAMATION);
  reject();
}

