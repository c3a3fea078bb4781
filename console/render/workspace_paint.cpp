#include "console/render/workspace_paint.h"

#include "console/elements/element_geometry.h"

namespace canvas {

gdi::Rect PageArea(const WorkspaceDrawContext &ws) {
  ElementRect page = ws.Extent;
  elements::ScaleOffsetRect(page, ws.Zoom, -ws.ScrollX, -ws.ScrollY);
  return {page.Left, page.Top, page.Right, page.Bottom};
}

gdi::Region OutsideRegion(const gdi::Rect &page, const gdi::Rect &c) {
  return gdi::Region::Polygon({{page.right, page.top},
                               {c.right, page.top},
                               {c.right, c.bottom},
                               {c.left, c.bottom},
                               {c.left, page.bottom},
                               {page.right, page.bottom}});
}

gdi::Brush OutsideHatch() {
  return gdi::Brush{gdi::BrushStyle::Pattern, 0, {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F}};
}

void PaintWorkspace(WorkspaceDrawContext &ws, const gdi::Rect &client, const config::InsertModeState *insert) {
  if (!ws.Dc) return;
  gdi::Dc &dc = *ws.Dc;
  const gdi::Rect page = PageArea(ws);
  ws.Repaint = client;
  dc.FillRect(client, ws.BackgroundColor);
  DrawWorkspaceBackground(ws, nullptr, nullptr);
  DrawWorkspaceElements(ws);
  int saved = dc.SaveDC();
  dc.SetTextColor(gdi::RGB(0, 0, 0));
  dc.SetBkColor(gdi::RGB(255, 255, 255));
  dc.FillRgn(OutsideRegion(page, client), OutsideHatch());
  dc.SelectPen({gdi::PenStyle::Solid, 1, gdi::RGB(255, 0, 0)});
  dc.MoveTo(page.right, page.top);
  dc.LineTo(page.right, page.bottom);
  dc.MoveTo(page.right, page.bottom);
  dc.LineTo(page.left, page.bottom);
  dc.RestoreDC(saved);
  if (insert && insert->Active) DrawPointPath(ws, insert->Picked.Points, insert->Picked.Owner, true);
  DrawMapReferenceCrosses(ws);
}

}  // namespace canvas
