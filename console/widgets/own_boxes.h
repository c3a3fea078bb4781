// Whether a window still has a box of its own open: a dialog (a message box
// most often) whose chain of owners reaches the window, shown and so running
// its nested event loop. A window that ends itself from a posted message or
// a timer asks this first: deleting it inside such a loop would free the box
// under the loop that still runs it. GUI thread only.
#pragma once

class QWidget;

namespace console {

bool OwnBoxOpen(const QWidget *window);

}  // namespace console
