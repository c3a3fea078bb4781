// One paint of a workspace canvas, composed on a memory surface: the
// background colour and picture, the elements and front-end actions, the
// hatched area outside the page with the page's red right and bottom edges,
// the points being picked and the map reference crosses.
//
// The canvas window copies the result to the screen; tests, the benchmark
// and the pictures written for people call it on a DC of their own.
#pragma once

#include "console/render/element_render.h"

namespace canvas {

// The page (0, 0, SizeX, SizeY) times the zoom, minus the scroll position.
gdi::Rect PageArea(const WorkspaceDrawContext &ws);

// The part of the client outside the page: right of it and below it.
gdi::Region OutsideRegion(const gdi::Rect &page, const gdi::Rect &client);

// The diagonal hatch of the outside area (rows 0xFE, 0xFD, ... 0x7F).
gdi::Brush OutsideHatch();

// Paints the whole client. `insert` (may be null) supplies the picked
// points drawn while insert mode is on.
void PaintWorkspace(WorkspaceDrawContext &ws, const gdi::Rect &client, const config::InsertModeState *insert);

}  // namespace canvas
