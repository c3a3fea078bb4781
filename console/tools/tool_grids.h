// The result grids of the ping tool (CPingGrid), the network scanner
// (CScanGrid) and the trace route tool (CTraceGrid): tree grids whose root
// rows are jobs and whose child rows are their details. The row writers take
// a reference to the caller's node pointer for the row: null builds a new row
// and stores it there, otherwise the row is rewritten. Cells are read-only;
// a double click opens or closes only rows whose first text holds "(".
// GUI thread only.
#pragma once

#include <memory>
#include <string>

#include <QMenu>

#include "console/grids/super_grid_ctrl.h"
#include "console/tools/tool_logic.h"

namespace tools {

using console::CItemInfo;
using console::CSuperGridCtrl;
using CTreeItem = console::GridTree::CTreeItem;

// What the three grids share.
class CToolGrid : public CSuperGridCtrl {
 public:
  explicit CToolGrid(QWidget *parent);

  // The row's stored image when it has one, else 0 expanded with
  // children, 1 collapsed, 2 without children.
  int GetItemImage(CTreeItem *node) override;
  CItemInfo *CopyItemInfo(CItemInfo *info) override;
  void BeginCellEdit(Qt::KeyboardModifiers, const QPoint &, const console::GridHitTest &, bool) override {}
  // The context menu of the selected root row, null when none applies.
  virtual std::unique_ptr<QMenu> BuildContextMenu() { return nullptr; }
  // Runs a command of the context menu on the selected root row.
  virtual void RunMenuCommand(int32_t) {}

 protected:
  // Writes a row's cells, creating it under `parent` (null: a root row) when
  // `row` is null; repaints when the stored image changed.
  void writeRow(CTreeItem *parent, CTreeItem *&row, const RowCells &cells, int32_t image);
  // The selected row when it is a root row.
  CTreeItem *selectedRoot() const;
  void mouseDoubleClickEvent(QMouseEvent *e) override;
  void contextMenuEvent(QContextMenuEvent *e) override;
};

class CPingGrid : public CToolGrid {
 public:
  // A job row's images: running; finished with replies (a tick); finished
  // with none (nothing received, or nothing could be sent).
  static constexpr int32_t kJobRunning = 0, kJobFinished = 3, kJobFailed = 4;
  static bool IsFinished(int32_t image) { return image == kJobFinished || image == kJobFailed; }

  explicit CPingGrid(QWidget *parent);
  // A job row: image kJobRunning, kJobFinished or kJobFailed.
  void UpdateJobRow(CTreeItem *&row, const std::string &host, const std::string &address, int32_t sent,
                    const ReplyStats &stats, int32_t ttl, const std::string &status, int32_t image);
  // An attempt row under `jobRow` (nothing without one), numbered `number`.
  void UpdateAttemptRow(CTreeItem *jobRow, CTreeItem *&row, int32_t number, const std::string &address,
                        uint32_t rttMs, const std::string &text);
  // "Stop" unless the row is finished, "Delete" only when it is.
  std::unique_ptr<QMenu> BuildContextMenu() override;
  void RunMenuCommand(int32_t command) override;
};

class CScanGrid : public CToolGrid {
 public:
  // A sweep row's images beyond sending (0), waiting or stopped (1) and
  // complete (2): failed at its start.
  static constexpr int32_t kSweepComplete = 2, kSweepFailed = 4;

  explicit CScanGrid(QWidget *parent);
  // A sweep row "network(mask)" with its state text under "FQDN".
  void UpdateScanRow(CTreeItem *&row, const std::string &network, const std::string &mask, int32_t image,
                     const std::string &state);
  // An answering address under `sweepRow`. With `row` null an existing child
  // of that address is reused (true: a repeat, "No Recv" grows) or a row
  // made; with `row` set (a name arrived) "No Recv" stays.
  bool UpdateReplyRow(CTreeItem *sweepRow, CTreeItem *&row, const std::string &address, const std::string &name,
                      uint32_t rttMs, uint32_t ttl, const std::string &error, int32_t image);
  CTreeItem *FindChildByText(CTreeItem *parent, const std::string &text) const;
  // "Stop" unless the sweep is complete (or failed).
  std::unique_ptr<QMenu> BuildContextMenu() override;
  void RunMenuCommand(int32_t command) override;

 private:
  bool ended(CTreeItem *sweepRow);
};

class CTraceGrid : public CToolGrid {
 public:
  explicit CTraceGrid(QWidget *parent);
  // A host row: the job's state as image, text and colour.
  void UpdateHostRow(CTreeItem *&row, const std::string &host, const std::string &resolved, int32_t state);
  void UpdateHopRow(CTreeItem *hostRow, CTreeItem *&row, const RowCells &cells);
  uint32_t GetFocusCellColor() override { return 0x000000C0; }
};

}  // namespace tools
