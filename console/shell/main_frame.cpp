#include "console/shell/main_frame.h"

#include "platform/registry_edits.h"

#include "console/shell/add_wizard_wiring.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "console/canvas/html_editor.h"
#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "console/panes/sidebar/side_bar.h"
#include "console/helpers/edit_lock.h"
#include "console/panes/bottom_bar.h"
#include "console/shell/alarm_lists_wiring.h"
#include "console/widgets/sizing_control_bar.h"
#include "console/widgets/tool_bar_combo.h"
#include "console/shell/canvas_tool_bars.h"
#include "console/shell/command_images.h"
#include "console/shell/console_messages.h"
#include "console/shell/ktr_view.h"
#include "console/shell/side_bar_wiring.h"
#include "console/shell/status_pane_bar.h"
#include "console/services/program_notices.h"
#include "console/services/target_status.h"
#include "console/shell/text_tool_bar.h"
#include "console/shell/view_canvas_ops.h"
#include "console/shell/view_neighbours.h"
#include "console/wizards/console_browse_launcher.h"
#include "console/wizards/wizard_view.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/ui_message_box.h"
#include "platform/ui_screen_fit.h"

namespace console {

namespace ui = platform::ui;
namespace reg = platform::registry;

namespace {

// The Text tool bar's style buttons.
constexpr int32_t kCmdBold = 34062, kCmdItalic = 34063, kCmdUnderline = 34065;

// The canvas's Zoom and Tracker tool bars.
constexpr int32_t kZoomBar = 337, kTrackerBar = 354;
constexpr int32_t kSideBarId = 123;
constexpr int32_t kBottomBarId = 124;
constexpr QSize kButtonSize(16, 15);

constexpr char kBarStateMagic[4] = {'K', 'T', 'B', 'S'};
// The frame's place, size and state (maximised, minimised), in Qt's own
// geometry format, beside "BarState".
const std::string kFramePlacementValue = "FramePlacement";
// The side bar's share of the frame's width, per ten thousand, as it was
// left (dragged by the person, or grown to the texts of its pages).
const std::string kSideBarShareValue = "SideBarShare";
// 1 when the frame was left maximised. Qt restores no placement taken on a
// screen of another width or scale (a quarter apart or more): the frame
// comes back maximised all the same.
const std::string kFrameMaximisedValue = "FrameMaximized";

bool hidden(const QWidget *w) { return w == nullptr || w->isHidden(); }

config::WorkspaceEntry *shownEntry() {
  config::WorkspaceTable &ws = config::Model().Workspaces;
  if (ws.ShownIndex < 0 || ws.ShownIndex >= ws.Count()) return nullptr;
  return &ws.Entries[static_cast<size_t>(ws.ShownIndex)];
}

}  // namespace

CMainFrame::CMainFrame(CKTRsdiView *view, std::string profileKey) : view_(view), profileKey_(std::move(profileKey)) {
  setWindowTitle("Keltrane");
  setObjectName("KeltraneMainFrame");
  setCentralWidget(view_);
  resize(1024, 720);
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) { return OnMessage(m); });
  createToolBars();
  statusBar_ = new StatusPaneBar(this);
  setStatusBar(statusBar_);
  // The notices of programs that ended stay on the status bar while they
  // hold, and with their recovery a while after; a click puts an ended one
  // away.
  Notices().Changed = [bar = statusBar_] { bar->SetNotices(Notices().Pieces()); };
  statusBar_->NoticeClicked = [](const std::string &key) { Notices().Dismiss(key); };
  statusBar_->SetNotices(Notices().Pieces());
  createDockingBars();
  createMenus();
  createAccelerators();
  // The window's place and state first (a maximised window shows
  // maximised), then the bars within it.
  LoadFramePlacement(kFramePlacementValue);
  {
    reg::Key key;
    uint32_t maximised = 0;
    if (reg::openKey(reg::Hive::User, "SOFTWARE\\" + profileKey_, key) == reg::Status::Success &&
        key.readDword(kFrameMaximisedValue, maximised) == reg::Status::Success && maximised == 1 &&
        (windowState() & Qt::WindowMaximized) == 0)
      setWindowState(windowState() | Qt::WindowMaximized);
  }
  if (VerifyBarState("BarState")) {
    LoadBarState("BarState");
    reg::Key key;
    uint32_t share = 0;
    if (reg::openKey(reg::Hive::User, "SOFTWARE\\" + profileKey_, key) == reg::Status::Success &&
        key.readDword(kSideBarShareValue, share) == reg::Status::Success && share > 0 && share < 10000)
      startShare_ = static_cast<int>(share);
  }
  textToolBarPinned_ = !hidden(ToolBar(335));
  // The open text editor shows the Text tool bar as MsgShowTextToolBar does.
  shell::WireTextToolBar(ToolBar(335), [this](bool open) {
    ui::SendMsg(window_, msg::MsgShowTextToolBar, 0, open ? 1 : 0);
  });
  // The shown workspace's default text face, size and colour.
  canvas::ProcessCanvasState().ShowTextDefaults = [bar = ToolBar(335)](const std::string &face, int size,
                                                                        uint32_t colour) {
    shell::ShowTextDefaults(bar, face, size, colour);
  };
  if (CWorkspace *shown = config::Model().Workspaces.ShownCanvas) shown->UpdateTextToolBar();
  connect(&updateTimer_, &QTimer::timeout, this, [this] {
    UpdateCommands();
    sampleSideBarShare();
    Notices().Expire(platform::clock::tickCount());
  });
  updateTimer_.start(250);
  fitTimer_.setSingleShot(true);
  connect(&fitTimer_, &QTimer::timeout, this, [this] { FitToolBarRows(); });
  // The grids' browse buttons run the console's wizards.
  InstallConsoleBrowseLauncher();
  // The wizards' pages print through the view.
  wizards::SetWizardViewWindow([] { return ViewWindow(); });
  UpdateCommands();
  ownSize_ = size();
  // The frame fits itself at its first show (CMainFrame::event): a size
  // its stored placement or a caller gave it is kept.
  setProperty(ui::kFitsItself, true);
}

CMainFrame::~CMainFrame() {
  updateTimer_.stop();
  Notices().Changed = nullptr;
  UninstallConsoleBrowseLauncher();
  wizards::SetWizardViewWindow(nullptr);
  canvas::ProcessCanvasState().ShowZoom = nullptr;
  canvas::ProcessCanvasState().FillTrackerList = nullptr;
  canvas::ProcessCanvasState().ShowTextDefaults = nullptr;
  canvas::ProcessCanvasState().InsertPrompt = nullptr;
  ViewCanvasOps().ShowZoom = nullptr;
  InstallPictureWizard(false);
  ui::unregisterWindow(window_);
}

QAction *CMainFrame::command(int32_t id, const QString &text) {
  auto it = commands_.find(id);
  if (it != commands_.end()) {
    if (it->second->text().isEmpty()) it->second->setText(text);
    return it->second;
  }
  auto *action = new QAction(text, this);
  action->setObjectName(QString("Command%1").arg(id));
  action->setData(id);
  const std::string_view tip = cmd::ButtonTip(id);
  action->setToolTip(tip.empty() ? QString(text).remove('&').section('\t', 0, 0)
                                 : QString::fromUtf8(tip.data(), static_cast<int>(tip.size())));
  connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  commands_.emplace(id, action);
  return action;
}

QAction *CMainFrame::Command(int32_t id) const {
  auto it = commands_.find(id);
  return it == commands_.end() ? nullptr : it->second;
}

QToolBar *CMainFrame::ToolBar(int32_t resourceId) const {
  auto it = toolBars_.find(resourceId);
  return it == toolBars_.end() ? nullptr : it->second;
}

QComboBox *CMainFrame::ToolBarCombo(int32_t controlId) const {
  auto it = combos_.find(controlId);
  return it == combos_.end() ? nullptr : it->second;
}

void CMainFrame::createToolBars() {
  for (int32_t resource : cmd::ToolBarCreationOrder()) {
    const cmd::ToolBarSpec &spec = *cmd::ToolBarByResource(resource);
    const QString title = QString::fromUtf8(spec.Name.data(), static_cast<int>(spec.Name.size()));
    QToolBar *bar = resource == kZoomBar      ? new shell::CWorkZoomToolBar(title, this)
                    : resource == kTrackerBar ? new shell::CWorkTrackerToolBar(title, this)
                                              : new QToolBar(title, this);
    bar->setObjectName(QString("ToolBar%1").arg(resource));
    bar->setProperty("controlId", resource);
    bar->setIconSize(kButtonSize);
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    size_t control = 0;
    for (int32_t button : spec.Buttons) {
      if (button == 0) {
        bar->addSeparator();
      } else if (button > 0) {
        QAction *action = command(button, QString());
        if (action->icon().isNull()) action->setIcon(CommandImage(button));
        bar->addAction(action);
        if (button == cmd::HiddenWorkspaceButton) action->setVisible(false);
      } else {
        const cmd::HostedControl &c = spec.Controls[control++];
        if (c.ColourPicker) {
          auto *picker = new QToolButton(bar);
          picker->setObjectName(QString("Control%1").arg(c.Id));
          picker->setFixedWidth(c.Width);
          picker->setToolTip("Text Colour");
          picker->setText("A");
          bar->addWidget(picker);
        } else {
          auto *combo = new CToolBarComboBox(bar);
          combo->setObjectName(QString("Combo%1").arg(c.Id));
          combo->setFixedWidth(c.Width);
          // A drop-down 100 pixels high.
          combo->setMaxVisibleItems(std::max(1, 100 / std::max(1, combo->fontMetrics().height() + 2)));
          bar->addWidget(combo);
          combos_.emplace(c.Id, combo);
        }
      }
    }
    toolBars_.emplace(resource, bar);
    // A bar shown, hidden, floated or docked changes what a row holds.
    connect(bar, &QToolBar::visibilityChanged, this, [this] { fitTimer_.start(0); });
    connect(bar, &QToolBar::topLevelChanged, this, [this] { fitTimer_.start(0); });
  }
  for (int32_t resource : cmd::ToolBarDockingOrder()) addToolBar(Qt::TopToolBarArea, ToolBar(resource));
  // The canvas's bars get their combos and lists; the canvas shown next
  // shows its zoom and its trackers there.
  canvas::CanvasState &canvasState = canvas::ProcessCanvasState();
  if (auto *zoom = dynamic_cast<shell::CWorkZoomToolBar *>(ToolBar(kZoomBar))) {
    zoom->InsertZoomCombo(ToolBarCombo(shell::kZoomCombo), 0, shell::kZoomCombo, 70, 100);
    zoom->FillZoomList();
    canvasState.ShowZoom = [zoom](double scale) { zoom->ShowZoom(scale); };
    ViewCanvasOps().ShowZoom = canvasState.ShowZoom;
  }
  // The view's insert commands run the canvas's insert modes.
  ViewCanvasOps().BeginInsert = [](CWorkspace &canvas, config::InsertKind kind) { canvas.BeginInsert(kind); };
  ViewCanvasOps().EndInsert = [](CWorkspace &canvas) { canvas.EndInsert(); };
  canvasState.InsertPrompt = [](const std::string &text) {
    if (StatusPaneBar *bar = FrameStatusBar()) bar->SetPrompt(text);
  };
  InstallPictureWizard(true);
  if (auto *tracker = dynamic_cast<shell::CWorkTrackerToolBar *>(ToolBar(kTrackerBar))) {
    tracker->InsertTrackerCombo(0, shell::kTrackerCombo, 70, 100);
    tracker->FillTrackerList(config::Model().Workspaces.ShownNumber);
    canvasState.FillTrackerList = [tracker](int32_t number) { tracker->FillTrackerList(number); };
  }
}

void CMainFrame::createDockingBars() {
  auto *bottom = new CBottomBar(view_->Window(), ConsoleAlarmGridServices(this, view_), this);
  bottomBar_ = bottom;
  bottomBar_->setObjectName(QString("ControlBar%1").arg(kBottomBarId));
  bottomBar_->setProperty("controlId", kBottomBarId);
  bottomBar_->setAllowedAreas(Qt::BottomDockWidgetArea);
  // The bottom bar's window is the console's bottom bar pane.
  const ui::WindowHandle pane = bottom->BarWindow()->Window();
  Panes().Set(Pane::BottomBar, pane);
  connect(bottom->BarWindow(), &QObject::destroyed, [pane] {
    if (Panes().Get(Pane::BottomBar) == pane) Panes().Set(Pane::BottomBar, ui::kNoWindow);
  });
  if (config::ReadFullSideBar() != 0) {
    // The side areas run the full height; the bottom area lies between them.
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
  } else {
    setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
  }
  setCorner(Qt::TopLeftCorner, Qt::TopDockWidgetArea);
  setCorner(Qt::TopRightCorner, Qt::TopDockWidgetArea);
  addDockWidget(Qt::BottomDockWidgetArea, bottomBar_);
  auto *side = MakeSideBar(view_, this);
  sideBar_ = side;
  sideBar_->setObjectName(QString("ControlBar%1").arg(kSideBarId));
  sideBar_->setProperty("controlId", kSideBarId);
  sideBar_->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  addDockWidget(Qt::RightDockWidgetArea, sideBar_);
  resizeDocks({sideBar_}, {kSideBarWidth}, Qt::Horizontal);
  // A page opened out by the person (Flat View, a row opened): the default
  // width makes room for its texts once the page is laid out.
  side->BarWindow()->Properties()->PageShown = [this] {
    QTimer::singleShot(0, this, [this] { fitSideBarToTexts(); });
  };
  resizeDocks({bottomBar_}, {140}, Qt::Vertical);
  bottom->PlaceButtons();
  side->PlaceButtons();
}

void CMainFrame::addMenuItems(QMenu *menu, std::span<const cmd::MenuItem> items) {
  for (const cmd::MenuItem &item : items) {
    const QString text = QString::fromUtf8(item.Text.data(), static_cast<int>(item.Text.size()));
    if (item.Command == 0 && item.Children.empty()) {
      menu->addSeparator();
    } else if (item.Command == 0) {
      QMenu *sub = menu->addMenu(text);
      connect(sub, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
      addMenuItems(sub, item.Children);
    } else {
      // The shortcut shown is the accelerator that runs the command.
      menu->addAction(command(item.Command, QString::fromStdString(cmd::ShownMenuText(item.Command, item.Text))));
    }
  }
}

QMenu *CMainFrame::BuildMenu(int index) {
  std::span<const cmd::MenuItem> top = cmd::MainMenu();
  if (index < 0 || static_cast<size_t>(index) >= top.size()) return nullptr;
  const cmd::MenuItem &item = top[static_cast<size_t>(index)];
  auto *menu = new QMenu(QString::fromUtf8(item.Text.data(), static_cast<int>(item.Text.size())), this);
  connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
  addMenuItems(menu, item.Children);
  if (index == 0) connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateRecentFileMenu(menu); });
  return menu;
}

void CMainFrame::createMenus() {
  for (size_t i = 0; i < cmd::MainMenu().size(); ++i) menuBar()->addMenu(BuildMenu(static_cast<int>(i)));
  // Menu icons: one image per listed command (a tool bar's image where the
  // command has a button); the other items show none, on bars or menus.
  for (auto &[id, action] : commands_) {
    if (cmd::HasMenuIcon(id) && action->icon().isNull()) action->setIcon(CommandImage(id));
    action->setIconVisibleInMenu(cmd::HasMenuIcon(id));
  }
}

void CMainFrame::SetRecentFiles(std::function<std::vector<std::string>()> entries, std::function<void(int)> open) {
  recentEntries_ = std::move(entries);
  openRecent_ = std::move(open);
}

void CMainFrame::UpdateRecentFileMenu(QMenu *fileMenu) {
  auto isRecent = [](const QAction *a) {
    const int id = a->data().toInt();
    return id >= cmd::RecentFileFirst && id < cmd::RecentFileFirst + cmd::RecentFileCount;
  };
  const QList<QAction *> actions = fileMenu->actions();
  qsizetype first = -1, last = -1;
  for (qsizetype i = 0; i < actions.size(); ++i)
    if (isRecent(actions[i])) {
      if (first < 0) first = i;
      last = i;
      fileMenu->removeAction(actions[i]);
    }
  if (first < 0) return;  // removed before: a watch-only user's menu stays without them
  if (!IsEditAllowed(1)) {
    if (first > 0 && actions[first - 1]->isSeparator()) fileMenu->removeAction(actions[first - 1]);
    return;
  }
  QAction *before = last + 1 < actions.size() ? actions[last + 1] : nullptr;
  const std::vector<std::string> entries = recentEntries_ ? recentEntries_() : std::vector<std::string>{};
  if (entries.empty()) {
    QAction *none = command(cmd::RecentFileFirst, "Recent File");
    none->setText("Recent File");
    none->setEnabled(false);
    fileMenu->insertAction(before, none);
    return;
  }
  for (size_t i = 0; i < entries.size() && i < static_cast<size_t>(cmd::RecentFileCount); ++i) {
    const QString text = QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(entries[i]));
    QAction *entry = command(cmd::RecentFileFirst + static_cast<int32_t>(i), text);
    entry->setText(text);
    entry->setEnabled(true);
    fileMenu->insertAction(before, entry);
  }
}

void CMainFrame::createAccelerators() {
  for (const cmd::Accelerator &a : cmd::Accelerators()) {
    auto *shortcut =
        new QShortcut(QKeySequence(QString::fromUtf8(a.Keys.data(), static_cast<int>(a.Keys.size()))), this);
    shortcut->setObjectName(QString("Accelerator%1").arg(a.Command));
    const int32_t id = a.Command;
    connect(shortcut, &QShortcut::activated, this, [this, id] {
      if (commandEnabled(id)) OnCommand(id);
    });
  }
}

bool CMainFrame::event(QEvent *e) {
  HideEditBars();
  // At its first show the frame's own size (its normal size, or the one its
  // stored placement gave it) fits the screen's available area with its
  // window frame, whatever the scale factor: 1024 x 720 at 1.5 needs more
  // device pixels than a 1600 x 1000 screen has. A size a caller gave it is
  // the caller's.
  if (e->type() == QEvent::Show && !fitted_) {
    fitted_ = true;
    if (size() == ownSize_) ui::FitOnScreenOnceFramed(this);
  }
  // A press on the frame's own surface may start a drag of a dock's
  // separator: the side bar's width changed by the release is the person's.
  if (e->type() == QEvent::MouseButtonPress && sideBar_ != nullptr) {
    pressSide_ = sideBar_->width();
  } else if (e->type() == QEvent::MouseButtonRelease) {
    const bool ok = QMainWindow::event(e);
    if (pressSide_ >= 0 && sideBar_ != nullptr && !sideBar_->isFloating() && sideBar_->width() != pressSide_) {
      sideDragged_ = true;
      startPending_ = false;
      startShare_ = 0;
    }
    pressSide_ = -1;
    return ok;
  }
  return QMainWindow::event(e);
}

void CMainFrame::HideEditBars() {
  if (IsEditAllowed(1)) return;
  for (const cmd::ToolBarSpec &spec : cmd::ToolBars())
    if (spec.NeedsEditRights) {
      QToolBar *bar = ToolBar(spec.ResourceId);
      if (!hidden(bar)) bar->hide();
    }
}

bool CMainFrame::framesOwnCommand(int32_t id) {
  // The commands OnCommand carries out itself; every other one goes to the
  // view.
  if (cmd::ToolBarByCommand(id) != nullptr) return true;
  if (id >= cmd::RecentFileFirst && id < cmd::RecentFileFirst + cmd::RecentFileCount) return true;
  switch (id) {
    case cmd::SideBar: case cmd::BottomBar: case cmd::SideBarButton: case cmd::BottomBarButton:
    case cmd::BarPlacement: case cmd::LimitTrackRecordings: case cmd::HideUntracked: case cmd::StatusBar:
    case kCmdBold: case kCmdItalic: case kCmdUnderline: case cmd::Exit:
      return true;
    default:
      return false;
  }
}

bool CMainFrame::commandEnabled(int32_t id) const {
  // A command the view carries out is off until the view takes it: while
  // the console joins, the view has no workspace to act on.
  if (view_ != nullptr && !framesOwnCommand(id) && !view_->AcceptsCommand(id)) return false;
  if (const cmd::ToolBarSpec *bar = cmd::ToolBarByCommand(id)) return !bar->NeedsEditRights || IsEditAllowed(1);
  if (id >= cmd::RecentFileFirst && id < cmd::RecentFileFirst + cmd::RecentFileCount)
    return IsEditAllowed(1) && recentEntries_ &&
           static_cast<size_t>(id - cmd::RecentFileFirst) < recentEntries_().size();
  if (id == kCmdBold || id == kCmdItalic || id == kCmdUnderline) return CHtmlEditor::Current() != nullptr;
  if (view_ != nullptr) {
    const ViewCommandState state = view_->UpdateCommand(id);
    if (state.Keep) return Command(id) == nullptr || Command(id)->isEnabled();
    if (state.Decided) return state.Enabled && (!cmd::ViewCommandNeedsEditRights(id) || IsEditAllowed(1));
  }
  if (cmd::ViewCommandNeedsEditRights(id)) return IsEditAllowed(1);
  if (id == cmd::Undo || id == cmd::Redo) {
    const config::WorkspaceTable &ws = config::Model().Workspaces;
    if (!ui::IsWindow(ws.ShownCanvasWindow)) return Command(id) == nullptr || Command(id)->isEnabled();
    return ui::SendMsg(ws.ShownCanvasWindow, msg::MsgQueryUndoRedo, 0, id == cmd::Undo ? 0 : 1) != 0;
  }
  return true;
}

void CMainFrame::updateCommand(int32_t id, QAction *action) {
  action->setEnabled(commandEnabled(id));
  const QWidget *shows = nullptr;
  if (const cmd::ToolBarSpec *bar = cmd::ToolBarByCommand(id))
    shows = ToolBar(bar->ResourceId);
  else if (id == cmd::SideBar || id == cmd::SideBarButton)
    shows = sideBar_;
  else if (id == cmd::BottomBar || id == cmd::BottomBarButton)
    shows = bottomBar_;
  else if (id == cmd::StatusBar)
    shows = statusBar_;
  if (id == kCmdBold || id == kCmdItalic || id == kCmdUnderline) {
    // Checked by the styles at the caret (the pending ones of an empty text).
    CHtmlEditor *editor = CHtmlEditor::Current();
    const int bit = id == kCmdBold ? 1 : id == kCmdItalic ? 2 : 4;
    const int shown = editor == nullptr         ? 0
                      : editor->Edit().Empty() ? editor->Edit().PendingStyles
                                               : editor->Edit().StylesOfSelection();
    action->setCheckable(true);
    action->setChecked((shown & bit) != 0);
  } else if (id == cmd::TextToolBar) {
    action->setCheckable(true);
    action->setChecked(textToolBarPinned_);
  } else if (shows != nullptr) {
    action->setCheckable(true);
    action->setChecked(!hidden(shows));
  } else if (view_ != nullptr) {
    const ViewCommandState state = view_->UpdateCommand(id);
    if (state.Checkable) {
      action->setCheckable(true);
      action->setChecked(state.Checked);
    }
  }
}

void CMainFrame::UpdateCommands() {
  for (auto &[id, action] : commands_) updateCommand(id, action);
  shell::UpdateTextToolBar(ToolBar(335));
  if (auto *zoom = dynamic_cast<shell::CWorkZoomToolBar *>(ToolBar(kZoomBar))) zoom->UpdateCommandStates();
  if (auto *tracker = dynamic_cast<shell::CWorkTrackerToolBar *>(ToolBar(kTrackerBar)))
    tracker->UpdateCommandStates(Command(cmd::LimitTrackRecordings), Command(cmd::HideUntracked), statusBar_);
}

void CMainFrame::toggleBar(QWidget *bar) {
  if (bar == nullptr) return;
  bar->setVisible(bar->isHidden());
}

void CMainFrame::OnCommand(int32_t id) {
  if (CommandWatch && CommandWatch(id)) return;
  if (const cmd::ToolBarSpec *spec = cmd::ToolBarByCommand(id)) {
    if (spec->NeedsEditRights && !IsEditAllowed(1)) return;
    if (id == cmd::TextToolBar) {
      textToolBarPinned_ = !textToolBarPinned_;
      ToolBar(spec->ResourceId)->setVisible(textToolBarPinned_);
    } else {
      toggleBar(ToolBar(spec->ResourceId));
    }
  } else {
    switch (id) {
      case cmd::SideBar:
        toggleBar(sideBar_);
        break;
      case cmd::BottomBar:
        toggleBar(bottomBar_);
        break;
      case cmd::SideBarButton:
      case cmd::BottomBarButton:
        toggleBar(id == cmd::SideBarButton ? sideBar_ : bottomBar_);
        if (ui::IsWindow(ViewWindow())) ui::PostMsg(ViewWindow(), msg::MsgForceRelayout, 0, 0);
        break;
      case cmd::BarPlacement:
        barPlacement();
        break;
      case cmd::LimitTrackRecordings:
        showTrackRecordingMenu();
        break;
      case cmd::HideUntracked:
        hideUntracked();
        break;
      case cmd::StatusBar:
        toggleBar(statusBar_);
        break;
      case kCmdBold:
      case kCmdItalic:
      case kCmdUnderline:
        // The text editor's toggles (the view's route for these commands).
        if (CHtmlEditor *editor = CHtmlEditor::Current()) {
          if (id == kCmdBold) editor->ToggleBold();
          if (id == kCmdItalic) editor->ToggleItalic();
          if (id == kCmdUnderline) editor->ToggleUnderline();
        }
        break;
      case cmd::Exit:
        close();
        break;
      case cmd::RecentFileFirst:
      case cmd::RecentFileFirst + 1:
      case cmd::RecentFileFirst + 2:
      case cmd::RecentFileFirst + 3:
        if (openRecent_ && IsEditAllowed(1)) openRecent_(id - cmd::RecentFileFirst);
        break;
      default:
        // A disabled command (an editing one for a watch-only user) is
        // refused however it is asked for.
        if (commandEnabled(id) && ui::IsWindow(ViewWindow()))
          ui::PostMsg(ViewWindow(), cmd::WmCommand, static_cast<uintptr_t>(id), 0);
        break;
    }
  }
  UpdateCommands();
}

void CMainFrame::barPlacement() {
  const int32_t full = config::ReadFullSideBar();
  const std::string_view question = cmd::BarPlacementQuestion(full);
  if (ui::MessageBox(this, question, "Keltrane", ui::MB_OKCANCEL) != ui::IDOK) return;
  platform::registry::RunPersonsEdit("The placement of the bars", [full] { config::WriteFullSideBar(full == 1 ? 0 : 1); });
}

QMenu *CMainFrame::BuildTrackRecordingMenu(uint8_t bits) {
  auto *menu = new QMenu(this);
  menu->setObjectName("TrackRecordingMenu");
  std::span<const std::string_view> texts = cmd::TrackRecordingTexts();
  for (int n = 0; n < cmd::TrackRecordingItems; ++n) {
    const std::string_view text = texts[static_cast<size_t>(n)];
    QAction *item = menu->addAction(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    item->setObjectName(QString("Command%1").arg(cmd::TrackRecordingFirst + n));
    item->setData(cmd::TrackRecordingFirst + n);
    item->setCheckable(true);
    item->setChecked((bits & (1u << n)) != 0);
  }
  return menu;
}

void CMainFrame::ToggleTrackRecordingMode(int item) {
  config::WorkspaceEntry *entry = shownEntry();
  if (entry == nullptr || item < 0 || item >= cmd::TrackRecordingItems) return;
  entry->TrackerBar.DisplayBits = static_cast<uint8_t>(entry->TrackerBar.DisplayBits ^ (1u << item));
}

void CMainFrame::showTrackRecordingMenu() {
  config::WorkspaceEntry *entry = shownEntry();
  if (entry == nullptr) return;
  QMenu *menu = BuildTrackRecordingMenu(entry->TrackerBar.DisplayBits);
  QPoint at = QCursor::pos();
  QToolBar *tracker = ToolBar(354);
  if (QWidget *button = tracker != nullptr ? tracker->widgetForAction(Command(cmd::LimitTrackRecordings)) : nullptr)
    at = button->mapToGlobal(button->rect().bottomLeft() + QPoint(0, 1));
  QAction *chosen = menu->exec(at);
  const int item = chosen != nullptr ? chosen->data().toInt() - cmd::TrackRecordingFirst : -1;
  menu->deleteLater();
  if (item < 0) return;
  ToggleTrackRecordingMode(item);
  repaintShownCanvas();
}

void CMainFrame::hideUntracked() {
  config::WorkspaceEntry *entry = shownEntry();
  if (entry == nullptr) return;
  entry->TrackerBar.HideUntracked = entry->TrackerBar.HideUntracked == 0 ? 1 : 0;
  repaintShownCanvas();
}

void CMainFrame::BringToFront() {
  if (isHidden()) return;
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  raise();
  activateWindow();
  if (QWidget *modal = QApplication::activeModalWidget(); modal != nullptr && modal != this) {
    modal->raise();
    modal->activateWindow();
  }
}

void CMainFrame::openWhenInFront(const std::string &path) {
  // The window manager restores and activates the window on its own time:
  // the file opens once the frame is no longer minimised and one of the
  // console's windows has the focus (the frame, or a box already open over
  // it), or after kFrontWaitMs whatever the window manager did.
  constexpr int kFrontWaitMs = 3000;
  auto open = [path] {
    if (ViewWindow() != ui::kNoWindow) ui::PostMsg(ViewWindow(), msg::MsgOpenPathFile, 0, 0, path);
  };
  auto inFront = [this] { return isHidden() || (!isMinimized() && QApplication::activeWindow() != nullptr); };
  if (inFront()) {
    open();
    return;
  }
  auto *timer = new QTimer(this);
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  connect(timer, &QTimer::timeout, this, [timer, started, open, inFront] {
    if (!inFront() && started->elapsed() < kFrontWaitMs) return;
    timer->stop();
    timer->deleteLater();
    open();
  });
  timer->start(20);
}

void CMainFrame::repaintShownCanvas() {
  if (CWorkspace *canvas = config::Model().Workspaces.ShownCanvas) canvas->update();
}

intptr_t CMainFrame::OnMessage(ui::WindowMessage &message) {
  switch (message.number()) {
    case msg::MsgCopyData: {
      if (message.wParam() != 1) return 0;
      const auto *path = std::any_cast<std::string>(&message.payload());
      if (path == nullptr) return 0;
      // The console comes to the front (restored when minimised) before it
      // opens the file, so a box the file brings shows over it, not over a
      // console the person cannot see.
      BringToFront();
      // The whole path (a cut one would name another file); the view
      // refuses one the system cannot use.
      openWhenInFront(*path);
      return 1;
    }
    case msg::MsgActivateConsole:
      BringToFront();
      return 0;
    case msg::MsgShowTextToolBar:
      if (!textToolBarPinned_)
        if (QToolBar *text = ToolBar(335)) text->setVisible(message.lParam() != 0);
      return 0;
    case msg::MsgShowSideBar:
      if (hidden(sideBar_)) sideBar_->show();
      return 0;
    case cmd::WmCommand:
      OnCommand(static_cast<int32_t>(message.wParam()));
      return 0;
    default:
      return 0;
  }
}

// --- bar layout ------------------------------------------------------------------
//
// "BarState": "KTBS", u32 count of bar names, each u16 length + name bytes,
// then u32 length + the layout data of QMainWindow::saveState.

namespace {

struct BarStateRecord {
  std::vector<std::string> names;
  QByteArray layout;
};

bool parseBarState(const std::vector<uint8_t> &data, BarStateRecord &out) {
  size_t at = 0;
  auto take = [&data, &at](void *into, size_t n) {
    if (data.size() - at < n) return false;
    std::memcpy(into, data.data() + at, n);
    at += n;
    return true;
  };
  char magic[4];
  uint32_t count = 0;
  if (!take(magic, 4) || std::memcmp(magic, kBarStateMagic, 4) != 0 || !take(&count, 4) || count > 1000) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t length = 0;
    if (!take(&length, 2)) return false;
    std::string name(length, '\0');
    if (!take(name.data(), length)) return false;
    out.names.push_back(std::move(name));
  }
  uint32_t length = 0;
  if (!take(&length, 4) || data.size() - at != length) return false;
  out.layout = QByteArray(reinterpret_cast<const char *>(data.data() + at), static_cast<qsizetype>(length));
  return true;
}

bool readBarState(const std::string &profileKey, const std::string &name, BarStateRecord &out) {
  reg::Key key;
  std::vector<uint8_t> data;
  if (reg::openKey(reg::Hive::User, "SOFTWARE\\" + profileKey, key) != reg::Status::Success ||
      key.readBinary(name, data) != reg::Status::Success)
    return false;
  return parseBarState(data, out);
}

}  // namespace

bool CMainFrame::VerifyBarState(const std::string &name) const {
  BarStateRecord state;
  if (!readBarState(profileKey_, name, state)) return false;
  for (const std::string &bar : state.names) {
    const QString objectName = QString::fromStdString(bar);
    if (findChild<QToolBar *>(objectName, Qt::FindDirectChildrenOnly) == nullptr &&
        findChild<QDockWidget *>(objectName, Qt::FindDirectChildrenOnly) == nullptr)
      return false;
  }
  return true;
}

bool CMainFrame::LoadBarState(const std::string &name) {
  BarStateRecord state;
  if (!readBarState(profileKey_, name, state)) return false;
  // Once only, before the frame shows. A frame that comes back maximised
  // gets its size only as it shows: Qt keeps a layout that does not fit the
  // normal size and lays it out again at each resize until it fits. A second
  // restore while Qt still keeps the first one leaves the dock layout with
  // items it has freed, and the next resize crashes.
  return restoreState(state.layout);
}

bool CMainFrame::LoadFramePlacement(const std::string &name) {
  reg::Key key;
  std::vector<uint8_t> data;
  if (reg::openKey(reg::Hive::User, "SOFTWARE\\" + profileKey_, key) != reg::Status::Success ||
      key.readBinary(name, data) != reg::Status::Success || data.empty())
    return false;
  return restoreGeometry(QByteArray(reinterpret_cast<const char *>(data.data()), static_cast<qsizetype>(data.size())));
}

void CMainFrame::SaveFramePlacement(const std::string &name) const {
  const QByteArray placement = saveGeometry();
  reg::Key key;
  if (reg::createKey(reg::Hive::User, "SOFTWARE\\" + profileKey_, key) != reg::Status::Success) return;
  key.writeBinary(name, placement.constData(), static_cast<uint32_t>(placement.size()));
}

void CMainFrame::SaveBarState(const std::string &name) const {
  std::vector<uint8_t> data(kBarStateMagic, kBarStateMagic + 4);
  auto put = [&data](const void *from, size_t n) {
    const auto *p = static_cast<const uint8_t *>(from);
    data.insert(data.end(), p, p + n);
  };
  std::vector<std::string> names;
  for (const QToolBar *bar : findChildren<QToolBar *>(Qt::FindDirectChildrenOnly))
    names.push_back(bar->objectName().toStdString());
  for (const QDockWidget *bar : findChildren<QDockWidget *>(Qt::FindDirectChildrenOnly))
    names.push_back(bar->objectName().toStdString());
  const auto count = static_cast<uint32_t>(names.size());
  put(&count, 4);
  for (const std::string &n : names) {
    const auto length = static_cast<uint16_t>(n.size());
    put(&length, 2);
    put(n.data(), n.size());
  }
  const QByteArray layout = saveState();
  const auto length = static_cast<uint32_t>(layout.size());
  put(&length, 4);
  put(layout.constData(), static_cast<size_t>(layout.size()));
  reg::Key key;
  if (reg::createKey(reg::Hive::User, "SOFTWARE\\" + profileKey_, key) != reg::Status::Success) return;
  key.writeBinary(name, data.data(), static_cast<uint32_t>(data.size()));
}

void CMainFrame::sampleSideBarShare() {
  SideBarShare now;
  if (isVisible() && sideBar_ != nullptr && sideBar_->isVisible() && !sideBar_->isFloating()) {
    now.maximised = (windowState() & Qt::WindowMaximized) != 0;
    now.frameWidth = width();
    now.sideWidth = sideBar_->width();
  }
  // Taken only once the frame, its state and the bar held still for a
  // tick: never from the middle of a change of state or size.
  if (now.frameWidth != 0 && now.maximised == lastShare_.maximised && now.frameWidth == lastShare_.frameWidth &&
      now.sideWidth == lastShare_.sideWidth) {
    steadyShare_ = now;
    if (startPending_) {
      // The frame stands still: the side bar takes the share the person
      // dragged it to, else its default for the texts shown, and is given
      // it again until it stands still with it (the order of this and of
      // the layouts Qt or the tool bar rows run meanwhile does not matter).
      const bool dragged = startShare_ > 0;
      const int side = dragged ? static_cast<int>(std::lround(static_cast<double>(startShare_) *
                                                             now.frameWidth / 10000.0))
                               : defaultSideWidth();
      // A kept share is given exactly; the default only ever widens the
      // bar (its least width may be more than the default asks).
      const bool there = dragged ? std::abs(side - now.sideWidth) <= 2 : now.sideWidth >= side - 2;
      if (there || startShareTries_ >= kStartShareTries) {
        startShare_ = 0;
        startPending_ = false;
      } else {
        ++startShareTries_;
        resizeDocks({sideBar_}, {side}, Qt::Horizontal);
        lastShare_ = SideBarShare{};
        steadyShare_ = SideBarShare{};
        return;
      }
    }
  }
  lastShare_ = now;
}

int CMainFrame::defaultSideWidth() const {
  int need = 0;
  auto *side = dynamic_cast<CSideBar *>(sideBar_);
  CPropertiesGrid *grid = side != nullptr ? side->BarWindow()->Properties() : nullptr;
  // Measured on the page as it shows: the side bar's own room around the
  // grid's viewport (frame, scroll bar, margins) beside the columns'.
  if (grid != nullptr && grid->isVisible() && grid->GetItemCount() > 0)
    need = grid->WidthForTexts() + sideBar_->width() - grid->viewport()->width();
  const int most = static_cast<int>(kSideBarMostShare * width());
  return std::max(kSideBarWidth, std::min(need, most));
}

void CMainFrame::fitSideBarToTexts() {
  if (sideDragged_ || startPending_ || sideBar_ == nullptr || !isVisible() || !sideBar_->isVisible() ||
      sideBar_->isFloating())
    return;
  const int side = defaultSideWidth();
  if (side <= sideBar_->width()) return;
  resizeDocks({sideBar_}, {side}, Qt::Horizontal);
  lastShare_ = SideBarShare{};
  steadyShare_ = SideBarShare{};
}

void CMainFrame::keepSideBarShare() {
  const bool maximised = (windowState() & Qt::WindowMaximized) != 0;
  // The window manager reports the new state and the new size in either
  // order: act once both have arrived.
  if (steadyShare_.frameWidth == 0 || maximised == steadyShare_.maximised || width() == steadyShare_.frameWidth ||
      sideBar_ == nullptr || sideBar_->isFloating() || !sideBar_->isVisible())
    return;
  const int side = static_cast<int>(
      std::lround(static_cast<double>(steadyShare_.sideWidth) * width() / steadyShare_.frameWidth));
  steadyShare_ = SideBarShare{};
  lastShare_ = SideBarShare{};
  // After the resize: the dock layout is being laid out within it.
  QTimer::singleShot(0, this, [this, side] { resizeDocks({sideBar_}, {side}, Qt::Horizontal); });
}

void CMainFrame::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  keepSideBarShare();
  fitTimer_.start(0);
}

// --- tool bar rows -----------------------------------------------------------------
//
// Qt lays the bars of one row out side by side and squeezes them when the
// row is wider than the frame: a squeezed bar hides its last buttons behind
// an extension button ("»"). A bar also keeps the width a restored
// layout gave it, squeezed or not, while there is room. So each docked
// area's bars are laid out anew when their rows are not the ones that fit:
// in the order they stand (row by row, left to right), as many to a row as
// the frame's width holds at their whole widths. A bar wider than the frame
// by itself takes a row of its own. Hidden bars follow the shown ones, so a
// bar that shows later (the Text tool bar while a text is edited) comes at
// the end of the last row, or on a new one.

bool CMainFrame::fitToolBarArea(Qt::ToolBarArea area, bool apply) {
  std::vector<QToolBar *> shown, kept;
  for (int32_t resource : cmd::ToolBarDockingOrder()) {
    QToolBar *bar = ToolBar(resource);
    if (bar == nullptr || bar->isFloating() || toolBarArea(bar) != area) continue;
    (bar->isHidden() ? kept : shown).push_back(bar);
  }
  if (shown.empty()) return true;
  std::stable_sort(shown.begin(), shown.end(), [](const QToolBar *a, const QToolBar *b) {
    return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
  });
  // The frame's width, or the screen's where the frame is wider than it
  // (a size it was given before it was fitted): rows that need more would
  // keep the frame off the screen.
  int room = layout()->contentsRect().width();
  if (const QScreen *on = screen(); on != nullptr)
    room = std::min(room, on->availableGeometry().width() - (frameGeometry().width() - width()) -
                              (width() - layout()->contentsRect().width()));
  std::vector<std::vector<QToolBar *>> rows;
  std::vector<int> rowWidths;
  for (QToolBar *bar : shown) {
    const int width = bar->sizeHint().width();
    if (rows.empty() || rowWidths.back() + width > room) {
      rows.emplace_back();
      rowWidths.push_back(0);
    }
    rows.back().push_back(bar);
    rowWidths.back() += width;
  }
  // A small screen at a large scale: rows that would leave the workspace
  // less than a quarter of the frame's height fold into as few rows as the
  // bars' least widths allow, where each bar shows the buttons its share
  // holds and the rest behind its extension button.
  if (rows.size() > 1 && centralWidget() != nullptr) {
    int top = shown.front()->y(), bottom = top, planned = 0;
    for (const QToolBar *bar : shown) {
      top = std::min(top, bar->y());
      bottom = std::max(bottom, bar->y() + bar->height());
    }
    for (const std::vector<QToolBar *> &row : rows) {
      int high = 0;
      for (const QToolBar *bar : row) high = std::max(high, bar->sizeHint().height());
      planned += high;
    }
    if (centralWidget()->height() + (bottom - top) - planned < height() / 4) {
      rows.clear();
      rowWidths.clear();
      int least = 0;
      for (QToolBar *bar : shown) {
        const int width = bar->minimumSizeHint().width();
        if (rows.empty() || least + width > room) {
          rows.emplace_back();
          rowWidths.push_back(0);
          least = 0;
        }
        rows.back().push_back(bar);
        rowWidths.back() += bar->sizeHint().width();
        least += width;
      }
      folded_.insert(area);
    } else {
      folded_.erase(area);
    }
  } else {
    folded_.erase(area);
  }
  bool fits = true;
  const QToolBar *before = nullptr;
  for (size_t r = 0; r < rows.size() && fits; ++r)
    for (const QToolBar *bar : rows[r]) {
      // One row of the plan is one row on the screen, below the one before.
      if (before != nullptr && (bar == rows[r].front() ? bar->y() <= before->y() : bar->y() != before->y()))
        fits = false;
      // Squeezed in a row that holds its bars whole.
      if (bar->width() < bar->sizeHint().width() && rowWidths[r] <= room) fits = false;
      before = bar;
    }
  if (fits || !apply) return fits;
  // A frame restored maximised may have its restored layout still kept by
  // Qt, which puts it back at each layout until it fits the frame: the bars
  // cannot be laid out anew then (the layout kept would hold places of bars
  // taken out of the rows). A row break changed and laid out shows whether
  // it is kept: put back, the rows are left alone and tried again later.
  QToolBar *probe = shown.back();
  const bool hadBreak = toolBarBreak(probe);
  if (hadBreak)
    removeToolBarBreak(probe);
  else
    insertToolBarBreak(probe);
  layout()->activate();
  if (toolBarBreak(probe) == hadBreak) return false;
  // Each bar added goes to the end of the area's last row: a new row first,
  // then the bars row by row (the rows they left behind go as they empty).
  addToolBarBreak(area);
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) addToolBarBreak(area);
    for (QToolBar *bar : rows[r]) addToolBar(area, bar);
  }
  for (QToolBar *bar : kept) addToolBar(area, bar);
  return false;
}

void CMainFrame::FitToolBarRows() {
  if (closed_ || !isVisible()) return;
  // The layout of the last change first: the bars stand where it puts them.
  layout()->activate();
  bool fitted = true;
  const bool wasFolded = !folded_.empty();
  for (Qt::ToolBarArea area : {Qt::TopToolBarArea, Qt::BottomToolBarArea})
    if (!fitToolBarArea(area, true)) fitted = false;
  // The person is told when the bars fold, and where their buttons went.
  if (!wasFolded && !folded_.empty() && statusBar_ != nullptr)
    statusBar_->SetText(kToolBarsFolded);
  if (fitted) {
    fitRetries_ = 0;
    return;
  }
  layout()->activate();
  fitted = true;
  for (Qt::ToolBarArea area : {Qt::TopToolBarArea, Qt::BottomToolBarArea})
    if (!fitToolBarArea(area, false)) fitted = false;
  // Qt puts a restored layout back at each resize until it fits the
  // frame (a frame restored maximised gets its size late): try again once
  // it let it go.
  if (!fitted && fitRetries_ < 20) {
    ++fitRetries_;
    fitTimer_.start(200);
  } else {
    fitRetries_ = 0;
  }
}

void CMainFrame::changeEvent(QEvent *event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) keepSideBarShare();
}

void CMainFrame::closeEvent(QCloseEvent *event) {
  if (view_->Busy()) {
    // The view is still joining the core library: cut its waits short and
    // close once it is done.
    view_->CancelJoin();
    event->ignore();
    QTimer::singleShot(100, this, [this] { close(); });
    return;
  }
  const bool first = !closed_;
  if (first) {
    // What every window keeps is written before anything goes; the layout
    // is taken while the bars still show as the operator left them.
    platform::registry::KeepSetting("The windows' places and bars", [] { ui::SaveKeptSettings(); });
    closed_ = true;
    // A text still being typed is stored (or its refusal said) while the
    // window shows.
    view_->LeaveTextEdit();
    // Leaving the core library may take seconds (the aquirers stop when the
    // console is the last app): the window goes first.
    hide();
    view_->WmDestroy();
  }
  updateTimer_.stop();
  event->accept();
  if (first && OnClosed) OnClosed();
}

void CMainFrame::SaveSettings() {
  if (closed_) return;
  // The window's place, its bars and the side bar's share: one setting kept
  // whole, said by name when the store cannot take it.
  platform::registry::KeepSetting("The window's place and its bars", [this] { saveSettings(); });
}

void CMainFrame::saveSettings() {
  SaveBarState("BarState");
  SaveFramePlacement(kFramePlacementValue);
  {
    reg::Key key;
    if (reg::createKey(reg::Hive::User, "SOFTWARE\\" + profileKey_, key) == reg::Status::Success)
      key.writeDword(kFrameMaximisedValue, (windowState() & Qt::WindowMaximized) != 0 ? 1 : 0);
  }
  // The share the side bar was left with (dragged, or grown to its texts)
  // is the one the next start gives it, on a screen of any width.
  if (isVisible() && width() > 0 && sideBar_ != nullptr && sideBar_->isVisible() && !sideBar_->isFloating()) {
    reg::Key key;
    if (reg::createKey(reg::Hive::User, "SOFTWARE\\" + profileKey_, key) == reg::Status::Success)
      key.writeDword(kSideBarShareValue, static_cast<uint32_t>(std::lround(10000.0 * sideBar_->width() / width())));
  }
}

void CloseMainFrame(std::unique_ptr<CMainFrame> &frame) {
  if (frame == nullptr) return;
  const uint64_t start = platform::clock::tickCount64();
  constexpr uint64_t kJoinWaitMs = 30000;
  // A view still joining refuses the close and cuts its waits short; its
  // end arrives as an event.
  // The close keeps what the windows and the view keep (each said by name
  // when the store cannot take it); a text still typed is stored or refused
  // with its own box.
  while (!frame->Closed()) {
    frame->close();
    if (frame->Closed() || platform::clock::tickCount64() - start >= kJoinWaitMs) break;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // wait-ok: the console's window and tool threads, never an aquirer's
    platform::clock::sleepMs(20);
  }
  // What the windows still keep as they go.
  platform::registry::KeepSetting("The console's windows as they were left", [&frame] {
    if (!frame->Closed()) ui::SaveKeptSettings();
    frame.reset();
  });
}

}  // namespace console
