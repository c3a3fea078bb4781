#include "console/shell/view_neighbours.h"

namespace console {

PaneHandles &Panes() {
  static PaneHandles panes;
  return panes;
}

}  // namespace console
