#include "console/shell/ktr_view.h"
#include "console/shell/view_canvas_ops.h"
#include "console/shell/add_wizard_wiring.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <malloc.h>

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QTabBar>

#include "console/canvas/wiz_coord.h"
#include "console/canvas/html_editor.h"
#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "console/config/config_keys.h"
#include "console/config/graph_store.h"
#include "console/config/pipe_helper.h"
#include "console/config/store_services.h"
#include "console/config/target_table.h"
#include "console/config/workspace_store.h"
#include "console/elements/device_state.h"
#include "platform/ui_tooltip.h"
#include "console/helpers/bitmap_utils.h"
#include "console/helpers/console_helpers.h"
#include "console/helpers/shortcut_list.h"
#include "console/shell/console_messages.h"
#include "console/shell/element_context_menu.h"
#include "console/shell/fence_wiring.h"
#include "console/shell/others_watch.h"
#include "console/shell/store_watch.h"
#include "console/helpers/edit_lock.h"
#include "console/panes/graphs/all_graphs.h"
#include "console/panes/graphs/graph_dialog.h"
#include "console/grids/properties/properties_grid.h"
#include "console/shell/side_bar_wiring.h"
#include "console/shell/frame_commands.h"
#include "console/shell/status_pane_bar.h"
#include "console/services/target_ops.h"
#include "console/dialogs/host_shortcuts.h"
#include "console/dialogs/profiles.h"
#include "console/dialogs/settings_dialogs.h"
#include "console/shell/user_lockdown.h"
#include "console/widgets/status_animation.h"
#include "core/app_state.h"
#include "core/map_state.h"
#include "core/pipes.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/layout.h"
#include "platform/snmp.h"
#include "platform/ui_message_box.h"

namespace console {

namespace ui = platform::ui;
using config::Model;

namespace {

ui::WindowHandle g_viewWindow = ui::kNoWindow;

constexpr uint32_t kWmSize = 0x0005;
constexpr uint32_t kWmClose = 0x0010;
constexpr int kTabRowHeight = 20;

std::string cText(const char *text, size_t size) { return std::string(text, strnlen(text, size)); }

}  // namespace

ui::WindowHandle ViewWindow() { return g_viewWindow; }

// The view's windows as the pipe helper reaches them from its pipe thread.
class CKTRsdiView::PipeWindowsAdapter : public PipeHelper::PipeWindows {
 public:
  explicit PipeWindowsAdapter(CKTRsdiView &view) : view_(view) {}
  bool SendWorkspaceAlarm(const uint8_t *notification) override {
    if (!ui::IsWindow(view_.shownCanvasWindow_.load())) return false;
    // Queued, never waited for: the user-interface thread may itself be
    // waiting for the aquirer app (a request sent from it, such as the
    // close's thousand aquirer starts), and the aquirer app waits to write
    // its next notification until this thread has read the one before. The
    // canvas shown when the message is handled receives it.
    std::array<uint8_t, ktcore::kAlarmNotificationSize> kept;
    std::memcpy(kept.data(), notification, kept.size());
    CKTRsdiView *view = &view_;
    std::function<void()> deliver = [view, kept] {
      const ui::WindowHandle canvas = view->shownCanvasWindow_.load();
      if (ui::IsWindow(canvas))
        ui::SendMsg(canvas, msg::MsgAlarmNotification, 0, reinterpret_cast<intptr_t>(kept.data()));
    };
    return ui::PostMsg(view_.window_, msg::MsgRunOnUiThread, 0, 0, std::move(deliver));
  }
  bool PostTargetListAlarm(int32_t targetId) override {
    return ui::PostMsg(Panes().Get(Pane::TargetList), msg::MsgAlarmNotification, 0, targetId);
  }
  void StartThreadWithViewMode(int32_t aquirerId) override {
    // The model belongs to the user-interface thread: the view starts it.
    ui::PostMsg(view_.window_, msg::MsgStartThreadWithViewMode, static_cast<uintptr_t>(aquirerId), 0);
  }
  void RunOnUiThread(std::function<void()> work) override {
    ui::PostMsg(view_.window_, msg::MsgRunOnUiThread, 0, 0, std::move(work));
  }
  void RemoteAgentOnline(uint32_t address, std::optional<std::string> name) override {
    ui::PostMsg(view_.window_, msg::MsgRemoteAgentOnline, address, 0, std::move(name));
  }

 private:
  CKTRsdiView &view_;
};

CKTRsdiView::CKTRsdiView(ViewNeighbours &neighbours, QWidget *parent)
    : QWidget(parent),
      neighbours_(neighbours),
      printing_(this, [] { return Model().Workspaces.ShownCanvas; }),
      pipeWindows_(std::make_unique<PipeWindowsAdapter>(*this)) {
  setObjectName("KeltraneView");
  // A write to the store that fails from here on is said in the status bar
  // (store_watch.h); a person's edit the store refuses shows the stored
  // state again and a box that says why (ShowRefusedEdit).
  new StoreWatch(this);
  // A write outside an edit (a fault of the program) is said once in the
  // daily log too.
  platform::registry::setOutsideEditHandler(
      [](const std::string &line) { CTargets::ClientLog(LogError, "View: %s", line.c_str()); });
  platform::registry::SetRefusedEditShower([this](const platform::registry::EditRefusal &r) { ShowRefusedEdit(r); });
  // The shared tooltip of the grids' shortened cells.
  consoleToolTip();
  config::ConsoleModel &m = Model();
  m.Elements.ResetElementTable();
  defaultProfile_ = config::ReadDefaultProfile();
  m.Workspaces = {};
  m.Graphs = {};
  m.Targets = {};
  m.NotificGraphics = {};
  config::LoadTargetTable(m.Targets);
  config::LoadGraphsAndElements(m);
  config::ReadLayoutFileName(layoutFileName_);
  msgBoxes_.Build();
  platform::snmp::initialize();
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &message) { return OnMessage(message); });
  // A changed "MsgBox" setting rebuilds the message-box table.
  config::SetSettingsChangedNotice([window = window_] { ui::PostMsg(window, msg::MsgSettingsChanged, 0, 0); });
  m.Workspaces.Entries.clear();
  elementOps_ = std::make_unique<ViewElementOps>(this, m);
  // A committed element is written to the store (new items: inserts, paste).
  config::InstallElementStoreHooks(m.Elements);
  // The element menu's Add Tracker and Edit Tracker: the tracker wizard over
  // the view, which hears of the stored target.
  elementMenuHooks().TrackerWizard = [this](const std::string &caption, const std::string &host, int32_t workspace,
                                            int32_t element) {
    WizCoord wizard(caption, this, 0, host, workspace, element);
    wizard.Hooks.TargetChanged = [window = window_](int32_t id) {
      ui::PostMsg(window, msg::MsgTargetChanged, 0, id);
    };
    wizard.Hooks.RefillTrackerList = [](int32_t number) {
      if (const auto &fill = canvas::ProcessCanvasState().FillTrackerList) fill(number);
    };
    wizard.exec();
  };
  // The Add Alarm commands of the view, the element menu, the side bar and
  // the lists run the neighbours' wizard.
  ViewCanvasOps().RunAddAlarmWizard = [this](CWorkspace &canvas, const std::string &caption, const std::string &host,
                                             int32_t number) {
    neighbours_.RunAddAlarmWizard(canvas, caption, host, number);
  };
  // What the store writes is announced to the aquirer app through the pipe
  // helper, and ids the aquirer app still runs with are not handed out again
  // (unless something else already answers).
  if (config::storeServices().Signals == nullptr || config::storeServices().Core == nullptr) {
    config::StoreServices services = config::storeServices();
    if (services.Signals == nullptr) services.Signals = &PipeHelper::Signals();
    if (services.Core == nullptr) services.Core = &config::CoreLibraryQueries();
    config::setStoreServices(services);
  }
  InstallDoNotAskStore();
  firstRunTimer_.setInterval(1000);
  connect(&firstRunTimer_, &QTimer::timeout, this, [this] { FirstRunTimerFired(); });
  scaleTimer_.setInterval(50);
  scaleTimer_.setSingleShot(true);
  connect(&scaleTimer_, &QTimer::timeout, this, [this] { OnScaleTimer(); });
}

CKTRsdiView::~CKTRsdiView() {
  // wait-ok: the console's window and tool threads, never an aquirer's
  if (joiner_.joinable()) joiner_.join();
  othersWatch_.reset();
  StopAquirerWatch();
  // The next view (a test's, or a new frame's) is the one to name.
  if (g_viewWindow == window_) g_viewWindow = ui::kNoWindow;
  config::SetSettingsChangedNotice(nullptr);
  platform::registry::SetRefusedEditShower(nullptr);
  platform::registry::setOutsideEditHandler(nullptr);
  elementMenuHooks().TrackerWizard = nullptr;
  ViewCanvasOps().RunAddAlarmWizard = nullptr;
  ui::unregisterWindow(window_);
  PipeHelper::SetPipeWindows(nullptr);
}

int32_t CKTRsdiView::bandGraphId() {
  int32_t band = -1;
  if (config::ReadBandGraphId(band) != 0) band = -1;
  return band;
}

CWorkspace *CKTRsdiView::Canvas(int32_t index) const {
  const auto &entries = Model().Workspaces.Entries;
  if (index < 0 || index >= static_cast<int32_t>(entries.size())) return nullptr;
  return entries[static_cast<size_t>(index)].Canvas;
}

std::vector<WorkspaceModes> CKTRsdiView::Modes() const {
  std::vector<WorkspaceModes> modes;
  for (const config::WorkspaceEntry &e : Model().Workspaces.Entries)
    modes.push_back(e.Canvas == nullptr ? WorkspaceModes{}
                                        : WorkspaceModes{e.Canvas->SettingModeOffWorkspace(),
                                                         e.Canvas->SettingModeOffViewers()});
  return modes;
}

void CKTRsdiView::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (g_viewWindow == ui::kNoWindow) g_viewWindow = window_;
  graphs::ViewWindowHook() = [] { return ViewWindow(); };
  graphs::BandGridWiringHook() = [view = QPointer<CKTRsdiView>(this)](CPropertiesGrid &grid) {
    WirePropertiesGrid(grid, &grid, 0, view.data());
  };
  if (started_) return;
  started_ = true;
  busy_ = true;
  // After the window is up, from the event loop.
  QMetaObject::invokeMethod(this, [this] { OnFirstShow(); }, Qt::QueuedConnection);
}

QRect CKTRsdiView::CanvasRect() const {
  return QRect(0, kTabRowHeight, width(), std::max(0, height() - kTabRowHeight));
}

void CKTRsdiView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (width() == 0 && height() == 0) return;
  if (tabs_ != nullptr) tabs_->setGeometry(0, 0, width(), kTabRowHeight);
  for (const config::WorkspaceEntry &e : Model().Workspaces.Entries)
    if (e.Canvas != nullptr) e.Canvas->setGeometry(CanvasRect());
  if (joinWait_ != nullptr) joinWait_->setGeometry(CanvasRect());
  scaleTimer_.start();
}

void CKTRsdiView::paintEvent(QPaintEvent *) {
  // The canvases cover the view; only while a layout loads does it erase
  // its own background.
  if (loading_) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
  }
}

void CKTRsdiView::focusInEvent(QFocusEvent *event) {
  QWidget::focusInEvent(event);
  if (editedTab_ >= 0)
    if (auto *editor = tabs_->findChild<QWidget *>("TabLabelEditor")) editor->setFocus();
}

void CKTRsdiView::ShowAquirerFailure() {
  if (failureShown_) return;
  failureShown_ = true;
  CTargets::ClientLog(LogError, "Aquirer Startup failed");
  ui::MessageBoxOptions box;
  box.owner = this;
  box.text = "Aquirer Startup failed";
  box.caption = "Error";
  box.style = ui::MB_OK | ui::MB_ICONERROR;
  box.html = true;
  ui::ShowMessageBox(box);
}

bool CKTRsdiView::JoinCore() {
  StartupBounds bounds = ReadStartupBounds();
  // A bound runs out only while the aquirer app is not judged hung: one the
  // watch found stalled is ended within its kill time and replaced (the
  // polling health says so), and the join waits for that rather than
  // failing first. A healthy but slow aquirer app keeps its heartbeat and
  // the bounds as they are; the kill time bounds the extra wait.
  const uint64_t extraMs = ktcore::StallMinMs() + ktcore::StallKillMs() + 30000;
  auto judgedHung = [] { return ktcore::GetPollingHealth() != ktcore::PollingHealth::ok; };
  // One attempt (at most about a second) at a time, so a close can cut the
  // attempts short.
  // Once the hung app was ended and another took over, the join starts its
  // bound anew against the new aquirer app.
  bool opened = false, waited = false;
  uint64_t start = platform::clock::tickCount64();
  for (int i = 0; !cancelJoin_.load() && !opened; ++i) {
    const bool hung = judgedHung();
    if (hung) waited = true;
    else if (waited) waited = false, i = 0, start = platform::clock::tickCount64();
    const uint64_t spent = platform::clock::tickCount64() - start;
    if (i >= bounds.ClientPipeTries && !(hung && spent < bounds.ClientPipeTries * 1000ull + extraMs)) break;
    opened = PipeHelper::OpenClientPipe(1) == 0;
  }
  if (!opened) {
    if (!cancelJoin_.load())
      CTargets::ClientLog(LogError, "View: No aquirer app's pipe opened within %i s.", bounds.ClientPipeTries);
    return false;
  }
  PipeHelper::RequestOpenClientPipe(static_cast<int32_t>(window_));
  start = platform::clock::tickCount64();
  waited = false;
  while (PipeHelper::CommPipeInstanceThreads() == 0) {
    if (cancelJoin_.load()) return false;
    const bool hung = judgedHung();
    if (hung) waited = true;
    else if (waited) waited = false, start = platform::clock::tickCount64();
    const uint64_t spent = platform::clock::tickCount64() - start;
    if (spent >= static_cast<uint64_t>(bounds.ConnectBackMs) &&
        !(hung && spent < static_cast<uint64_t>(bounds.ConnectBackMs) + extraMs)) {
      CTargets::ClientLog(LogError, "View: The aquirer app did not connect back within %i ms.",
                          bounds.ConnectBackMs);
      return false;
    }
    // wait-ok: the console's window and tool threads, never an aquirer's
    platform::clock::sleepMs(50);
  }
  return true;
}

void CKTRsdiView::OnFirstShow() {
  config::ConsoleModel &m = Model();
  if (tabs_ == nullptr) {
    neighbours_.LoadHostCache();
    bitmapLibrary().LoadBitmapLibrary(ktcore::state().homePath, platform::paths::shippedFolder());
    if (bitmapLibrary().Count() == 0)
      CTargets::ClientLog(LogWarning,
                          "View: No device pictures in %sBitmaps/ or %sBitmaps/: devices are drawn without pictures.",
                          ktcore::state().homePath.c_str(), platform::paths::shippedFolder().c_str());
    tabs_ = new QTabBar(this);
    tabs_->setObjectName("WorkspaceTabs");
    tabs_->setGeometry(0, 0, std::max(100, width()), kTabRowHeight);
    tabs_->setExpanding(false);
    tabs_->show();
    tabs_->installEventFilter(this);
    // The kit's selection change; the view's own tab changes run their
    // steps themselves.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int) {
      if (!building_) SelectShownWorkspace();
    });
  }
  if (m.Workspaces.Count() != 0) {
    busy_ = false;
    return;
  }
  neighbours_.StartLogWatchThread();
  // The view stays empty until the workspaces come: it says what it waits
  // for meanwhile.
  ShowJoinWait();
  // The join may wait on an aquirer app that hangs: it is judged from now.
  StartAquirerJudging();
  joiner_ = std::thread([this] { JoinInBackground(); });
}

void CKTRsdiView::JoinInBackground() {
  PipeHelper::InitPipeHelperLock();
  PipeHelper::SetPipeWindows(pipeWindows_.get());
  // Returns once the pipe waits for its first client (or failed).
  PipeHelper::OpenCommPipe(static_cast<int32_t>(window_));
  bool startupFailed = CTargets::Startup(static_cast<int32_t>(window_), 1) == 1;
  // The aquirer app may die while this console joins: the watch runs from
  // now on, so the console takes over then as at any other time, and the
  // join below finds the new aquirer app's pipe.
  if (!startupFailed)
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (destroyed_ || cancelJoin_.load()) return;
          coreJoined_ = true;
          StartAquirerWatch();
        },
        Qt::QueuedConnection);
  // The rings just mapped are read once each as the workspaces come up (the
  // devices' last conditions): their pages come in meanwhile, beside the
  // wait for the aquirer app.
  std::thread touch;
  if (!startupFailed) touch = std::thread([] { ktcore::maps::touchNewestItems(); });
  bool joined = JoinCore();
  // wait-ok: the console's window and tool threads, never an aquirer's
  if (touch.joinable()) touch.join();
  QMetaObject::invokeMethod(this, [this, startupFailed, joined] { FinishFirstShow(startupFailed, joined); },
                            Qt::QueuedConnection);
}

void CKTRsdiView::FinishFirstShow(bool startupFailed, bool joined) {
  // wait-ok: the console's window and tool threads, never an aquirer's
  if (joiner_.joinable()) joiner_.join();
  EndJoinWait();
  config::ConsoleModel &m = Model();
  coreJoined_ = !startupFailed;
  joined_ = joined;
  // Asked to leave while it joined: the workspaces are neither shown nor
  // written back, and no aquirer is started (the leave path tells the
  // aquirer app, if it was reached, that this console goes). Its start-up
  // is still marked complete, as the next app checks.
  if (destroyed_ || cancelJoin_.load()) {
    if (coreJoined_ && joined_) CTargets::StartupComplete();
    busy_ = false;
    return;
  }
  // A close during the waits needs no box.
  if ((startupFailed || !joined) && !cancelJoin_.load()) ShowAquirerFailure();
  // A leave asked for while the failure box was open.
  if (cancelJoin_.load()) {
    if (coreJoined_ && joined_) CTargets::StartupComplete();
    busy_ = false;
    return;
  }
  config::ReadLayoutFileName(layoutFileName_);

  std::vector<int32_t> numbers;
  int32_t count = config::ReadWorkspaceCount();
  if (count >= 1) config::ReadWorkspaceNumbers(numbers, count);
  if (numbers.empty()) {
    // No stored workspace (or an unreadable list): one numbered 0.
    numbers = {0};
    firstRunTimer_.start();
  }
  m.Workspaces.Entries.assign(numbers.size(), config::WorkspaceEntry{});
  m.Workspaces.ShownNumber = numbers[0];
  building_ = true;
  for (size_t i = 0; i < numbers.size(); ++i) CreateWorkspaceWindow(numbers[i], static_cast<int32_t>(i), 0);
  tabs_->setCurrentIndex(0);
  building_ = false;
  config::WorkspaceTable &ws = m.Workspaces;
  ws.ShownIndex = 0;
  ws.ShownCanvas = ws.Entries[0].Canvas;
  ws.ShownCanvasWindow = ws.Entries[0].Window;
  shownCanvasWindow_.store(ws.ShownCanvasWindow);
  StartAllThreads(m, Modes(), bandGraphId(), false);
  UpdateTabModeImages();
  // Without an aquirer app to answer, StartupComplete would only wait out
  // its own 59 s.
  if (joined_) CTargets::StartupComplete();
  m.FontNameList.clear();
  for (const QString &family : QFontDatabase::families()) m.FontNameList.push_back(family.toStdString());
  shortcutList().Load();
  neighbours_.StartAlarmSoundThread();
  RebuildDeviceStates();
  config::ReadScriptTestDefaults(scriptTestWorkspace_, scriptTestTarget_);
  for (const config::WorkspaceEntry &e : ws.Entries)
    if (e.Canvas != nullptr) e.Canvas->setVisible(e.Canvas == ws.ShownCanvas);
  ui::PostMsg(window_, msg::MsgUpdatePositionPane, 0, 0);
  // The side bar was made before the workspaces were read: its items tree
  // and pages are built again for the workspace now shown.
  PostToPanes({Pane::SideBar}, msg::MsgWorkspaceListChanged, static_cast<uintptr_t>(-1), -1);
  SignalAllItemsDirty();
  PipeHelper::SignalDumpPassiveList();
  loaded_ = true;
  for (auto &[number, path] : heldOpens_) ui::PostMsg(window_, number, 0, 0, std::move(path));
  heldOpens_.clear();
  CTargets::ClientLog(LogInfo, "View: %i workspaces shown, App 0x%x, aquirer app %s.", ws.Count(), window_,
                      CTargets::IsAppAquirer() ? "this console" : "another app");
  othersWatch_ = std::make_unique<OthersWatch>(this);
  StartAquirerWatch();
  // The start's helper threads (store readers, ring readers) freed what
  // they held in heaps of their own, which keep the pages otherwise.
  malloc_trim(0);
  busy_ = false;
}

void CKTRsdiView::CreateWorkspaceWindow(int32_t number, int32_t index, int fromProfile,
                                        const config::WorkspaceStoreRecord *record) {
  config::WorkspaceStoreRecord rec;
  if (record != nullptr) {
    rec = *record;
  } else if (fromProfile == 1) {
    config::ReadWorkspaceRecord(defaultProfile_, rec, 1);
    rec.Scale = 1.0;
    rec.ScaleOld = 1.0;
    rec.Title.fill('\0');
  } else {
    config::ReadWorkspaceRecord(number, rec, 0);
    // The store reads a missing title as "Untitled"; a workspace that never
    // had one is named by its number.
    platform::registry::Key key;
    std::string stored;
    if (platform::registry::openKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", key) !=
            platform::registry::Status::Success ||
        key.readString("Workspace" + std::to_string(number) + "Title", stored) != platform::registry::Status::Success)
      rec.Title.fill('\0');
  }
  std::string title = TabTitle(cText(rec.Title.data(), rec.Title.size()), number);
  config::WorkspaceTable &ws = Model().Workspaces;
  if (index < 0) return;
  if (static_cast<size_t>(index) >= ws.Entries.size()) ws.Entries.resize(static_cast<size_t>(index) + 1);
  config::WorkspaceEntry &entry = ws.Entries[static_cast<size_t>(index)];
  entry.Scale = rec.Scale;
  entry.ScaleType = rec.ScaleType;
  entry.ScaleOld = rec.ScaleOld;
  for (size_t i = 0; i < 2; ++i) {
    entry.MapRef[i].PointX = rec.MapRef[i].PointX;
    entry.MapRef[i].PointY = rec.MapRef[i].PointY;
    entry.MapRef[i].Coord = rec.MapRef[i].Coord;
  }
  auto *canvas = new CWorkspace(number, this);
  ConnectCanvas(*canvas, elementOps_->Ops());
  canvas::ProcessCanvasState().SideBarWindow = [] { return Panes().Get(Pane::SideBar); };
  canvas->AlarmApplied = [](const AlarmNotificationStruct &n) {
    // The lists that exist hear it while the notification lives; the target
    // list refreshes the target's row later.
    for (Pane p : {Pane::AlarmList, Pane::SideBar, Pane::BottomBar})
      if (ui::IsWindow(Panes().Get(p)))
        ui::SendMsg(Panes().Get(p), msg::MsgAlarmNotification, 0, reinterpret_cast<intptr_t>(&n));
    ui::PostMsg(Panes().Get(Pane::TargetList), msg::MsgAlarmNotification, 0, n.TargetId);
  };
  canvas->RunCommand = [this, canvas](int command, QPoint client) {
    if (command != CWorkspace::kCmdAddController || !IsEditAllowed(1)) return;
    RunAddControllerWizard(this, DeviceRectAt(client.x(), client.y(), canvas->ScrollX(), canvas->ScrollY(),
                                              canvas->Zoom()));
  };
  canvas->ElementMenu = [this, canvas](int32_t element, QPoint global) {
    ShowElementContextMenu(elementOps_->Ops(), element, global.x(), global.y(), canvas, 0, 1);
  };
  ConnectAddWizard(*canvas);
  // A graph's Detach: a new graph window of that graph each time.
  canvas->ShowGraphDialog = [canvas](int32_t graph) { CGraphDialog::Open(graph, canvas); };
  canvas->RedrawViews = [this] { RedrawViews(); };
  canvas->setGeometry(CanvasRect());
  canvas->installEventFilter(this);
  canvas->ApplySettings(rec);
  canvas->SetTitle(title);
  canvas->hide();
  entry.Canvas = canvas;
  entry.Window = canvas->Window();
  entry.Number = number;
  tabs_->insertTab(index, QString::fromStdString(title));
  tabs_->setTabData(index, number);
  tabColors_.insert(tabColors_.begin() + std::min<ptrdiff_t>(index, static_cast<ptrdiff_t>(tabColors_.size())),
                    rec.Color);
  tabModes_.insert(tabModes_.begin() + std::min<ptrdiff_t>(index, static_cast<ptrdiff_t>(tabModes_.size())), 0);
  CTargets::ClientLog(LogDebug, "View: Workspace %i on tab %i, \"%s\".", number, index, title.c_str());
  canvas->setFocus();
}

uint32_t CKTRsdiView::TabColor(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < tabColors_.size() ? tabColors_[static_cast<size_t>(index)] : 0;
}

void CKTRsdiView::SaveWorkspaceTitles() {
  platform::registry::Key key;
  if (config::OpenCurrentKeyForWrite(key) != platform::registry::Status::Success) return;
  config::WorkspaceTable &ws = Model().Workspaces;
  for (size_t i = 0; i < ws.Entries.size() && tabs_ != nullptr; ++i) {
    std::string title = StoredTitle(tabs_->tabText(static_cast<int>(i)).toStdString());
    if (ws.Entries[i].Canvas != nullptr) ws.Entries[i].Canvas->SetTitle(title);
    key.writeString("Workspace" + std::to_string(ws.Entries[i].Number) + "Title", title);
  }
}

void CKTRsdiView::SaveWorkspaceList() {
  std::vector<int32_t> numbers;
  for (const config::WorkspaceEntry &e : Model().Workspaces.Entries) numbers.push_back(e.Number);
  config::WriteWorkspaceList(numbers);
}

void CKTRsdiView::WriteWorkspaceCount() { config::WriteWorkspaceCount(Model().Workspaces.Count()); }

void CKTRsdiView::EndTextEdit() {
  if (CHtmlEditor *editor = CHtmlEditor::Current()) editor->EndEdit();
}

void CKTRsdiView::StoreTextEdit() {
  if (CHtmlEditor *editor = CHtmlEditor::Current()) editor->StoreText();
}

void CKTRsdiView::LeaveTextEdit() {
  closing_ = true;
  EndTextEdit();
}

void CKTRsdiView::WmClose() {
  LeaveTextEdit();
  if (!loaded_) return;
  // The workspaces' titles, order and drawing settings as they are left:
  // one setting kept whole, said by name when the store cannot take it.
  platform::registry::KeepSetting("The workspaces' titles, order and drawing settings", [this] {
    SaveWorkspaceTitles();
    for (const config::WorkspaceEntry &e : Model().Workspaces.Entries)
      if (e.Canvas != nullptr) ui::SendMsg(e.Window, msg::MsgWorkspaceClosing, 0, 0);
    SaveWorkspaceList();
  });
  Model().Workspaces.Entries.clear();
}

void CKTRsdiView::WmDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  // A leave during start-up: the join is told to give up and ends before
  // the core is shut down under it.
  cancelJoin_.store(true);
  // wait-ok: the console's window and tool threads, never an aquirer's
  if (joiner_.joinable()) joiner_.join();
  LeaveTextEdit();
  config::ConsoleModel &m = Model();
  // The workspaces as they are left: one setting, kept whole or said by
  // name (platform::registry::KeepSetting).
  platform::registry::KeepSetting("The workspaces as they were left", [&] {
    config::SaveGraphsAndElements(m);
    // A view that never loaded its workspaces writes none back (the stored
    // list would otherwise be emptied).
    if (loaded_) WriteWorkspaceCount();
    neighbours_.FreeHostCache();
    if (loaded_) SaveWorkspaceTitles();
    for (const config::WorkspaceEntry &e : m.Workspaces.Entries)
      if (e.Canvas != nullptr) ui::SendMsg(e.Window, msg::MsgWorkspaceClosing, 0, 0);
    if (loaded_) SaveWorkspaceList();
  });
  m.Workspaces.ShownNumber = -1;
  // Aquirers are handed back only by a console that set their modes: one
  // that left during its start-up (its workspaces not yet shown, or the
  // aquirer app never reached) has nothing to hand back and no pipe to say
  // it through.
  if (started_ && loaded_ && PipeHelper::ClientPipeOpen() && CTargets::GetDllCount() != 1 &&
      !CTargets::IsAppAquirer())
    StartAllThreads(m, Modes(), bandGraphId(), true);
  shownCanvasWindow_.store(ui::kNoWindow);
  // CWorkspace has no meta-object of its own (a search of the children by
  // its type would find every child widget, a box on the stack included).
  const QObjectList children = this->children();
  for (QObject *child : children)
    if (auto *canvas = dynamic_cast<CWorkspace *>(child)) delete canvas;
  for (config::WorkspaceEntry &e : m.Workspaces.Entries) {
    e.Canvas = nullptr;
    e.Window = 0;
  }
  m.Workspaces.ShownCanvas = nullptr;
  m.Workspaces.ShownCanvasWindow = 0;
  m.Targets = {};
  m.Graphs = {};
  othersWatch_.reset();
  // No take-over of the aquirer role while this console leaves the table.
  StopAquirerWatch();
  if (started_) {
    auto window = static_cast<int32_t>(window_);
    CTargets::Shutdown(window);
    PipeHelper::RequestServerDisconnect(window);
    CTargets::CloseApp(window, false);
    PipeHelper::CloseCommPipe();
  }
  platform::registry::KeepSetting("The console's remembered choices", [this] {
    shortcutList().Save();
    config::WriteScriptTestDefaults(scriptTestWorkspace_, scriptTestTarget_);
  });
  m.Workspaces.Entries.clear();
  // Once the aquirer app has let go of this console there is no one to tell.
  if (PipeHelper::ClientPipeOpen()) {
    config::ItemDirtyChange all;
    all.Change = 255;
    PipeHelper::SignalItemDirty(all);
  }
  // The window's own destroy handler.
  neighbours_.StopLogWatchThread();
  neighbours_.DestroyToolWindows();
  bitmapLibrary().FreeBitmapLibrary();
  m.Elements.FreeElementTable();
}

intptr_t CKTRsdiView::OnMessage(ui::WindowMessage &message) {
  const uint32_t number = message.number();
  const uintptr_t wParam = message.wParam();
  const intptr_t lParam = message.lParam();
  auto text = [&message, lParam]() -> std::string {
    if (const auto *s = std::any_cast<std::string>(&message.payload())) return *s;
    return lParam != 0 ? std::string(reinterpret_cast<const char *>(lParam)) : std::string();
  };
  if (const FanOut *fan = FanOutFor(number)) {
    if (number == msg::MsgTargetChanged) {
      int32_t device = -1;
      if (!DeviceForChangedTarget(Model(), static_cast<int32_t>(lParam), device)) return 0;
      if (device >= 0) RefreshDevice(device);
    }
    FanOutMessage(*fan, wParam, lParam);
    if (number == msg::MsgWorkspaceRenamed && tabs_ != nullptr && Model().Workspaces.ShownCanvas != nullptr) {
      tabs_->setTabText(Model().Workspaces.ShownIndex,
                        QString::fromStdString(Model().Workspaces.ShownCanvas->Title()));
    }
    return 0;
  }
  // A file to open that arrives before the first show has built the
  // workspaces (a path on the command line, a recent file, a hand-off from a
  // second start) waits until it has.
  if ((number == msg::MsgOpenLayoutFile || number == msg::MsgOpenPathFile) && !loaded_) {
    heldOpens_.push_back({number, text()});
    return 0;
  }
  switch (number) {
    case msg::MsgOpenLayoutFile: OpenLayout(text()); break;
    case msg::MsgOpenToolForElement:
      OpenToolForElement(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
      break;
    case msg::MsgForceRelayout: ForceRelayout(); break;
    case kWmSize: {
      // A relayout step lays the canvases out at the view's size now (one
      // pixel shorter for its first step): the view may have been resized
      // since the step was posted (the side bar taking its share of a
      // maximised frame), and the size it had then would leave the
      // canvases wider than the view, under the side bar.
      (void)lParam;
      const int w = width(), h = height() - (wParam == 1 ? 1 : 0);
      if (w <= 0 && h <= 0) break;
      for (const config::WorkspaceEntry &e : Model().Workspaces.Entries)
        if (e.Canvas != nullptr) e.Canvas->setGeometry(0, kTabRowHeight, w, std::max(0, h - kTabRowHeight));
      if (tabs_ != nullptr) tabs_->setGeometry(0, 0, w, kTabRowHeight);
      scaleTimer_.start();
      break;
    }
    case msg::MsgSetWorkspaceColor: SetWorkspaceColor(static_cast<uint32_t>(lParam)); break;
    case msg::MsgPrintPreview:
      printing_.SetSource(static_cast<WindowId>(wParam), static_cast<int32_t>(lParam));
      printing_.PrintPreview();
      break;
    case msg::MsgPrint:
      printing_.SetSource(static_cast<WindowId>(wParam), static_cast<int32_t>(lParam));
      printing_.Print();
      break;
    case msg::MsgRedrawViews: RedrawViews(); break;
    case msg::MsgRelayoutStep: ui::PostMsg(window_, msg::MsgRelayoutDone, 0, 0); break;
    case msg::MsgRelayoutDone: relayout_ = false; break;
    case msg::MsgFirstRunChoice:
      if (lParam == 0) NewWorkspaceWizardCommand();
      else if (lParam == 1) {
        const std::string &home = ktcore::state().homePath;
        OpenLayout(platform::paths::shippedFallback(home + "Demo/Demo.ktd", home));
      }
      break;
    case msg::MsgOpenPathFile:
      firstRunTimer_.stop();
      OpenPathFile(text());
      break;
    case msg::MsgSettingsChanged:
      msgBoxes_.Build();
      break;
    case msg::MsgUpdateCursorPosition: UpdateCursorPosition(); break;
    case msg::MsgUpdatePositionPane: UpdatePositionPane(); break;
    case cmd::WmCommand: OnCommand(static_cast<int32_t>(wParam)); break;
    case msg::MsgDeleteWorkspace: {
      const auto number = static_cast<int32_t>(wParam);
      DeleteWorkspace(number);
      break;
    }
    case msg::MsgStartThreadWithViewMode:
      if (!destroyed_) StartThreadWithViewMode(Model(), Modes(), bandGraphId(), static_cast<int32_t>(wParam));
      break;
    case msg::MsgRunOnUiThread:
      if (auto *work = std::any_cast<std::function<void()>>(&message.payload())) (*work)();
      break;
    case msg::MsgRemoteAgentOnline:
      if (auto *name = std::any_cast<std::optional<std::string>>(&message.payload()); name && !destroyed_)
        RestartThreadsForAgent(Model(), Modes(), bandGraphId(), static_cast<uint32_t>(wParam), *name);
      break;
    case kWmClose: WmClose(); break;
    default: break;
  }
  return 0;
}

void CKTRsdiView::RefreshDevice(int32_t element) {
  config::ConsoleModel &m = Model();
  config::ElementSlot *slot = m.Elements.Slot(element);
  if (slot == nullptr) return;
  elements::CollectDeviceTargets(m.Targets, *slot);
  elements::RefreshDeviceState(m.Targets, *slot, elements::CoreTargetStates());
  if (m.Workspaces.ShownCanvas != nullptr) m.Workspaces.ShownCanvas->update();
}

void CKTRsdiView::FanOutMessage(const FanOut &fan, uintptr_t wParam, intptr_t lParam) {
  auto [w, l] = FanOutParams(fan, wParam, lParam);
  for (Pane pane : fan.To) {
    ui::WindowHandle target = Panes().Get(pane);
    if (!ui::IsWindow(target)) continue;
    if (fan.SkipSender && static_cast<intptr_t>(target) == lParam) continue;
    if (fan.How == Delivery::Post) ui::PostMsg(target, fan.Number, w, l);
    else ui::SendMsg(target, fan.Number, w, l);
  }
}

void CKTRsdiView::OpenToolForElement(int32_t tool, int32_t element) {
  const config::ElementSlot *slot = Model().Elements.Slot(element);
  if (slot == nullptr) return;
  std::string host = ToolHostText(slot->IP, slot->FQDN);
  if (host.empty()) return;
  if (tool < 0 || tool > 3) return;
  neighbours_.OpenTool(tool, host, tool == 3 ? slot->Mask : std::string());
}

void CKTRsdiView::ForceRelayout() {
  relayout_ = true;
  ui::PostMsg(window_, kWmSize, 1, 0);
  ui::PostMsg(window_, kWmSize, 0, 0);
  ui::PostMsg(window_, msg::MsgRelayoutStep, 0, 0);
}

void CKTRsdiView::SetWorkspaceColor(uint32_t color) {
  config::WorkspaceTable &ws = Model().Workspaces;
  if (ws.ShownCanvas == nullptr) return;
  ws.ShownCanvas->SetBackColor(color);
  ws.ShownCanvas->repaint();
  if (ws.ShownIndex >= 0 && static_cast<size_t>(ws.ShownIndex) < tabColors_.size())
    tabColors_[static_cast<size_t>(ws.ShownIndex)] = color;
}

void CKTRsdiView::OpenPathFile(const std::string &path) {
  switch (ActionForPath(path)) {
    case PathAction::OpenLayout: OpenLayout(path); break;
    case PathAction::ImportWorkspace: ImportWorkspaceFile(path); break;
    case PathAction::None: break;
  }
}

void CKTRsdiView::RedrawViews() {
  for (Pane pane : {Pane::SideBar, Pane::BottomBar}) {
    ui::WindowHandle target = Panes().Get(pane);
    if (ui::IsWindow(target)) ui::SendMsg(target, msg::MsgRepaintBar, 0, 0);
  }
  repaint();
  if (window() != nullptr) window()->repaint();
}

// --- commands ---------------------------------------------------------------

namespace {

// Creates the kept dialog on first use, then shows it (again).
template <typename Dialog>
void showKept(QWidget *&kept, QWidget *parent) {
  if (kept == nullptr) kept = new Dialog(parent);
  kept->show();
  kept->raise();
}

}  // namespace

QWidget *CKTRsdiView::SettingsDialog(int32_t command) const {
  switch (command) {
    case cmd::RemoteScriptSettings:
    case cmd::RemoteScriptSettingsButton:
      return passiveDialog_;
    case cmd::LogSettings:
    case cmd::LogSettingsButton:
      return logDialog_;
    case cmd::AlerterSettings:
      return alerterDialog_;
    case cmd::HostShortcutEditor:
      return shortcuts_;
    case cmd::DefaultsManager:
    case cmd::DefaultsManagerButton:
      return defaultsManager_;
    default:
      return nullptr;
  }
}

bool CKTRsdiView::AcceptsCommand(int32_t id) const {
  // The lockdown, the manual and the About box act on no workspace: they
  // work while the console is still joining too.
  return loaded_ || id == cmd::UserLockdown || id == cmd::HelpManual || id == cmd::About;
}

void CKTRsdiView::OnCommand(int32_t id) {
  if (!AcceptsCommand(id)) return;
  switch (id) {
    case cmd::UserLockdown:
      if (userLockdown_ == nullptr) userLockdown_ = new UserLockdown(this);
      userLockdown_->show();
      userLockdown_->raise();
      break;
    case cmd::FileNew:
    case cmd::FileNewButton: NewLayout(); break;
    case cmd::FileOpen:
    case cmd::FileOpenButton: OpenLayout({}); break;
    case cmd::FileSave:
    case cmd::FileSaveButton: SaveLayout(); break;
    case cmd::FileSaveAs: SaveLayoutAs(); break;
    case cmd::ExportWorkspace:
    case cmd::ExportWorkspaceButton: ExportShownWorkspace(); break;
    case cmd::ImportWorkspace:
    case cmd::ImportWorkspaceButton: ImportWorkspaceCommand(); break;
    case cmd::NewBlankWorkspace:
    case cmd::NewBlankWorkspaceButton: StoredEdit("The new workspace", [this] { NewBlankWorkspace(); }); break;
    case cmd::DeleteWorkspace:
    case cmd::DeleteWorkspaceButton: {
      DeleteWorkspace(Model().Workspaces.ShownNumber);
      break;
    }
    case cmd::RemoteScriptSettings:
    case cmd::RemoteScriptSettingsButton:
      showKept<CPassiveDialog>(passiveDialog_, this);
      break;
    case cmd::LogSettings:
    case cmd::LogSettingsButton:
      showKept<CLogSettingsDialog>(logDialog_, this);
      break;
    case cmd::AlerterSettings:
      showKept<CAlerterDialog>(alerterDialog_, this);
      break;
    case cmd::HostShortcutEditor:
      if (shortcuts_ == nullptr) shortcuts_ = new CShortcut(window_, this);
      shortcuts_->show();
      shortcuts_->raise();
      break;
    case cmd::DefaultsManager:
    case cmd::DefaultsManagerButton: {
      if (defaultsManager_ != nullptr) break;
      // Modal over the console, without a nested event loop; when it closes
      // the shown workspace takes its (possibly applied) colour again.
      auto *dialog = new CProfileDialog(Model().Workspaces.ShownCanvas, Model().FontNameList, this);
      dialog->setAttribute(Qt::WA_DeleteOnClose);
      dialog->setWindowModality(Qt::ApplicationModal);
      defaultsManager_ = dialog;
      // F10 in its grid previews the grid (print source kind 15).
      dialog->RequestPrintPreview = [window = window_](ui::WindowHandle source, int32_t kind) {
        ui::PostMsg(window, msg::MsgPrintPreview, source, kind);
      };
      connect(dialog, &QDialog::finished, this, [this] {
        defaultsManager_ = nullptr;
        // New workspaces take the default profile under its number after the save.
        defaultProfile_ = config::ReadDefaultProfile();
        // The side bar's properties show the workspace's settings again.
        PostToPanes({Pane::SideBar}, msg::MsgRefillProperties, 0, 0);
        if (CWorkspace *shown = Model().Workspaces.ShownCanvas) SetWorkspaceColor(shown->BackColor());
        RedrawViews();
      });
      dialog->show();
      break;
    }
    default: OnViewCommand(id); break;
  }
}

// --- status bar panes ------------------------------------------------------------

namespace {

constexpr const char *kPaneRefused = "Pane index out of range\nor pane with same ID already exists in the status bar";

elements::MapRefPoint refPoint(const config::MapReference &r) {
  elements::MapRefPoint p;
  p.X = r.PointX;
  p.Y = r.PointY;
  p.Coord = r.Coord;
  return p;
}

// The shown workspace's calibration (not Valid when it has none).
elements::MapCalibration shownCalibration() {
  const config::WorkspaceTable &ws = Model().Workspaces;
  if (ws.ShownIndex < 0 || ws.ShownIndex >= ws.Count()) return {};
  const config::WorkspaceEntry &e = ws.Entries[static_cast<size_t>(ws.ShownIndex)];
  return elements::ComputeMapCalibration(refPoint(e.MapRef[0]), refPoint(e.MapRef[1]));
}

}  // namespace

bool CKTRsdiView::AddStatusPane(int32_t index, int32_t id, QWidget *control, int width) {
  StatusPaneBar *bar = FrameStatusBar();
  if (bar == nullptr) {  // no frame (yet): nothing to show the pane in
    delete control;
    return false;
  }
  if (!bar->AddPane(index, id, control, width)) {
    delete control;
    ui::MessageBox(this, kPaneRefused, "Keltrane", ui::MB_OK | ui::MB_ICONERROR);
    return false;
  }
  return true;
}

void CKTRsdiView::ShowProgressPane(int32_t index, int32_t maximum) {
  auto *progress = new QProgressBar;
  progress->setObjectName("ProgressPane");
  progress->setRange(0, maximum);
  progress->setValue(0);
  progress->setTextVisible(false);
  AddStatusPane(index, kProgressPaneId, progress, kProgressPaneWidth);
}

void CKTRsdiView::ShowAnimationPane(int32_t index) {
  auto *animation = new StatusAnimation;
  animation->setObjectName("AnimationPane");
  AddStatusPane(index, kAnimationPaneId, animation, kAnimationPaneWidth);
}

void CKTRsdiView::RemoveStatusPane(int32_t index) {
  StatusPaneBar *bar = FrameStatusBar();
  if (bar == nullptr) return;
  bar->SetText("Ready.");
  if (!bar->RemovePaneAt(index)) {
    const std::string text = "Pane " + std::to_string(index) +
                             " was not found in the status bar \nor must be at least one of them.";
    ui::MessageBox(this, text, "Keltrane", ui::MB_OK | ui::MB_ICONERROR);
  }
}

QProgressBar *CKTRsdiView::ProgressControl() const {
  StatusPaneBar *bar = FrameStatusBar();
  return bar != nullptr ? qobject_cast<QProgressBar *>(bar->PaneControl(kProgressPaneId)) : nullptr;
}

QLabel *CKTRsdiView::PositionControl() const {
  StatusPaneBar *bar = FrameStatusBar();
  return bar != nullptr ? qobject_cast<QLabel *>(bar->PaneControl(kPositionPaneId)) : nullptr;
}

void CKTRsdiView::UpdatePositionPane() {
  StatusPaneBar *bar = FrameStatusBar();
  if (bar == nullptr) return;
  const int32_t at = bar->PaneIndex(kPositionPaneId);
  if (at >= 0) bar->RemovePaneAt(at);
  if (!shownCalibration().Valid) {
    positionPaneShown_ = false;
    return;
  }
  auto *label = new QLabel("0,0");
  label->setObjectName("PositionPane");
  label->setAlignment(Qt::AlignCenter);
  label->setFont(QApplication::font("QMenu"));
  const int width = label->fontMetrics().horizontalAdvance(kPositionPaneSample);
  positionPaneShown_ = AddStatusPane(bar->PaneCount(), kPositionPaneId, label, width);
}

void CKTRsdiView::UpdateCursorPosition() { UpdateCursorPositionAt(QCursor::pos()); }

void CKTRsdiView::UpdateCursorPositionAt(const QPoint &screen) {
  QLabel *label = PositionControl();
  const config::WorkspaceTable &ws = Model().Workspaces;
  CWorkspace *canvas = ws.ShownCanvas;
  if (label == nullptr || canvas == nullptr) return;
  const elements::MapCalibration calibration = shownCalibration();
  if (!calibration.Valid) return;
  const QPoint client = canvas->mapFromGlobal(screen);
  if (!canvas->rect().contains(client)) return;
  const config::WorkspaceEntry &e = ws.Entries[static_cast<size_t>(ws.ShownIndex)];
  const QString text = QString::fromStdString(
      MapPositionText(calibration, e.Scale, canvas->ScrollX(), canvas->ScrollY(), client.x(), client.y()));
  if (text == label->text()) return;
  label->setFont(QApplication::font("QMenu"));
  label->setText(text);
  label->update();
}

}  // namespace console
