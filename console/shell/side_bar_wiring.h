// The side bar as the console runs it: the tab host with its Properties tab,
// connected to the console's model, live state, edit lock and target
// operations, registered as the side bar pane while it lives.
// GUI thread only.
#pragma once

#include <cstdint>

class QWidget;
class CKTRsdiView;

namespace console {

class CSideBarHost;
class CPropertiesGrid;

// Connects a property grid to the console's model, live state, edit lock,
// target operations and store; `owner` owns its boxes, `bar` is the side
// bar's window (0 for a grid elsewhere, such as the alarm list's).
void WirePropertiesGrid(CPropertiesGrid &grid, QWidget *owner, uint32_t bar, CKTRsdiView *view);

// A new side bar host; `view` gives the element operations (may be null:
// deleting a target then does nothing).
CSideBarHost *MakeSideBarHost(CKTRsdiView *view);

}  // namespace console
