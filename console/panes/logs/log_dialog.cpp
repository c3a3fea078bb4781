#include "console/panes/logs/log_dialog.h"

#include <algorithm>
#include <arpa/inet.h>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include "console/config/console_model.h"
#include "console/config/host_helpers.h"
#include "console/config/target_table.h"
#include "console/grids/grid_messages.h"
#include "console/messages/print_messages.h"
#include "console/panes/logs/log_viewer.h"
#include "console/widgets/idle_tool_bar.h"
#include "images/images.h"
#include "logger/daily_log.h"
#include "platform/clock.h"

namespace console::logs {

namespace ui = platform::ui;

namespace {

constexpr uint32_t kMsgSelectionChanged = 8010;
constexpr uint32_t kMsgWorkspaceRenamed = 6105;
constexpr uint32_t kMsgWorkspaceListChanged = 8100;
constexpr uint32_t kMsgCenterOnItem = 7779;

QString qs(const std::string &s) { return QString::fromStdString(s); }

bool isDottedIp(const std::string &text) {
  in_addr a{};
  return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

// Every ".txt" file below `folder` (sub-folders too), as its path below the
// folder.
void listLogFiles(const std::string &folder, const std::string &below, std::vector<std::string> &out, int depth) {
  if (depth > 8) return;
  DIR *dir = ::opendir((folder + below).c_str());
  if (dir == nullptr) return;
  while (struct dirent *e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string rel = below + name;
    struct stat st{};
    if (::lstat((folder + rel).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      listLogFiles(folder, rel + "/", out, depth + 1);
    } else if (S_ISREG(st.st_mode) && name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".txt") == 0) {
      out.push_back(rel);
    }
  }
  ::closedir(dir);
}

}  // namespace

std::vector<ui::WindowHandle> &LogWindowList() {
  static std::vector<ui::WindowHandle> list;
  return list;
}

CLogDialog::CLogDialog(QWidget *parent, ui::WindowHandle view, LogDialogHooks hooks)
    : QDialog(parent), view_(view), hooks_(std::move(hooks)) {
  setWindowTitle("Log Viewer");
  setObjectName("LogViewer");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) { return OnMessage(m); });
  logsFolder_ = ktlog::DailyLogFolder() + "/";
  filePath_ = ktlog::DailyLogFilePath(platform::clock::wallTime());
  buildControls();
  resize(780, 300);
  setMinimumSize(400, 160);
  pane1_->setText("");
  collectWorkspaces();
  fillWorkspaceCombo(-1);
  fillHostCombo();
  fillLogFileCombo();
  hostText_ = hostCombo_->currentText();
  firstTimer_.setSingleShot(true);
  connect(&firstTimer_, &QTimer::timeout, this, [this] { firstTick(); });
  firstTimer_.start(50);
  connect(&statusTimer_, &QTimer::timeout, this, [this] { UpdateStatusText(); });
  statusTimer_.start(2000);
  UpdateToolBars();
}

CLogDialog::~CLogDialog() {
  firstTimer_.stop();
  statusTimer_.stop();
  auto &windows = LogWindowList();
  windows.erase(std::remove(windows.begin(), windows.end(), window_), windows.end());
  ui::unregisterWindow(window_);
}

QAction *CLogDialog::addCommand(QToolBar *bar, int32_t id, const QString &tip) {
  QIcon icon;
  switch (id) {
    case kFirst: icon = images::Themed({"go-first"}, "first"); break;
    case kBack: icon = images::Themed({"go-previous"}, "back"); break;
    case kForward: icon = images::Themed({"go-next"}, "forward"); break;
    case kLast: icon = images::Themed({"go-last"}, "last"); break;
    case kFollow: icon = images::Themed({"media-playback-start", "view-refresh"}, "logs"); break;
    case kClear: icon = images::Themed({"edit-clear"}, "clear"); break;
    case kShowAlarms: icon = images::Own("alarm"); break;
    case kShowInfo: icon = LogLevelIcon(0); break;
    case kShowWarning: icon = LogLevelIcon(1); break;
    case kShowError: icon = LogLevelIcon(2); break;
    case kShowDebug: icon = LogLevelIcon(3); break;
    case kPrintPreview: icon = images::Themed({"document-print-preview"}, "print-preview"); break;
    case kPrint: icon = images::Themed({"document-print"}, "print"); break;
    case kCopy: icon = images::Themed({"edit-copy"}, "copy"); break;
    default: break;
  }
  QAction *a = bar->addAction(icon, tip);
  a->setObjectName(QString("Command%1").arg(id));
  a->setData(id);
  a->setToolTip(tip);
  connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
  actions_.emplace_back(id, a);
  return a;
}

QAction *CLogDialog::CommandAction(int32_t id) const {
  for (const auto &[cmd, a] : actions_)
    if (cmd == id) return a;
  return nullptr;
}

void CLogDialog::buildControls() {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto *top = new QHBoxLayout;
  top->setContentsMargins(2, 2, 2, 2);
  top->setSpacing(2);
  auto makeBar = [this](const char *name) {
    auto *bar = new shell::CNewToolBarIdle(name, this);
    bar->setObjectName(name);
    bar->setIconSize(QSize(16, 15));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return bar;
  };
  navBar_ = makeBar("NavigationBar");
  addCommand(navBar_, kFirst, "Show First 1000");
  addCommand(navBar_, kBack, "Move Back");
  addCommand(navBar_, kForward, "Move Forward");
  addCommand(navBar_, kLast, "Move Last");
  navBar_->addSeparator();
  addCommand(navBar_, kFollow, "Enable\\Disable follow log")->setCheckable(true);
  typeBar_ = makeBar("TypeBar");
  addCommand(typeBar_, kClear, "Clear")->setVisible(false);
  for (auto [id, tip] : {std::pair<int32_t, const char *>{kShowAlarms, "Show Alarms"}, {kShowInfo, "Show Info"},
                         {kShowWarning, "Show Warning"}, {kShowError, "Show Error"}, {kShowDebug, "Show Debug"}})
    addCommand(typeBar_, id, tip)->setCheckable(true);
  auto makeCombo = [this](const char *name, const char *tip, int width) {
    auto *combo = new QComboBox(this);
    combo->setObjectName(name);
    combo->setToolTip(tip);
    combo->setFixedWidth(width);
    combo->setEditable(false);
    return combo;
  };
  workspaceCombo_ = makeCombo("WorkspaceFilter", "Workspace Filter", 100);
  hostCombo_ = makeCombo("HostFilter", "Host Filter", 150);
  fileCombo_ = makeCombo("LogFile", "Log File", 150);
  outputBar_ = makeBar("OutputBar");
  addCommand(outputBar_, kPrintPreview, "Show a Print Preview of the List Data");
  addCommand(outputBar_, kPrint, "Print List Data");
  addCommand(outputBar_, kCopy, "Copy All List Data to Clipboard");
  top->addWidget(navBar_);
  top->addWidget(typeBar_);
  top->addWidget(workspaceCombo_);
  top->addWidget(hostCombo_);
  top->addWidget(fileCombo_);
  top->addSpacing(10);
  top->addWidget(outputBar_);
  top->addStretch(1);
  outer->addLayout(top);
  list_ = new CLogViewer(this);
  outer->addWidget(list_, 1);
  status_ = new QStatusBar(this);
  status_->setSizeGripEnabled(true);
  pane0_ = new QLabel(status_);
  pane0_->setObjectName("StatusPane0");
  pane1_ = new QLabel(status_);
  pane1_->setObjectName("StatusPane1");
  status_->addWidget(pane0_, 1);
  status_->addWidget(pane1_, 0);
  outer->addWidget(status_);
  auto state = [this](int32_t id) {
    shell::CNewToolBarIdle::CommandState s;
    const QAction *a = CommandAction(id);
    if (a != nullptr) {
      s.Enabled = a->isEnabled();
      s.Checked = a->isChecked();
    }
    return s;
  };
  navBar_->UpdateHandler = state;
  typeBar_->UpdateHandler = state;
  connect(workspaceCombo_, &QComboBox::activated, this, [this] { onWorkspaceChosen(); });
  connect(hostCombo_, &QComboBox::activated, this, [this] { onHostChosen(); });
  connect(fileCombo_, &QComboBox::activated, this, [this] { onFileChosen(); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { centreRow(item); });
}

void CLogDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  list_->setFocus();
}

void CLogDialog::keyPressEvent(QKeyEvent *event) {
  // Enter does nothing; Escape closes the window.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CLogDialog::closeEvent(QCloseEvent *event) {
  auto &windows = LogWindowList();
  windows.erase(std::remove(windows.begin(), windows.end(), window_), windows.end());
  list_->ClearRows();
  QDialog::closeEvent(event);
}

void CLogDialog::firstTick() {
  filePath_ = ktlog::DailyLogFilePath(platform::clock::wallTime());
  read(Read::Backward, -1);
  UpdateStatusText();
  if (!joined_) {
    LogWindowList().push_back(window_);
    joined_ = true;
  }
}

bool CLogDialog::targetOf(int32_t id, int32_t &workspace, std::string &host) const {
  const config::TargetTable &t = config::Model().Targets;
  int32_t index = -1;
  if (!config::TargetIdToIndex(t, id, index)) return false;
  const config::TargetRecord &r = t.Records[static_cast<size_t>(index)];
  workspace = r.Workspace;
  host = r.Host.data();
  return true;
}

std::string CLogDialog::HostFilterText() const {
  std::string out;
  for (const std::string &h : hostFilter_) {
    if (!out.empty()) out += '\\';
    out += h;
  }
  return out;
}

void CLogDialog::read(Read how, int64_t from) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  list_->setUpdatesEnabled(false);
  list_->ClearRows();
  LogReadRequest r;
  r.LineLimit = kPageLines;
  r.FilePath = filePath_;
  r.StartPosition = from;
  r.TypeMask = TypeMask();
  r.SourceMask = SourceMask();
  r.WorkspaceFilter = workspaceFilter_;
  r.TargetFilter = -1;
  r.HostList = HostFilterText();
  r.Lookup = [this](int32_t id, int32_t &ws, std::string &host) { return targetOf(id, ws, host); };
  r.List = list_;
  if (how == Read::Backward)
    ReadLogBackward(r);
  else
    ReadLogForward(r);
  first_ = r.FirstPosition;
  last_ = r.LastPosition;
  atStart_ = r.AtStart;
  atEnd_ = r.AtEnd;
  list_->setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
  UpdateToolBars();
}

void CLogDialog::Reload() {
  if (follow_)
    read(Read::Backward, -1);
  else
    read(Read::Forward, first_);
  UpdateStatusText();
}

void CLogDialog::OnCommand(int32_t id) {
  switch (id) {
    case kFirst:
      if (!follow_) read(Read::Forward, -1);
      break;
    case kBack:
      if (!follow_ && !atStart_) read(Read::Backward, first_);
      break;
    case kForward:
      if (!follow_ && !atEnd_) read(Read::Forward, last_);
      break;
    case kLast:
      if (!follow_) read(Read::Backward, -1);
      break;
    case kFollow:
      if (follow_) {
        follow_ = false;
        UpdateToolBars();
      } else if (todayChosen_) {
        follow_ = true;
        read(Read::Backward, -1);
      }
      break;
    case kShowInfo: show_.Info = !show_.Info; Reload(); break;
    case kShowWarning: show_.Warning = !show_.Warning; Reload(); break;
    case kShowError: show_.Error = !show_.Error; Reload(); break;
    case kShowDebug: show_.Debug = !show_.Debug; Reload(); break;
    case kShowAlarms: show_.Alarms = !show_.Alarms; Reload(); break;
    case kClear: list_->ClearRows(); break;
    case kPrintPreview:
    case kPrint:
      if (ui::IsWindow(view_))
        ui::SendMsg(view_, id == kPrint ? msg::MsgPrint : msg::MsgPrintPreview, window_, kPrintKind);
      break;
    case kCopy: list_->CopyAllToClipboard(); break;
    default: break;
  }
  UpdateStatusText();
}

void CLogDialog::UpdateToolBars() {
  auto set = [this](int32_t id, bool enabled, bool checked) {
    if (QAction *a = CommandAction(id)) {
      a->setEnabled(enabled);
      if (a->isCheckable()) a->setChecked(checked);
    }
  };
  if (!todayChosen_) follow_ = false;
  set(kFollow, todayChosen_, follow_);
  set(kFirst, !follow_ && !atStart_, false);
  set(kBack, !follow_ && !atStart_, false);
  set(kForward, !follow_ && !atEnd_, false);
  set(kLast, !follow_ && !atEnd_, false);
  set(kShowAlarms, true, show_.Alarms);
  set(kShowInfo, true, show_.Info);
  set(kShowWarning, true, show_.Warning);
  set(kShowError, true, show_.Error);
  set(kShowDebug, true, show_.Debug);
}

QString CLogDialog::StatusText() const { return pane0_->text(); }

void CLogDialog::UpdateStatusText() {
  const int rows = list_->RowCount();
  const QString oldest = rows > 0 ? list_->CellText(rows - 1, 2) : QString();
  const QString newest = rows > 0 ? list_->CellText(0, 2) : QString();
  pane0_->setText(QString("Showing %1 log lines (%2 - %3)").arg(rows).arg(oldest, newest));
  pane1_->setText("");
}

// --- combos ---------------------------------------------------------------------

void CLogDialog::collectWorkspaces() { workspaces_ = hooks_.Workspaces ? hooks_.Workspaces() : decltype(workspaces_){}; }

void CLogDialog::fillWorkspaceCombo(int32_t id) {
  workspaceCombo_->clear();
  workspaceCombo_->addItem("<All>", -1);
  int chosen = 0;
  for (const auto &[name, number] : workspaces_) {
    workspaceCombo_->addItem(qs(name), number);
    if (number == id) chosen = workspaceCombo_->count() - 1;
  }
  workspaceCombo_->setCurrentIndex(chosen);
}

void CLogDialog::fillHostCombo() {
  hostCombo_->clear();
  hostCombo_->addItem("<All>", -1);
  const int32_t ws = workspaceCombo_->currentData().toInt();
  const config::ConsoleModel &m = config::Model();
  for (const config::TargetRecord &r : m.Targets.Records) {
    if (ws != -1 && r.Workspace != ws) continue;
    std::string host = r.Host.data();
    if (host.empty()) continue;
    if (isDottedIp(host)) {
      std::string name;
      config::LookupDeviceName(m.Elements, host, name);
      if (!name.empty()) host = name;
    }
    if (hostCombo_->findText(qs(host), Qt::MatchFixedString) < 0) hostCombo_->addItem(qs(host));
  }
  hostCombo_->setCurrentIndex(0);
}

std::string CLogDialog::todayName() const {
  std::string today = ktlog::DailyLogFilePath(platform::clock::wallTime());
  if (today.compare(0, logsFolder_.size(), logsFolder_) == 0) today.erase(0, logsFolder_.size());
  if (today.size() > 4) today.resize(today.size() - 4);
  return today;
}

void CLogDialog::fillLogFileCombo() {
  fileCombo_->clear();
  std::vector<std::string> files;
  listLogFiles(logsFolder_, "", files, 0);
  std::sort(files.begin(), files.end());
  const std::string today = todayName();
  int chosen = -1;
  for (const std::string &f : files) {
    const std::string name = f.substr(0, f.size() - 4);
    fileCombo_->addItem(qs(name));
    if (name == today) chosen = fileCombo_->count() - 1;
  }
  if (chosen < 0) {
    // Today's file does not exist yet: it is still the one shown.
    fileCombo_->addItem(qs(today));
    chosen = fileCombo_->count() - 1;
  }
  fileCombo_->setCurrentIndex(chosen);
}

bool CLogDialog::chosenIsToday() const { return fileCombo_->currentText().toStdString() == todayName(); }

void CLogDialog::onWorkspaceChosen() {
  fillHostCombo();
  const int32_t id = workspaceCombo_->currentData().toInt();
  if (id != workspaceFilter_) {
    workspaceFilter_ = id;
    hostFilter_.clear();
    hostText_ = "<All>";
    Reload();
  }
  list_->setFocus();
}

void CLogDialog::onHostChosen() {
  const QString text = hostCombo_->currentText();
  if (text.compare(hostText_, Qt::CaseInsensitive) != 0) {
    hostFilter_.clear();
    if (text != "<All>") {
      const std::string host = text.toStdString();
      const config::ElementTable &elements = config::Model().Elements;
      if (!isDottedIp(host)) {
        config::LookupDeviceAddresses(elements, host, hostFilter_);
      } else {
        hostFilter_.push_back(host);
        std::string name;
        config::LookupDeviceName(elements, host, name);
        if (!name.empty() && strcasecmp(name.c_str(), host.c_str()) != 0) hostFilter_.push_back(name);
      }
    }
    Reload();
    hostText_ = text;
  }
  list_->setFocus();
}

void CLogDialog::onFileChosen() {
  todayChosen_ = chosenIsToday();
  UpdateToolBars();
  const std::string path = logsFolder_ + fileCombo_->currentText().toStdString() + ".txt";
  if (path != filePath_) {
    filePath_ = path;
    first_ = last_ = -1;
    Reload();
  }
  list_->setFocus();
}

void CLogDialog::RefreshWorkspaces(bool toAll) {
  const int32_t before = workspaceCombo_->currentData().toInt();
  const QString hostBefore = hostCombo_->currentText();
  collectWorkspaces();
  fillWorkspaceCombo(toAll ? -1 : before);
  fillHostCombo();
  const int32_t now = workspaceCombo_->currentData().toInt();
  if (now != before || hostCombo_->currentText() != hostBefore) {
    workspaceFilter_ = now;
    hostFilter_.clear();
    hostText_ = "<All>";
    list_->ClearRows();
  }
}

// --- live lines --------------------------------------------------------------

void CLogDialog::OnLiveLines(const LiveLogLines &lines) {
  if (lines.empty() || fileCombo_->currentIndex() < 0) return;
  const bool today = chosenIsToday();
  if (today != todayChosen_) {
    todayChosen_ = today;
    UpdateToolBars();
  }
  if (!todayChosen_) return;
  if (follow_) {
    // Newest first; a list fuller than its limit (a page read) keeps its
    // count, as each new row then drops the oldest.
    const int keep = std::max(kFollowRows, list_->RowCount());
    std::vector<LogRow> rows;
    for (auto line = lines.rbegin(); line != lines.rend() && rows.size() < static_cast<size_t>(keep); ++line) {
      LogRow row = SplitLiveLine(*line);
      if (keepsLiveRow(row)) rows.push_back(std::move(row));
    }
    list_->InsertRowsAtTop(rows, keep);
  } else if (atEnd_) {
    // A later line: Forward and Last can show it.
    atEnd_ = false;
    UpdateToolBars();
  }
}

bool CLogDialog::keepsLiveRow(const LogRow &row) {
  const int32_t level = RowLevel(row);
  if ((level == 1 && !show_.Info) || (level == 2 && !show_.Warning) || (level == 3 && !show_.Error) ||
      (level == 4 && !show_.Debug))
    return false;
  // Live lines pass the same filters as the pages read from the file.
  if (!show_.Alarms && row.Source == " Alarm") return false;
  if (workspaceFilter_ != -1 || !hostFilter_.empty()) {
    int32_t ws = -1;
    std::string host;
    const int32_t id = TrailingTargetId(row.Message);
    if (id < 0 || !targetOf(id, ws, host)) return false;
    if (workspaceFilter_ != -1 && ws != workspaceFilter_) return false;
    if (!hostFilter_.empty()) {
      bool any = false;
      for (const std::string &h : hostFilter_)
        any = any || (!h.empty() && h != "<All>" && strcasecmp(h.c_str(), host.c_str()) == 0);
      if (!any) return false;
    }
  }
  return true;
}

// --- double click ------------------------------------------------------------

void CLogDialog::centreRow(QTreeWidgetItem *item) {
  if (item != nullptr) CentreLogRowTarget(item->text(4).toStdString());
}

void CentreLogRowTarget(const std::string &message) {
  const int32_t id = TrailingTargetId(message);
  if (id < 0) return;
  const config::ConsoleModel &m = config::Model();
  int32_t index = -1;
  if (!config::TargetIdToIndex(m.Targets, id, index)) return;
  const config::TargetRecord &r = m.Targets.Records[static_cast<size_t>(index)];
  if (r.Workspace != m.Workspaces.ShownNumber || !ui::IsWindow(m.Workspaces.ShownCanvasWindow)) return;
  int32_t graphSlot = -1;
  if (r.GraphId != -1)
    for (int32_t s = 0; s < m.Graphs.SlotCount(); ++s)
      if (m.Graphs.Slots[static_cast<size_t>(s)].GraphID == r.GraphId) graphSlot = s;
  if (graphSlot == -1 || r.Role == 1) {
    // The first element whose address or name is the target's host.
    const std::string host = r.Host.data();
    for (int32_t e = 0; e < m.Elements.SlotCount(); ++e) {
      const config::ElementSlot *s = m.Elements.Slot(e);
      if (s == nullptr || s->IsFree()) continue;
      if ((!s->IP.empty() && strcasecmp(s->IP.c_str(), host.c_str()) == 0) ||
          (!s->FQDN.empty() && strcasecmp(s->FQDN.c_str(), host.c_str()) == 0)) {
        ui::SendMsg(m.Workspaces.ShownCanvasWindow, kMsgCenterOnItem, static_cast<uintptr_t>(e), -1);
        return;
      }
    }
    return;
  }
  ui::SendMsg(m.Workspaces.ShownCanvasWindow, kMsgCenterOnItem, static_cast<uintptr_t>(-1), graphSlot);
}

// --- messages and printing ----------------------------------------------------

intptr_t CLogDialog::OnMessage(ui::WindowMessage &message) {
  switch (message.number()) {
    case MsgLogLine:
      // The event owns the lines and frees them whatever happens here.
      if (const auto *lines = std::any_cast<LiveLogLines>(&message.payload())) OnLiveLines(*lines);
      return 0;
    case kMsgSelectionChanged:
    case kMsgWorkspaceRenamed:
      RefreshWorkspaces(false);
      return 0;
    case kMsgWorkspaceListChanged:
      RefreshWorkspaces(true);
      return 0;
    case gridmsg::MsgGridPrintPreview:
      if (ui::IsWindow(view_)) ui::SendMsg(view_, msg::MsgPrintPreview, window_, kPrintKind);
      return 0;
    default:
      return 0;
  }
}

QFont CLogDialog::PrintFont() const { return list_->font(); }

int32_t CLogDialog::CountPrintLines(const QRect &page) { return list_->CountPrintLines(page); }

void CLogDialog::PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) {
  list_->PrintPage(painter, page, info);
}

}  // namespace console::logs
