#include "console/panes/sidebar/side_bar_relay.h"

namespace console::sidebar {

bool RelaySideBarMessage(SideBarPanes &p, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const auto l = static_cast<int32_t>(lParam);
  const auto w = static_cast<int32_t>(static_cast<intptr_t>(wParam));
  switch (message) {
    case kMsgShowSideBarTab: p.ShowTab(l); return true;
    case kMsgRepaintBar: p.RepaintAll(); return true;
    case kMsgRefreshLists: p.PropRefreshNextLiveValue(); return true;
    case kMsgActionGridChanged:
      // The tree lists no actions: only the page follows.
      if (p.HasProperties()) p.PropRefreshGraphTargets(l, wParam != 0 ? 1 : 0);
      return true;
    case kMsgTargetsDeleted: p.PropShowTargetByIndex(l); return true;
    case kMsgTargetStatusChanged:
      if (p.HasProperties()) p.PropTargetMessage(message, 0, lParam);
      if (p.HasGraphPane()) p.ChartTargetStatusChanged(lParam);
      return true;
    case kMsgTargetListChanged:
      if (p.HasProperties()) p.PropTargetMessage(message, wParam, lParam);
      if (p.HasTree()) p.TreeBuildNetworkView(-1, -1, l);
      return true;
    case kMsgTargetListUpdated:
      if (p.HasProperties()) p.PropTargetMessage(message, wParam, lParam);
      return true;
    case kMsgTargetRemoved:
      if (p.HasTree()) p.TreeUpdateGraphTargetItems(l, -1, -1);
      if (p.HasProperties()) p.PropTargetMessage(message, 0, lParam);
      return true;
    case kMsgTargetChanged: p.TargetChanged(l); return true;
    case kMsgGraphAdded:
      if (p.TreeListsByCategory()) {
        p.TreeInsertGraphItem(l);
      } else {
        p.TreeInsertGraphTargets(l, p.ShownWorkspace());
      }
      return true;
    case kMsgGraphRemoved:
      if (l != -1 && p.HasProperties() && p.PropertiesGraph() == l) p.SelectionChanged(-1, -1);
      if (p.HasTree()) p.TreeUpdateGraphTargetItems(-1, -1, l);
      return true;
    case kMsgElementUpdated:
      if (p.HasTree()) p.TreeInsertElementItem(l);
      return true;
    case kMsgElementDeleted:
      if (p.HasTree()) p.TreeUpdateGraphTargetItems(-1, l, -1);
      return true;
    case kMsgElementChanged:
      if (p.HasTree()) p.TreeBuildNetworkView(l, -1, -1);
      if (p.HasProperties()) p.PropRefreshElementAddress(l);
      return true;
    case kMsgGraphChanged:
      if (p.HasTree()) p.TreeBuildNetworkView(-1, l, -1);
      return true;
    case kMsgTargetEdited:
      if (p.HasTree()) p.TreeBuildNetworkView(-1, -1, l);
      return true;
    case kMsgWorkspaceResized:
      if (p.HasProperties()) p.PropRefreshWorkspaceSize();
      return true;
    case kMsgWorkspaceRenamed:
      if (p.HasProperties()) p.PropRefreshWorkspacePosition();
      if (p.HasTree()) p.TreeRefreshRootTexts();
      return true;
    case kMsgActionsChanged:
      if (p.HasProperties()) p.PropReloadActionNames();
      return true;
    case kMsgTargetTypeChanged:
      if (p.HasProperties()) p.PropSetTargetTitleNumber(w, l);
      return true;
    case kMsgGraphValuesChanged:
      if (p.HasProperties()) p.PropRefreshGraphValues(w);
      return true;
    case kMsgGridPrintPreview: p.PreviewVisibleGrid(); return true;
    case kMsgSelectionChanged: p.SelectionChanged(l, w); return true;
    case kMsgWorkspaceChanged:
    case kMsgWorkspaceListChanged: p.FullReload(); return true;
    case kMsgRefreshProperties: p.RefillProperties(); return true;
    case kMsgReferencePointsChanged:
      if (p.HasProperties()) p.PropRefreshReferencePoints();
      return true;
    default: return false;
  }
}

}  // namespace console::sidebar
