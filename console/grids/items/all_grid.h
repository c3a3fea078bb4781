// CAllGrid: the side bar's items tree ("All" tab). One root, the shown
// workspace, in one of two views:
// - by category: "Graphs" (a row per graph of the workspace) and "Elements"
//   with the four categories "Network Connection", "Device", "Internet
//   Cloud" and "Text" (a row per element);
// - by network: the workspace's networks (network connections with an
//   address and a mask) nested by containment, each with "Device", "Graph
//   Target" and "Connection Points" rows holding the devices, graph targets
//   and connection points whose addresses it holds, and six catch-all rows
//   for what no network holds or what has no usable address. A network is
//   known only by its row text ("10.1.0.0/16" or "10.1.0.0(255.255.0.0)").
// Every item's row carries a tag naming its element, graph or graph target
// (items_rules.h); a double click (or the menu's "Goto") scrolls the canvas
// to the item and selects it there, and the side bar's messages keep the
// tree up to date (OnSideBarMessage).
//
// Nothing in the tree is edited: no click or Return opens an editor and a
// double click does not open or close a row (the expand box does).
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "console/grids/super_grid_ctrl.h"
#include "console/messages/pane_messages.h"

class QMenu;

namespace config {
struct ConsoleModel;
struct ElementSlot;
struct TargetRecord;
}

namespace console {

class CAllGrid : public CSuperGridCtrl {
 public:
  explicit CAllGrid(QWidget *parent = nullptr);

  void SetModel(config::ConsoleModel *model) { model_ = model; }
  // The two options (the side bar keeps them in its settings); a change
  // takes effect at the next build.
  void SetCategoryView(bool on) { categoryView_ = on; }
  bool CategoryView() const { return categoryView_; }
  void SetDotNotation(bool on) { dotNotation_ = on; }
  bool DotNotation() const { return dotNotation_; }
  // The side bar's option commands: sets the option and, when it changed,
  // builds the tree again; false for another id.
  bool OnOptionCommand(int id);
  // Is the command's option set (its button checked)?
  bool OptionChecked(int id) const;
  // Empties the tree and builds it for the shown workspace.
  void Rebuild();
  // Builds the tree of workspace `number` (the tree is empty).
  void BuildTree(int32_t number);
  int32_t BuiltWorkspace() const { return workspace_; }
  // The workspace row's text becomes the shown workspace's title.
  void RefreshRootTexts();
  // Adds the row of one element of the shown workspace under its category;
  // `live`: the tree is on screen (shown at once when the category is open).
  void InsertElementItem(int32_t element, bool live);
  // Adds a graph's row under "Graphs".
  void InsertGraphItem(int32_t graph);
  // Removes every row of the element (not -1) or graph (not -1).
  void RemoveItemRows(int32_t element, int32_t graph);
  // Removes every row of the target, element or graph (each -1: none).
  void UpdateGraphTargetItems(int32_t target, int32_t element, int32_t graph);
  // The element's row text again (address, name, text changed).
  void RefreshElementItem(int32_t element);
  // After a change of an element, a graph's title or a target (each -1:
  // none): their rows rewritten, or moved where they now belong.
  void BuildNetworkView(int32_t element, int32_t graph, int32_t target);
  // Network view: a row for each target of a graph.
  void InsertGraphTargets(int32_t graph, int32_t number, bool live);
  // Network view: the row of one target of a graph (-1: the target's own
  // graph) under its network, else under "Unattached Targets".
  void InsertGraphTargetItem(int32_t graph, int32_t target, int32_t number, bool live);
  // Selects the first row of the element or graph; false when none.
  bool SelectItemRow(int32_t element, int32_t graph);
  // Sends the canvas the selected row's item (MsgGotoItem): it scrolls to
  // it and selects it.
  void GotoSelectedItem();
  // The side bar's messages the tree follows (others are ignored).
  void OnSideBarMessage(uint32_t number, uintptr_t wParam, intptr_t lParam);

  std::string TagOf(const CTreeItem *node) const;
  // The rows with a tag naming the element or graph.
  std::vector<CTreeItem *> RowsOf(int32_t element, int32_t graph) const;
  // A dump of the tree: one line per row in pre-order, hidden rows
  // included: depth (root 1), image, text, tag.
  std::string Dump() const;
  // The context menu of the selected row: a graph's ("Toggle Select",
  // "Goto", "Properties"); null for any other row (an element row shows the
  // element menu through ShowElementMenu instead).
  QMenu *BuildGraphMenu(QWidget *parent);

  // The element menu of the workspace, with its "Goto" entry, at a screen
  // point (set by the console; unset: no menu).
  std::function<void(int32_t element, QPoint screen)> ShowElementMenu;
  // "Properties": the side bar's properties page to the front.
  std::function<void()> ShowPropertiesTab;

  static constexpr const char *kCategories[4] = {"Network Connection", "Device", "Internet Cloud", "Text"};
  static constexpr const char *kCatchAll[6] = {"Unspecified Devices",     "Unattached Devices",
                                               "Unspecified Networks",    "Unattached Network Points",
                                               "Bad Networks",            "Unattached Targets"};
  static constexpr int32_t kCmdGoto = 901, kCmdProperties = 905, kCmdToggleSelect = 907;
  static constexpr int kCmdDotNotation = 32835, kCmdSlashNotation = 32836, kCmdByCategory = 32837,
                       kCmdByNetwork = 32838;
  static constexpr uint32_t kMsgGraphAdded = msg::MsgGraphAdded, kMsgGraphGone = msg::MsgGraphRemoved,
                            kMsgElementAdded = msg::MsgElementAdded, kMsgElementDeleted = msg::MsgElementDeleted,
                            kMsgGraphTitleChanged = msg::MsgGraphChanged, kMsgTargetEdited = msg::MsgTargetEdited;

 protected:
  int GetItemImage(CTreeItem *node) override;
  QPixmap CreateDragImageFor(int row) override;
  void BeginCellEdit(Qt::KeyboardModifiers keys, const QPoint &point, const GridHitTest &hit,
                     bool afterImage) override;
  bool OnReturnKey() override;
  void NodeGone(CTreeItem *node) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  enum class LineClass { Unspecified, Point, Bad, Network };
  enum CatchAll { kUnspecifiedDevices, kUnattachedDevices, kUnspecifiedNetworks, kUnattachedPoints, kBadNetworks,
                  kUnattachedTargets };

  void buildCategoryView(int32_t number);
  void buildNetworkView(int32_t number);
  // Empties the tree and builds it again, selecting the selected item again.
  void rebuildKeepingSelection();
  void insertNetworkElement(int32_t element, bool live);
  LineClass lineClass(const config::ElementSlot &e) const;
  std::string networkText(const std::string &address, const std::string &mask) const;
  std::string catchAllText(const config::ElementSlot &e) const;
  bool contains(const std::string &rowText, const std::string &address) const;
  // The last row (pre-order) whose network holds the address; `exact`:
  // a row with the address's own network text exists (the search ends
  // there). The rows below `skip` are left out.
  CTreeItem *findNetworkParent(const std::string &address, const std::string &mask, bool *exact,
                               const CTreeItem *skip = nullptr) const;
  void insertNetworkRow(int32_t element, CTreeItem *parent, bool live);
  void addNetworkCategoryRows();
  void insertCatchAll(int which, int32_t element, bool live);
  void fileConnectionPoint(int32_t element, bool live);
  void insertUnattachedTargetItem(int32_t target, int32_t graph, bool live);
  struct HostFiling;
  std::string graphTargetText(int32_t graph, int32_t target) const;
  // The targets a graph files, in order: its plot's (when it shows), else
  // the table's; false for a hidden plot (it files nothing).
  bool graphTargetIds(int32_t graph, std::vector<int32_t> &ids) const;
  std::string graphTargetText(int32_t graph, const config::TargetRecord &t, HostFiling *known) const;
  // The name of the shown workspace's device with exactly this address (its
  // FQDN when it has one), else the host as given.
  std::string unattachedName(const std::string &host) const;
  void reconcileNetworkRow(CTreeItem *network, int32_t element);
  void adoptOrphanRows(const std::string &networkText);
  void refreshNetworkElement(int32_t element);
  // Rows taken before a walk that changes the tree, with the moment they
  // were taken: a row deleted since then (its memory perhaps reused by a
  // new row) is passed over.
  struct Snapshot {
    uint64_t Taken = 0;
    std::vector<CTreeItem *> Nodes;
  };
  Snapshot snapshot(std::vector<CTreeItem *> nodes) const;
  bool alive(const Snapshot &walk, const CTreeItem *node) const;
  // Every row went (the tree was emptied).
  void forgetRows();
  // The tag a row carries (its sub-item 0), empty when none.
  const std::string &tagOf(const CTreeItem *node) const;
  static uint64_t targetKey(int32_t graph, int32_t target) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(graph)) << 32) | static_cast<uint32_t>(target);
  }
  void removeRow(CTreeItem *node);
  const config::TargetRecord *targetOf(int32_t target) const;
  std::string textOf(const CTreeItem *node) const;
  void setText(CTreeItem *node, const std::string &text);

  CTreeItem *addRow(CTreeItem *parent, std::string text, int image, std::string tag, bool show);
  CTreeItem *childNamed(CTreeItem *parent, const std::string &text) const;
  std::vector<CTreeItem *> preorder() const;
  // The rows that may stand for a network (a text with a network's
  // separator, no graph target's row), in pre-order: the rows a network
  // search reads. Kept until a row of that kind comes or goes or a text
  // changes.
  struct NetworkRow {
    CTreeItem *Node = nullptr;
    bool Parsed = false;  // the text names a network: Net..Last
    uint32_t Net = 0, Last = 0;
  };
  const std::vector<NetworkRow> &networkRows() const;
  bool mayBeNetworkRow(const CTreeItem *node) const;
  std::string elementText(int32_t element) const;
  int elementImage(int32_t element) const;
  CTreeItem *root() const { return GetRootItemCount() > 0 ? GetRootAt(0) : nullptr; }

  config::ConsoleModel *model_ = nullptr;
  int32_t workspace_ = -1;
  bool categoryView_ = true;
  bool dotNotation_ = true;
  CTreeItem *catchAll_[6] = {};
  // Deleted rows, each with the moment it went (a counter of deletions);
  // `clearedAt_`: when the whole tree last went.
  std::unordered_map<const CTreeItem *, uint64_t> gone_;
  uint64_t deletions_ = 1;
  uint64_t clearedAt_ = 0;
  // How many rows each graph target has: by target id the rows of one
  // graph (its first), the rows under other graphs by (graph slot, id).
  struct TargetRows {
    int32_t Graph = -1;
    int32_t Count = 0;
  };
  std::vector<TargetRows> targetRows_;
  std::unordered_map<uint64_t, int> otherGraphRows_;
  bool hasTargetRow(int32_t graph, int32_t target) const;
  void countTargetRow(int32_t graph, int32_t target, int by);
  mutable std::vector<NetworkRow> networkRows_;
  mutable bool networkRowsDirty_ = true;
  // While a network view is built (null otherwise): the targets of each
  // graph, and per host met so far its device name, its address and the
  // "Graph Target" row that files it (null: none, it is unattached). The
  // networks do not change while targets are filed, so a host is looked up
  // once.
  struct HostFiling {
    bool Named = false, Filed = false, UnattachedNamed = false;
    std::string Name;  // LookupDeviceName's
    CTreeItem *Targets = nullptr;
    std::string UnattachedName;  // the name of this workspace's device with the address
  };
  const std::unordered_map<int32_t, std::vector<int32_t>> *graphTargets_ = nullptr;
  std::unordered_map<std::string, HostFiling> *hosts_ = nullptr;
  // Every device's FQDN under its address in lower case, the first device
  // with a name for an address (as LookupDeviceName finds it).
  const std::unordered_map<std::string, std::string> *deviceNames_ = nullptr;
  HostFiling *hostFiling(const std::string &host) const;
};

}  // namespace console
