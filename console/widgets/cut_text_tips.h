// Whole texts for the cut ones of a list: a cell of an item view, or a
// section of a header, whose text is wider than the room it has shows the
// whole text as a tooltip where the pointer rests on it. For the columns
// whose widths a window keeps as they were laid out (texts of a wider
// default font than the one they were sized for no longer fit them); a text
// that fits shows no tooltip, a cell's own tooltip stays its own.
//
// GUI thread only.
#pragma once

#include <QPoint>
#include <QString>

class QAbstractItemView;
class QHeaderView;
class QModelIndex;

namespace console {

// Installs the tooltips on `view`'s cells and, when it has one, on its
// horizontal header (QTreeView, QTableView). Once per view.
void InstallCutTextTips(QAbstractItemView *view);
// Installs them on a header's sections only.
void InstallCutHeaderTips(QHeaderView *header);

// Whether the display text of `index` fits its cell as the view shows it
// now (its icon and the style's margins counted).
bool CellTextFits(const QAbstractItemView &view, const QModelIndex &index);
// Whether section `logicalIndex`'s caption fits its section.
bool HeaderTextFits(const QHeaderView &header, int logicalIndex);
// The tooltip a person gets at `point` of the view's viewport (or the
// header's), as installed: the whole text of a cut cell or caption, the
// cell's own tooltip, or empty.
QString CutTextTipAt(const QAbstractItemView &view, const QPoint &point);

}  // namespace console
