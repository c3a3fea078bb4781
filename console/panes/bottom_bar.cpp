#include "console/panes/bottom_bar.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "console/grids/grid_messages.h"
#include "console/messages/grid_messages.h"
#include "console/messages/pane_messages.h"
#include "console/messages/print_messages.h"
#include "console/panes/logs/log_dialog.h"
#include "console/panes/logs/log_viewer.h"
#include "core/alarm.h"
#include "images/images.h"
#include "logger/daily_log.h"
#include "platform/clock.h"
#include "platform/ui_message_box.h"

namespace console {

namespace ui = platform::ui;

namespace {
constexpr int kSideColumn = 27;
}

CBottomBarWindow::CBottomBarWindow(ui::WindowHandle view, AlarmGridServices services, QWidget *parent)
    : QWidget(parent), view_(view), services_(std::move(services)) {
  setObjectName("BottomBarWindow");
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) { return OnMessage(m); });
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 1, 0, 1);
  row->setSpacing(0);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName("BottomBarTabs");
  tabs_->setShape(QTabBar::RoundedWest);
  tabs_->addTab(images::Own("alarm-list"), "Alarms");
  tabs_->addTab(images::Own("logs"), "Logs");
  tabs_->setFixedWidth(kSideColumn);
  tabs_->setIconSize(QSize(16, 15));
  // The strip's own 11-pixel font; both tabs show their whole labels (the
  // bar is never lower than the strip, below).
  QFont tabFont = tabs_->font();
  tabFont.setPixelSize(11);
  tabs_->setFont(tabFont);
  tabs_->setElideMode(Qt::ElideNone);
  tabs_->setUsesScrollButtons(false);
  auto *tabColumn = new QVBoxLayout;
  tabColumn->setContentsMargins(0, 0, 0, 0);
  tabColumn->addWidget(tabs_);
  tabColumn->addStretch(1);
  row->addLayout(tabColumn);
  stack_ = new QStackedWidget(this);
  grid_ = new CAlarmListGrid(stack_);
  grid_->setObjectName("BottomBarAlarmGrid");
  grid_->SetServices(services_);
  grid_->ProblemsOnly = !showAllAlarms_;
  grid_->FullColumns = fullColumns_;
  grid_->FlatList = false;
  list_ = new logs::CLogViewer(stack_);
  list_->setObjectName("BottomBarLogList");
  stack_->addWidget(grid_);
  stack_->addWidget(list_);
  row->addWidget(stack_, 1);
  auto makeBar = [this](const char *name) {
    auto *bar = new QToolBar(this);
    bar->setObjectName(name);
    bar->setOrientation(Qt::Vertical);
    bar->setIconSize(QSize(16, 15));
    bar->setFixedWidth(kSideColumn);
    return bar;
  };
  alarmBar_ = makeBar("BottomBarAlarmBar");
  addCommand(alarmBar_, kShowAllAlarms, images::Own("alarm-list"), "Show All Alarms/Show Active Alarms", true);
  addCommand(alarmBar_, kTreeView, images::Themed({"view-list-tree"}, "aquirer-targets"), "Tree View", true);
  addCommand(alarmBar_, kHiddenAlarmButton, QIcon(), "", false)->setVisible(false);
  addCommand(alarmBar_, kShownWorkspaceOnly, images::Own("workspace"), "Show only Alarms for current Workspace", true);
  logBar_ = makeBar("BottomBarLogBar");
  addCommand(logBar_, kClear, images::Themed({"edit-clear"}, "logs"), "Clear", false);
  addCommand(logBar_, kShowAlarms, images::Own("alarm"), "Show Alarms", true);
  addCommand(logBar_, kShowInfo, logs::LogLevelIcon(0), "Show Info", true);
  addCommand(logBar_, kShowWarning, logs::LogLevelIcon(1), "Show Warning", true);
  addCommand(logBar_, kShowError, logs::LogLevelIcon(2), "Show Error", true);
  addCommand(logBar_, kShowDebug, logs::LogLevelIcon(3), "Show Debug", true);
  auto *barColumn = new QVBoxLayout;
  barColumn->setContentsMargins(0, 0, 0, 0);
  barColumn->addWidget(alarmBar_);
  barColumn->addWidget(logBar_);
  barColumn->addStretch(1);
  row->addLayout(barColumn);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { ShowTab(index); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this,
          [](QTreeWidgetItem *item) { logs::CentreLogRowTarget(item->text(4).toStdString()); });
  ShowTab(kAlarmsTab);
  updateChecks();
  setMinimumHeight(std::max(60, tabs_->sizeHint().height() + 2));
}

CBottomBarWindow::~CBottomBarWindow() {
  list_->ClearRows();
  ui::unregisterWindow(window_);
}

QAction *CBottomBarWindow::addCommand(QToolBar *bar, int32_t id, const QIcon &icon, const QString &tip,
                                      bool checkable) {
  QAction *a = bar->addAction(icon, tip);
  a->setObjectName(QString("Command%1").arg(id));
  a->setData(id);
  a->setToolTip(tip.left(80));
  a->setCheckable(checkable);
  connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
  actions_.emplace_back(id, a);
  return a;
}

QAction *CBottomBarWindow::CommandAction(int32_t id) const {
  for (const auto &[cmd, a] : actions_)
    if (cmd == id) return a;
  return nullptr;
}

void CBottomBarWindow::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!setUp_) setUp();
}

void CBottomBarWindow::setUp() {
  setUp_ = true;
  grid_->LoadWorkspaceNames();
  grid_->Clear();
  grid_->Fill(-1);
  // Shown before the view has loaded its workspaces: the first refresh
  // after they are there fills the grid again.
  loaded_ = !grid_->WorkspaceList().Ids.empty();
  ShowTab(kAlarmsTab);
}

void CBottomBarWindow::ShowTab(int index) {
  if (tabs_->currentIndex() != index) tabs_->setCurrentIndex(index);  // comes back here
  const bool alarms = index == kAlarmsTab;
  stack_->setCurrentWidget(alarms ? static_cast<QWidget *>(grid_) : list_);
  alarmBar_->setVisible(alarms);
  logBar_->setVisible(!alarms);
}

int CBottomBarWindow::CurrentTab() const { return tabs_->currentIndex(); }

void CBottomBarWindow::refill() {
  grid_->Clear();
  const int32_t shown = services_.ShownWorkspace ? services_.ShownWorkspace() : -1;
  grid_->Fill(shownWorkspaceOnly_ ? shown : -1);
}

void CBottomBarWindow::updateChecks() {
  auto check = [this](int32_t id, bool on) {
    if (QAction *a = CommandAction(id)) a->setChecked(on);
  };
  check(kShowAllAlarms, !showAllAlarms_);
  check(kTreeView, !grid_->FlatList);
  check(kShownWorkspaceOnly, shownWorkspaceOnly_);
  check(kShowAlarms, show_.Alarms);
  check(kShowInfo, show_.Info);
  check(kShowWarning, show_.Warning);
  check(kShowError, show_.Error);
  check(kShowDebug, show_.Debug);
}

void CBottomBarWindow::OnCommand(int32_t id) {
  switch (id) {
    case kShowAllAlarms:
      showAllAlarms_ = !showAllAlarms_;
      if (!showAllAlarms_) fullColumns_ = false;
      grid_->ProblemsOnly = !showAllAlarms_;
      grid_->FullColumns = fullColumns_;
      refill();
      break;
    case kTreeView:
      if (!grid_->FlatList) {
        grid_->FlatList = true;
      } else {
        grid_->FlatList = false;
        grid_->SortColumn = 0;
      }
      grid_->SetNoIndent(grid_->FlatList);
      refill();
      break;
    case kShownWorkspaceOnly:
      shownWorkspaceOnly_ = !shownWorkspaceOnly_;
      refill();
      break;
    case kClear: list_->ClearRows(); break;
    case kShowAlarms: toggleLogFilter(show_.Alarms); break;
    case kShowInfo: toggleLogFilter(show_.Info); break;
    case kShowWarning: toggleLogFilter(show_.Warning); break;
    case kShowError: toggleLogFilter(show_.Error); break;
    case kShowDebug: toggleLogFilter(show_.Debug); break;
    default: break;
  }
  updateChecks();
}

void CBottomBarWindow::toggleLogFilter(bool &flag) {
  if (flag) {
    flag = false;
    filterShownRows();
    return;
  }
  ui::MessageBoxOptions box;
  box.owner = this;
  box.text =
      "Would you like the change to only take effect from now on,<br>or would you like the last 250 log lines "
      "matching the filters loaded.";
  box.caption = "Info";
  box.style = ui::MB_YESNO | ui::MB_ICONEXCLAMATION;
  box.html = true;
  const bool reload = ui::AskWithDoNotAsk("MsgBoxLogReload", box, ui::DoNotAsk::RememberAnswer) == ui::IDYES;
  flag = true;
  if (reload) reloadLog();
}

void CBottomBarWindow::filterShownRows() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (int r = list_->RowCount() - 1; r >= 0; --r) {
    const int32_t mark = list_->RowData(r).StateMark;
    const int32_t level = list_->RowImage(r) + 1;
    if (!show_.BarKeeps(level, mark)) list_->RemoveRow(r);
  }
  QApplication::restoreOverrideCursor();
}

void CBottomBarWindow::reloadLog() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  list_->ClearRows();
  logs::LogReadRequest r;
  r.LineLimit = kReloadLines;
  r.FilePath = ktlog::DailyLogFilePath(platform::clock::wallTime());
  r.TypeMask = show_.TypeMask();
  r.SourceMask = show_.SourceMask();
  r.List = list_;
  logs::ReadLogBackward(r);
  QApplication::restoreOverrideCursor();
}

void CBottomBarWindow::AddLiveLines(const logs::LiveLogLines &lines) {
  // Newest first; only the newest kMaxLogRows kept can stay in the list.
  std::vector<logs::LogRow> rows;
  for (auto line = lines.rbegin(); line != lines.rend() && rows.size() < static_cast<size_t>(kMaxLogRows); ++line) {
    logs::LogRow row = logs::SplitLiveLine(*line);
    if (show_.BarKeeps(logs::RowLevel(row), row.Data.StateMark)) rows.push_back(std::move(row));
  }
  if (!rows.empty()) {
    // The bar's own paint waits as the list's does while it keeps its place.
    const bool scrolled = list_->verticalScrollBar()->value() > 0;
    if (scrolled) setUpdatesEnabled(false);
    list_->InsertRowsAtTop(rows, kMaxLogRows);
    if (scrolled) setUpdatesEnabled(true);
  }
  // Every log viewer window gets its own copy, whatever the bar's filters.
  for (ui::WindowHandle w : logs::LogWindowList())
    if (ui::IsWindow(w)) ui::PostMsg(w, logs::MsgLogLine, 0, 0, lines);
}

void CBottomBarWindow::CopyVisiblePane() {
  if (CurrentTab() == kAlarmsTab)
    grid_->CopyToClipboard();
  else
    list_->CopyAllToClipboard();
}

void CBottomBarWindow::PreviewVisiblePane() {
  if (!ui::IsWindow(view_)) return;
  printKind_ = CurrentTab() == kAlarmsTab ? kAlarmsPrintKind : kLogPrintKind;
  ui::SendMsg(view_, msg::MsgPrintPreview, window_, printKind_);
}

QFont CBottomBarWindow::PrintFont() const {
  return printKind_ == kAlarmsPrintKind ? grid_->PrintFont() : list_->font();
}

int32_t CBottomBarWindow::CountPrintLines(const QRect &page) {
  return printKind_ == kAlarmsPrintKind ? grid_->CountPrintLines(page) : list_->CountPrintLines(page);
}

void CBottomBarWindow::PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) {
  if (printKind_ == kAlarmsPrintKind)
    grid_->PrintPage(painter, page, info);
  else
    list_->PrintPage(painter, page, info);
}

void CBottomBarWindow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QPalette pal = palette();
  p.fillRect(QRect(0, 0, kSideColumn, height()), pal.color(QPalette::Button));
  p.fillRect(QRect(width() - kSideColumn, 0, kSideColumn, height()), pal.color(QPalette::Button));
  // A black line along the top, right and bottom of the list area.
  const QRect area = stack_->geometry().adjusted(0, -1, 0, 0);
  p.setPen(Qt::black);
  p.drawLine(area.topLeft(), area.topRight());
  p.drawLine(area.topRight(), area.bottomRight() + QPoint(0, 1));
  p.drawLine(area.bottomLeft() + QPoint(0, 1), area.bottomRight() + QPoint(0, 1));
}

intptr_t CBottomBarWindow::OnMessage(ui::WindowMessage &m) {
  const uint32_t n = m.number();
  const uintptr_t w = m.wParam();
  const intptr_t l = m.lParam();
  auto inTable = [this](int32_t id, const config::TargetRecord **out) {
    int32_t index = -1;
    if (services_.Model == nullptr || !config::TargetIdToIndex(services_.Model->Targets, id, index)) return false;
    *out = &services_.Model->Targets.Records[static_cast<size_t>(index)];
    return true;
  };
  switch (n) {
    case logs::MsgLogLine:
      // The event owns the lines and frees them.
      if (const auto *lines = std::any_cast<logs::LiveLogLines>(&m.payload())) AddLiveLines(*lines);
      return 0;
    case msg::MsgRepaintBar:
      update();
      grid_->viewport()->update();
      list_->viewport()->update();
      if (parentWidget() != nullptr) parentWidget()->update();
      return 0;
    case msg::MsgRefreshLists:
      if (!loaded_) {
        grid_->LoadWorkspaceNames();
        loaded_ = !grid_->WorkspaceList().Ids.empty();
        if (loaded_) refill();
      }
      grid_->RefreshNextRow();
      return 0;
    case msg::MsgTargetAdded: grid_->RefreshTargetRow(static_cast<int32_t>(l), false); return 0;
    case msg::MsgAlarmNotification: {
      const auto *notification = reinterpret_cast<const AlarmNotificationStruct *>(l);
      if (notification != nullptr) grid_->RefreshTargetRow(notification->TargetId, true);
      return 0;
    }
    case msg::MsgTargetListChanged:
    case msg::MsgTargetListUpdated: return grid_->OnTargetMessage(n, w, l);
    case msg::MsgTargetRemoved: grid_->RemoveTargetRowById(static_cast<int32_t>(l)); return 0;
    case msg::MsgTargetChanged: {
      const config::TargetRecord *r = nullptr;
      if (inTable(static_cast<int32_t>(l), &r) && r->Role == 1) grid_->RefreshTargetRow(static_cast<int32_t>(l), false);
      return 0;
    }
    case msg::MsgWorkspaceRenamed:
      grid_->LoadWorkspaceNames();
      grid_->UpdateAllRows(0);
      return 0;
    case msg::MsgActionsEdited:
    case msg::MsgActionsChanged: grid_->UpdateAllRows(1); return 0;
    case gridmsg::MsgGridPrintPreview: PreviewVisiblePane(); return 0;
    case msg::MsgSelectionChanged:
    case msg::MsgWorkspaceListChanged:
      grid_->LoadWorkspaceNames();
      refill();
      return 0;
    case msg::MsgWorkspaceChanged:
      if (shownWorkspaceOnly_) refill();
      return 0;
    default: return 0;
  }
}

CBottomBar::CBottomBar(ui::WindowHandle view, AlarmGridServices services, QWidget *parent)
    : CSizingControlBarG("Bottom Bar", parent) {
  window_ = new CBottomBarWindow(view, std::move(services), this);
  setWidget(window_);
  FrameMessage = [this](uint32_t message) {
    if (message == MsgFramePrintPreview) window_->PreviewVisiblePane();
    if (message == MsgFrameCopy) window_->CopyVisiblePane();
  };
}

}  // namespace console
