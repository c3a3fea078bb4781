// CAlarmListGrid: the grid of alarm targets, the operator's to-do list. Every
// alarm target of the console's target table (one workspace's or all) is a
// row with its live condition (status, duration, attempts, last try, info)
// and, in the full layouts, its settings. Rows are grouped under one row per
// host (the tree) or listed flat with a Host column first; any column sorts.
//
// The grid is a widget taking its model and services (AlarmGridServices), so
// any window can hold one: the alarm list window does, and so can the bottom
// bar. Its owner relays the target messages (6092 to 6094) and calls
// RefreshNextRow on every MsgRefreshLists: one row is refreshed per call.
// With ProblemsOnly set, a row that an alarm notification finds OK leaves 10
// seconds later (one QTimer per target).
//
// In the full layouts the cells edit the target in place: every accepted
// edit is stored, its aquirer signalled and the view told, with the grid as
// sender. Every editing entry point (cell editors, the context menu's target
// commands, the Delete key, the owner's tool bar commands) needs both
// CommandsEnabled and the edit right.
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/config/console_model.h"
#include "console/grids/super_grid_ctrl.h"
#include "console/panes/alarm_rows.h"

class QMenu;
class QTimer;

namespace console {

// What the grid needs of the rest of the console. Members left empty do
// nothing (a query answers no).
struct AlarmGridServices {
  config::ConsoleModel *Model = nullptr;
  // The live state of a target (default: the core library of this process).
  std::function<void(const config::TargetRecord &, TargetStateInfo &)> State;
  // The open workspaces in the view's tab order.
  std::function<panes::WorkspaceNames()> Workspaces;
  // The edit right (the edit lock-down's check of right bit 1).
  std::function<bool()> EditAllowed;
  // The aquirer's state (1 running, 4 not running, ...).
  std::function<int(int32_t aquirerId)> ThreadState;
  // Requests to the aquirer app.
  std::function<void(int32_t aquirerId)> Reload;          // 4
  std::function<void(int32_t aquirerId)> Restart;         // 5
  std::function<void(int32_t aquirerId)> ImmediateCheck;  // 11
  std::function<void(int32_t targetId)> ItemDirty;        // 16, a target, change 0
  // Writes a target record to the store: true when it was taken.
  std::function<bool(int32_t targetId, config::TargetRecord &record)> WriteTarget;
  // Sends a message to the view (only while it exists).
  std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)> SendToView;
  // The devices whose address or name is the target's host: their targets
  // collected again and their state refreshed.
  std::function<void(int32_t targetId)> RefreshDevicesOfTarget;
  // Target operations.
  std::function<void(int32_t targetId)> CopyTarget;
  std::function<void(int32_t targetId)> RemoveTarget;
  std::function<bool()> ClipboardHasTargets;
  // Pastes the clipboard as new targets of a host on a workspace: 0 with the new ids.
  std::function<int(const std::string &host, int32_t workspace, std::vector<int32_t> &ids)> Paste;
  std::function<void(const std::string &host, int32_t workspace)> AddAlarm;
  // The shown workspace's number (-1 none) and the centring of one of its elements.
  std::function<int32_t()> ShownWorkspace;
  std::function<void(int32_t element)> CenterOnItem;
  // A confirmation box with its do-not-ask setting "Setting-<name>": true for OK.
  std::function<bool(const std::string &boxName, const std::string &html)> Confirm;
  // The type change wizard (wizard numbering 0 SNMP ... 4 Module-Remote): true on OK.
  std::function<bool(int32_t targetId, int typeIndex, const std::string &host, const std::string &community)>
      RunTypeWizard;
  // The SNMP community known for a host.
  std::function<std::string(const std::string &host)> HostCommunity;
  // The fence wizards: the alarm edit wizard for a target (8903) and the
  // add-energizer wizard without a controller (8214).
  std::function<void(int32_t targetId)> EditFenceAlarm;
  std::function<void()> AddEnergizer;
};

class CAlarmListGrid : public CSuperGridCtrl {
 public:
  explicit CAlarmListGrid(QWidget *parent = nullptr);
  ~CAlarmListGrid() override;

  void SetServices(AlarmGridServices services);
  const AlarmGridServices &Services() const { return services_; }

  // The owner's switches; after changing them it clears the rows and fills again.
  bool FlatList = false;
  bool FullColumns = true;
  bool ProblemsOnly = true;
  bool CommandsEnabled = false;
  int32_t WorkspaceFilter = -1;
  int32_t SortColumn = -1;      // flat numbering, -1 none
  bool SortAscending = true;
  int32_t SelectionKind = 0;    // 0 nothing, 1 a target row, 2 a host row

  int32_t TargetIdColumn() const { return targetIdColumn_; }
  int32_t RoundRobinRow() const { return roundRobin_; }
  const panes::WorkspaceNames &WorkspaceList() const { return workspaces_; }

  // Re-reads the workspace names (before the first fill and after workspaces changed).
  void LoadWorkspaceNames();
  // Empties the grid (rows and tree).
  void Clear();
  // Rebuilds columns and rows for a workspace (-1 all) into an empty grid.
  void Fill(int32_t workspace);
  // Adds the row of a target (ignored when unknown or filtered out).
  void AddTargetRowById(int32_t targetId);
  // Re-reads one target: adds, rewrites or removes its row. `okTimer`: an
  // alarm notification caused the call (an OK row then leaves 10 s later).
  void RefreshTargetRow(int32_t targetId, bool okTimer);
  // Refreshes the next row in turn (one per MsgRefreshLists).
  void RefreshNextRow();
  // Told after a refresh rewrote a target's row with a new state (the
  // owner's pane that shows the target follows it).
  std::function<void(int32_t targetId)> OnRowStateChanged;
  // 0: every Workspace cell formatted again; 1: every row's texts written
  // again (full layouts only).
  void UpdateAllRows(int mode);
  void RemoveTargetRowById(int32_t targetId);
  // The row of a target (root or below), null when none.
  CTreeItem *FindTargetRow(int32_t targetId) const;
  // The target id of a row, -1 when it has none (host rows).
  int32_t TargetIdOf(const CTreeItem *node) const;
  // The target messages an owner relays (6092, 6093, 6094); the result.
  intptr_t OnTargetMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
  // A click on a column header (the header does it; tests may call it).
  void OnColumnClick(int column);

  // The OK timers: the one of a target runs, its period; its end.
  bool OkTimerRunning(int32_t targetId) const;
  int OkTimerInterval(int32_t targetId) const;
  void OnOkTimer(int32_t targetId);

  // --- editing, menu and commands ------------------------------------------------------------
  // The commands of the context menu and of an owner's tool bar, on the
  // selected row. Each needs CommandsEnabled and the edit right.
  void CopySelected();
  void CutSelected();
  void DeleteSelected();
  void PasteOnSelected();
  void AddAlarmForSelected();
  void CopyTarget(int32_t targetId);
  void CutTarget(int32_t targetId);
  void DeleteTarget(int32_t targetId);
  void PasteTargets(const std::string &host, int32_t workspace);
  void AddAlarm(const std::string &host, int32_t workspace);
  // The context menu: "Copy" 8200, "Cut" 8201, "Paste" 8202, "Delete" 8203,
  // "Add" 8204, separator, "Reload" 8205, "Immediate Check" 8206, separator,
  // "Edit Fence Alarm" 8903 (a target on a fence controller's cell), "Add
  // Energizer" 8214; built for
  // the selected row, run at a screen point; the command chosen, 0 none.
  QMenu *BuildContextMenu(QWidget *parent);
  int OnContextMenu(const QPoint &globalPos);
  // Picks the context menu's command (tests stand in for the operator);
  // unset: the menu runs modally.
  std::function<int(QMenu &menu)> MenuChooser;
  // The script the script browse wizard chose for the selected row's
  // target (5689, handed on by the browse editor).
  void OnScriptTargetChosen(const ScriptSelection &chosen);
  // The end of an in-cell edit (what the editors report; the commit runs).
  void EndEdit(const GridEditItem &item) { OnEndLabelEdit(item); }
  // The double-click on the selected row: its device centred on the shown
  // workspace when the target is on it.
  void CenterSelected();

 protected:
  int GetItemImage(CTreeItem *node) override;
  uint32_t GetFocusCellColor() override;
  CItemInfo *CopyItemInfo(CItemInfo *info) override;
  QPixmap CreateDragImageFor(int row) override;
  void BeginCellEdit(Qt::KeyboardModifiers keys, const QPoint &point, const GridHitTest &hit,
                     bool afterImage) override;
  bool OnReturnKey() override;
  void NodeGone(CTreeItem *node) override;
  void OnEndLabelEdit(const GridEditItem &item) override;
  void keyPressEvent(QKeyEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

 private:
  const config::TargetRecord *record(int32_t targetId, int32_t *index = nullptr) const;
  const config::TargetRecord *masterOf(const config::TargetRecord &r) const;
  std::string hostText(const std::string &host) const;
  TargetStateInfo stateOf(const config::TargetRecord &r) const;
  // The host rows of a fill by their text in lower case.
  using HostRows = std::unordered_map<std::string, CTreeItem *>;
  // Adds a target's row (under its host's row in tree view, added when
  // missing). A fill hands in the state and host text it read and its host
  // rows; without them they are read and the roots searched.
  void addTargetRow(const config::TargetRecord &r, int32_t index, bool show,
                    const TargetStateInfo *knownState = nullptr, const std::string *knownHost = nullptr,
                    HostRows *hosts = nullptr);
  void applyRow(CTreeItem *node, const panes::AlarmRow &row);
  // Re-reads one target as RefreshTargetRow does. In the refresh round
  // (`round`) a row whose live state reads as when it was last written
  // keeps its texts: its settings change only through the target messages,
  // which rewrite the row.
  void refreshRow(int32_t targetId, bool okTimer, bool round, CTreeItem *known = nullptr);
  // The live state a target's row was last written with.
  struct ShownState {
    TargetStateInfo State;  // its Info pointer left null
    std::string Info;
  };
  void rememberState(int32_t targetId, const TargetStateInfo &state);
  bool showsState(int32_t targetId, const TargetStateInfo &state) const;
  void removeTargetRow(CTreeItem *node);
  void hostChange(int32_t targetId);
  CTreeItem *findHostRow(const std::string &text) const;
  void killOkTimer(int32_t targetId);
  // Every node in display order (each root, then its subtree in pre-order).
  const std::vector<CTreeItem *> &allNodes() const;
  bool commandsAllowed() const;
  void postToParent(uint32_t message, uintptr_t wParam, intptr_t lParam);
  void sendToView(uint32_t message, uintptr_t wParam, intptr_t lParam);
  // Editing.
  bool commonSave(config::TargetRecord &r, uint32_t message = 0);
  bool writeAndCopy(config::TargetRecord &r);
  // The "Invalid Number" balloon over a cell whose typed text was refused.
  void refuseNumber(CTreeItem *node, int column);
  void hostTestToggle(CTreeItem *node);
  void commitHostRow(CTreeItem *node, const std::string &text);
  bool commitTargetCell(CTreeItem *node, int column, const GridEditItem &item);
  void runTypeWizard(int32_t targetId, const std::string &chosen);
  // Host and workspace for Paste and Add from the selected row (a host row:
  // its first target row); false when there is no known target.
  bool pasteTarget(CTreeItem *node, std::string &host, int32_t &workspace) const;

  AlarmGridServices services_;
  panes::WorkspaceNames workspaces_;
  int32_t targetIdColumn_ = 17;
  int32_t roundRobin_ = 0;
  std::map<int32_t, std::unique_ptr<QTimer>> okTimers_;
  int okDelayMs_ = 10000;
  // Target rows by id, and the node order, kept as rows come and go.
  std::unordered_map<int32_t, CTreeItem *> byId_;
  std::unordered_map<int32_t, ShownState> shown_;
  mutable std::vector<CTreeItem *> order_;
  mutable std::vector<int32_t> orderIds_;  // the target id of each node of order_ (-1 none)
  mutable bool orderDirty_ = true;
};

}  // namespace console
