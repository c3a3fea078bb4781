// CToolSNMPGrid: the tree grid that walks one SNMP agent below 1.3 and shows
// its objects as a tree of MIB name components with their type, value and
// identifier (columns "MIB", "Type", "Value", "OID"), and sets a value that
// the operator edits in a Value cell.
//
// The walk runs on a worker thread and every finished root is tidied on a
// thread of its own (snmp_walk_job.h); the grid shows a root as soon as the
// walk reaches it ("name (Querying...)"), marks it while it is tidied
// ("name (Cleaning...)") and lists its rows once tidied. The workers build
// their roots apart from the grid and hand each finished root over by a
// posted message, so no worker touches a row and the user-interface thread
// never waits for a worker. A new walk starts only when no walk and no
// tidying thread of the previous one runs (StartWalkThread refuses
// otherwise); the owner learns that both have ended from
// MsgSnmpWalkFinished or by polling WalkRunning() and CleanersRunning().
//
// A walk's error shows in a box, unless the owner asked the walk to stop
// (Stop, or its window closing). A SET needs edit rights (IsEditAllowed(1))
// and the operator's confirmation of a box that names the object and the
// new value.
//
// Names come from platform/snmp's table and the MIB files of the home
// folder's "mibs" folder (loaded once, when the first walk starts).
// GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/grids/super_grid_ctrl.h"
#include "console/tools/snmp/snmp_messages.h"
#include "console/tools/snmp/snmp_walk_job.h"

namespace tools {

class CToolSNMPGrid : public console::CSuperGridCtrl {
 public:
  using CTreeItem = console::GridTree::CTreeItem;
  using CItemInfo = console::CItemInfo;

  explicit CToolSNMPGrid(QWidget *parent = nullptr);
  ~CToolSNMPGrid() override;

  // Grid lines, the four columns, the counters and marks cleared.
  void InitColumns();

  // The agent of the next walk, and of a SET of a shown value: `Host` the
  // walked host, `Community` the one to use now (the browser keeps it equal
  // to its Community field).
  std::string Host, Community;
  // OID text or MIB name to select once the walk reached it ("---done---"
  // after it matched); FoundOid the matched row's OID text.
  std::string TargetOid, FoundOid;
  // The folder of MIB files read before the first walk ("" none).
  std::string MibFolder;

  // False (nothing started) while a walk or tidying thread of the previous
  // walk still runs. Otherwise deletes every row and starts the walk.
  bool StartWalkThread();
  // Asks the walk and its tidying threads to stop at their next check.
  void StopWalk();
  // Stops the walk and deletes every row at once; what the stopped walk
  // still hands over is dropped (the next walk starts with StartWalkThread).
  void ClearWalk();
  bool WalkRunning() const { return state_->walkRunning.load(); }
  int CleanersRunning() const { return state_->cleanersRunning.load(); }
  bool KeepWalking() const { return state_->keepWalking.load(); }
  // Rows currently marked with an instance value.
  const std::vector<CTreeItem *> &MarkedRows() const { return marked_; }

  // -1 without a selection; 0 without a focus column; else the selected
  // node's child count.
  int GetSelectedChildCount();
  // Chooses a node: tells the owner (MsgSnmpRowSelected) and marks the
  // instance values of the node's table row.
  void SelectLeaf(CTreeItem *node);
  // The path of a node: the texts from its root down, joined by ".".
  std::string PathOf(CTreeItem *node);
  // The cell texts of a node (sub-item i, "" when missing).
  std::string Cell(CTreeItem *node, int subItem);

  // Hooks of the tree grid.
  CItemInfo *CopyItemInfo(CItemInfo *info) override;
  int GetItemImage(CTreeItem *node) override;
  void CommitCellText(CTreeItem *, const console::GridEditItem &) override {}
  void BeginCellEdit(Qt::KeyboardModifiers keys, const QPoint &point, const console::GridHitTest &hit,
                     bool afterImage) override;
  bool OnReturnKey() override;
  bool CanExpandItem(CTreeItem *node, int row) override;
  QPixmap CreateDragImageFor(int) override { return QPixmap(); }
  void OnEndLabelEdit(const console::GridEditItem &item) override;

 protected:
  void mouseDoubleClickEvent(QMouseEvent *e) override;

 private:
  // The messages of the worker threads, on the GUI thread.
  intptr_t onWorker(platform::ui::WindowMessage &m);
  void rootStarted(int root, const std::string &text);
  void rootCleaning(int root);
  void rootDone(int root, const std::shared_ptr<SnmpWalkNode> &tree, const std::string &foundOid);
  void walkError(const std::string &text);
  void walkEnded();
  void checkFinished();
  void insertChildren(CTreeItem *parent, SnmpWalkNode &node);
  CTreeItem *rootNode(int root) const;
  void setRootText(CTreeItem *node, const std::string &text);
  void clearMarks();
  // True when the Value cell of the focused row may open its editor.
  bool valueCellEditable();

  std::shared_ptr<SnmpWalkState> state_ = std::make_shared<SnmpWalkState>();
  std::vector<CTreeItem *> marked_;
  std::vector<std::pair<int, CTreeItem *>> roots_;  // root number -> node of the current walk
  QObject *sink_ = nullptr;                         // receives the workers' messages
  platform::ui::WindowHandle sinkHandle_ = 0;
  int walk_ = 0;                                    // number of the current walk
  int pendingRoots_ = 0;                            // roots being tidied, as the GUI thread counts them
  bool walkEndedSeen_ = true;
  bool finishedSent_ = true;
};

}  // namespace tools
