// The side bar as the console runs it: the tab host with its Properties tab,
// connected to the console's model, live state, edit lock and target
// operations, registered as the side bar pane while it lives.
// GUI thread only.
#pragma once

class QWidget;
class CKTRsdiView;

namespace console {

class CSideBarHost;

// A new side bar host; `view` gives the element operations (may be null:
// deleting a target then does nothing).
CSideBarHost *MakeSideBarHost(CKTRsdiView *view);

}  // namespace console
