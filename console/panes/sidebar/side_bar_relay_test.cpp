// The side bar's relays: every message it hears reaches the right pane with
// the right values, and a pane whose window is gone is skipped.
#include "console/panes/sidebar/side_bar_relay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console::sidebar {
namespace {

// Panes that write down what they are told.
class RecordingPanes : public SideBarPanes {
 public:
  std::vector<std::string> calls;
  bool tree = true, props = true, graphs = true, byCategory = false;
  int32_t propsGraph = -1, shown = 7;

  bool HasTree() const override { return tree; }
  bool HasProperties() const override { return props; }
  bool HasGraphPane() const override { return graphs; }
  int32_t PropertiesGraph() const override { return propsGraph; }
  int32_t ShownWorkspace() const override { return shown; }
  void ShowTab(int32_t t) override { add("bar.ShowTab", {t}); }
  void RepaintAll() override { add("bar.Repaint", {}); }
  void SelectionChanged(int32_t g, int32_t e) override { add("bar.Selection", {g, e}); }
  void FullReload() override { add("bar.FullReload", {}); }
  void RefillProperties() override { add("bar.RefillProperties", {}); }
  void PreviewVisibleGrid() override { add("bar.PreviewGrid", {}); }
  void TargetChanged(int32_t t) override { add("bar.TargetChanged", {t}); }
  void PropRefreshNextLiveValue() override { add("props.RefreshNextLiveValue", {}); }
  void PropRefreshGraphTargets(int32_t id, int32_t f) override { add("props.RefreshGraphTargets", {id, f}); }
  void PropShowTargetByIndex(int32_t t) override { add("props.ShowTargetByIndex", {t}); }
  void PropTargetMessage(uint32_t m, uintptr_t w, intptr_t l) override {
    add("props.Message", {int64_t(m), int64_t(w), int64_t(l)});
  }
  void PropRefreshElementAddress(int32_t e) override { add("props.RefreshElementAddress", {e}); }
  void PropRefreshWorkspaceSize() override { add("props.RefreshWorkspaceSize", {}); }
  void PropRefreshWorkspacePosition() override { add("props.RefreshWorkspacePosition", {}); }
  void PropReloadActionNames() override { add("props.ReloadActionNames", {}); }
  void PropSetTargetTitleNumber(int32_t w, int32_t l) override { add("props.SetTargetTitleNumber", {w, l}); }
  void PropRefreshGraphValues(int32_t g) override { add("props.RefreshGraphValues", {g}); }
  void PropRefreshReferencePoints() override { add("props.RefreshReferencePoints", {}); }
  void TreeBuildNetworkView(int32_t e, int32_t g, int32_t t) override { add("tree.BuildNetworkView", {e, g, t}); }
  void TreeUpdateGraphTargetItems(int32_t t, int32_t e, int32_t g) override {
    add("tree.UpdateGraphTargetItems", {t, e, g});
  }
  void TreeInsertGraphItem(int32_t g) override { add("tree.InsertGraphItem", {g}); }
  void TreeInsertGraphTargets(int32_t g, int32_t w) override { add("tree.InsertGraphTargets", {g, w}); }
  void TreeInsertElementItem(int32_t e) override { add("tree.InsertElementItem", {e}); }
  void TreeRefreshRootTexts() override { add("tree.RefreshRootTexts", {}); }
  bool TreeListsByCategory() const override { return byCategory; }
  void ChartTargetStatusChanged(intptr_t l) override { add("chart.TargetStatusChanged", {int64_t(l)}); }

 private:
  void add(const char *name, std::initializer_list<int64_t> values) {
    std::string s = name;
    for (int64_t v : values) s += " " + std::to_string(v);
    calls.push_back(s);
  }
};

struct Case {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  std::vector<std::string> expected;
};

const uintptr_t kMinus1 = static_cast<uintptr_t>(-1);

TEST(SideBarRelay, EachMessageReachesTheRightPane) {
  const std::vector<Case> cases = {
      {4999, 0, 2, {"bar.ShowTab 2"}},
      {5000, 0, 0, {"bar.Repaint"}},
      {5599, 0, 0, {"props.RefreshNextLiveValue"}},
      {6087, 1, 44, {"props.RefreshGraphTargets 44 1"}},
      {6087, 0, 44, {"props.RefreshGraphTargets 44 0"}},
      {6088, 0, 12, {"props.ShowTargetByIndex 12"}},
      {6091, 5, 9000, {"props.Message 6091 0 9000", "chart.TargetStatusChanged 9000"}},
      {6092, 33, 12, {"props.Message 6092 33 12", "tree.BuildNetworkView -1 -1 12"}},
      {6093, 33, 12, {"props.Message 6093 33 12"}},
      {6094, 8, 12, {"tree.UpdateGraphTargetItems 12 -1 -1", "props.Message 6094 0 12"}},
      {6095, 0, 12, {"bar.TargetChanged 12"}},
      {6096, 0, 3, {"tree.InsertGraphTargets 3 7"}},
      {6097, 0, 3, {"tree.UpdateGraphTargetItems -1 -1 3"}},
      {6098, 0, 4, {"tree.InsertElementItem 4"}},
      {6099, 0, 4, {"tree.UpdateGraphTargetItems -1 4 -1"}},
      {6100, kMinus1, 4, {"tree.BuildNetworkView 4 -1 -1", "props.RefreshElementAddress 4"}},
      {6101, kMinus1, 3, {"tree.BuildNetworkView -1 3 -1"}},
      {6102, kMinus1, 12, {"tree.BuildNetworkView -1 -1 12"}},
      {6104, 0, 0, {"props.RefreshWorkspaceSize"}},
      {6105, 0, 0, {"props.RefreshWorkspacePosition", "tree.RefreshRootTexts"}},
      {6107, 0, 0, {"props.ReloadActionNames"}},
      {6108, 12, 3, {"props.SetTargetTitleNumber 12 3"}},
      {6109, 3, 0, {"props.RefreshGraphValues 3"}},
      {7770, 0, 0, {"bar.PreviewGrid"}},
      {8010, 4, 3, {"bar.Selection 3 4"}},
      {8010, kMinus1, -1, {"bar.Selection -1 -1"}},
      {8011, kMinus1, -1, {"bar.FullReload"}},
      {8100, 0, 0, {"bar.FullReload"}},
      {8012, 0, 0, {"bar.RefillProperties"}},
      {8101, 0, 0, {"props.RefreshReferencePoints"}},
  };
  for (const Case &c : cases) {
    RecordingPanes panes;
    EXPECT_TRUE(RelaySideBarMessage(panes, c.message, c.wParam, c.lParam)) << c.message;
    EXPECT_EQ(panes.calls, c.expected) << "message " << c.message;
  }
  RecordingPanes panes;
  EXPECT_FALSE(RelaySideBarMessage(panes, 6106, 0, 0));
  EXPECT_FALSE(RelaySideBarMessage(panes, 9999, 0, 0));
  EXPECT_TRUE(panes.calls.empty());
}

// A graph added goes under "Graphs" in the category view; a graph removed
// that the properties page shows clears the selection first.
TEST(SideBarRelay, GraphMessagesFollowTheTreeAndThePage) {
  RecordingPanes panes;
  panes.byCategory = true;
  RelaySideBarMessage(panes, msg::MsgGraphAdded, 0, 3);
  EXPECT_EQ(panes.calls, (std::vector<std::string>{"tree.InsertGraphItem 3"}));
  panes.calls.clear();
  panes.propsGraph = 3;
  RelaySideBarMessage(panes, msg::MsgGraphRemoved, 0, 3);
  EXPECT_EQ(panes.calls, (std::vector<std::string>{"bar.Selection -1 -1", "tree.UpdateGraphTargetItems -1 -1 3"}));
  panes.calls.clear();
  panes.propsGraph = -1;
  RelaySideBarMessage(panes, msg::MsgGraphRemoved, 0, -1);
  EXPECT_EQ(panes.calls, (std::vector<std::string>{"tree.UpdateGraphTargetItems -1 -1 -1"}));
}

// Panes whose windows are gone hear nothing, except the three relays that
// arrive only while the side bar lives (5599, 6088, 6096).
TEST(SideBarRelay, PanesWithoutAWindowAreSkipped) {
  RecordingPanes panes;
  panes.tree = panes.props = panes.graphs = false;
  for (uint32_t m : {6087u, 6091u, 6092u, 6093u, 6094u, 6097u, 6098u, 6099u, 6100u, 6101u, 6102u, 6104u, 6105u,
                     6107u, 6108u, 6109u, 8101u})
    RelaySideBarMessage(panes, m, 0, 5);
  EXPECT_TRUE(panes.calls.empty()) << panes.calls.front();
  RelaySideBarMessage(panes, msg::MsgRefreshLists, 0, 0);
  RelaySideBarMessage(panes, msg::MsgTargetsDeleted, 0, 5);
  RelaySideBarMessage(panes, msg::MsgGraphAdded, 0, 5);
  EXPECT_EQ(panes.calls, (std::vector<std::string>{"props.RefreshNextLiveValue", "props.ShowTargetByIndex 5",
                                                   "tree.InsertGraphTargets 5 7"}));
}

}  // namespace
}  // namespace console::sidebar
