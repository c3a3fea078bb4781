#include "console/canvas/canvas_state.h"

namespace canvas {

CanvasState &ProcessCanvasState() {
  static CanvasState state;
  return state;
}

}  // namespace canvas
