// CPropertiesGrid: the console's property sheet, a two-column tree grid
// ("Property", "Value") showing one page at a time: the shown workspace's
// settings when nothing is selected, a graph with one group per target, an
// element (a device with its alarm and tracker groups), or in alarm-list
// mode one alarm or tracker target alone. The rows come from the page
// builders (property_pages.h).
//
// The page is a snapshot that the grid keeps current in place: the live
// refresh rewrites one target's live rows per refresh round, the change
// refreshes rewrite a target's group (rows of a new source type appended,
// rows of another removed, action groups synced), always on the same row
// objects. The target commands (copy, cut, paste, delete, add) act on the
// selected group row or the shown graph or device through the hooks the
// host installs; the command state says which of them apply.
// GUI thread only.
#pragma once

#include <QBasicTimer>

#include <functional>

class QMenu;
class QContextMenuEvent;
#include <map>
#include <set>
#include <string>
#include <vector>

#include "console/grids/grid_edit.h"
#include "console/grids/properties/property_pages.h"
#include "console/grids/super_grid_ctrl.h"

namespace console {

class CPropertiesGrid;

// The grid's context menu: the standard menu "Copy" 8200, "Cut" 8201,
// "Paste" 8202, "Delete" 8203 and (outside alarm-list mode) "Add" 8204, or
// on the action rows of an alarm group "Delete Action" 8203 and "Add Action"
// 8204; each enabled by its flag and greyed otherwise. The actions carry
// their ids as data. The caller runs and deletes it.
struct PropertyMenuFlags {
  bool Copy = false, Cut = false, Paste = false, Delete = false, Add = false;
  bool ActionMenu = false;
  bool AlarmList = false;
  bool FenceAlarm = false;  // a target on a fence controller's cell: "Edit Fence Alarm" (8903)
};
QMenu *BuildPropertyMenu(QWidget *parent, const PropertyMenuFlags &flags);

// What the grid needs of the rest of the console. Every member may be left
// empty: the operation it serves then does nothing.
struct PropertyGridHooks {
  // The shown workspace's page source; false while no workspace is shown.
  std::function<bool(properties::WorkspacePageSource &)> Workspace;
  // The target ids of a graph's plot window in its order; false when the
  // graph has no plot window.
  std::function<bool(int32_t graph, std::vector<int32_t> &ids)> PlotTargets;
  // May the operator edit (the edit lock)?
  std::function<bool()> EditAllowed;
  // Target operations (console services).
  std::function<void(int32_t targetId)> CopyTarget;
  std::function<void(int32_t targetId)> RemoveTarget;
  // Pastes the clipboard as new targets of the graph or device: 0 with the
  // new ids, non-zero when the clipboard is empty.
  std::function<int(int32_t graph, int32_t element, std::vector<int32_t> &ids)> Paste;
  std::function<void(int32_t graph)> RebuildPlot;
  // Runs the add-target wizard of a graph: 0 when a target was added.
  std::function<int(int32_t graph)> AddGraphTarget;
  // Runs the add-alarm wizard for a host: 0 when OK.
  std::function<int(const std::string &host)> AddAlarm;
  std::function<void(int32_t element)> CollectDeviceTargets;
  std::function<void()> InvalidateWorkspace;
  // The map reference point being picked: 1, 2, or -1 none.
  std::function<int32_t()> PickedReference;
  // An action taken off / the action pick sheet for a target.
  std::function<void(int32_t position, int32_t targetId)> DetachAction;
  std::function<void(int32_t targetId)> AttachActions;
  // The fence alarm edit wizard for a target (command 8903).
  std::function<void(int32_t targetId)> EditFenceAlarm;
  // The check cells: a device's dashing (bit 0 of its SubType, stored and
  // signalled) and the shown workspace's default dashing (in memory).
  std::function<void(int32_t element, bool dashingOff)> SetElementDashing;
  std::function<void(bool dashingOff)> SetDefaultDashing;
  // The map reference point about to be picked (1, 2 or -1).
  std::function<void(int32_t reference)> SetPickedReference;
  // The SNMP community known for a host.
  std::function<std::string(const std::string &host)> HostCommunity;
  // An edit ended with a new text on a row: stores it. True when it was
  // taken (the row is then rewritten from what was stored); false leaves
  // the row showing the stored value again.
  std::function<bool(CPropertiesGrid &grid, CSuperGridCtrl::CTreeItem *row, const GridEditItem &item)> Commit;
  // Tells the operator something (a message box).
  std::function<void(const std::string &text)> Tell;
};

class CPropertiesGrid : public CSuperGridCtrl {
 public:
  // Command state bits.
  static constexpr uint32_t kCanCopyTarget = 1;   // copy, cut, delete
  static constexpr uint32_t kCanPasteTarget = 2;  // paste
  static constexpr uint32_t kCanAddTarget = 4;    // add
  static constexpr int kMaxGraphTargets = 4;

  explicit CPropertiesGrid(QWidget *parent = nullptr);

  // Empties the grid and builds the page of the selection: in alarm-list
  // mode the alarm page of `targetId`; else a graph (element -1), an
  // element (graph -1), the workspace (both -1); both set: nothing.
  // `overview` gives the target ids of an overview's graph (empty: none).
  using OverviewTargets = std::function<std::vector<int32_t>()>;
  void ShowProperties(int32_t graph, int32_t element, OverviewTargets overview = {}, int32_t targetId = -1,
                      bool alarmList = false);
  // Called after a group of the page was opened or the page opened out
  // (Flat View): the rows whose texts the grid's host may make room for.
  std::function<void()> PageShown;
  // Builds the shown page again from the tables (MsgRefillProperties).
  void Rebuild();
  // Rewrites every shown row from the tables, in place (same row objects).
  void ResyncPage();
  int32_t ShownElement() const { return element_; }
  int32_t ShownGraph() const { return graph_; }
  int32_t ShownAlarmTarget() const { return alarmTarget_; }
  bool AlarmListMode() const { return alarmList_; }
  bool OverviewMode() const { return static_cast<bool>(overview_); }

  // --- rows -----------------------------------------------------------------------------------
  // The group row of a target, or null.
  CTreeItem *FindTargetRow(int32_t targetId) const;
  // The first row below a target's group row whose label matches without
  // regard to case, or null.
  CTreeItem *FindTargetFieldRow(int32_t targetId, const std::string &label) const;
  // The first row with this label (exact) at or below `from` (null: all
  // roots), pre-order.
  CTreeItem *FindRow(const std::string &label, CTreeItem *from = nullptr) const;
  // The value text of a row.
  std::string ValueOf(CTreeItem *row) const;
  std::string LabelOf(CTreeItem *row) const;
  // The target id a row belongs to (its group's), -1 none.
  int32_t TargetOfRow(CTreeItem *row) const;
  // The position n of the action group ("Action Name (n)") a row is in, -1 none.
  int32_t ActionIndexOfRow(CTreeItem *row) const;
  // The colour editor's last choice (message 5699), shared by all property grids.
  static uint32_t PickedColour();

  // --- command state and target commands ---------------------------------------------------
  uint32_t CommandState() const { return commandState_; }
  void UpdateCommandState(CTreeItem *row);
  // Recomputes the command state from the selected row.
  void RefreshPage();
  // Called whenever the command state was recomputed.
  std::function<void()> OnCommandStateChanged;
  void OnCopyTarget();
  void OnCutTarget();
  void OnPasteTarget();
  void OnDeleteTarget();
  void OnAddTarget();
  void CopyTarget(int32_t targetId);
  void CutTarget(int32_t targetId);
  void DeleteTarget(int32_t targetId);
  void PasteTargets(int32_t graph, int32_t element);
  // The context menu at a screen point for the selected row (nothing under
  // the lock-down or without a selected row); the command chosen, 0 none.
  int OnContextMenu(const QPoint &globalPos);
  // Picks the context menu's command (tests stand in for the operator); unset:
  // the menu runs modally.
  std::function<int(QMenu &menu)> MenuChooser;
  int AddTargetOrAlarm(int32_t graph, int32_t element);

  // --- refreshes ---------------------------------------------------------------------------------
  // One round of the live refresh (the host's MsgRefreshLists).
  void RefreshNextLiveValue();
  int32_t LiveRefreshPosition() const { return livePosition_; }
  // A graph target's group rewritten: 0, 1 when it has no group or the
  // graph has no plot window.
  int RefreshTargetValues(int32_t targetId);
  // An alarm or tracker target's group rewritten, or added when missing.
  void FillTargetDetails(int32_t targetId);
  void RefreshTargetLiveRows(int32_t targetId);
  void RefreshStatusRow(int32_t targetId);
  void RefreshTrackerRows(int32_t targetId);
  // The group row shows the target's new number and is found by it.
  void SetTargetTitleNumber(int32_t targetId, int32_t number);
  // The graph page's values rewritten from the graph's record.
  void RefreshGraphValues(int32_t graph);
  // 1 for an unknown id; else the target's group rewritten where shown, 0.
  int ShowTargetByIndex(int32_t targetId);
  // Alarm targets of the shown device using the action: rewritten.
  int RefreshGraphTargets(int32_t actionId, int backEnd);
  void RefreshElementAddress(int32_t element);
  // The "Point" row of the reference point being picked (1 or 2).
  void RefreshReferencePoints();
  void RefreshWorkspaceSize();
  void RefreshWorkspacePosition();
  // The change messages (6091 to 6094) as the host relays them; the result.
  intptr_t OnTargetMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

  void SetModel(const config::ConsoleModel *model) { model_ = model; }
  void SetLiveSource(properties::LiveSource live) { live_ = std::move(live); }
  void SetHooks(PropertyGridHooks hooks) { hooks_ = std::move(hooks); }
  // Timer 100 (30 ms), running while the page has target groups: each tick
  // repaints the value cells changed since the last one.
  static constexpr int kRefreshTimerPeriod = 30;
  bool RefreshTimerActive() const { return refreshTimer_.isActive(); }

 protected:
  int GetItemImage(CTreeItem *node) override;
  CItemInfo *CopyItemInfo(CItemInfo *info) override;
  QPixmap CreateDragImageFor(int row) override;
  void BeginCellEdit(Qt::KeyboardModifiers keys, const QPoint &point, const GridHitTest &hit,
                     bool afterImage) override;
  void NodeGone(CTreeItem *node) override;
  bool OnReturnKey() override;
  // The names column widened to the rows an expand shows.
  bool OnItemExpandedHook(CTreeItem *node, int row) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void OnColorPicked(int row, int column, uint32_t colour) override;
  void OnEndLabelEdit(const GridEditItem &item) override;
  uint32_t GetFocusCellColor() override { return 0x000000C0; }
  void timerEvent(QTimerEvent *event) override;

 private:
  void toggleCheck(CTreeItem *node);
  void openButton(CTreeItem *node, int row, int column);
  void openSpin(CTreeItem *node, int row, int column);

  // Inserts a row with its subtree under `parent` (null: as a root); rows
  // deeper than `showDepth` (the row itself at `depth`) start hidden.
  CTreeItem *insertRows(const properties::PropertyRow &row, CTreeItem *parent, int showDepth, int depth,
                        bool top = false);
  // Rewrites a row's value cell; only a real change marks it for repainting.
  void applyRow(CTreeItem *node, const properties::PropertyRow &row);
  void markChanged(CTreeItem *node);
  void repaintValueCell(CTreeItem *node);
  // Rewrites `node`'s subtree from `fresh`: rows matched by label (without
  // case) are rewritten, missing rows appended, rows `fresh` lacks deleted.
  // With `only`, only rows with those labels are rewritten (nothing added
  // or deleted).
  void syncRows(CTreeItem *node, const properties::PropertyRow &fresh, const std::set<std::string> *only);
  // The target's group as the builders make it now (null: unknown target).
  std::unique_ptr<properties::PropertyRow> freshGroup(int32_t targetId, int kind) const;
  // The shown page as the builders make it now.
  std::unique_ptr<properties::PropertyRow> freshPage() const;
  // Kind of the group a row heads: 0 graph target, 1 alarm, 2 coordinates, -1 none.
  int groupKind(CTreeItem *group) const;
  CTreeItem *selectedNode() const;
  int32_t selectedTargetId() const;
  std::vector<int32_t> graphTargets(bool &havePlot) const;
  bool editAllowed() const { return !hooks_.EditAllowed || hooks_.EditAllowed(); }
  void unregisterTarget(int32_t targetId);

  const config::ConsoleModel *model_ = nullptr;
  properties::LiveSource live_;
  PropertyGridHooks hooks_;
  OverviewTargets overview_;
  int32_t element_ = -1;
  int32_t graph_ = -1;
  // The row whose edit is being stored; cleared when the row is removed meanwhile.
  CTreeItem *committing_ = nullptr;
  int32_t alarmTarget_ = -1;
  bool alarmList_ = false;
  int32_t livePosition_ = 0;
  uint32_t commandState_ = 0;
  std::map<int32_t, CTreeItem *> targetRows_;  // target id -> group row
  QBasicTimer refreshTimer_;                    // timer 100
  std::set<CTreeItem *> changedCells_;          // value cells to repaint at its next tick
};

}  // namespace console
