// CPropertiesGrid: the side bar's property sheet, a two-column tree grid
// ("Property", "Value") showing one page at a time: the selected element's
// or graph's rows as the page builders make them (property_pages.h). The
// page root is open and everything below its children starts closed.
// Values are shown read-only here: cell editing is not offered yet.
// GUI thread only.
#pragma once

#include <map>

#include "console/grids/properties/property_pages.h"
#include "console/grids/super_grid_ctrl.h"

namespace console {

class CPropertiesGrid : public CSuperGridCtrl {
 public:
  explicit CPropertiesGrid(QWidget *parent = nullptr);

  // Empties the grid and shows the element's page (slot >= 0), else the
  // graph's page (graph >= 0), else nothing.
  void ShowProperties(int32_t element, int32_t graph);
  // Builds the shown page again from the tables (MsgRefillProperties).
  void Rebuild() { ShowProperties(element_, graph_); }
  int32_t ShownElement() const { return element_; }
  int32_t ShownGraph() const { return graph_; }
  // The group row of a target, or null.
  CTreeItem *FindTargetRow(int32_t targetId) const;
  // The first row with this label below `from` (null: all roots), pre-order.
  CTreeItem *FindRow(const std::string &label, CTreeItem *from = nullptr) const;
  // The value text of a row.
  std::string ValueOf(CTreeItem *row) const;

  void SetModel(const config::ConsoleModel *model) { model_ = model; }
  void SetLiveSource(properties::LiveSource live) { live_ = std::move(live); }

 protected:
  int GetItemImage(CTreeItem *node) override;
  CItemInfo *CopyItemInfo(CItemInfo *info) override;
  QPixmap CreateDragImageFor(int row) override;
  void BeginCellEdit(Qt::KeyboardModifiers keys, const QPoint &point, const GridHitTest &hit,
                     bool afterImage) override;

 private:
  void insertRows(const properties::PropertyRow &row, CTreeItem *parent, int depth);

  const config::ConsoleModel *model_ = nullptr;
  properties::LiveSource live_;
  int32_t element_ = -1;
  int32_t graph_ = -1;
  std::map<int32_t, CTreeItem *> targetRows_;  // target id -> group row
};

}  // namespace console
