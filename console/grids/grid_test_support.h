// A grid for the tests of the tree grid: three columns, rows filled from a
// table, every edit end recorded, hooks that can refuse, and a host window
// that records the messages the grid sends up. GUI thread only.
#pragma once

#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "console/grids/grid_editors.h"
#include "console/grids/grid_messages.h"
#include "console/grids/super_grid_ctrl.h"
#include "platform/ui.h"
#include "tests/qt_app.h"

namespace console::gridtest {

class TestGrid : public CSuperGridCtrl {
 public:
  explicit TestGrid(QWidget *parent = nullptr) : CSuperGridCtrl(parent) {
    InsertColumn(0, "Name", kLeft, 140);
    InsertColumn(1, "Value", kLeft, 120);
    InsertColumn(2, "Extra", kRight, 90);
  }
  // `roots` roots with `children` children each, all expanded; texts
  // "Root r" / "Child r.c" and sub-items "v r.c", "x r.c".
  void Fill(int roots, int children) {
    for (int r = 0; r < roots; ++r) {
      auto *info = new CItemInfo;
      info->SetItemText("Root " + std::to_string(r));
      info->AddSubItemText("v " + std::to_string(r));
      info->AddSubItemText("x " + std::to_string(r));
      CTreeItem *root = InsertRootItem(info);
      for (int c = 0; c < children; ++c) {
        auto *child = new CItemInfo;
        child->SetItemText("Child " + std::to_string(r) + "." + std::to_string(c));
        child->AddSubItemText("v " + std::to_string(r) + "." + std::to_string(c));
        child->AddSubItemText("x " + std::to_string(r) + "." + std::to_string(c));
        InsertItem(root, child, true);
      }
    }
  }
  CItemInfo *Info(int row) { return GetItemInfo(GetTreeItemAt(row)); }

  // Opens the editor of the cell's kind (the way derived grids do).
  void BeginCellEdit(Qt::KeyboardModifiers keys, const QPoint &point, const GridHitTest &hit,
                     bool afterImage) override {
    ++beginEdits;
    if (hit.Row < 0 || hit.Column < 1 || !openByKind) {
      CSuperGridCtrl::BeginCellEdit(keys, point, hit, afterImage);
      return;
    }
    switch (Info(hit.Row)->KindOfColumn(hit.Column)) {
      case CItemInfo::combobox: OpenDropDown(hit.Row, hit.Column); break;
      case CItemInfo::spinbutton: OpenSpin(hit.Row, hit.Column, 1, 10, 1, true, 0, false); break;
      case CItemInfo::button: {
        BrowseRequest r;
        r.Kind = 3;
        OpenBrowse(hit.Row, hit.Column, r);
        break;
      }
      case CItemInfo::color: OpenColourPicker(hit.Row, hit.Column); break;
      case CItemInfo::ipaddress: OpenIpEditor(hit.Row, hit.Column); break;
      case CItemInfo::combocheck: OpenMultiChoice(hit.Row, hit.Column, {"Lines", "Sound", "Text"}); break;
      case CItemInfo::check:
      case CItemInfo::link:
        break;
      default: EditSubItem(hit.Row, hit.Column); break;
    }
  }
  void OnEndLabelEdit(const GridEditItem &item) override {
    ends.push_back(item);
    CSuperGridCtrl::OnEndLabelEdit(item);
  }
  void OnColorPicked(int row, int column, uint32_t colour) override {
    picked.push_back(colour);
    if (CItemInfo *info = Info(row)) info->SetSubItemTextColored(column - 1, "", colour);
  }
  bool CanExpandItem(CTreeItem *node, int row) override {
    return allowExpand && CSuperGridCtrl::CanExpandItem(node, row);
  }
  CItemInfo *CopyItemInfo(CItemInfo *info) override {
    auto *copy = new CItemInfo;
    copy->CopyFrom(*info);
    return copy;
  }

  std::vector<GridEditItem> ends;
  std::vector<uint32_t> picked;
  int beginEdits = 0;
  bool allowExpand = true;
  bool openByKind = true;
};

// The window a grid sits in: a registered window that records 7770 and 5654.
class GridHost : public QDialog {
 public:
  GridHost() {
    auto *layout = new QVBoxLayout(this);
    grid = new TestGrid;
    layout->addWidget(grid);
    resize(420, 360);
    handle = platform::ui::registerWindow(this, [this](platform::ui::WindowMessage &m) -> intptr_t {
      messages.push_back({m.number(), m.wParam()});
      return 0;
    });
  }
  ~GridHost() override { platform::ui::unregisterWindow(handle); }
  void showActive() {
    show();
    activateWindow();
    (void)QTest::qWaitForWindowActive(this);
    grid->setFocus();
    QApplication::processEvents();
  }
  TestGrid *grid;
  platform::ui::WindowHandle handle;
  std::vector<std::pair<uint32_t, uintptr_t>> messages;
};

// The centre of a cell, in the viewport's coordinates.
inline QPoint cellPoint(CSuperGridCtrl &grid, int row, int column) { return grid.CellRect(row, column).center(); }

// A mouse move with the left button held (QTest's moves carry no buttons).
inline void dragTo(QWidget *viewport, const QPoint &point) {
  QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
}

}  // namespace console::gridtest
