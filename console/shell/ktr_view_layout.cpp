// The view's layout file commands: Open and New replace the whole monitoring
// definition, Save and Save As write it, Export writes the shown workspace
// and Import adds one.
//
// Open reads and checks the whole file before it stops or destroys
// anything, and the store replaces the definition in one transaction: a file
// that cannot be read or is damaged keeps the definition, the workspaces and
// the polling, and says why. Save As answers "not saved" (1) when the file
// was not written, so that Open and New then stop too.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <QProgressBar>
#include <QTabBar>

#include "console/canvas/workspace.h"
#include "platform/registry_edits.h"
#include "console/config/action_store.h"
#include "console/config/app_settings.h"
#include "console/config/front_end_actions.h"
#include "console/config/config_keys.h"
#include "console/config/graph_store.h"
#include "console/config/target_table.h"
#include "console/config/workspace_export.h"
#include "console/config/workspace_store.h"
#include "console/elements/device_state.h"
#include "console/shell/console_messages.h"
#include "console/shell/ktr_view.h"

#include <QTimer>
#include "console/shell/status_pane_bar.h"
#include "console/shell/status_panes.h"
#include "core/app_state.h"
#include "core/target_identity.h"
#include "core/targets.h"
#include "platform/ui_message_box.h"
#include "platform/text.h"

namespace console {

namespace ui = platform::ui;
using config::Model;

namespace {

// The wait cursor for the life of the object.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor &) = delete;
  WaitCursor &operator=(const WaitCursor &) = delete;
};

// An error box; a text of several lines shows them as lines (the log gets
// them joined by blanks, one line a failure).
void showBox(QWidget *owner, std::string_view text);

void showError(QWidget *owner, std::string_view text) {
  std::string logged(text);
  std::replace(logged.begin(), logged.end(), '\n', ' ');
  CTargets::ClientLog(LogError, "View: %s", logged.c_str());
  showBox(owner, text);
}

// The error box alone: a refused edit is logged where every refusal passes
// (StoreWatch), once.
void showBox(QWidget *owner, std::string_view text) {
  std::string html = ui::htmlEscape(text);
  for (size_t at = html.find('\n'); at != std::string::npos; at = html.find('\n', at)) html.replace(at, 1, "<br>");
  ui::MessageBoxOptions box;
  box.owner = owner;
  box.text = html;
  box.caption = "Error";
  box.style = ui::MB_OK | ui::MB_ICONERROR;
  box.html = true;
  ui::ShowMessageBox(box);
}

// A path the system cannot use is refused with the reason (never cut: a cut
// path names another file).
bool usablePath(QWidget *owner, const std::string &path) {
  const std::string problem = PathProblem(path);
  if (problem.empty()) return true;
  showError(owner, problem);
  return false;
}

}  // namespace

// --- helpers ------------------------------------------------------------------

config::LayoutSession CKTRsdiView::MakeSession() {
  config::LayoutSession session;
  session.HomePath = ktcore::state().homePath;
  session.BandGraphId = bandGraphId();
  session.OpenWorkspaceCount = Model().Workspaces.Count();
  session.Ui.ShowError = [this](std::string_view text) { showError(this, text); };
  session.Ui.SetProgress = [this](int position) { SetProgress(position); };
  session.Ui.SetStatus = [this](std::string_view text) { SetStatusText(std::string(text)); };
  // Files of older versions start their imported aquirers at once.
  session.Ui.StartAquirer = [](int32_t aquirerId) { PipeHelper::SignalThreadStart(aquirerId, 0); };
  return session;
}

void CKTRsdiView::SetStatusText(const std::string &text) {
  if (StatusPaneBar *bar = FrameStatusBar()) bar->SetText(text);
}

void CKTRsdiView::SetProgress(int position) {
  if (QProgressBar *p = ProgressControl()) p->setValue(position);
}

std::string CKTRsdiView::AskFile(bool save, const char *filters, const char *defaultSuffix,
                                 const std::string &initial) {
  QFileDialog dialog(this);
  dialog.setObjectName(save ? "SaveFileDialog" : "OpenFileDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter(filters);
  dialog.setDefaultSuffix(defaultSuffix);
  if (!initial.empty()) dialog.selectFile(QString::fromStdString(initial));
  // The details' size, type and date columns as wide as their texts in the
  // list's font once a folder's entries are read, and the box as wide as
  // the names need beside them (the screen's room allowing): the dialog's
  // fixed widths cut the date at the box's edge.
  auto *details = dialog.findChild<QTreeView *>("treeView");
  auto *files = dialog.findChild<QFileSystemModel *>();
  if (details != nullptr && files != nullptr)
    QObject::connect(files, &QFileSystemModel::directoryLoaded, details, [details, box = &dialog] {
      QHeaderView *header = details->header();
      int others = 0;
      for (int column = 1; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) continue;
        details->resizeColumnToContents(column);
        others += details->columnWidth(column);
      }
      const int names = std::max(static_cast<QAbstractItemView *>(details)->sizeHintForColumn(0), header->sectionSizeHint(0));
      int room = details->viewport()->width();
      if (const int missing = names + others - room; missing > 0) {
        const QScreen *screen = box->screen();
        const int most = screen != nullptr ? screen->availableGeometry().width() : box->width() + missing;
        const int wider = std::min(box->width() + missing, std::max(box->width(), most));
        room += wider - box->width();
        box->resize(wider, box->height());
      }
      header->setStretchLastSection(false);
      details->setColumnWidth(0, std::max(names, room - others));
    });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front().toStdString();
}

bool CKTRsdiView::HasWorkspaceContent() const {
  const config::ConsoleModel &m = Model();
  for (int32_t i = 0; i < m.Elements.SlotCount(); ++i) {
    const config::ElementSlot *s = m.Elements.Slot(i);
    if (s != nullptr && !s->IsFree()) return true;
  }
  return std::any_of(m.Graphs.Slots.begin(), m.Graphs.Slots.end(),
                     [](const config::GraphRecord &g) { return g.GraphID != -1; });
}

void CKTRsdiView::FillWorkspaceRecord(config::WorkspaceStoreRecord &record, const CWorkspace *canvas,
                                      int32_t index) const {
  const config::WorkspaceTable &ws = Model().Workspaces;
  if (canvas == nullptr || index < 0 || index >= ws.Count()) return;
  const config::WorkspaceEntry &e = ws.Entries[static_cast<size_t>(index)];
  const std::string title = tabs_ != nullptr ? StoredTitle(tabs_->tabText(index).toStdString()) : canvas->Title();
  config::SetText(record.Title, config::CutWorkspaceTitle(title));
  record.Scale = e.Scale;
  record.ScaleType = e.ScaleType;
  record.ScaleOld = e.ScaleOld;
  for (size_t i = 0; i < 2; ++i) {
    record.MapRef[i].PointX = e.MapRef[i].PointX;
    record.MapRef[i].PointY = e.MapRef[i].PointY;
    record.MapRef[i].Coord = e.MapRef[i].Coord;
  }
  canvas->CanvasSettings().IntoRecord(record);
}

void CKTRsdiView::FillShownWorkspaceRecord(config::WorkspaceStoreRecord &record) const {
  const config::WorkspaceTable &ws = Model().Workspaces;
  if (ws.ShownCanvas == nullptr) return;
  FillWorkspaceRecord(record, ws.ShownCanvas, ws.ShownIndex);
}

void CKTRsdiView::BuildWorkspaceRecords(std::vector<config::WorkspaceStoreRecord> &records,
                                        std::vector<int32_t> &numbers) {
  const config::WorkspaceTable &ws = Model().Workspaces;
  records.assign(ws.Entries.size(), config::WorkspaceStoreRecord{});
  numbers.clear();
  for (size_t i = 0; i < ws.Entries.size(); ++i) {
    if (ws.Entries[i].Canvas != nullptr) FillWorkspaceRecord(records[i], ws.Entries[i].Canvas, static_cast<int32_t>(i));
    numbers.push_back(ws.Entries[i].Number);
  }
}

int CKTRsdiView::WriteLayout(const std::string &path) {
  std::vector<config::WorkspaceStoreRecord> records;
  std::vector<int32_t> numbers;
  BuildWorkspaceRecords(records, numbers);
  config::LayoutSession session = MakeSession();
  return config::SaveLayoutFile(path, records, numbers, Model(), session);
}

void CKTRsdiView::SignalAllItemsDirty() {
  config::ItemDirtyChange all;
  all.Change = 255;
  PipeHelper::SignalItemDirty(all);
}

void CKTRsdiView::PostToPanes(std::initializer_list<Pane> panes, uint32_t number, uintptr_t w, intptr_t l) {
  for (Pane p : panes)
    if (ui::IsWindow(Panes().Get(p))) ui::PostMsg(Panes().Get(p), number, w, l);
}

void CKTRsdiView::RebuildDeviceStates() {
  config::ConsoleModel &m = Model();
  elements::TargetStates &states = elements::CoreTargetStates();
  for (int32_t i = 0; i < m.Elements.SlotCount(); ++i) {
    config::ElementSlot *slot = m.Elements.Slot(i);
    if (slot != nullptr && slot->Type == config::kElementDevice) elements::BuildDeviceRuntime(m.Targets, *slot, states);
  }
  elements::RefreshLastConditions(m.Targets, states);
}

void CKTRsdiView::DestroyWorkspaces() {
  EndTextEdit();
  config::WorkspaceTable &ws = Model().Workspaces;
  building_ = true;
  shownCanvasWindow_.store(ui::kNoWindow);
  ws.ShownCanvas = nullptr;
  ws.ShownCanvasWindow = 0;
  // Each canvas writes its settings back as it goes; the store's reload
  // replaces them afterwards.
  for (config::WorkspaceEntry &e : ws.Entries) {
    delete e.Canvas;
    e.Canvas = nullptr;
    e.Window = 0;
  }
  if (tabs_ != nullptr)
    while (tabs_->count() > 0) tabs_->removeTab(0);
  tabColors_.clear();
  tabModes_.clear();
  building_ = false;
}

void CKTRsdiView::MakeShown(int32_t index) {
  config::WorkspaceTable &ws = Model().Workspaces;
  if (index < 0 || index >= ws.Count()) return;
  config::WorkspaceEntry &e = ws.Entries[static_cast<size_t>(index)];
  ws.ShownIndex = index;
  ws.ShownNumber = e.Number;
  ws.ShownCanvas = e.Canvas;
  ws.ShownCanvasWindow = e.Window;
  shownCanvasWindow_.store(e.Window);
  if (e.Canvas != nullptr) e.Canvas->show();
}

void CKTRsdiView::CreateDefaultWorkspace() {
  config::WorkspaceTable &ws = Model().Workspaces;
  building_ = true;
  ws.Entries.assign(1, config::WorkspaceEntry{});
  CreateWorkspaceWindow(0, 0, 1);
  MakeShown(0);
  tabs_->setCurrentIndex(0);
  building_ = false;
  ForceRelayout();
}

void CKTRsdiView::RebuildWorkspaces() {
  config::WorkspaceTable &ws = Model().Workspaces;
  std::vector<int32_t> numbers;
  const int32_t count = config::ReadWorkspaceCount();
  if (count >= 1) config::ReadWorkspaceNumbers(numbers, count);
  if (numbers.empty()) {
    CreateDefaultWorkspace();
    return;
  }
  building_ = true;
  ws.Entries.assign(numbers.size(), config::WorkspaceEntry{});
  ws.ShownNumber = 0;
  ws.ShownCanvas = nullptr;
  ws.ShownCanvasWindow = 0;
  for (size_t i = 0; i < numbers.size(); ++i) CreateWorkspaceWindow(numbers[i], static_cast<int32_t>(i), 0);
  tabs_->setCurrentIndex(0);
  // Each shown once, so that each lays itself out; then the first again.
  CWorkspace *previous = nullptr;
  for (int32_t i = 0; i < ws.Count(); ++i) {
    if (previous != nullptr) previous->hide();
    MakeShown(i);
    previous = ws.ShownCanvas;
    ForceRelayout();
  }
  if (previous != nullptr && previous != ws.Entries[0].Canvas) previous->hide();
  MakeShown(0);
  building_ = false;
}

// --- a person's edits, stored whole or refused -------------------------------------------

bool CKTRsdiView::StoredEdit(const std::string &what, const std::function<void()> &edit) {
  const int32_t shown = Model().Workspaces.ShownNumber;
  platform::registry::EditScope scope(what);
  edit();
  if (scope.Finish()) return true;
  ShowStoredDefinition(shown);
  showBox(this, platform::registry::RefusalText(scope.Refusal()));
  return false;
}

void CKTRsdiView::ShowRefusedEdit(const platform::registry::EditRefusal &refusal) {
  // The edit came from a widget's own input (a canvas's drag or key, a
  // grid's cell, a tab's label): the workspaces are built again once that
  // handler returned, then the box says why.
  // A menu or a dialog that is still up (its loop runs the timer too) may
  // belong to a canvas: the workspaces are built again once it is down.
  const std::string text = platform::registry::RefusalText(refusal);
  // On the way out (a text still being typed when the console closes) no
  // workspace is built again: the box says it before the console ends.
  if (closing_) {
    showBox(this, text);
    return;
  }
  auto show = std::make_shared<std::function<void()>>();
  *show = [this, text, show] {
    if (QApplication::activePopupWidget() != nullptr || QApplication::activeModalWidget() != nullptr) {
      QTimer::singleShot(50, this, *show);
      return;
    }
    ShowStoredDefinition();
    showBox(this, text);
    *show = nullptr;  // the lambda held itself
  };
  QTimer::singleShot(0, this, *show);
}

void CKTRsdiView::ShowStoredDefinition(int32_t shownNumber) {
  config::ConsoleModel &m = Model();
  // The workspace shown stays shown: found again by its number (a refused
  // edit may have added or removed tabs before it), else at its place.
  if (shownNumber < 0) shownNumber = m.Workspaces.ShownNumber;
  int32_t shown = m.Workspaces.ShownIndex;
  // Each workspace's edit history goes on with its new canvas: the refused
  // edit already took itself off it (CWorkspace::keepUndoForEdit). Its steps
  // name graph and element slots, so it is kept only while every stored
  // element comes back in the slot it had.
  std::map<int32_t, canvas::UndoRing> histories;
  for (config::WorkspaceEntry &e : m.Workspaces.Entries)
    if (e.Canvas != nullptr) histories.emplace(e.Number, e.Canvas->TakeUndoHistory());
  // A workspace the refused edit removed (and perhaps made anew under its
  // number, as removing the last one does) comes back with its own.
  for (auto &[number, history] : removedHistories_) histories.insert_or_assign(number, std::move(history));
  removedHistories_.clear();
  {
    // The canvases write their settings back as they go: those are the
    // screen's, not the store's, and are rolled back.
    platform::registry::EditScope dropped("");
    DestroyWorkspaces();
  }
  m.Targets = {};
  config::LoadTargetTable(m.Targets);
  m.Elements.FreeElementTable();
  m.Elements.ResetElementTable();
  m.Graphs = {};
  bool renumbered = false;
  config::LoadGraphsAndElements(m, &renumbered);
  RebuildWorkspaces();
  if (!renumbered) {
    for (config::WorkspaceEntry &e : m.Workspaces.Entries) {
      auto kept = histories.find(e.Number);
      if (e.Canvas != nullptr && kept != histories.end()) e.Canvas->GiveUndoHistory(std::move(kept->second));
    }
  }
  RebuildDeviceStates();
  for (int32_t i = 0; i < m.Workspaces.Count(); ++i)
    if (m.Workspaces.Entries[static_cast<size_t>(i)].Number == shownNumber) shown = i;
  if (shown > 0 && shown < m.Workspaces.Count()) {
    if (m.Workspaces.ShownCanvas != nullptr) m.Workspaces.ShownCanvas->hide();
    MakeShown(shown);
    tabs_->setCurrentIndex(shown);
  }
  PostToPanes({Pane::SideBar}, msg::MsgWorkspaceListChanged, static_cast<uintptr_t>(-1), -1);
  PostToPanes({Pane::BottomBar}, msg::MsgWorkspaceListChanged, 0, 0);
  PostToPanes({Pane::Logs, Pane::AlarmList, Pane::TargetList}, msg::MsgWorkspaceListChanged,
              static_cast<uintptr_t>(-1), -1);
  UpdateTabModeImages();
  ForceRelayout();
  update();
}

// --- Open and New -------------------------------------------------------------------

bool CKTRsdiView::MayDestroyWorkspaces(const char *caption, const char *text) {
  if (!HasWorkspaceContent()) return true;
  ui::MessageBoxOptions box;
  box.owner = this;
  box.caption = caption;
  box.text = text;
  box.style = ui::MB_YESNOCANCEL | ui::MB_ICONEXCLAMATION;
  box.html = true;
  const int answer = ui::ShowMessageBox(box).button;
  if (answer == ui::IDCANCEL) return false;
  // A Save As that did not save stops the caller too.
  return answer == ui::IDNO || SaveLayoutAs() == 0;
}

int CKTRsdiView::OpenLayout(const std::string &requested) {
  if (!MayDestroyWorkspaces("Warning (File Open)",
                            "All Workspaces will be <font color=red>Destroyed</font>,<br>would you like to save "
                            "all Workspaces first (Yes),<br>or would you like to destroy all workspaces without "
                            "saving (No)"))
    return 1;
  std::string path = requested;
  if (path.empty()) path = AskFile(false, "Network Layouts(*.ktd)", "ktd", {});
  RedrawViews();
  if (path.empty() || !usablePath(this, path)) return 1;
  WaitCursor wait;

  // The whole file is read and checked before anything is stopped or
  // destroyed. A file that fails says which file, which part and why, and
  // does not join the recent files.
  config::LayoutSession session = MakeSession();
  std::vector<uint8_t> data;
  config::LayoutContents contents;
  config::LayoutProblem problem;
  std::string failure;
  if (!config::ReadWholeFile(path, data)) {
    failure = "Load Failure, Could not open file '" + path + "'";
  } else {
    switch (config::ParseLayoutImage(data.data(), data.size(), config::SessionHomePath(session), contents, failure,
                                     &problem)) {
      case config::ParseResult::Ok: break;
      case config::ParseResult::UnknownVersion:
        failure = config::DescribeLayoutFailure(path, "Load Failure, Unknown file version", problem);
        break;
      case config::ParseResult::Failed:
        if (failure.empty()) failure = "Load Failure";
        failure = config::DescribeLayoutFailure(path, failure, problem);
        break;
    }
    if (!failure.empty()) failure += "\nNothing was loaded: the workspaces are as they were.";
  }
  if (!failure.empty()) {
    showError(this, failure);
    return 1;
  }

  config::ConsoleModel &m = Model();
  // The file's layout is stored whole (the definition, the back-end
  // actions, the layout file's name) while the running one stays on the
  // screen and polls: a store that refuses it (a full disk) changes
  // nothing, and the box says why and what to do. Aquirers an older file
  // starts at once are started once the store holds them.
  std::vector<int32_t> startAfter;
  session.Ui.StartAquirer = [&startAfter](int32_t aquirerId) { startAfter.push_back(aquirerId); };
  SetStatusText("Loading.... (Loading File)");
  ShowProgressPane(1, 9);
  SetProgress(1);
  loading_ = true;
  {
    platform::registry::EditScope edit("The layout of " + path);
    config::StoreLayout(contents, session);
    config::WriteLayoutFileName(path);
    if (!edit.Finish()) {
      loading_ = false;
      RemoveStatusPane(1);
      SetStatusText("");
      showBox(this, platform::registry::RefusalText(edit.Refusal()) +
                        "\nNothing was loaded: the workspaces are as they were and their polling goes on.");
      return 1;
    }
  }
  layoutFileName_ = path;
  if (AddRecentFile) AddRecentFile(path);

  SetStatusText("Loading.... (Stopping Aquirers)");
  // The maps are set up anew: the watch waits until the view has joined again.
  StopAquirerWatch();
  PipeHelper::StopAllThreads();

  SetStatusText("Loading.... (Cleaning Up)");
  {
    // The canvases write their settings back as they go: those of the
    // layout just replaced in the store are not kept.
    platform::registry::EditScope dropped("");
    DestroyWorkspaces();
  }
  CTargets::DestroyAllMaps();
  config::LoadNotificationList(m.Notifications);
  SetStatusText("Loading.... (Setting up Aquirers)");
  SetProgress(6);
  for (int32_t aquirerId : startAfter) PipeHelper::SignalThreadStart(aquirerId, 0);
  m.Targets = {};
  config::LoadTargetTable(m.Targets);

  SetStatusText("Loading.... (Setting up Graph Data)");
  SetProgress(7);
  m.Elements.FreeElementTable();
  m.Elements.ResetElementTable();
  m.Graphs = {};
  m.NotificGraphics = {};
  config::LoadGraphsAndElements(m);
  SetProgress(8);

  if (CTargets::Startup(static_cast<int32_t>(window_), 1) == 1) {
    failureShown_ = false;
    ShowAquirerFailure();
  }
  StartAquirerWatch();
  RebuildWorkspaces();
  RebuildDeviceStates();
  PostToPanes({Pane::SideBar}, msg::MsgWorkspaceListChanged, static_cast<uintptr_t>(-1), -1);
  PostToPanes({Pane::BottomBar}, msg::MsgWorkspaceListChanged, 0, 0);
  PostToPanes({Pane::Logs, Pane::AlarmList, Pane::TargetList}, msg::MsgWorkspaceListChanged,
              static_cast<uintptr_t>(-1), -1);
  StartAllThreads(m, Modes(), bandGraphId(), false);
  UpdateTabModeImages();
  RemoveStatusPane(1);
  loading_ = false;
  update();
  if (joined_) CTargets::StartupComplete();
  SignalAllItemsDirty();
  ui::PostMsg(window_, msg::MsgUpdatePositionPane, 0, 0);
  CTargets::ClientLog(LogInfo, "View: Layout %s opened, %i workspaces.", path.c_str(), m.Workspaces.Count());
  return 0;
}

void CKTRsdiView::NewLayout() {
  config::ConsoleModel &m = Model();
  if (!MayDestroyWorkspaces("Warning", "All Workspaces will be <font color=red>Destroyed</font>,\r\nWould you like "
                                       "to save all the Workspaces first (Yes),\r\nor would you like to destroy "
                                       "all Workspaces without saving (No)"))
    return;
  config::LoadNotificationList(m.Notifications);
  config::LoadNotificGraphicList(m.NotificGraphics);
  const auto backEnd = static_cast<int32_t>(m.Notifications.Ids.size());
  const auto frontEnd = static_cast<int32_t>(m.NotificGraphics.Entries.size());
  bool deleteActions = false, remember = false;
  if (backEnd > 0 || frontEnd > 0) {
    int32_t remembered = 0;
    config::ReadSettingDword("MsgBoxFileNewActionDel", remembered);
    if (remembered & 1) {
      deleteActions = (remembered & 2) != 0;
    } else {
      ui::MessageBoxOptions box;
      box.owner = this;
      box.caption = "Note";
      // One action is "There is 1 Action.", not "There are 1 Actions.".
      const int32_t count = backEnd + frontEnd;
      box.text = (count == 1 ? std::string("There is 1 Action.") : "There are " + std::to_string(count) + " Actions.") +
                 "<br>Would you like all Actions to be deleted as well?";
      box.style = ui::MB_YESNO | ui::MB_ICONQUESTION;
      box.html = true;
      box.checkText = ui::kRepeatCheckText;
      const ui::MessageBoxAnswer a = ui::ShowMessageBox(box);
      deleteActions = a.button == ui::IDYES;
      remember = a.checked;
    }
  }
  // The new layout is stored whole before anything on the screen or in the
  // polling changes: the definition's removal, the actions' (when asked)
  // and the one empty workspace that takes its place. A store that refuses
  // it keeps the running layout on the screen and polling, and says why.
  {
    platform::registry::EditScope edit("The new layout");
    if (remember) config::WriteSettingDword("MsgBoxFileNewActionDel", deleteActions ? 3 : 1);
    if (deleteActions) {
      for (int32_t id : std::vector<int32_t>(m.Notifications.Ids)) config::RemoveNotificationId(id);
      while (!m.NotificGraphics.Entries.empty()) config::DeleteFrontEndAction(m, m.NotificGraphics.Entries.back().Id);
      config::ClearNotificGraphicIds();
    }
    // The actions live outside Current and stay unless deleted above.
    config::DeleteCurrentKey();
    config::WriteWorkspaceList({0});
    config::WriteWorkspaceCount(1);
    if (!edit.Finish()) {
      config::LoadNotificationList(m.Notifications);
      config::LoadNotificGraphicList(m.NotificGraphics);
      showBox(this, platform::registry::RefusalText(edit.Refusal()) + "\nThe workspaces are as they were and their polling goes on.");
      return;
    }
  }
  WaitCursor wait;
  SetStatusText("New.... (Stopping All Targets)");
  ShowProgressPane(1, 3);
  SetProgress(1);
  // The maps are set up anew: the watch waits until the view has joined again.
  StopAquirerWatch();
  PipeHelper::StopAllThreads();
  {
    // The canvases write their settings back as they go: those of the
    // workspaces just removed from the store are not kept.
    platform::registry::EditScope dropped("");
    DestroyWorkspaces();
  }
  CTargets::DestroyAllMaps();
  // The targets New ended take their histories with them: no summary folder
  // stays behind under an id the next target made would be given.
  int ended = 0;
  for (int32_t id : ktcore::HistoryFolderIds()) ended += config::DropHistoryOfGoneTarget(id) ? 1 : 0;
  if (ended > 0) CTargets::ClientLog(LogInfo, "View: New ended the histories of %i targets.", ended);
  SetProgress(2);
  SetStatusText("Deleting Workspace.... (Setting Target Data)");

  m.Targets = {};
  config::LoadTargetTable(m.Targets);
  m.Elements.FreeElementTable();
  m.Elements.ResetElementTable();
  m.Graphs = {};
  config::LoadGraphsAndElements(m);
  if (CTargets::Startup(static_cast<int32_t>(window_), 1) == 1) {
    failureShown_ = false;
    ShowAquirerFailure();
  }
  StartAquirerWatch();
  CreateDefaultWorkspace();
  PostToPanes({Pane::BottomBar, Pane::SideBar}, msg::MsgWorkspaceListChanged, 0, 0);
  PostToPanes({Pane::Logs, Pane::AlarmList, Pane::TargetList}, msg::MsgWorkspaceListChanged,
              static_cast<uintptr_t>(-1), -1);
  // The new workspace's drawing settings (the default profile's) and its
  // title: a refusal here leaves it shown with the profile's settings, and
  // says so.
  StoredEdit("The new workspace's settings", [this, &m] {
    if (m.Workspaces.ShownCanvas != nullptr) m.Workspaces.ShownCanvas->SaveSettings();
    SaveWorkspaceList();
    WriteWorkspaceCount();
    SaveWorkspaceTitles();
  });
  UpdateTabModeImages();
  RemoveStatusPane(1);
  if (joined_) CTargets::StartupComplete();
  SignalAllItemsDirty();
  ui::PostMsg(window_, msg::MsgUpdatePositionPane, 0, 0);
}

// --- Save, Save As, Export, Import ------------------------------------------------------

int CKTRsdiView::SaveLayoutAs() {
  StoreTextEdit();
  const std::string path =
      AskFile(true, "Network Layouts(*.ktd);;All Files (*.*)", "ktd", layoutFileName_);
  if (path.empty() || !usablePath(this, path)) return 1;
  RedrawViews();
  WaitCursor wait;
  SetStatusText("Saving....");
  ShowAnimationPane(1);
  const int written = WriteLayout(path);
  RemoveStatusPane(1);
  // A file that was not written is not the current layout, and the caller
  // (Open, New) must not go on as if it were saved.
  if (written != 0) return 1;
  layoutFileName_ = path;
  platform::registry::KeepSetting("The layout file's name", [&] {
    if (AddRecentFile) AddRecentFile(path);
    config::WriteLayoutFileName(path);
  });
  return 0;
}

int CKTRsdiView::SaveLayout() {
  if (layoutFileName_.empty()) return SaveLayoutAs() != 0 ? 1 : 0;
  StoreTextEdit();
  ui::MessageBoxOptions box;
  box.owner = this;
  box.caption = "Warning";
  box.text = "You are about to save over file:<br>'<font color=#ff0000>" + ui::htmlEscape(layoutFileName_) +
             "</font>',<br> are you sure you wish to do this?";
  box.style = ui::MB_OKCANCEL | ui::MB_ICONEXCLAMATION;
  if (ui::AskWithDoNotAsk("MsgBoxSaveWarning", box, ui::DoNotAsk::SuppressOnly) != ui::IDOK) return 1;
  WaitCursor wait;
  SetStatusText("Saving....");
  ShowAnimationPane(1);
  const int written = WriteLayout(layoutFileName_);
  RemoveStatusPane(1);
  return written != 0 ? 1 : 0;
}

void CKTRsdiView::ExportShownWorkspace() {
  StoreTextEdit();
  const std::string path = AskFile(true, "Network Workspce(*.kte);;All Files (*.*)", "kte", {});
  if (path.empty() || !usablePath(this, path)) return;
  RedrawViews();
  WaitCursor wait;
  SetStatusText("Exporting Workspace....");
  ShowAnimationPane(1);
  config::ConsoleModel &m = Model();
  // The store brought up to the screen first, kept whole or said by name.
  platform::registry::KeepSetting("The shown workspace's graphs and elements", [&] {
    config::SaveGraphsAndElements(m);
    SignalAllItemsDirty();
  });
  config::WorkspaceStoreRecord record;
  FillShownWorkspaceRecord(record);
  config::LayoutSession session = MakeSession();
  config::ExportWorkspace(path, m.Workspaces.ShownNumber, record, m, session);
  RemoveStatusPane(1);
}

void CKTRsdiView::ImportWorkspaceCommand() {
  const std::string path = AskFile(false, "Network Workspace(*.kte)", "kte", {});
  if (path.empty()) return;
  RedrawViews();
  ImportWorkspaceFile(path);
}

int CKTRsdiView::ImportWorkspaceFile(const std::string &path) {
  if (!usablePath(this, path)) return 1;
  config::ConsoleModel &m = Model();
  WaitCursor wait;
  SetStatusText("Importing Workspace.... ");
  ShowProgressPane(1, 6);
  SetProgress(1);
  config::LayoutSession session = MakeSession();
  // A file of a version the reader does not know imports nothing: it adds no
  // workspace either.
  std::vector<uint8_t> data;
  config::ExportContents probe;
  std::string failure;
  if (config::ReadWholeFile(path, data) &&
      config::ParseExportImage(data.data(), data.size(), session.HomePath, probe, failure) ==
          config::ParseResult::UnknownVersion) {
    showError(this, "Import Failure, Unknown file version");
    RemoveStatusPane(1);
    return 1;
  }
  // The import is one edit: the shown workspace's state, the imported
  // workspace with its targets, graphs and elements, and the workspace
  // list. A store that refuses it (a full disk) keeps the workspaces as
  // they are stored, the shown one still shown, and says why.
  platform::registry::EditScope edit("The import of the workspace " + path);
  config::SaveGraphsAndElements(m);
  const int32_t number = FindFreeWorkspaceNumber();
  config::WorkspaceStoreRecord record;
  int result = config::ImportWorkspace(path, number, record, m, session);
  int32_t index = -1;
  if (result == 0) {
    index = AddWorkspaceEntry();
    building_ = true;
    CreateWorkspaceWindow(number, index, 0, &record);
    if (m.Workspaces.ShownCanvas != nullptr) m.Workspaces.ShownCanvas->SaveSettings();
    building_ = false;
    WriteWorkspaceCount();
    SaveWorkspaceList();
  }
  const bool stored = edit.Finish();
  RemoveStatusPane(1);
  if (!stored) {
    ShowStoredDefinition();
    showBox(this, platform::registry::RefusalText(edit.Refusal()));
    return 1;
  }
  if (result != 0) {
    CTargets::ClientLog(LogError, "View: %s was not imported; no workspace added.", path.c_str());
    return 1;
  }
  building_ = true;
  tabs_->setCurrentIndex(index);
  building_ = false;
  SignalAllItemsDirty();
  if (m.Workspaces.ShownCanvas != nullptr) m.Workspaces.ShownCanvas->setGeometry(CanvasRect());
  PostToPanes({Pane::SideBar, Pane::Logs, Pane::AlarmList, Pane::TargetList}, msg::MsgSelectionChanged,
              static_cast<uintptr_t>(-1), -1);
  RebuildDeviceStates();
  SelectShownWorkspace();
  return 0;
}

}  // namespace console
