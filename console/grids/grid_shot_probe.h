// For the grids' GUI tests: whether a row of a grid shows a colour in a
// screenshot of the grid or of a window holding it. GUI thread only.
#pragma once

#include <cstdlib>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include "console/grids/super_grid_ctrl.h"

namespace console::gridtest {

// True when a pixel of row `row` of `grid` in `shot`, a grab of `shotOf`
// (the grid or a window holding it), lies within 40 of `colour` (the
// channels' differences added up). The row's right-most column is left out.
inline bool RowShowsColour(const QImage &shot, const QWidget *shotOf, const CSuperGridCtrl &grid, int row,
                           const QColor &colour) {
  const QRect r = grid.RowRect(row)
                      .translated(grid.viewport()->mapTo(shotOf, QPoint(0, 0)))
                      .adjusted(0, 0, -1, 0)
                      .intersected(shot.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
              std::abs(c.blue() - colour.blue()) <
          40)
        return true;
    }
  return false;
}

}  // namespace console::gridtest
