#include "console/panes/notification_dialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QPointer>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QShowEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "console/config/action_store.h"
#include "console/config/front_end_actions.h"
#include "console/config/store_services.h"
#include "console/config/target_record.h"
#include "console/grids/actions/notification_grid.h"
#include "console/grids/grid_messages.h"
#include "platform/ui_number_field.h"
#include "console/helpers/edit_lock.h"
#include "console/messages/grid_messages.h"
#include "console/messages/print_messages.h"
#include "console/tools/host_cache.h"
#include "console/wizards/action_graph_wizard.h"
#include "console/wizards/action_wizard.h"
#include "core/targets.h"
#include "platform/ui_leave.h"
#include "platform/ui_text_room.h"

namespace console {

namespace ui = platform::ui;

namespace {

const char *const kConditions[] = {"Warning", "Critical", "OK"};
const char *const kHostResults[] = {"Not Used", "Target not Found", "Target Changed while waiting",
                                    "Error (Data not obtained)", "Warning", "Critical", "OK"};
const int32_t kHostResultCodes[] = {-4, -3, -2, -1, 2, 1, 0};

class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QComboBox *listBox(const char *name, std::initializer_list<const char *> items) {
  auto *box = new QComboBox;
  box->setObjectName(name);
  for (const char *item : items) box->addItem(item);
  return box;
}

}  // namespace

std::vector<int32_t> AquirersUsingActions(const config::TargetTable &targets, const std::vector<int32_t> &actions) {
  std::vector<int32_t> aquirers;
  std::set<int32_t> done;
  for (int32_t id : actions) {
    if (!done.insert(id).second) continue;
    for (const config::TargetRecord &record : targets.Records) {
      if (config::FindTargetAction(record, config::kActionBackEnd, id) < 0) continue;
      if (std::find(aquirers.begin(), aquirers.end(), record.AquirerId) == aquirers.end())
        aquirers.push_back(record.AquirerId);
    }
  }
  return aquirers;
}

int32_t ConditionCode(const std::string &text) {
  if (text == "Warning") return 2;
  if (text == "Critical") return 1;
  return 0;
}

const char *ConditionText(int32_t code) {
  switch (code) {
    case 1: return "Critical";
    case 2: return "Warning";
    default: return "OK";
  }
}

int32_t HostResultCode(const std::string &text) {
  for (size_t i = 0; i < std::size(kHostResults); ++i)
    if (text == kHostResults[i]) return kHostResultCodes[i];
  return 0;
}

const char *HostResultText(int32_t code) {
  for (size_t i = 0; i < std::size(kHostResults); ++i)
    if (code == kHostResultCodes[i]) return kHostResults[i];
  return "OK";
}

std::string TestResultText(int result, const std::string &answer) {
  if (result == 0 && !answer.empty()) return "Test Script Results (No Errors Detected):\n Function returned: " + answer;
  if (result == 0) return "Test Script Results:\nNo errors detected.";
  if (result == 1) return "Test Script Results (Error Detected):\n" + answer;
  return "Unknown result.";
}

CNotificationDialog::CNotificationDialog(QWidget *parent, ui::WindowHandle view, int32_t workspace)
    : QDialog(parent), view_(view), workspace_(workspace) {
  setObjectName("notificationDialog");
  setWindowTitle("Failure Action Manager");
  setSizeGripEnabled(true);
  resize(480, 440);
  toolBar_ = new QToolBar;
  toolBar_->setIconSize(QSize(16, 15));
  auto *addMenu = new QMenu(this);
  QMenu *wizardMenu = addMenu->addMenu("Wizard");
  wizardFrontEnd_ = wizardMenu->addAction("Front-End");
  wizardBackEnd_ = wizardMenu->addAction("Back-End");
  wizardFrontEnd_->setObjectName("wizardFrontEnd");
  wizardBackEnd_->setObjectName("wizardBackEnd");
  addFrontEnd_ = nullptr;
  addBackEnd_ = nullptr;
  addFrontEnd_ = addMenu->addAction("Front-End");
  addBackEnd_ = addMenu->addAction("Back-End");
  addBackEnd_->setObjectName("addBackEnd");
  addFrontEnd_->setObjectName("addFrontEnd");
  add_ = new QToolButton;
  add_->setObjectName("add");
  add_->setText("Add");
  add_->setToolTip("Add Action");
  add_->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  add_->setMenu(addMenu);
  // A click runs the back-end action wizard; the arrow opens the menu.
  add_->setPopupMode(QToolButton::MenuButtonPopup);
  toolBar_->addWidget(add_);
  delete_ = toolBar_->addAction(style()->standardIcon(QStyle::SP_TrashIcon), "Delete Action");
  delete_->setObjectName("delete");
  toolBar_->addSeparator();
  test_ = toolBar_->addAction(style()->standardIcon(QStyle::SP_MediaPlay), "Test Action");
  test_->setObjectName("test");
  advanced_ = toolBar_->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                  "Show/Hide advanced test options");
  advanced_->setObjectName("advanced");
  advanced_->setCheckable(true);
  toolBar_->addSeparator();
  immediate_ = toolBar_->addAction(style()->standardIcon(QStyle::SP_DialogApplyButton),
                                   "Enable/Disable immediate Apply for edits");
  immediate_->setObjectName("immediateApply");
  immediate_->setCheckable(true);

  // The test data, hidden until asked for.
  testData_ = new QWidget;
  testData_->setObjectName("testData");
  auto *form = new QGridLayout(testData_);
  form->setContentsMargins(4, 2, 4, 2);
  auto field = [](const char *name) {
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    return edit;
  };
  title_ = field("title");
  // Typed and pasted numbers are checked alike; the range is said under
  // the fields while one holds no number of it.
  constexpr double kMaxTestNumber = 2147483647;
  targetId_ = field("targetId");
  targetIdCheck_ = new NumberField(targetId_, 0, kMaxTestNumber);
  host_ = new QComboBox;
  host_->setObjectName("host");
  host_->setEditable(true);
  isHostTest_ = listBox("isHostTest", {"No", "Yes"});
  hostResult_ = listBox("hostTestResult", {"Not Used", "Target not Found", "Target Changed while waiting",
                                           "Error (Data not obtained)", "Warning", "Critical", "OK"});
  info_ = field("info");
  failureCount_ = field("failureCount");
  failureCountCheck_ = new NumberField(failureCount_, 0, kMaxTestNumber);
  condition_ = listBox("alarmCondition", {"Warning", "Critical", "OK"});
  prevCondition_ = listBox("prevAlarmCondition", {"Warning", "Critical", "OK"});
  hostChanged_ = listBox("hostChangedState", {"No", "Yes"});
  const std::pair<const char *, QWidget *> left[] = {
      {"Title", title_}, {"Target ID", targetId_}, {"Host", host_}, {"Is Host Test", isHostTest_},
      {"Host Test Result", hostResult_}};
  const std::pair<const char *, QWidget *> right[] = {
      {"Info", info_}, {"Failure Count", failureCount_}, {"Alarm Condition", condition_},
      {"Prev Alarm Cond", prevCondition_}, {"Host Changed State", hostChanged_}};
  for (int i = 0; i < 5; ++i) {
    form->addWidget(new QLabel(left[i].first), i, 0);
    form->addWidget(left[i].second, i, 1);
    form->addWidget(new QLabel(right[i].first), i, 2);
    form->addWidget(right[i].second, i, 3);
  }
  numberHint_ = new QLabel;
  numberHint_->setObjectName("numberHint");
  numberHint_->setWordWrap(true);
  numberHint_->hide();
  form->addWidget(numberHint_, 5, 0, 1, 4);
  form->setColumnStretch(1, 1);
  form->setColumnStretch(3, 1);
  testData_->hide();
  for (QLineEdit *edit : {targetId_, failureCount_})
    connect(edit, &QLineEdit::textChanged, this, [this] { showNumberRefusal(); });

  grid_ = new CNotificationGrid;
  grid_->SetFillColumn(true, 1);
  grid_->SetViewWindow(view_);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 0, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(toolBar_);
  layout->addWidget(testData_);
  layout->addWidget(grid_, 1);

  auto addAction = [this](bool backEnd) {
    if (!IsEditAllowed(1)) return;
    if (CNotificationGrid::CTreeItem *row = grid_->AddNewAction(backEnd)) {
      grid_->SelectTreeItem(row);
      rowClicked(!backEnd, true);
    }
  };
  connect(addBackEnd_, &QAction::triggered, this, [addAction] { addAction(true); });
  connect(addFrontEnd_, &QAction::triggered, this, [addAction] { addAction(false); });
  connect(add_, &QToolButton::clicked, this, [this] { RunBackEndWizard(); });
  connect(wizardBackEnd_, &QAction::triggered, this, [this] { RunBackEndWizard(); });
  connect(wizardFrontEnd_, &QAction::triggered, this, [this] { RunFrontEndWizard(); });
  grid_->OnWizardRequest = [this](bool backEnd) {
    if (backEnd) RunBackEndWizard();
    else RunFrontEndWizard();
  };
  connect(delete_, &QAction::triggered, this, [this] {
    if (!IsEditAllowed(1)) return;
    grid_->DeleteSelectedAction();
    rowClicked(false, false);
  });
  connect(test_, &QAction::triggered, this, [this] { TestSelectedAction(); });
  connect(advanced_, &QAction::toggled, this, [this](bool on) { setAdvancedShown(on); });
  connect(immediate_, &QAction::toggled, this, [this](bool on) {
    if (on && !pending_.empty()) ApplyPending();
  });
  connect(isHostTest_, &QComboBox::currentIndexChanged, this, [this] { hostTestChanged(); });
  grid_->OnRowClicked = [this](bool frontEnd, bool actionRow) { rowClicked(frontEnd, actionRow); };
  grid_->OnRecordChanged = [this](int32_t id) {
    changed_.insert(id);
    pending_.push_back(id);
    if (immediate_->isChecked()) ApplyPending();
  };
  grid_->OnTestRequest = [this] { TestSelectedAction(); };
  // The buttons follow the selection too (a click under the lock-down
  // reports nothing).
  grid_->OnSelectionChange = [this] {
    CNotificationGrid::CTreeItem *node = grid_->GetSelectedItem();
    rowClicked(node != nullptr && grid_->IsFrontEndNode(node), node != nullptr && grid_->GetIndent(node) == 2);
  };
  // The grid's print preview goes to the view with this window as the source.
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &message) -> intptr_t {
    if (message.number() == gridmsg::MsgGridPrintPreview && ui::IsWindow(view_))
      ui::PostMsg(view_, msg::MsgPrintPreview, window_, kPrintKind);
    if (message.number() == MsgBackendActionCreated && message.lParam() != 0) {
      // The record lives only during the message: copy it. A refused one
      // the grid has said in its box.
      const config::NotificationRecord record = *reinterpret_cast<const config::NotificationRecord *>(message.lParam());
      if (CNotificationGrid::CTreeItem *row = grid_->InsertBackendActionItem(record)) {
        grid_->SelectTreeItem(row);
        rowClicked(false, true);
      }
    }
    return 0;
  });
}

void CNotificationDialog::RunBackEndWizard() {
  if (!IsEditAllowed(1)) return;
  // The new action reaches this window as MsgBackendActionCreated.
  CWizAction sheet("Action Wizard!", window_, 0);
  sheet.exec();
}

void CNotificationDialog::RunFrontEndWizard() {
  if (!IsEditAllowed(1) || grid_->FrontEndGroup() == nullptr) return;
  // A new entry for the wizard, in the table only: the wizard's end stores
  // it whole (listed and written in one edit); without that it goes again,
  // and nothing of it was stored.
  config::ConsoleModel &model = config::Model();
  config::NotificGraphicEntry fresh;
  fresh.Id = config::AllocateNotificGraphicId(model.NotificGraphics);
  fresh.Name = "New " + std::to_string(fresh.Id);
  fresh.Type = config::kFrontEndNew;
  fresh.Workspace = model.Workspaces.ShownNumber;
  const int32_t id = fresh.Id;
  model.NotificGraphics.Entries.push_back(std::move(fresh));
  const int32_t index = model.NotificGraphics.Count() - 1;
  if (!RunFrontEndActionWizard(this, index, -1)) {
    if (const int32_t at = config::FindNotificGraphicIndex(model.NotificGraphics, id); at >= 0)
      model.NotificGraphics.Entries.erase(model.NotificGraphics.Entries.begin() + at);
    // A row the window's showing again filled in for it goes too.
    if (CNotificationGrid::CTreeItem *row = grid_->FindActionRow(false, id))
      grid_->DeleteItem(row, grid_->GetItemRow(row));
    return;
  }
  const int32_t now = config::FindNotificGraphicIndex(model.NotificGraphics, id);
  if (now < 0) return;
  grid_->SignalActionDirty(id, true);
  // The wizard may have hidden and shown this window while points were
  // picked, which fills the grid again with the new entry as it stood then:
  // that row shows the finished action, no second one is added.
  const config::NotificGraphicEntry &entry = model.NotificGraphics.Entries[static_cast<size_t>(now)];
  CNotificationGrid::CTreeItem *row = grid_->FindActionRow(false, id);
  if (row != nullptr) grid_->RefreshVisualActionItem(entry, row);
  else row = grid_->InsertVisualActionItem(entry, grid_->FrontEndGroup());
  if (row != nullptr) {
    grid_->SelectTreeItem(row);
    rowClicked(true, true);
  }
}

int CNotificationDialog::exec() {
  // Runs until done(): the front-end action wizard hides this window while
  // points are picked on a workspace and shows it again afterwards, which
  // would end QDialog::exec.
  // A console on its way out starts no new loop.
  if (ui::Leaving()) return QDialog::Rejected;
  ui::ModalLoopScope scope(this);
  running_ = true;
  QPointer<CNotificationDialog> self(this);
  setAttribute(Qt::WA_ShowModal, true);
  show();
  QEventLoop loop;
  loop_ = &loop;
  while (self != nullptr && running_) loop.exec(QEventLoop::DialogExec);
  if (self == nullptr) return QDialog::Rejected;
  loop_ = nullptr;
  return result();
}

CNotificationDialog::~CNotificationDialog() {
  grid_->OnSelectionChange = nullptr;
  grid_->OnWizardRequest = nullptr;
  ui::unregisterWindow(window_);
}

void CNotificationDialog::rowClicked(bool frontEnd, bool actionRow) {
  const bool editable = IsEditAllowed(1);
  delete_->setEnabled(editable && actionRow);
  // Running an action's script is an edit: a View Only user runs none.
  test_->setEnabled(editable && actionRow && !frontEnd);
}

void CNotificationDialog::setAdvancedShown(bool shown) {
  testData_->setVisible(shown);
  if (advanced_->isChecked() != shown) advanced_->setChecked(shown);
}

void CNotificationDialog::hostTestChanged() {
  const bool hostTest = isHostTest_->currentText() == "Yes";
  if (hostTest) {
    hostResult_->setCurrentText("Not Used");
    hostChanged_->setCurrentText("No");
  }
  hostResult_->setEnabled(!hostTest);
  hostChanged_->setEnabled(!hostTest);
}

QWidget *CNotificationDialog::TestDataField(const char *name) const { return testData_->findChild<QWidget *>(name); }

std::string CNotificationDialog::numberRefusal() const {
  if (const std::string why = targetIdCheck_->Refusal(); !why.empty()) return "Target ID: " + why;
  if (const std::string why = failureCountCheck_->Refusal(); !why.empty()) return "Failure Count: " + why;
  return "";
}

void CNotificationDialog::showNumberRefusal() {
  const std::string why = numberRefusal();
  numberHint_->setText(QString::fromStdString(why));
  numberHint_->setVisible(!why.empty());
}

config::NotificationTestData CNotificationDialog::TestData() const {
  config::NotificationTestData data;
  data.Title = title_->text().toStdString();
  data.TargetId = targetIdCheck_->Refusal().empty() ? static_cast<int32_t>(targetIdCheck_->Value()) : shown_.TargetId;
  data.Host = host_->currentText().toStdString();
  data.Info = info_->text().toStdString();
  data.FailureCount =
      failureCountCheck_->Refusal().empty() ? static_cast<int32_t>(failureCountCheck_->Value()) : shown_.FailureCount;
  data.AlarmCondition = ConditionCode(condition_->currentText().toStdString());
  data.PrevAlarmCondition = ConditionCode(prevCondition_->currentText().toStdString());
  data.IsHostTest = isHostTest_->currentText() == "Yes" ? 1 : 0;
  data.HostTestResult = HostResultCode(hostResult_->currentText().toStdString());
  data.HostChangedState = hostChanged_->currentText() == "Yes" ? 1 : 0;
  return data;
}

void CNotificationDialog::ShowTestData(const config::NotificationTestData &data) {
  shown_ = data;
  // Each field shows the start of its text, however narrow the window.
  ui::SetFieldText(title_, QString::fromStdString(data.Title));
  ui::SetFieldText(targetId_, QString::number(data.TargetId));
  ui::SetComboEditText(host_, QString::fromStdString(data.Host));
  ui::SetFieldText(info_, QString::fromStdString(data.Info));
  ui::SetFieldText(failureCount_, QString::number(data.FailureCount));
  condition_->setCurrentText(ConditionText(data.AlarmCondition));
  prevCondition_->setCurrentText(ConditionText(data.PrevAlarmCondition));
  hostResult_->setCurrentText(HostResultText(data.HostTestResult));
  hostChanged_->setCurrentText(data.HostChangedState == 1 ? "Yes" : "No");
  QSignalBlocker quiet(isHostTest_);
  isHostTest_->setCurrentText(data.IsHostTest == 1 ? "Yes" : "No");
  const bool hostTest = data.IsHostTest == 1;
  hostResult_->setEnabled(!hostTest);
  hostChanged_->setEnabled(!hostTest);
}

void CNotificationDialog::TestSelectedAction() {
  if (!IsEditAllowed(1)) return;
  const int32_t id = grid_->GetSelectedActionId();
  CNotificationGrid::CTreeItem *node = grid_->GetSelectedItem();
  if (id < 0 || node == nullptr || grid_->IsFrontEndNode(node) || grid_->GetIndent(node) < 2) return;
  config::NotificationRecord record;
  config::ReadNotification(id, record);
  if (record.File.empty() && record.Language.empty()) {
    QMessageBox::critical(this, "Failure Action Manager", "The Script Filename and Script Language cannot be blank.");
    return;
  }
  // A number field without a number of its range runs no test: the reason
  // stands under the fields.
  if (!numberRefusal().empty()) {
    setAdvancedShown(true);
    showNumberRefusal();
    (targetIdCheck_->Refusal().empty() ? failureCount_ : targetId_)->setFocus(Qt::OtherFocusReason);
    return;
  }
  const config::NotificationTestData data = TestData();
  // A named test host joins the recent hosts; an empty Host names none.
  if (!QString::fromStdString(data.Host).trimmed().isEmpty()) {
    tools::AddHostCacheEntry(data.Host, "");
    if (host_->findText(QString::fromStdString(data.Host)) < 0) host_->addItem(QString::fromStdString(data.Host));
  }
  // The info text goes in, the script's answer comes back in the same buffer.
  char text[1024] = {};
  data.Info.copy(text, sizeof(text) - 1);
  int result;
  {
    WaitCursor wait;
    result = CTargets::TestNotification(record.File.c_str(), record.Language.c_str(), data.Title.c_str(),
                                        data.TargetId, data.Host.c_str(), data.AlarmCondition,
                                        data.PrevAlarmCondition, text, record.Extras.c_str(),
                                        static_cast<uint32_t>(data.FailureCount), record.OnHost.c_str(),
                                        static_cast<uint32_t>(id), workspace_, data.IsHostTest == 1,
                                        data.HostTestResult, data.HostChangedState == 1);
  }
  const std::string answer(text);
  const QString shown = QString::fromStdString(TestResultText(result, answer));
  if (result == 0) {
    QMessageBox::information(this, "Failure Action Manager", shown);
  } else {
    QMessageBox::critical(this, "Failure Action Manager", shown);
  }
}

void CNotificationDialog::ApplyPending() {
  if (config::AquirerSignals *sink = config::storeServices().Signals) {
    for (int32_t aquirer : AquirersUsingActions(config::Model().Targets, pending_)) sink->SignalThreadReload(aquirer);
  }
  pending_.clear();
  if (ui::IsWindow(view_)) ui::PostMsg(view_, msg::MsgActionsChanged, 0, 0);
}

void CNotificationDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  grid_->Populate();
  add_->setEnabled(IsEditAllowed(1));
  immediate_->setEnabled(IsEditAllowed(1));
  delete_->setEnabled(false);
  test_->setEnabled(false);
  host_->clear();
  for (const std::string &name : tools::HostCacheNames()) host_->addItem(QString::fromStdString(name));
  config::NotificationTestData data;
  config::ReadNotificationTestData(data);
  ShowTestData(data);
}

void CNotificationDialog::keyPressEvent(QKeyEvent *event) {
  // Enter does not close the window.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(event);
}

void CNotificationDialog::done(int result) {
  if (!closed_) {
    closed_ = true;
    if (!pending_.empty()) {
      ApplyPending();
    } else if (ui::IsWindow(view_)) {
      ui::PostMsg(view_, msg::MsgActionsChanged, 0, 0);
    }
    config::LoadNotificationList(config::Model().Notifications);
    config::WriteNotificationTestData(TestData());
  }
  QDialog::done(result);
  running_ = false;
  if (loop_ != nullptr) loop_->exit();
}

QFont CNotificationDialog::PrintFont() const { return grid_->PrintFont(); }
int32_t CNotificationDialog::CountPrintLines(const QRect &rect) { return grid_->CountPrintLines(rect); }
void CNotificationDialog::PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) {
  grid_->PrintPage(painter, page, info);
}
void CNotificationDialog::EndPrinting() {
  activateWindow();
  grid_->setFocus(Qt::OtherFocusReason);
}

}  // namespace console
