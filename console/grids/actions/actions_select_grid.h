// The action picker: a check-box tree of every action of the monitoring
// definition ("Backend Actions", "Frontend Actions"), from which the
// operator ticks the actions to attach to a target. It edits and writes
// nothing; the page that owns it reads the ticks as action references.
// The group rows show no check box; any number of actions can be ticked.
// GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "console/config/target_record.h"
#include "console/grids/super_grid_ctrl.h"

namespace console {

class CActionsSelectGrid : public CSuperGridCtrl {
 public:
  explicit CActionsSelectGrid(QWidget *parent = nullptr);

  // Fills the tree once: the back-end actions in list order, then the
  // front-end actions in table order.
  void Populate();
  // Replaces `list` with the ticked actions: back-end ones first in list
  // order (flag 1), then front-end ones in table order (flag 0); each
  // entry enabled, the rest of its bytes zero. Without rows `list` stays
  // as it was.
  void GetCheckedActions(std::vector<config::TargetNotificationEntry> &list) const;
  // Ticks or clears the row of an action (false when there is none).
  bool SetActionChecked(bool backEnd, int32_t id, bool checked);
  // The row of an action, or null.
  CTreeItem *FindActionRow(bool backEnd, int32_t id) const;
  CTreeItem *BackEndGroup() const { return backEnd_; }
  CTreeItem *FrontEndGroup() const { return frontEnd_; }

 protected:
  int GetItemImage(CTreeItem *node) override;
  CItemInfo *CopyItemInfo(CItemInfo *info) override;
  QPixmap CreateDragImageFor(int row) override;
  void BeginCellEdit(Qt::KeyboardModifiers, const QPoint &, const GridHitTest &, bool) override {}
  void contextMenuEvent(QContextMenuEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

 private:
  CTreeItem *backEnd_ = nullptr;
  CTreeItem *frontEnd_ = nullptr;
};

}  // namespace console
