// What the side bar window does with each console message it hears: which of
// its panes (the items tree, the properties grid, the graphs pane) is told,
// with which call and values. The window implements SideBarPanes over its
// real panes; the table lives here, apart from any widget, so that it reads
// and tests as one list. Qt-free; GUI thread only (like the window).
#pragma once

#include <cstdint>

#include "console/grids/grid_messages.h"
#include "console/messages/grid_messages.h"
#include "console/messages/pane_messages.h"

namespace console::sidebar {

// The side bar's panes as the relay sees them.
class SideBarPanes {
 public:
  virtual ~SideBarPanes() = default;

  // Does the pane's window exist? (Most relays skip a pane that does not.)
  virtual bool HasTree() const = 0;
  virtual bool HasProperties() const = 0;
  virtual bool HasGraphPane() const = 0;
  // The graph of the properties page (-1 none).
  virtual int32_t PropertiesGraph() const = 0;
  // The number of the workspace the console shows (-1 none).
  virtual int32_t ShownWorkspace() const = 0;

  // The side bar window itself.
  virtual void ShowTab(int32_t tab) = 0;
  virtual void RepaintAll() = 0;
  virtual void SelectionChanged(int32_t graph, int32_t element) = 0;
  virtual void FullReload() = 0;
  virtual void RefillProperties() = 0;
  virtual void PreviewVisibleGrid() = 0;
  virtual void TargetChanged(int32_t target) = 0;

  // The properties grid.
  virtual void PropRefreshNextLiveValue() = 0;
  virtual void PropRefreshGraphTargets(int32_t id, int32_t flag) = 0;
  virtual void PropShowTargetByIndex(int32_t target) = 0;
  virtual void PropTargetMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  virtual void PropRefreshElementAddress(int32_t element) = 0;
  virtual void PropRefreshWorkspaceSize() = 0;
  virtual void PropRefreshWorkspacePosition() = 0;
  virtual void PropReloadActionNames() = 0;
  virtual void PropSetTargetTitleNumber(int32_t wParam, int32_t lParam) = 0;
  virtual void PropRefreshGraphValues(int32_t graph) = 0;
  virtual void PropRefreshReferencePoints() = 0;

  // The items tree.
  virtual void TreeBuildNetworkView(int32_t element, int32_t graph, int32_t target) = 0;
  virtual void TreeUpdateGraphTargetItems(int32_t target, int32_t element, int32_t graph) = 0;
  virtual void TreeInsertGraphItem(int32_t graph) = 0;
  virtual void TreeInsertGraphTargets(int32_t graph, int32_t workspace) = 0;
  virtual void TreeInsertElementItem(int32_t element) = 0;
  virtual void TreeRefreshRootTexts() = 0;
  virtual bool TreeListsByCategory() const = 0;

  // The graphs pane's status chart.
  virtual void ChartTargetStatusChanged(intptr_t lParam) = 0;
};

// Relays one message; false for a message the side bar does not handle.
bool RelaySideBarMessage(SideBarPanes &panes, uint32_t message, uintptr_t wParam, intptr_t lParam);

}  // namespace console::sidebar
