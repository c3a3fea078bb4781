#include "console/panes/sidebar/side_bar_relay.h"

namespace console::sidebar {

bool RelaySideBarMessage(SideBarPanes &p, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const auto l = static_cast<int32_t>(lParam);
  const auto w = static_cast<int32_t>(static_cast<intptr_t>(wParam));
  switch (message) {
    case gridmsg::MsgShowSideBarTab: p.ShowTab(l); return true;
    case msg::MsgRepaintBar: p.RepaintAll(); return true;
    case msg::MsgRefreshLists: p.PropRefreshNextLiveValue(); return true;
    case msg::MsgActionGridChanged:
      // The tree lists no actions: only the page follows.
      if (p.HasProperties()) p.PropRefreshGraphTargets(l, wParam != 0 ? 1 : 0);
      return true;
    case msg::MsgTargetsDeleted: p.PropShowTargetByIndex(l); return true;
    case msg::MsgAlarmNotification:
      if (p.HasProperties()) p.PropTargetMessage(message, 0, lParam);
      if (p.HasGraphPane()) p.ChartTargetStatusChanged(lParam);
      return true;
    case msg::MsgTargetListChanged:
      if (p.HasProperties()) p.PropTargetMessage(message, wParam, lParam);
      if (p.HasTree()) p.TreeBuildNetworkView(-1, -1, l);
      return true;
    case msg::MsgTargetListUpdated:
      if (p.HasProperties()) p.PropTargetMessage(message, wParam, lParam);
      return true;
    case msg::MsgTargetRemoved:
      if (p.HasTree()) p.TreeUpdateGraphTargetItems(l, -1, -1);
      if (p.HasProperties()) p.PropTargetMessage(message, 0, lParam);
      return true;
    case msg::MsgTargetChanged: p.TargetChanged(l); return true;
    case msg::MsgGraphAdded:
      if (p.TreeListsByCategory()) {
        p.TreeInsertGraphItem(l);
      } else {
        p.TreeInsertGraphTargets(l, p.ShownWorkspace());
      }
      return true;
    case msg::MsgGraphRemoved:
      if (l != -1 && p.HasProperties() && p.PropertiesGraph() == l) p.SelectionChanged(-1, -1);
      if (p.HasTree()) p.TreeUpdateGraphTargetItems(-1, -1, l);
      return true;
    case msg::MsgElementAdded:
      if (p.HasTree()) p.TreeInsertElementItem(l);
      return true;
    case msg::MsgElementDeleted:
      if (p.HasTree()) p.TreeUpdateGraphTargetItems(-1, l, -1);
      return true;
    case msg::MsgElementChanged:
      if (p.HasTree()) p.TreeBuildNetworkView(l, -1, -1);
      if (p.HasProperties()) p.PropRefreshElementAddress(l);
      return true;
    case msg::MsgGraphChanged:
      if (p.HasTree()) p.TreeBuildNetworkView(-1, l, -1);
      return true;
    case msg::MsgTargetEdited:
      if (p.HasTree()) p.TreeBuildNetworkView(-1, -1, l);
      return true;
    case msg::MsgWorkspaceResized:
      if (p.HasProperties()) p.PropRefreshWorkspaceSize();
      return true;
    case msg::MsgWorkspaceRenamed:
      if (p.HasProperties()) p.PropRefreshWorkspacePosition();
      if (p.HasTree()) p.TreeRefreshRootTexts();
      return true;
    case msg::MsgActionsChanged:
      if (p.HasProperties()) p.PropReloadActionNames();
      return true;
    case msg::MsgTargetTypeChanged:
      if (p.HasProperties()) p.PropSetTargetTitleNumber(w, l);
      return true;
    case msg::MsgGraphValuesChanged:
      if (p.HasProperties()) p.PropRefreshGraphValues(w);
      return true;
    case gridmsg::MsgGridPrintPreview: p.PreviewVisibleGrid(); return true;
    case msg::MsgSelectionChanged: p.SelectionChanged(l, w); return true;
    case msg::MsgWorkspaceChanged:
    case msg::MsgWorkspaceListChanged: p.FullReload(); return true;
    case msg::MsgRefillProperties: p.RefillProperties(); return true;
    case msg::MsgReferencePointsChanged:
      if (p.HasProperties()) p.PropRefreshReferencePoints();
      return true;
    default: return false;
  }
}

}  // namespace console::sidebar
