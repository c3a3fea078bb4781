#include "console/panes/alarm_list_window.h"

#include <strings.h>

#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "console/grids/grid_header_ctrl.h"
#include "console/grids/grid_messages.h"
#include "console/grids/properties/properties_grid.h"
#include "console/messages/grid_messages.h"
#include "console/messages/pane_messages.h"
#include "console/messages/print_messages.h"
#include "console/panes/alarm_list_messages.h"
#include "core/alarm.h"
#include "images/images.h"

namespace console {

namespace ui = platform::ui;

namespace {

constexpr int kDefaultPropertiesWidth = 250;

}  // namespace

CAlarmList::CAlarmList(QWidget *parent, AlarmGridServices services, Hooks hooks)
    : CListWindow(parent, "Alarm List", "AlarmListWindow", "alarm-list"),
      services_(std::move(services)),
      hooks_(std::move(hooks)) {

  // The three bars and the workspace filter.
  viewBar_ = addBar("View");
  editBar_ = addBar("Edit");
  outputBar_ = addBar("Output");
  addCommand(viewBar_, kShowAll, images::Own("alarm-warning"), "Show All Alarms/Show Active Alarms", true);
  addCommand(viewBar_, kTreeView, images::Own("aquirer-targets"), "Tree View", true);
  addCommand(viewBar_, kAllowEdits, images::Themed({"document-edit"}, "lockdown"), "Allow Edits", true);
  // No handler in this window: shown greyed.
  addCommand(viewBar_, kCurrentWorkspace, images::Own("workspace"), "Show only Alarms for current Workspace")
      ->setEnabled(false);
  addCommand(editBar_, kCopy, images::Themed({"edit-copy"}, "alarm"), "Copy an Alarm Target");
  addCommand(editBar_, kCut, images::Themed({"edit-cut"}, "alarm"), "Cut an Alarm Target");
  addCommand(editBar_, kPaste, images::Themed({"edit-paste"}, "alarm"), "Paste an Alarm Target");
  addCommand(editBar_, kPasteToHost, images::Own("device"), "Paste an Alarm Target to a Host");
  addCommand(editBar_, kDelete, images::Themed({"edit-delete"}, "alarm"), "Delete the Alarm Target");
  addCommand(editBar_, kAdd, images::Own("alarm-add"), "Add an Alarm Target");
  addOutputCommands(outputBar_, "alarm-list");
  QComboBox *combo = addWorkspaceFilter(120);

  auto *top = new QHBoxLayout;
  top->setContentsMargins(2, 0, 2, 0);
  top->setSpacing(4);
  top->addWidget(viewBar_);
  top->addWidget(editBar_);
  top->addSpacing(36);
  top->addWidget(combo);
  top->addSpacing(10);
  top->addWidget(outputBar_);
  top->addStretch(1);

  // The two grids with the splitter between them.
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setHandleWidth(2);
  splitter_->setChildrenCollapsible(false);
  grid_ = new CAlarmListGrid(splitter_);
  setPrintedGrid(grid_);
  grid_->SetServices(services_);
  properties_ = new CPropertiesGrid(splitter_);
  properties_->setMinimumWidth(16);
  grid_->setMinimumWidth(16);
  splitter_->addWidget(grid_);
  splitter_->addWidget(properties_);
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);
  if (hooks_.WireProperties) hooks_.WireProperties(*properties_);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addLayout(top);
  layout->addWidget(splitter_, 1);
  resize(760, 420);
  splitter_->setSizes({760 - kDefaultPropertiesWidth, kDefaultPropertiesWidth});

  // The grid: all workspaces, all alarms, tree view, editing on.
  grid_->LoadWorkspaceNames();
  grid_->ProblemsOnly = !showAll_;
  grid_->FullColumns = false;
  grid_->FlatList = false;
  grid_->SetNoIndent(false);
  grid_->CommandsEnabled = allowEdits_;
  properties_->SetNoIndent(false);
  fillCombo(grid_->WorkspaceList(), -1);
  grid_->Fill(comboWorkspace());
  properties_->setVisible(allowEdits_);
  connect(combo, &QComboBox::activated, this, [this] {
    if (comboWorkspace() != grid_->WorkspaceFilter) refillGrid();
    grid_->setFocus();
  });
  // The pane follows the highlighted row however it moved there: a click,
  // or the keys (arrows, Home, End, Page Up/Down).
  grid_->OnSelectionChange = [this] {
    CAlarmListGrid::CTreeItem *node = grid_->GetSelectedItem();
    const int32_t id = node != nullptr ? grid_->TargetIdOf(node) : -1;
    if (node != nullptr && id == -1 && grid_->HasChildren(node)) UpdateEditBar(2);
    else UpdateEditBar(id != -1 ? 1 : 0);
    ui::PostMsg(Window(), panemsg::MsgGridTargetSelected, static_cast<uintptr_t>(id), 0);
  };
  // The pane's state rows (Status, Duration, Attempts, Last Tried, Info)
  // follow the list's row of the alarm it shows whenever a refresh rewrites it.
  grid_->OnRowStateChanged = [this](int32_t id) {
    if (id == shownTarget_ && id != -1) properties_->RefreshStatusRow(id);
  };
  updateCheckMarks();
  UpdateEditBar(0);
}

CAlarmList::~CAlarmList() {
  grid_->OnSelectionChange = nullptr;
  grid_->OnRowStateChanged = nullptr;
  grid_->Clear();
  properties_->DeleteAllTreeItems();
}

void CAlarmList::refillGrid() {
  grid_->Clear();
  grid_->Fill(comboWorkspace());
}

void CAlarmList::RefreshList() {
  grid_->ProblemsOnly = ProblemsOnlyView;
  setWindowTitle(QString("Alarm List (Showing:%1 Host:%2)")
                     .arg(ProblemsOnlyView ? "'Problems Only'" : "'All Items'")
                     .arg(hostFilter_.empty() ? QString("All") : QString::fromStdString(hostFilter_)));
  refillGrid();
  updateCheckMarks();
  update();
}

void CAlarmList::workspaceListRefresh() {
  const int32_t before = comboWorkspace();
  grid_->LoadWorkspaceNames();
  const int32_t now = fillCombo(grid_->WorkspaceList(), before);
  if (now == before) {
    grid_->UpdateAllRows(0);
  } else {
    refillGrid();
  }
}

void CAlarmList::updateCheckMarks() {
  Command(kShowAll)->setChecked(grid_->ProblemsOnly);
  Command(kTreeView)->setChecked(!grid_->FlatList);
  Command(kAllowEdits)->setChecked(allowEdits_);
}

void CAlarmList::UpdateEditBar(int32_t kind) {
  if (kind != -1) selectionKind_ = kind;
  const bool may = allowEdits_ && (!services_.EditAllowed || services_.EditAllowed());
  const bool clip = services_.ClipboardHasTargets && services_.ClipboardHasTargets();
  const bool target = selectionKind_ == 1, host = selectionKind_ == 2;
  Command(kCopy)->setEnabled(may && target);
  Command(kCut)->setEnabled(may && target);
  Command(kPaste)->setEnabled(may && host && clip);
  Command(kPasteToHost)->setEnabled(may && clip);
  Command(kDelete)->setEnabled(may && target);
  Command(kAdd)->setEnabled(may);
}

int CAlarmList::PropertiesWidth() const { return properties_->isVisible() ? properties_->width() : 0; }

void CAlarmList::layoutPanes() {
  properties_->setVisible(allowEdits_);
  if (allowEdits_) {
    const int total = splitter_->width();
    const int width = std::clamp(kDefaultPropertiesWidth, 16, std::max(16, total - 32));
    splitter_->setSizes({total - width, width});
  }
}

void CAlarmList::askView(uint32_t message) {
  const ui::WindowHandle view = hooks_.ViewWindow ? hooks_.ViewWindow() : ui::kNoWindow;
  if (ui::IsWindow(view)) ui::PostMsg(view, message, Window(), kPrintKind);
}

void CAlarmList::RunCommand(int id) {
  switch (id) {
    case kShowAll:
      showAll_ = !showAll_;
      grid_->setFocus();
      grid_->ProblemsOnly = !showAll_;
      refillGrid();
      updateCheckMarks();
      ui::PostMsg(Window(), panemsg::MsgGridSelectionKind, 0, 0);
      return;
    case kTreeView:
      if (!grid_->FlatList) {
        grid_->FlatList = true;
        grid_->SortColumn = 0;
      } else {
        grid_->FlatList = false;
      }
      grid_->setFocus();
      grid_->SetNoIndent(grid_->FlatList);
      properties_->SetNoIndent(grid_->FlatList);
      refillGrid();
      updateCheckMarks();
      return;
    case kAllowEdits:
      allowEdits_ = !allowEdits_;
      grid_->CommandsEnabled = allowEdits_;
      layoutPanes();
      updateCheckMarks();
      ui::PostMsg(Window(), panemsg::MsgGridSelectionKind, static_cast<uintptr_t>(-1), 0);
      return;
    case kCopy: grid_->CopySelected(); return;
    case kCut: grid_->CutSelected(); return;
    case kPaste: grid_->PasteOnSelected(); return;
    case kDelete: grid_->DeleteSelected(); return;
    case kAdd: grid_->AddAlarmForSelected(); return;
    case kPasteToHost: {
      std::unique_ptr<QMenu> menu(BuildHostMenu(this));
      if (menu == nullptr) return;
      int chosen = 0;
      if (HostMenuChooser) {
        chosen = HostMenuChooser(*menu);
      } else {
        QWidget *button = editBar_->widgetForAction(Command(kPasteToHost));
        const QPoint at = button != nullptr ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos();
        if (QAction *a = menu->exec(at)) chosen = a->data().toInt();
      }
      if (chosen > 0) PasteToDevice(chosen - 1);
      return;
    }
    case kPreview: askView(msg::MsgPrintPreview); return;
    case kPrint: askView(msg::MsgPrint); return;
    case kClipboard: grid_->CopyToClipboard(); return;
    default: return;
  }
}

QMenu *CAlarmList::BuildHostMenu(QWidget *parent) {
  const panes::WorkspaceNames &ws = grid_->WorkspaceList();
  if (ws.Names.empty() || services_.Model == nullptr) return nullptr;
  auto *menu = new QMenu(parent);
  std::vector<size_t> order(std::min(ws.Names.size(), ws.Ids.size()));
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto byName = [](const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) < 0; };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return byName(ws.Names[a], ws.Names[b]); });
  const config::ElementTable &elements = services_.Model->Elements;
  for (size_t i : order) {
    std::vector<std::pair<std::string, int32_t>> devices;
    for (int32_t e = 0; e < elements.SlotCount(); ++e) {
      const config::ElementSlot *slot = elements.Slot(e);
      if (slot == nullptr || slot->Type != config::kElementDevice || slot->Workspace != ws.Ids[i]) continue;
      const std::string label = !slot->FQDN.empty() ? slot->FQDN : slot->IP;
      if (!label.empty()) devices.emplace_back(label, e);
    }
    if (devices.empty()) continue;
    std::stable_sort(devices.begin(), devices.end(), [&](const auto &a, const auto &b) { return byName(a.first, b.first); });
    QMenu *sub = menu->addMenu(QString::fromStdString(ws.Names[i]));
    for (const auto &[label, element] : devices) sub->addAction(QString::fromStdString(label))->setData(element + 1);
  }
  return menu;
}

void CAlarmList::PasteToDevice(int32_t element) {
  if (services_.Model == nullptr) return;
  const config::ElementSlot *slot = services_.Model->Elements.Slot(element);
  if (slot == nullptr || slot->IsFree()) return;
  grid_->PasteTargets(!slot->IP.empty() ? slot->IP : slot->FQDN, slot->Workspace);
}

intptr_t CAlarmList::onMessage(ui::WindowMessage &m) {
  const uint32_t n = m.number();
  const uintptr_t w = m.wParam();
  const intptr_t l = m.lParam();
  switch (n) {
    case msg::MsgRefreshLists: grid_->RefreshNextRow(); return 0;
    case msg::MsgTargetAdded: grid_->RefreshTargetRow(static_cast<int32_t>(l), false); return 0;
    case msg::MsgAlarmNotification: {
      const auto *notification = reinterpret_cast<const AlarmNotificationStruct *>(l);
      if (notification == nullptr) return 0;
      grid_->RefreshTargetRow(notification->TargetId, true);
      properties_->RefreshStatusRow(notification->TargetId);
      return 0;
    }
    case msg::MsgTargetListChanged:
    case msg::MsgTargetListUpdated:
      grid_->OnTargetMessage(n, w, l);
      refreshShownTarget(static_cast<int32_t>(l), w);
      return 0;
    case msg::MsgTargetRemoved:
      grid_->RemoveTargetRowById(static_cast<int32_t>(l));
      properties_->OnTargetMessage(n, 0, l);
      return 0;
    case msg::MsgTargetChanged: {
      int32_t index = -1;
      if (services_.Model != nullptr && config::TargetIdToIndex(services_.Model->Targets, static_cast<int32_t>(l), index) &&
          services_.Model->Targets.Records[static_cast<size_t>(index)].Role == 1)
        grid_->RefreshTargetRow(static_cast<int32_t>(l), false);
      refreshShownTarget(static_cast<int32_t>(l), w);
      return 0;
    }
    case msg::MsgWorkspaceRenamed:
    case msg::MsgSelectionChanged: workspaceListRefresh(); return 0;
    case msg::MsgActionsEdited:
    case msg::MsgActionsChanged: grid_->UpdateAllRows(1); return 0;
    case msg::MsgTargetTypeChanged:
      properties_->SetTargetTitleNumber(static_cast<int32_t>(w), static_cast<int32_t>(l));
      return 0;
    case panemsg::MsgGridGroupingChanged: updateCheckMarks(); return 0;
    case gridmsg::MsgGridPrintPreview: askView(msg::MsgPrintPreview); return 0;
    case msg::MsgWorkspaceListChanged:
      grid_->LoadWorkspaceNames();
      fillCombo(grid_->WorkspaceList(), -1);
      grid_->Clear();
      properties_->DeleteAllTreeItems();
      shownTarget_ = -1;
      grid_->Fill(-1);
      return 0;
    case panemsg::MsgGridSelectionKind: UpdateEditBar(static_cast<int32_t>(w)); return 0;
    case panemsg::MsgGridTargetSelected: {
      const int32_t id = static_cast<int32_t>(w);
      if (id == shownTarget_) return 0;
      shownTarget_ = id;
      properties_->setUpdatesEnabled(false);
      properties_->ShowProperties(-1, -1, {}, id, true);
      properties_->setUpdatesEnabled(true);
      properties_->viewport()->update();
      return 0;
    }
    default: return 0;
  }
}

void CAlarmList::refreshShownTarget(int32_t targetId, uintptr_t sender) {
  // The pane shows one alarm: a change of it made anywhere else (the side
  // bar, the grid, a wizard) is shown in place; its own edits are already.
  // The changes of other targets leave it alone, whatever workspace is shown.
  if (targetId != shownTarget_ || targetId == -1 || sender == static_cast<uintptr_t>(properties_->Window())) return;
  properties_->FillTargetDetails(targetId);
}

void CAlarmList::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  grid_->setFocus();
}

}  // namespace console
