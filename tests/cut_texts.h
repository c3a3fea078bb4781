// Checks that a window's lists show every text whole, or the whole text in
// a tooltip where the pointer rests on a cut one, as a person finds them:
// the pointer is moved onto each cut cell or header section and the tooltip
// it gets is read. Each returns the texts found cut (for the report of what
// cannot fit the widths a window keeps).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

#include "console/grids/super_grid_ctrl.h"
#include "platform/ui_tooltip.h"

namespace kttest {

// The tooltip a person gets resting the pointer at `at` of `widget`.
inline QString tooltipAt(QWidget *widget, QPoint at) {
  QToolTip::hideText();
  QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &help);
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Every section of `header`: its caption fits, or its tooltip is the caption.
inline std::vector<std::string> ExpectHeaderWholeOrTipped(QHeaderView &header, const std::string &what) {
  std::vector<std::string> cut;
  for (int section = 0; section < header.count(); ++section) {
    if (header.isSectionHidden(section)) continue;
    const QString caption = header.model()->headerData(section, header.orientation()).toString();
    const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    if (caption.isEmpty() || header.fontMetrics().horizontalAdvance(caption) + 2 * margin <= header.sectionSize(section))
      continue;
    cut.push_back(caption.toStdString());
    const int x = header.sectionViewportPosition(section) + header.sectionSize(section) / 2;
    if (x < 0 || x >= header.viewport()->width()) continue;
    EXPECT_EQ(tooltipAt(header.viewport(), QPoint(x, header.height() / 2)), caption) << what << ": " << caption.toStdString();
  }
  return cut;
}

// Every cell of a list, table or tree view: it fits, or its tooltip is its
// whole text; and its header's captions.
inline std::vector<std::string> ExpectViewWholeOrTipped(QAbstractItemView &view, const std::string &what) {
  std::vector<std::string> cut;
  QAbstractItemModel *model = view.model();
  std::vector<QModelIndex> parents{QModelIndex()};
  while (!parents.empty()) {
    const QModelIndex parent = parents.back();
    parents.pop_back();
    for (int row = 0; row < model->rowCount(parent); ++row)
      for (int column = 0; column < model->columnCount(parent); ++column) {
        const QModelIndex index = model->index(row, column, parent);
        if (model->hasChildren(index)) parents.push_back(index);
        const QString text = index.data().toString();
        const QRect cell = view.visualRect(index);
        if (text.isEmpty() || cell.isEmpty()) continue;
        // A cell's text has the cell less the delegate's margins and icon.
        int room = cell.width() - 6;
        if (!index.data(Qt::DecorationRole).isNull()) room -= view.iconSize().isValid() ? view.iconSize().width() + 6 : 22;
        if (view.fontMetrics().horizontalAdvance(text) <= room) continue;
        cut.push_back(text.toStdString());
        const QPoint at(std::clamp(cell.center().x(), 0, view.viewport()->width() - 1), cell.center().y());
        EXPECT_EQ(tooltipAt(view.viewport(), at), text) << what << ": " << text.toStdString();
      }
  }
  if (auto *tree = qobject_cast<QTreeView *>(&view)) {
    const std::vector<std::string> header = ExpectHeaderWholeOrTipped(*tree->header(), what);
    cut.insert(cut.end(), header.begin(), header.end());
  }
  return cut;
}

// Every cell of the grid's shown rows: the grid draws it whole, or, the
// grid focused as after a click, resting the pointer on it shows the whole
// text in the console's tooltip; and the header's captions.
inline std::vector<std::string> ExpectGridWholeOrTipped(console::CSuperGridCtrl &grid, const std::string &what) {
  std::vector<std::string> cut;
  grid.setFocus(Qt::MouseFocusReason);
  // The drawing marks the cells it shortens; a column still at its default
  // width widens to the texts a paint showed right after that paint.
  grid.viewport()->repaint();
  QApplication::processEvents();
  grid.viewport()->repaint();
  for (int row = 0; row < grid.GetItemCount(); ++row) {
    console::CItemInfo *info = grid.GetItemInfo(grid.GetTreeItemAt(row));
    for (int column = 0; column < grid.GetColumnCount(); ++column) {
      const std::string text = column == 0 ? info->GetItemText()
                               : column - 1 < info->GetSubItemCount() ? info->SubItems()[size_t(column - 1)]
                                                                       : std::string();
      const QRect cell = grid.CellRect(row, column);
      // Rows below the viewport and columns right of it are not shown.
      if (text.empty() || cell.isEmpty() || cell.bottom() >= grid.viewport()->height() ||
          cell.left() >= grid.viewport()->width() - 1)
        continue;
      const bool wider = grid.fontMetrics().horizontalAdvance(QString::fromStdString(text)) > cell.width();
      if (!wider && !info->ShowsTruncated(column)) continue;
      cut.push_back(text);
      console::consoleToolTip().HideHoverText();
      const QPoint at(std::clamp(cell.center().x(), 0, grid.viewport()->width() - 1), cell.center().y());
      // The pointer comes onto the cell from beside its centre, as a hand
      // moves it. The moves go to the grid's viewport as the window system
      // hands them on (a move sent through an offscreen window behind a
      // modal sheet may land on the window under it).
      for (const QPoint &p : {at + QPoint(1, 0), at}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), grid.viewport()->mapToGlobal(QPointF(p)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid.viewport(), &move);
      }
      const bool shown = QTest::qWaitFor(
          [&] { return console::consoleToolTip().Text() == QString::fromStdString(text).toHtmlEscaped(); }, 3000);
      EXPECT_TRUE(shown) << what << ": row " << row << " column " << column << " \"" << text << "\" tip \""
                         << console::consoleToolTip().Text().toStdString() << "\" (marked cut "
                         << info->ShowsTruncated(column) << ", focused " << grid.hasFocus() << ")";
    }
  }
  console::consoleToolTip().HideHoverText();
  const std::vector<std::string> header = ExpectHeaderWholeOrTipped(*grid.Header(), what);
  cut.insert(cut.end(), header.begin(), header.end());
  return cut;
}

}  // namespace kttest
