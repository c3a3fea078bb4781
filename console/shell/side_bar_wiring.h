// The side bar as the console runs it: its window connected to the console's
// model, live state, edit lock and target operations, registered as the side
// bar pane while it lives.
// GUI thread only.
#pragma once

#include <cstdint>

class QWidget;
class CKTRsdiView;

namespace console {

class CSideBar;
class CPropertiesGrid;

// Connects a property grid to the console's model, live state, edit lock,
// target operations and store; `owner` owns its boxes, `bar` is the side
// bar's window (0 for a grid elsewhere, such as the alarm list's).
void WirePropertiesGrid(CPropertiesGrid &grid, QWidget *owner, uint32_t bar, CKTRsdiView *view);

// A new side bar; `view` gives the element operations and takes the print
// requests (may be null: deleting a target then does nothing).
CSideBar *MakeSideBar(CKTRsdiView *view, QWidget *parent = nullptr);

}  // namespace console
