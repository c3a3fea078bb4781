// What the workspace canvases of one process share: the shown canvas, the
// insert mode with its picked points, and the renderers' state (the
// background picture cache and the markup renderer's font stack). One
// object holds it all so that a test can make a fresh one; the console uses
// ProcessCanvasState().
//
// Used on the console's user-interface thread only (the web image object
// keeps its own).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/config/element_table.h"
#include "console/render/render_state.h"

class CWorkspace;

namespace canvas {

// The drawing state (render_state.h) and what the canvas windows share.
class CanvasState : public RenderState {
 public:
  // The canvas shown now (null while none) and its window handle.
  CWorkspace *ShownCanvas = nullptr;
  uint32_t ShownCanvasWindow = 0;
  // The side bar window that hears of graph focus and settings changes (0
  // or unset: none).
  std::function<uint32_t()> SideBarWindow;
  // Insert mode, insert kind, picked points and rectangle, map reference.
  config::InsertModeState Insert;
  // The wizard page that asked for picked points or a rectangle (0 none):
  // it comes back when the rectangle is picked or a key ends the picking.
  uint32_t PickRequester = 0;
  // The zoom and tracker tool bars, told when a canvas is shown (unset
  // while the console has none).
  std::function<void(double zoom)> ShowZoom;
  std::function<void(int32_t workspace)> FillTrackerList;
  // The text tool bar, told the shown workspace's default text face, size
  // and colour (COLORREF) (unset while the console has none).
  std::function<void(const std::string &face, int size, uint32_t colour)> ShowTextDefaults;
  // The frame's status bar, told what an insert mode's click does and
  // emptied when the mode ends (unset while the console has none).
  std::function<void(const std::string &text)> InsertPrompt;
};

// The console's one state.
CanvasState &ProcessCanvasState();

}  // namespace canvas
