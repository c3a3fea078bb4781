#include "console/elements/element_ops.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "console/config/app_settings.h"
#include "console/config/aquirer_lists.h"
#include "console/config/config_test_fixture.h"
#include "console/config/graph_store.h"
#include "console/config/target_record.h"
#include "tests/fake_target_states.h"

namespace {

using ::testing::ElementsAre;
using config::ElementRect;
using elements::FloatRect;
using elements::Point;
using Calls = std::vector<std::string>;

std::string str(const ElementRect &r) {
  std::ostringstream o;
  o << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
  return o.str();
}

// Records what the operations ask of the windows.
class RecordingWindows : public elements::ElementWindows {
 public:
  Point scroll{0, 0};
  Point cursor{0, 0};
  Point screenOffset{1000, 500};  // the canvas's client origin on the screen
  int32_t focused = -1;
  bool editorOpen = false;
  int32_t editorElement = -1;
  std::set<std::pair<int32_t, int32_t>> graphTargets;  // (graph, target) shown
  elements::AlarmQuestionAnswer answer;
  std::string questionText, questionTitle, questionCheck;
  Calls calls;

  Point ScrollPosition() override { return scroll; }
  Point ScreenToClient(Point p) override { return {p.X - screenOffset.X, p.Y - screenOffset.Y}; }
  Point CursorPosition() override { return cursor; }
  void InvalidateRect(uint32_t window, const ElementRect &r) override {
    calls.push_back("invalidate " + std::to_string(window) + " " + str(r));
  }
  int32_t FocusedElement() override { return focused; }
  void SetFocusedElement(int32_t e) override {
    focused = e;
    calls.push_back("focus " + std::to_string(e));
  }
  void RecordElementStep(int32_t e) override { calls.push_back("undo " + std::to_string(e)); }
  void DeselectElement(int32_t e) override { calls.push_back("deselect " + std::to_string(e)); }
  void GrowPageToInclude(CWorkspace *, const ElementRect &r) override { calls.push_back("grow " + str(r)); }
  void SideBarSelectionChanged(int32_t e) override { calls.push_back("sidebar selected " + std::to_string(e)); }
  void SideBarElementDeleted(int32_t e) override { calls.push_back("sidebar deleted " + std::to_string(e)); }
  elements::AlarmQuestionAnswer AskQuestion(const std::string &text, const std::string &title,
                                            const std::string &check) override {
    questionText = text;
    questionTitle = title;
    questionCheck = check;
    calls.push_back("ask");
    return answer;
  }
  void OpenTextEditor(const elements::TextEditorRequest &r) override {
    editorOpen = true;
    editorElement = r.Element;
    calls.push_back("editor " + std::to_string(r.Element) + " " + str(r.ViewRect) + " at " + std::to_string(r.Cursor.X) +
                    "," + std::to_string(r.Cursor.Y) + (r.ResetTextToolBar ? " reset" : ""));
  }
  bool TextEditorOpen() override { return editorOpen; }
  int32_t TextEditorElement() override { return editorElement; }
  void CloseTextEditor() override {
    editorOpen = false;
    calls.push_back("editor closed");
  }
  void MoveTextEditor(const ElementRect &r) override { calls.push_back("editor moved " + str(r)); }
  void TextEditorSelection(int32_t &start, int32_t &end) override {
    start = 2;
    end = 5;
  }
  bool GraphShowsTarget(int32_t g, int32_t t) override { return graphTargets.count({g, t}) != 0; }
  void RebuildGraphTargets(int32_t g) override { calls.push_back("rebuild graph " + std::to_string(g)); }
  void MoveGraphWindow(int32_t g, const ElementRect &r) override {
    calls.push_back("move graph " + std::to_string(g) + " " + str(r));
  }
  void TargetRemoved(int32_t t) override { calls.push_back("target removed " + std::to_string(t)); }
};

constexpr uint32_t kCanvasWindow = 77;

class ElementOpsTest : public config::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    config::WorkspaceEntry shown;
    shown.Number = 3;
    shown.Scale = 1.0;
    model_.Workspaces.Entries.push_back(shown);
    model_.Workspaces.ShownIndex = 0;
    model_.Workspaces.ShownNumber = 3;
    model_.Workspaces.ShownCanvasWindow = kCanvasWindow;
    ops_.InstallElementTableHooks();
    config::InstallElementStoreHooks(model_.Elements);
  }

  int32_t add(uint8_t kind, ElementRect rect, int32_t workspace = 3, int32_t shape = 0, const char *ip = nullptr) {
    config::NewElementTexts texts;
    texts.IP = ip;
    texts.Community = kind == config::kElementDevice ? "public" : nullptr;
    texts.DetailText = kind == config::kElementText ? "<b>hi</b>" : nullptr;
    config::ElementDefaults d;
    d.Workspace = workspace;
    const int32_t i = model_.Elements.AddElement(kind, rect, texts, shape, d);
    model_.Elements.CommitElement(i, 1);  // stored, as the canvas does after adding
    return i;
  }
  void zoom(double z) { model_.Workspaces.Entries[0].Scale = z; }

  // An alarm target of aquirer `aquirer` written to the store.
  void storeTarget(int32_t id, int32_t aquirer, const char *host, bool master) {
    config::TargetRecord r;
    r.MasterId = master ? -1 : 0;
    r.Workspace = 3;
    r.Role = elements::kRoleAlarm;
    r.AquirerId = aquirer;
    config::SetText(r.Host, host);
    ASSERT_EQ(config::WriteTargetRecord(id, r), platform::registry::Status::Success);
    ASSERT_TRUE(config::AddTargetToThread(aquirer, id));
  }

  // Every value under Current: name -> (type, bytes).
  std::map<std::string, std::pair<uint32_t, std::vector<uint8_t>>> snapshot() {
    std::map<std::string, std::pair<uint32_t, std::vector<uint8_t>>> out;
    auto key = Current();
    std::vector<platform::registry::ValueInfo> values;
    EXPECT_EQ(key.enumValues(values), platform::registry::Status::Success);
    for (const auto &v : values) {
      uint32_t type = 0, size = 0;
      key.queryValue(v.name, &type, nullptr, &size);
      std::vector<uint8_t> bytes(size);
      key.queryValue(v.name, &type, bytes.data(), &size);
      out[v.name] = {type, bytes};
    }
    return out;
  }

  config::ConsoleModel model_;
  RecordingWindows windows_;
  kttest::FakeTargetStates states_;
  elements::ElementOps ops_{model_, windows_, states_};
};

TEST_F(ElementOpsTest, HitTestTakesTheFirstElementOfTheShownWorkspace) {
  const int32_t other = add(config::kElementCloud, {0, 0, 500, 500}, 4);  // another workspace, on top
  const int32_t big = add(config::kElementCloud, {50, 50, 200, 200});
  const int32_t small = add(config::kElementText, {60, 60, 80, 80});
  const int32_t marker = add(config::kElementDevice, {300, 300, 340, 340}, 3, 4);
  (void)other;
  struct Case {
    double zoom;
    int32_t x, y, xOff, yOff;
    bool screen;
    int32_t want;
  } cases[] = {
      {1.0, 70, 70, 0, 0, false, big},       // both overlap: the lower index
      {1.0, 10, 10, 0, 0, false, -1},        // only the other workspace's cloud
      {1.0, 306, 306, 0, 0, false, marker},
      {1.0, 310, 310, 0, 0, false, -1},      // outside the diamond
      {1.0, 6, 6, 300, 300, false, marker},  // scroll offsets are added
      {1.0, 1306, 806, 0, 0, true, marker},  // screen point
      {2.0, 606, 606, 0, 0, false, marker},  // the marker box does not grow  // the marker box at the zoomed corner
      {2.0, 130, 130, 0, 0, false, big},
      {0.5, 35, 35, 0, 0, false, big},
  };
  for (const Case &c : cases) {
    zoom(c.zoom);
    EXPECT_EQ(ops_.HitTestElement(c.x, c.y, c.xOff, c.yOff, c.screen), c.want) << c.x << "," << c.y;
  }
  model_.Elements.FreeElementSlot(big);
  zoom(1.0);
  EXPECT_EQ(ops_.HitTestElement(70, 70, 0, 0, false), small);
}

TEST_F(ElementOpsTest, RectanglesInPixels) {
  const int32_t e = add(config::kElementCloud, {101, 33, 141, 67});
  zoom(0.75);
  windows_.scroll = {10, 20};
  EXPECT_EQ(ops_.GetElementZoomRect(e), (ElementRect{75, 24, 105, 50}));
  EXPECT_EQ(ops_.GetElementClientRect(e, 5, 4), (ElementRect{70, 20, 100, 46}));
  EXPECT_EQ(ops_.GetElementViewRect(e), (ElementRect{65, 4, 95, 30}));
  EXPECT_EQ(ops_.UnzoomElementRect({75, 24, 105, 50}), (ElementRect{100, 32, 140, 66}));
  ops_.InvalidateElement(e, 9);
  EXPECT_THAT(windows_.calls, ElementsAre("invalidate 9 64,3,96,31"));
  // An element of another workspace is not on the canvas.
  windows_.calls.clear();
  ops_.InvalidateElement(add(config::kElementCloud, {0, 0, 5, 5}, 4), 9);
  EXPECT_TRUE(windows_.calls.empty());
}

TEST_F(ElementOpsTest, SelectingFocusesTellsTheSideBarAndOpensTheTextEditor) {
  const int32_t cloud = add(config::kElementCloud, {0, 0, 10, 10});
  const int32_t text = add(config::kElementText, {100, 50, 200, 90});
  windows_.scroll = {10, 10};
  windows_.cursor = {120, 60};
  ops_.SelectElement(cloud);
  EXPECT_THAT(windows_.calls, ElementsAre("invalidate 77 -11,-11,1,1", "focus 0", "sidebar selected 0"));
  windows_.calls.clear();
  ops_.SelectElement(cloud);  // already focused
  ops_.SelectElement(-1);
  ops_.SelectElement(57);
  EXPECT_TRUE(windows_.calls.empty());
  ops_.SelectElement(text);
  EXPECT_THAT(windows_.calls, ElementsAre("invalidate 77 89,39,191,81", "focus 1", "sidebar selected 1",
                                          "editor 1 90,40,190,80 at 30,20"));

  // The editor's hooks.
  windows_.calls.clear();
  int32_t start = 0, end = 0;
  EXPECT_EQ(ops_.GetTextEditorSelection(start, end), 0);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 5);
  windows_.scroll = {0, 0};
  ops_.RepositionTextEditor();
  EXPECT_EQ(ops_.CloseTextEditor(), 0);
  EXPECT_EQ(ops_.CloseTextEditor(), 0);  // none open: nothing
  EXPECT_THAT(windows_.calls, ElementsAre("editor moved 100,50,200,90", "editor closed"));
  EXPECT_EQ(ops_.GetTextEditorSelection(start, end), 1);
  EXPECT_EQ(start, -1);
  EXPECT_EQ(end, -1);

  // A text element without text lets the tool bar go to its defaults.
  model_.Elements.Slot(text)->DetailText.clear();
  windows_.calls.clear();
  ops_.OpenTextEditor(text);
  EXPECT_THAT(windows_.calls, ElementsAre("editor 1 100,50,200,90 at 20,10 reset"));
}

TEST_F(ElementOpsTest, MovingAnElementWritesOnlyAChange) {
  const int32_t e = add(config::kElementCloud, {100, 100, 140, 140});
  zoom(2.0);
  fake.log.clear();
  // Dragged to pixels (top, bottom, left, right) with the canvas scrolled by (20, 10).
  ops_.SetElementRect(e, FloatRect{189.6f, 270.8f, 180.0f, 260.8f}, 20, 10);
  EXPECT_EQ(model_.Elements.Slot(e)->Rect, (ElementRect{100, 100, 140, 140}));  // rounds to the stored one
  EXPECT_TRUE(fake.log.empty());
  ops_.SetElementRect(e, FloatRect{190.0f, 271.0f, 181.0f, 263.0f}, 20, 10);
  EXPECT_EQ(model_.Elements.Slot(e)->Rect, (ElementRect{101, 100, 142, 141}));  // 100.5, 100, 141.5, 140.5
  EXPECT_EQ(RawDword("Element0RectLeft"), 101u);
  EXPECT_EQ(RawDword("Element0RectTop"), 100u);
  EXPECT_EQ(RawDword("Element0RectRight"), 142u);
  EXPECT_EQ(RawDword("Element0RectBottom"), 141u);
  EXPECT_THAT(fake.log, ElementsAre(config::testing::Recorded{"dirty", e, 0}));

  // A graph: the same rule, and its window moves to the rounded pixels.
  model_.Graphs.Grow(3);
  config::GraphRecord &g = model_.Graphs.Slots[2];
  g.GraphID = 2;
  g.Rect = {10, 10, 110, 60};
  fake.log.clear();
  ops_.SetGraphRect(2, FloatRect{0.0f, 100.0f, 0.0f, 200.0f}, 20, 20);
  EXPECT_TRUE(fake.log.empty());
  EXPECT_TRUE(windows_.calls.empty());
  ops_.SetGraphRect(2, FloatRect{10.4f, 110.4f, 0.0f, 200.0f}, 20, 20);
  EXPECT_EQ(g.Rect, (ElementRect{10, 15, 110, 65}));
  EXPECT_EQ(RawDword("Graph2RectTop"), 15u);
  EXPECT_EQ(RawDword("Graph2RectBottom"), 65u);
  EXPECT_THAT(fake.log, ElementsAre(config::testing::Recorded{"dirty", 2, 0}));
  EXPECT_THAT(windows_.calls, ElementsAre("move graph 2 0,10,200,110"));
  ops_.SetGraphRect(1, FloatRect{0, 1, 0, 1}, 0, 0);  // a free slot
  ops_.SetElementRect(-1, FloatRect{0, 1, 0, 1}, 0, 0);
  EXPECT_EQ(fake.log.size(), 1u);
}

class DeleteDevice : public ElementOpsTest {
 protected:
  void SetUp() override {
    ElementOpsTest::SetUp();
    storeTarget(21, 7, "10.0.0.5", true);
    storeTarget(22, 7, "10.0.0.5", false);
    storeTarget(23, 8, "10.0.0.6", true);  // another host
    config::LoadTargetTable(model_.Targets);
    cloud_ = add(config::kElementCloud, {0, 0, 50, 50});
    device_ = add(config::kElementDevice, {100, 100, 140, 140}, 3, 0, "10.0.0.5");
    text_ = add(config::kElementText, {200, 200, 260, 230});
    ASSERT_THAT(model_.Elements.Slot(device_)->Runtime->TargetIds, ElementsAre(21, 22));
    // The graph showing target 22.
    model_.Graphs.Grow(1);
    model_.Graphs.Slots[0].GraphID = 0;
    model_.Graphs.Slots[0].Workspace = 3;
    model_.Graphs.Slots[0].PlotWindow = 5;
    windows_.graphTargets = {{0, 22}};
    windows_.scroll = {10, 10};
    before_ = snapshot();
    fake.log.clear();
    windows_.calls.clear();
  }

  // The values of the deleted element after the delete: its slot stored
  // free (type 255, numbers 0, texts gone).
  void expectElementStoredFree(const std::map<std::string, std::pair<uint32_t, std::vector<uint8_t>>> &after) {
    const std::string e = "Element" + std::to_string(device_);
    for (const char *text : {"IP", "HeadText", "FQDN", "Mask", "DetailText", "FontName", "Picture"})
      EXPECT_EQ(after.count(e + text), 0u) << text;
    EXPECT_EQ(after.at(e + "Type").second, std::vector<uint8_t>{255});
    for (const char *n : {"RectLeft", "RectTop", "RectRight", "RectBottom", "Color", "FillColor", "Workspace"})
      EXPECT_EQ(after.at(e + n).second, std::vector<uint8_t>(4, 0)) << n;
    EXPECT_EQ(after.at(e + "SubType").second, std::vector<uint8_t>{0});
  }

  // Every value other than the element's and `alsoChanged` is as it was.
  void expectOthersUnchanged(const std::map<std::string, std::pair<uint32_t, std::vector<uint8_t>>> &after,
                             const std::set<std::string> &alsoChanged) {
    const std::string e = "Element" + std::to_string(device_);
    std::set<std::string> names;
    for (const auto &[n, v] : before_) names.insert(n);
    for (const auto &[n, v] : after) names.insert(n);
    for (const std::string &n : names) {
      if (n.rfind(e, 0) == 0 && !std::isdigit(static_cast<unsigned char>(n[e.size()]))) continue;
      if (alsoChanged.count(n)) continue;
      ASSERT_EQ(before_.count(n), after.count(n)) << n;
      EXPECT_EQ(before_.at(n), after.at(n)) << n;
    }
  }

  int32_t cloud_ = -1, device_ = -1, text_ = -1;
  std::map<std::string, std::pair<uint32_t, std::vector<uint8_t>>> before_;
};

TEST_F(DeleteDevice, RememberedYesDeletesTheDeviceAndItsAlarmsWithoutAsking) {
  config::WriteSettingDword(elements::kMsgBoxDeviceTargetDel, 3);
  ops_.DeleteElement(device_, 1, 1, 1, 0);
  EXPECT_EQ(windows_.questionText, "");
  EXPECT_TRUE(model_.Elements.Slot(device_)->IsFree());
  EXPECT_FALSE(model_.Elements.Slot(device_)->Runtime);
  int32_t index;
  EXPECT_FALSE(config::TargetIdToIndex(model_.Targets, 21, index));
  EXPECT_FALSE(config::TargetIdToIndex(model_.Targets, 22, index));
  EXPECT_TRUE(config::TargetIdToIndex(model_.Targets, 23, index));

  const auto after = snapshot();
  expectElementStoredFree(after);
  // Aquirer 7 lost both targets: it leaves the aquirer list. The target
  // records themselves stay stored.
  expectOthersUnchanged(after, {"NumberThreads", "ThreadIDs", "Thread7NumTargets", "Thread7TargetIDs"});
  EXPECT_EQ(after.at("ThreadIDs").second, Ids({8}));
  EXPECT_EQ(after.count("Thread7NumTargets"), 0u);
  EXPECT_EQ(after.count("Thread7TargetIDs"), 0u);  // an emptied aquirer leaves no list behind

  // Targets last to first; each off its graph and announced; then the element.
  EXPECT_THAT(windows_.calls,
              ElementsAre("invalidate 77 89,89,131,131", "rebuild graph 0", "target removed 22",
                          "invalidate 77 89,89,131,131", "target removed 21", "sidebar deleted 1", "undo 1",
                          "deselect 1", "invalidate 77 89,89,131,131"));
  EXPECT_EQ(fake.log.back(), (config::testing::Recorded{"dirty", device_, 0}));
  EXPECT_EQ(std::count(fake.log.begin(), fake.log.end(), config::testing::Recorded{"dirty", 22, 1}), 1);
  EXPECT_EQ(std::count(fake.log.begin(), fake.log.end(), config::testing::Recorded{"dirty", 21, 1}), 1);
}

TEST_F(DeleteDevice, TheQuestionDecidesAndItsTickIsRemembered) {
  windows_.answer = {false, true};  // No, do not ask again
  ops_.DeleteElement(device_, 0, 0, 1, 1);
  EXPECT_EQ(windows_.questionText,
            "There are Alarm/s (2) attached to this Device.<br>Would you like these deleted as well?<br>'Yes' to "
            "delete all Alarms attached.");
  EXPECT_EQ(windows_.questionTitle, "Note");
  EXPECT_EQ(windows_.questionCheck, "Do not ask this again, repeat the selected operation.");
  int32_t remembered = 0;
  config::ReadSettingDword(elements::kMsgBoxDeviceTargetDel, remembered);
  EXPECT_EQ(remembered, 1);
  int32_t index;
  EXPECT_TRUE(config::TargetIdToIndex(model_.Targets, 21, index));  // alarms kept
  EXPECT_TRUE(model_.Elements.Slot(device_)->IsFree());
  const auto after = snapshot();
  expectElementStoredFree(after);
  expectOthersUnchanged(after, {});
  // Neither an undo step nor a deselect was asked for.
  EXPECT_THAT(windows_.calls, ElementsAre("ask", "sidebar deleted 1", "invalidate 77 89,89,131,131"));
}

TEST_F(DeleteDevice, WithoutAskingTheArgumentDecides) {
  ops_.DeleteElement(device_, 0, 0, 0, 0);
  int32_t index;
  EXPECT_TRUE(config::TargetIdToIndex(model_.Targets, 22, index));
  expectOthersUnchanged(snapshot(), {});
  // A second delete of the free slot, and indexes outside the table, do nothing.
  fake.log.clear();
  windows_.calls.clear();
  ops_.DeleteElement(device_, 1, 1, 1, 1);
  ops_.DeleteElement(-1, 1, 1, 1, 1);
  ops_.DeleteElement(99, 1, 1, 1, 1);
  EXPECT_TRUE(fake.log.empty());
  EXPECT_TRUE(windows_.calls.empty());
  // Other elements are stored as they were.
  EXPECT_FALSE(model_.Elements.Slot(cloud_)->IsFree());
  EXPECT_FALSE(model_.Elements.Slot(text_)->IsFree());
}

TEST_F(DeleteDevice, AYesAnswerWithTheTickIsRememberedAsThree) {
  windows_.answer = {true, true};
  ops_.DeleteElement(device_, 0, 0, 1, 0);
  int32_t remembered = 0;
  config::ReadSettingDword(elements::kMsgBoxDeviceTargetDel, remembered);
  EXPECT_EQ(remembered, 3);
  int32_t index;
  EXPECT_FALSE(config::TargetIdToIndex(model_.Targets, 21, index));
}

TEST_F(ElementOpsTest, WorkspaceCalibrationAndTrackedDevices) {
  config::WorkspaceEntry &w = model_.Workspaces.Entries[0];
  EXPECT_EQ(ops_.HasMapCalibration(0), 0);  // points not set
  w.MapRef[0].PointX = 100;
  w.MapRef[0].PointY = 100;
  PackCoordinate(100, 200, w.MapRef[0].Coord);
  w.MapRef[1].PointX = 300;
  w.MapRef[1].PointY = 300;
  PackCoordinate(100, 200, w.MapRef[1].Coord);
  ops_.ComputeWorkspaceMapScale(0);
  EXPECT_EQ(ops_.HasMapCalibration(0), 0);  // equal coordinates
  EXPECT_EQ(w.MapScaleX, 0);
  EXPECT_EQ(w.MapOffsetY, 0);
  PackCoordinate(110, 210, w.MapRef[1].Coord);
  ops_.ComputeWorkspaceMapScale(0);
  EXPECT_EQ(ops_.HasMapCalibration(0), 1);
  EXPECT_DOUBLE_EQ(w.MapScaleX, 20);
  EXPECT_DOUBLE_EQ(w.MapScaleY, 20);
  EXPECT_EQ(w.MapOffsetX, -1100);
  EXPECT_EQ(w.MapOffsetY, -2300);
  EXPECT_EQ(ops_.HasMapCalibration(5), 0);

  // A device with a tracker target of its host follows it.
  config::TargetRecord tracker;
  tracker.TargetId = 30;
  tracker.Role = elements::kRoleTracker;
  tracker.Workspace = 3;
  config::SetText(tracker.Host, "gps-1");
  model_.Targets.Records.push_back(tracker);
  model_.Targets.IdMap.assign(31, -1);
  model_.Targets.IdMap[30] = 0;
  const int32_t d = add(config::kElementDevice, {7, 9, 47, 39}, 3, 0, "gps-1");
  ASSERT_TRUE(model_.Elements.Slot(d)->Tracker);
  states_.setSeq(30, 2);
  states_.setHistory(2, {kttest::FakeTargetStates::coordinate(0, 0), kttest::FakeTargetStates::coordinate(105, 205)});
  windows_.calls.clear();
  EXPECT_EQ(ops_.UpdateTrackerElements(0, 3), 0);
  EXPECT_EQ(model_.Elements.Slot(d)->Rect, (ElementRect{200, 200, 240, 230}));
  EXPECT_THAT(windows_.calls, ElementsAre("invalidate 77 6,8,48,40", "invalidate 77 199,199,241,231"));
  // The move is not stored.
  EXPECT_EQ(RawDword("Element0RectLeft"), 7u);
  ops_.MoveDeviceToCoordinate(d, 0, kttest::FakeTargetStates::coordinate(100, 200));
  EXPECT_EQ(model_.Elements.Slot(d)->Rect, (ElementRect{100, 100, 140, 130}));
}

TEST_F(ElementOpsTest, CommittingADeviceGrowsThePagesOfItsWorkspace) {
  CWorkspace *canvas = reinterpret_cast<CWorkspace *>(&windows_);  // an opaque handle only
  model_.Workspaces.Entries[0].Canvas = canvas;
  config::WorkspaceEntry other;
  other.Number = 4;
  other.Canvas = canvas;
  model_.Workspaces.Entries.push_back(other);
  windows_.calls.clear();
  add(config::kElementDevice, {500, 600, 540, 640});
  add(config::kElementCloud, {0, 0, 10, 10});
  EXPECT_THAT(windows_.calls, ElementsAre("grow 500,600,540,640"));
  model_.Workspaces.ShownCanvasWindow = 0;  // no canvas shown: no page grows
  windows_.calls.clear();
  add(config::kElementDevice, {0, 0, 10, 10});
  EXPECT_TRUE(windows_.calls.empty());
}

TEST_F(ElementOpsTest, HostCircleActionsAndCommunities) {
  for (int32_t id : {40, 41, 42}) {
    config::NotificGraphicEntry a;
    a.Id = id;
    a.Type = id == 40 ? 0 : 1;  // 40 Lines, 41 and 42 Host Circles
    model_.NotificGraphics.Entries.push_back(a);
  }
  config::TargetRecord t;
  t.TargetId = 5;
  t.Workspace = 3;
  t.AlarmCondition = 1;
  config::SetText(t.Host, "h");
  config::SetText(t.Community, "c-target");
  t.Actions = {{40, 0, 1}, {41, 0, 0}, {42, 1, 1}, {99, 0, 1}, {42, 0, 1}};
  model_.Targets.Records.push_back(t);
  model_.Targets.IdMap.assign(6, -1);
  model_.Targets.IdMap[5] = 0;
  EXPECT_EQ(ops_.FindHostCircleAction(5), 2);  // 41 disabled, 42 first as a back-end entry, 99 unknown
  EXPECT_EQ(ops_.FindHostCircleAction(4), -1);
  std::vector<int32_t> states;
  ops_.ComputeFrontEndActionStates(3, states);
  EXPECT_THAT(states, ElementsAre(4, 0, 4));

  std::string community = "x";
  EXPECT_EQ(ops_.GetHostCommunity("", community), 1);
  EXPECT_EQ(community, "x");
  EXPECT_EQ(ops_.GetHostCommunity("nobody", community), 1);
  EXPECT_EQ(community, "");
  EXPECT_EQ(ops_.GetHostCommunity("H", community), 0);
  EXPECT_EQ(community, "c-target");
  add(config::kElementDevice, {0, 0, 10, 10}, 3, 0, "h");  // community "public"
  EXPECT_EQ(ops_.GetHostCommunity("h", community), 0);
  EXPECT_EQ(community, "public");
}

}  // namespace
