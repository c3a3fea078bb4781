// CThreadGrid: the aquirer / target list. One row per target of the
// console's target table that passes the show flags and the workspace
// filter, with the live state and mode of its aquirer, the time kept with
// its alarm information and its info text from the core library. In tree
// view each aquirer's master target is a top-level row with the aquirer's
// other targets under it, so the top level reads as the list of aquirers.
//
// The actions (stop, start, reload, restart, immediate check, delete) work
// on the aquirers of the multi-selection: a click selects a row (Shift
// toggles it into the selection) and a drag with the left button held
// selects the rows it passes. Under the edit lock-down only the immediate
// check is offered.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "console/config/console_model.h"
#include "console/elements/target_states.h"
#include "console/grids/super_grid_ctrl.h"
#include "console/panes/thread_rows.h"

class QMenu;

namespace console {

struct ThreadGridServices {
  config::ConsoleModel *Model = nullptr;
  // The core library's answers (default: this process' core).
  elements::TargetStates *States = nullptr;
  std::function<panes::WorkspaceNames()> Workspaces;
  std::function<bool()> EditAllowed;
  // Requests to the aquirer app; Start starts in the mode its workspaces ask.
  std::function<void(int32_t aquirerId)> Stop;            // 2
  std::function<void(int32_t aquirerId)> Start;           // StartThreadWithViewMode
  std::function<void(int32_t aquirerId)> Reload;          // 4
  std::function<void(int32_t aquirerId)> Restart;         // 5
  std::function<void(int32_t aquirerId)> ImmediateCheck;  // 11
  // The stored targets of an aquirer (its "Thread%iTargetIDs").
  std::function<std::vector<int32_t>(int32_t aquirerId)> AquirerTargets;
  // Takes a target off its graphs and its aquirer (only while the view exists).
  std::function<void(int32_t targetId)> RemoveTarget;
  // A confirmation box with its do-not-ask setting: true for OK.
  std::function<bool(const std::string &boxName, const std::string &html)> Confirm;
};

class CThreadGrid : public CSuperGridCtrl {
 public:
  // Context menu commands.
  static constexpr int kStop = 32839, kStart = 32840, kReload = 32841, kRestart = 32842, kDelete = 32843,
                       kImmediateCheck = 32950;

  explicit CThreadGrid(QWidget *parent = nullptr);

  void SetServices(ThreadGridServices services) { services_ = std::move(services); }
  ThreadGridServices &Services() { return services_; }

  bool TreeView = true;
  panes::ThreadFilter Filter;  // show flags and the workspace filter
  int32_t SortColumn = 0;
  bool SortAscending = true;

  void LoadWorkspaceList();
  const panes::WorkspaceNames &WorkspaceList() const { return workspaces_; }
  // Empties the grid and fills it for a workspace (-1 all).
  void FillGrid(int32_t workspace);
  // Refreshes the row of one target, adding it when missing.
  void UpdateTargetRow(int32_t targetId, bool showNow);
  // The refresh round's step for one target: its row rewritten only when
  // the live state it shows (aquirer state and mode, alarm time, info text)
  // or its device name changed; added as UpdateTargetRow adds it when
  // missing.
  void RefreshTargetRow(int32_t targetId);
  // Starts a round of RefreshTargetRow: device names and workspace names
  // are read again.
  void StartRefreshRound();
  // A whole round: RefreshTargetRow for every target, in table order.
  void RefreshAllRows();
  // 0 when the row went, 1 when there was none.
  int RemoveTargetRow(int32_t targetId);
  CTreeItem *FindTargetRow(int32_t targetId) const;
  int32_t TargetIdOf(const CTreeItem *node) const;

  struct ActionStates {
    bool Stop = false, Start = false, Reload = false, Restart = false, ImmediateCheck = false, Delete = false;
  };
  // The actions that fit the selected aquirers.
  ActionStates GetAquirerActionStates();
  // The aquirers of the multi-selection, each once, in the order met.
  std::vector<int32_t> SelectedAquirers() const;
  void StopSelected();
  void StartSelected();
  void ReloadSelected();
  void RestartSelected();
  void ImmediateCheckSelected();
  void DeleteSelected();
  // Removes the selected row with its subtree.
  void DeleteSelectedRow();

  QMenu *BuildContextMenu(QWidget *parent);
  int OnContextMenu(const QPoint &globalPos);
  std::function<int(QMenu &menu)> MenuChooser;
  void OnColumnClick(int column);
  // MsgReselectRow (posted to itself after a deletion).
  intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

 protected:
  // The row's own image (its aquirer type's), set when the row was made;
  // a row without one shows the tree default: 0 open parent, 1 collapsed
  // parent, 2 leaf.
  int GetItemImage(CTreeItem *node) override;
  QPixmap CreateDragImageFor(int row) override;
  void BeginCellEdit(Qt::KeyboardModifiers keys, const QPoint &point, const GridHitTest &hit,
                     bool afterImage) override;
  void SelectionChanged() override;
  void NodeGone(CTreeItem *node) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  // The row's live state; the newest sample's stamp only when asked.
  panes::ThreadLive liveOf(const config::TargetRecord &r, bool newestStamp = false) const;
  elements::TargetStates &states() const;
  const config::TargetRecord *record(int32_t targetId) const;
  std::string hostText(const config::TargetRecord &r) const;
  void applyRow(CTreeItem *node, const panes::ThreadRow &row);
  void postSelection(CTreeItem *node);
  // A new row for a target (under `master`, or a root without one), kept
  // in the id index.
  CTreeItem *addRow(CTreeItem *master, const panes::ThreadRow &row, int32_t targetId, bool show,
                    const panes::ThreadLive &live, const std::string &host);
  // Writes a row's texts and remembers the live state they show.
  void writeRow(CTreeItem *node, const panes::ThreadRow &row, int32_t targetId, const panes::ThreadLive &live,
                const std::string &host);
  bool editAllowed() const { return !services_.EditAllowed || services_.EditAllowed(); }

  ThreadGridServices services_;
  panes::WorkspaceNames workspaces_;
  // What a row shows of the live state.
  struct RoundHost {
    std::string Text;
    uint64_t Hash = 0;
    uint64_t Round = 0;  // the refresh round it was read in
  };
  struct ShownLive {
    int State = 0;
    uint32_t Mode = 0;
    int64_t AlarmTime = 0;
    uint64_t InfoHash = 0, HostHash = 0;  // of the info text and the device name shown
    std::string RawHost;                  // the record's host text
  };
  // The row of each target id, kept as rows come and go (a refresh reads
  // one row per target and must not walk the whole tree for it), with the
  // live state it was written with (`Written` false: write it again).
  struct RowEntry {
    CTreeItem *Node = nullptr;
    // The node's row, kept beside it: a round writes the row's cells
    // without reading the node (the grid never gives a node another row).
    CItemInfo *Info = nullptr;
    bool Written = false;
    ShownLive Shown;
    RoundHost *Host = nullptr;  // the device name of Shown.RawHost (null: not looked up)
  };
  // By target id (ids are the store's small dense numbers).
  std::vector<RowEntry> byId_;
  RowEntry *entryOf(int32_t targetId);
  // Asks for the memory a refresh round reads for the targets after the
  // `i`th record.
  // `writing`: the rows are changing (the row before was written).
  void prefetchRound(const std::vector<config::TargetRecord> &records, size_t i, bool writing) const;
  bool rowWritten_ = false;  // the last refreshed row was written
  // RefreshTargetRow for the record `r` itself (a round walks the table).
  void refreshRow(const config::TargetRecord &r);
  // The nodes on screen while RefreshAllRows runs, sorted by address: a
  // written row is asked to repaint only when it is one of them, without
  // reading its node for its row number (the rows do not move while only
  // cells are written; a row added on the way ends this, `roundShown_`
  // false).
  std::vector<const CTreeItem *> roundOnScreen_;
  bool roundShown_ = false;
  // Asks for the repaint of a written row.
  void repaintWritten(CTreeItem *node);
  panes::ThreadLive roundLive_;  // the states a refresh writes a row from (its text kept between rows)
  std::string unitsInfo_;        // an info text shown in its target's units (ResultInUnits)
  // Notes the live state a row now shows.
  void remember(RowEntry &entry, int32_t targetId, const panes::ThreadLive &live, const std::string &host);
  // Device names by host, each read again once a refresh round (when a row
  // of the round first needs it); rows keep a pointer to theirs, so a round
  // looks no host up by its text.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, RoundHost, TextHash, std::equal_to<>> roundHosts_;
  uint64_t round_ = 0;
  // The device name of the host a row was written with (`r` its record),
  // as read in this round.
  const RoundHost &roundHost(RowEntry &entry, const config::TargetRecord &r);
  CTreeItem *lastSelected_ = nullptr;
  bool inSelection_ = false;
  int hotAnchor_ = -1;
  int hotDirection_ = 0;
  bool dragging_ = false;
};

}  // namespace console
