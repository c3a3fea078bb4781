// The side bar's items tree as the console runs it: on the console's model,
// with the workspace's element menu on element rows and the Properties tab
// for a graph's "Properties". GUI thread only.
#pragma once

namespace console {

class CKTRsdiView;
class CSideBarWindow;

// Connects the side bar's items tree and builds it for the shown workspace.
void WireItemsTree(CSideBarWindow *window, CKTRsdiView *view);

}  // namespace console
