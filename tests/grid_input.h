// A person's hand on the console's tree grids (programs that link Qt6::Test):
// a row found by walking the rows with the keys, each closed branch on the
// way opened with the keypad's +, and clicked once the walk is on it.
#pragma once

#include <QApplication>
#include <QTest>

#include "console/grids/super_grid_ctrl.h"

namespace kttest {

// Walks `grid` to `node` as a person does: a click on the first row shown
// gives the grid the focus, Up walks to the first row, then Down walks on
// and the keypad's + opens each closed branch that holds the node, until
// the node's row is selected (the keys scroll it into view); then a click on
// the row's label, or at `x` pixels into it (-1: the label's middle). False
// when the walk did not reach the node.
inline bool PickGridRow(console::CSuperGridCtrl *grid, console::GridTree::CTreeItem *node, int x = -1) {
  if (grid == nullptr || node == nullptr || grid->GetItemCount() == 0) return false;
  QWidget *window = grid->window();
  if (QApplication::activeWindow() != window) {
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window, 10000);
  }
  const int top = grid->TopRow();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->LabelRect(top).center());
  if (!QTest::qWaitFor([grid] { return grid->hasFocus(); }, 10000)) return false;
  for (int i = grid->GetSelectedRow(); i > 0; --i) QTest::keyClick(grid, Qt::Key_Up);
  // The walk is bounded by the rows there are, each opened branch adding
  // its children.
  for (int step = 0; step < 100000; ++step) {
    console::GridTree::CTreeItem *at = grid->GetSelectedItem();
    if (at == nullptr) return false;
    if (at == node) break;
    if (at != node && grid->IsInSubtree(at, node) && grid->IsCollapsed(at)) {
      const int rows = grid->GetItemCount();
      QTest::keyClick(grid, Qt::Key_Plus, Qt::KeypadModifier);
      if (grid->GetItemCount() == rows) return false;  // the branch did not open
      continue;
    }
    const int row = grid->GetSelectedRow();
    QTest::keyClick(grid, Qt::Key_Down);
    if (grid->GetSelectedRow() == row) return false;  // the last row
  }
  const int row = grid->GetSelectedRow();
  if (grid->GetSelectedItem() != node) return false;
  const QRect label = grid->LabelRect(row);
  const QPoint at = x < 0 ? label.center() : QPoint(grid->CellRect(row, 0).left() + x, label.center().y());
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  return true;
}

}  // namespace kttest
