// The canvas's edit history on a shown canvas over a real store: edits made
// the way the console makes them, then Undo and Redo compared with the store
// as it stood, value by value.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/aquirer_lists.h"
#include "console/config/config_test_fixture.h"
#include "console/config/graph_store.h"
#include "console/config/item_records.h"
#include "console/config/layout_test_support.h"
#include "console/config/target_record.h"
#include "console/config/target_table.h"
#include "console/elements/element_ops.h"
#include "console/elements/null_element_windows.h"
#include "tests/qt_app.h"

namespace {

namespace ui = platform::ui;
using canvas::ItemRef;
using config::ElementRect;
using config::testing::HiveDump;
using config::testing::MakeTarget;

// The element operations' windows: the shown canvas records an element's
// step and drops it from its selection.
class CanvasWindows : public kttest::NullElementWindows {
 public:
  CWorkspace *canvas = nullptr;
  elements::Point ScrollPosition() override { return {canvas->ScrollX(), canvas->ScrollY()}; }
  void RecordElementStep(int32_t e) override {
    ui::SendMsg(canvas->Window(), CWorkspace::kMsgRecordElementStep, canvas::kUndoDeletion, e);
  }
  void DeselectElement(int32_t e) override { canvas->RemoveFromSelection(ItemRef::Element(e)); }
};

// The store as Undo must give it back. Two things differ by design and are
// left out: a re-created graph's ids are appended to "ThreadIDs" and
// "GraphIDs" (compared as sets), and a deleted element's numbered values
// stay behind marked free (type 255), which the store reads as no element.
HiveDump Canonical(HiveDump dump) {
  for (const char *list : {"threadids", "graphids"}) {
    auto it = dump.find(std::string("software\\keltrane\\current|") + list);
    if (it == dump.end()) continue;
    std::vector<uint8_t> &bytes = std::get<1>(it->second);
    std::vector<uint32_t> ids(bytes.size() / 4);
    std::memcpy(ids.data(), bytes.data(), ids.size() * 4);
    std::sort(ids.begin(), ids.end());
    std::memcpy(bytes.data(), ids.data(), ids.size() * 4);
  }
  std::vector<std::string> freed;
  for (const auto &[name, value] : dump) {
    const std::string suffix = "type";
    const std::string prefix = "software\\keltrane\\current|element";
    if (name.rfind(prefix, 0) == 0 && name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 && std::get<1>(value).size() == 1 &&
        std::get<1>(value)[0] == config::kElementFree)
      freed.push_back(name.substr(0, name.size() - suffix.size()));
  }
  for (const std::string &p : freed)
    for (auto it = dump.lower_bound(p); it != dump.end() && it->first.rfind(p, 0) == 0;)
      it = std::isdigit(static_cast<unsigned char>(it->first[p.size()])) ? std::next(it) : dump.erase(it);
  // The targets written here carry no stamp, and a target an undo gives
  // back without one gets a new stamp (one that had a stamp gets it back).
  // Stamps are left out of the comparison; every other value of the target
  // must come back.
  for (auto it = dump.begin(); it != dump.end();) {
    const std::string &n = it->first;
    const bool stamp = n.rfind("software\\keltrane\\current|target", 0) == 0 && n.size() > 5 &&
                       n.compare(n.size() - 5, 5, "stamp") == 0;
    it = stamp ? dump.erase(it) : std::next(it);
  }
  return dump;
}

// The values in which two dumps differ (for failure messages).
std::string Differences(const HiveDump &have, const HiveDump &want) {
  std::string out;
  for (const auto &[name, value] : have) {
    auto it = want.find(name);
    if (it == want.end()) out += " +" + name;
    else if (it->second != value) out += " ~" + name;
  }
  for (const auto &[name, value] : want)
    if (!have.count(name)) out += " -" + name;
  return out;
}

class CanvasUndo : public config::testing::StoreTest {
 protected:
  static constexpr int32_t kWorkspace = 1;

  void SetUp() override {
    StoreTest::SetUp();
    kttest::qtApp();
    // The home folder the log lines of graph windows look up (written once
    // as a default otherwise).
    platform::registry::Key app;
    ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", app),
              platform::registry::Status::Success);
    app.writeString("HomePath", root.path() + "/");
    writeDefinition();
    config::LoadTargetTable(model_.Targets);
    config::LoadGraphsAndElements(model_);
    config::WorkspaceEntry entry;
    entry.Number = kWorkspace;
    entry.Scale = 1.0;
    entry.ScaleType = 1;
    model_.Workspaces.Entries.push_back(entry);
    model_.Workspaces.ShownIndex = 0;
    model_.Workspaces.ShownNumber = kWorkspace;
    canvas_ = std::make_unique<CWorkspace>(kWorkspace, nullptr, model_, state_);
    windows_.canvas = canvas_.get();
    model_.Workspaces.ShownCanvasWindow = canvas_->Window();
    config::WorkspaceStoreRecord settings;
    settings.SizeX = 1200;
    settings.SizeY = 900;
    settings.Color = 0xFFFFFF;
    canvas_->ApplySettings(settings);
    canvas_->SetItemRect = [this](ItemRef item, const elements::FloatRect &client) {
      if (item.IsElement())
        ops_.SetElementRect(item.Index, client, canvas_->ScrollX(), canvas_->ScrollY());
      else
        ops_.SetGraphRect(item.Index, client, canvas_->ScrollX(), canvas_->ScrollY());
    };
    canvas_->RemoveTargetFromGraphs = [this](int32_t id, bool quiet) { ops_.RemoveTargetFromGraphs(id, quiet); };
    canvas_->DeleteElementWithoutStep = [this](int32_t e) { ops_.DeleteElement(e, 0, 1, 1, 0); };
    canvas_->UndoAquirerRequests = {[this](int32_t a, int32_t mode) {
                                      requests_.push_back("start " + std::to_string(a) + " " + std::to_string(mode));
                                      return 0;
                                    },
                                    [this](int32_t a) {
                                      requests_.push_back("reload " + std::to_string(a));
                                      return 0;
                                    }};
    canvas_->resize(1200, 900);
    canvas_->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    canvas_.reset();
    StoreTest::TearDown();
  }

  // Workspace 1: graph 0 with a master and a copy of it (aquirer 0), graph
  // 1 with one master (aquirer 1), graph 2 with a master (aquirer 2) of
  // which graph 3 shows a copy, and eight elements of every kind.
  void writeDefinition() {
    struct T {
      int32_t master, aquirer, graph;
    };
    const T targets[] = {{-1, 0, 0}, {0, 0, 0}, {-1, 1, 1}, {-1, 2, 2}, {3, 2, 3}};
    int32_t id = 0;
    for (const T &t : targets) {
      config::TargetRecord r = MakeTarget(t.master, t.aquirer, 1, "host" + std::to_string(t.aquirer), kWorkspace);
      r.GraphId = t.graph;
      config::SetText(r.ObjectId, "1.3.6.1.2.1.1.3." + std::to_string(id));
      config::WriteTargetRecord(id, r);
      config::AddTargetToThread(t.aquirer, id);
      ++id;
    }
    for (int32_t g = 0; g < 4; ++g) {
      config::GraphRecord r;
      r.GraphID = g;
      r.Workspace = kWorkspace;
      r.XScale = r.YScale = 1.0f;
      r.YMaxAuto = 1;
      r.ShowTitle = 1;
      r.Scales = 1;
      config::SetText(r.Name, "graph " + std::to_string(g));
      r.Rect = {100 + 260 * g, 600, 340 + 260 * g, 780};
      r.WinBackColor = 0xD9B0B0;
      r.BackColor = 0xE6E6E6;
      config::WriteGraphRecord(r, g);
      config::AddGraphId(g);
    }
    for (int32_t n = 0; n < 8; ++n) {
      config::ElementStoreRecord e;
      e.Workspace = kWorkspace;
      e.Type = uint8_t(1 + n % 4);
      e.SubType = e.Type == config::kElementLine ? 1 : 0;
      e.Rect = {100 + 120 * (n % 4), 100 + 200 * (n / 4), 200 + 120 * (n % 4), (e.Type == config::kElementLine ? 104 : 180) + 200 * (n / 4)};
      e.Color = 0x800000;
      e.FillColor = 0xE0E0E0;
      e.FontName = "Courier New";  // what a load gives an element without one
      if (e.Type == config::kElementText) e.DetailText = "<b>note " + std::to_string(n) + "</b>";
      if (e.Type == config::kElementDevice) e.FQDN = "device" + std::to_string(n);
      config::WriteElementRecord(n, e);
    }
  }

  bool exists(ItemRef item) const {
    if (item.IsGraph())
      return item.Index < model_.Graphs.SlotCount() && model_.Graphs.Slots[size_t(item.Index)].GraphID != -1;
    const config::ElementSlot *s = model_.Elements.Slot(item.Index);
    return s != nullptr && !s->IsFree();
  }
  std::vector<ItemRef> items() const {
    std::vector<ItemRef> all;
    for (int32_t g = 0; g < model_.Graphs.SlotCount(); ++g)
      if (exists(ItemRef::Graph(g))) all.push_back(ItemRef::Graph(g));
    for (int32_t e = 0; e < model_.Elements.UsedBound(); ++e)
      if (exists(ItemRef::Element(e))) all.push_back(ItemRef::Element(e));
    return all;
  }
  ElementRect rectOf(ItemRef item) const {
    return item.IsGraph() ? model_.Graphs.Slots[size_t(item.Index)].Rect : model_.Elements.Slot(item.Index)->Rect;
  }

  // The edits as the canvas makes them.
  void moveTogether(const std::vector<ItemRef> &moved, int32_t dx, int32_t dy) {
    canvas_->ClearSelection();
    for (ItemRef item : moved) canvas_->SelectItem(item, false);
    canvas_->SetUndoGroup(true);
    canvas_->MoveSelection(dx, dy, 0, 0, true);
    canvas_->SetUndoGroup(false);
    canvas_->ClearSelection();
  }
  int32_t createCloud(ElementRect rect) {
    const int32_t slot = model_.Elements.AllocElementSlot();
    canvas_->RecordUndoStep(canvas::kUndoCreation, ItemRef::Element(slot));
    config::ElementSlot &s = *model_.Elements.Slot(slot);
    s.Type = config::kElementCloud;
    s.Workspace = kWorkspace;
    s.Rect = rect;
    s.Color = 0x404040;
    s.FillColor = 0xC07B7B;
    model_.Elements.CommitElement(slot, 0);
    config::SaveElementByIndex(model_.Elements, slot);
    return slot;
  }
  // The graph window's Delete: the canvas records the step and deletes.
  void deleteGraphWithStep(int32_t g) {
    ASSERT_NE(ui::SendMsg(canvas_->Window(), graphmsg::kDeleteGraph, 0, g), -1);
    ui::SendMsg(canvas_->Window(), graphmsg::kDestroyGraphWindow, uintptr_t(g), 0);
    config::ReloadTargetTable(model_.Targets);
  }
  int32_t graphNamed(const std::string &name) const {
    for (int32_t g = 0; g < model_.Graphs.SlotCount(); ++g)
      if (exists(ItemRef::Graph(g)) && config::TextOf(model_.Graphs.Slots[size_t(g)].Name) == name) return g;
    return -1;
  }
  const config::TargetRecord *target(int32_t id) const {
    int32_t index = -1;
    return config::TargetIdToIndex(model_.Targets, id, index) ? &model_.Targets.Records[size_t(index)] : nullptr;
  }
  std::vector<int32_t> targetsOf(int32_t g) const {
    std::vector<int32_t> ids;
    for (const config::TargetRecord &t : model_.Targets.Records)
      if (t.GraphId == g) ids.push_back(t.TargetId);
    return ids;
  }

  config::ConsoleModel model_;
  canvas::CanvasState state_;
  CanvasWindows windows_;
  elements::ElementOps ops_{model_, windows_};
  std::unique_ptr<CWorkspace> canvas_;
  std::vector<std::string> requests_;
};

// Mixed edits as the operator makes them, with Undo now and then on the
// way: moves of one to three items at once, element deletions and
// creations, graph deletions. At every point Undo returns the store to the
// state before the last group and Redo forward again, value by value. At
// most one graph and one element are deleted at a time, so the re-created
// ones get their ids back and the whole store can be compared.
TEST_F(CanvasUndo, MixedEditsUndoAndRedoTheWholeStore) {
  std::mt19937 random(2029);
  struct State {
    HiveDump Store;
    int DeletedGraphs = 0, DeletedElements = 0;
  };
  std::vector<State> states{{Canonical(config::testing::DumpHive()), 0, 0}};
  int steps = 0, graphDeletions = 0, undoneOnTheWay = 0;
  const std::vector<int32_t> deletableGraphs{0, 1, 3};
  while (steps < 160) {
    const State &at = states.back();
    if (canvas_->CanUndo() && (random() % 7 == 0 || canvas_->UndoHistory().Position() >= 96)) {
      canvas_->OnEditUndo();
      states.pop_back();
      const HiveDump now = Canonical(config::testing::DumpHive());
      ASSERT_TRUE(now == states.back().Store) << "undo on the way, step " << steps << ":"
                                              << Differences(now, states.back().Store);
      ++undoneOnTheWay;
      continue;
    }
    State next{{}, at.DeletedGraphs, at.DeletedElements};
    const std::vector<ItemRef> all = items();
    const int what = int(random() % 10);
    if (what < 5) {
      std::vector<ItemRef> moved;
      const size_t n = 1 + random() % 3;
      while (moved.size() < n) {
        const ItemRef item = all[random() % all.size()];
        if (std::find(moved.begin(), moved.end(), item) == moved.end()) moved.push_back(item);
      }
      const int32_t dx = int32_t(random() % 20 + 1) * (random() % 2 ? 1 : -1);
      moveTogether(moved, dx, int32_t(random() % 21) - 10);
      steps += int(n);
    } else if (what < 7 && at.DeletedElements == 0) {
      std::vector<int32_t> elements;
      for (ItemRef item : all)
        if (item.IsElement()) elements.push_back(item.Index);
      ops_.DeleteElement(elements[random() % elements.size()], 1, 1, 0, 0);
      ++next.DeletedElements;
      ++steps;
    } else if (what < 9 && at.DeletedGraphs == 0) {
      const int32_t g = deletableGraphs[random() % deletableGraphs.size()];
      deleteGraphWithStep(g);
      ++next.DeletedGraphs;
      ++graphDeletions;
      ++steps;
    } else {
      const int32_t x = int32_t(random() % 900), y = int32_t(random() % 500);
      createCloud({x, y, x + 80, y + 50});
      ++steps;
    }
    next.Store = Canonical(config::testing::DumpHive());
    ASSERT_NE(next.Store, at.Store) << "an edit that changed nothing, step " << steps;
    states.push_back(std::move(next));
  }
  EXPECT_GE(graphDeletions, 3);
  EXPECT_GE(undoneOnTheWay, 5);
  EXPECT_GE(canvas_->UndoHistory().Position(), 95);  // the walk back spans nearly the whole ring
  // All the way back, and forward again.
  for (size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_TRUE(canvas_->CanUndo());
    canvas_->OnEditUndo();
    const HiveDump now = Canonical(config::testing::DumpHive());
    ASSERT_TRUE(now == states[i - 1].Store) << "undo to state " << i - 1 << ":" << Differences(now, states[i - 1].Store);
  }
  EXPECT_FALSE(canvas_->CanUndo());
  for (size_t i = 1; i < states.size(); ++i) {
    ASSERT_TRUE(canvas_->CanRedo());
    canvas_->OnEditRedo();
    const HiveDump now = Canonical(config::testing::DumpHive());
    ASSERT_TRUE(now == states[i].Store) << "redo to state " << i << ":" << Differences(now, states[i].Store);
  }
  EXPECT_FALSE(canvas_->CanRedo());
  // The canvas holds a window for each graph that exists.
  for (ItemRef item : items()) {
    if (item.IsGraph()) {
      EXPECT_NE(canvas_->GraphWindow(item.Index), nullptr) << item.Index;
    }
  }
}

TEST_F(CanvasUndo, ThreeItemsMovedByOneDragComeBackWithOneUndo) {
  const std::vector<ItemRef> moved{ItemRef::Element(0), ItemRef::Element(5), ItemRef::Graph(2)};
  std::vector<ElementRect> before;
  for (ItemRef item : moved) before.push_back(rectOf(item));
  EXPECT_EQ(ui::SendMsg(canvas_->Window(), CWorkspace::kMsgQueryUndoRedo, 0, 0), 0);
  // Selected, then dragged by the middle of the device's tracker.
  for (ItemRef item : moved) canvas_->SelectItem(item, false);
  QTest::mousePress(canvas_.get(), Qt::LeftButton, {}, {270, 340});
  QTest::mouseMove(canvas_.get(), {285, 360});
  QTest::mouseMove(canvas_.get(), {300, 380});
  QTest::mouseRelease(canvas_.get(), Qt::LeftButton, {}, {300, 380});
  for (size_t i = 0; i < moved.size(); ++i) {
    EXPECT_EQ(rectOf(moved[i]).Left, before[i].Left + 30) << i;
    EXPECT_EQ(rectOf(moved[i]).Top, before[i].Top + 40) << i;
  }
  EXPECT_EQ(ui::SendMsg(canvas_->Window(), CWorkspace::kMsgQueryUndoRedo, 0, 0), 1);
  EXPECT_EQ(ui::SendMsg(canvas_->Window(), CWorkspace::kMsgQueryUndoRedo, 0, 1), 0);
  fake.log.clear();
  EXPECT_EQ(canvas_->ApplyUndoRedo(true), 3);
  for (size_t i = 0; i < moved.size(); ++i) EXPECT_EQ(rectOf(moved[i]), before[i]) << i;
  // Stored and announced; the graph's window and tracker follow.
  EXPECT_EQ(RawDword("Element5RectLeft"), uint32_t(before[1].Left));
  EXPECT_EQ(RawDword("Graph2RectTop"), uint32_t(before[2].Top));
  EXPECT_EQ(fake.log.size(), 3u);
  EXPECT_EQ(canvas_->GraphWindow(2)->geometry().topLeft(), QPoint(before[2].Left, before[2].Top));
  const canvas::SelectionEntry *tracker = nullptr;
  for (const canvas::SelectionEntry &e : canvas_->CurrentSelection().Entries())
    if (e.Item == moved[2]) tracker = &e;
  ASSERT_NE(tracker, nullptr);
  EXPECT_EQ(tracker->Rect, before[2]);
  EXPECT_EQ(ui::SendMsg(canvas_->Window(), CWorkspace::kMsgQueryUndoRedo, 0, 1), 1);
  // Redo moves all three again; a new step then drops Redo.
  EXPECT_EQ(canvas_->ApplyUndoRedo(false), 3);
  EXPECT_EQ(rectOf(moved[0]).Left, before[0].Left + 30);
  canvas_->ApplyUndoRedo(true);
  moveTogether({ItemRef::Element(1)}, 5, 5);
  EXPECT_FALSE(canvas_->CanRedo());
}

TEST_F(CanvasUndo, AnUndoneMoveBeyondThePageGrowsIt) {
  canvas_->RecordUndoStep(canvas::kUndoRect, ItemRef::Element(2));
  model_.Elements.Slot(2)->Rect = {1500, 1000, 1600, 1080};
  canvas_->ApplyUndoRedo(true);
  canvas_->ApplyUndoRedo(false);
  EXPECT_EQ(canvas_->CanvasSettings().SizeX, 1600);
  EXPECT_EQ(canvas_->CanvasSettings().SizeY, 1080);
  EXPECT_EQ(RawDword("Element2RectRight"), 1600u);
}

// The deletion's step holds the graph's target ids, so Undo gives them back
// with their stamps, even while the aquirer app still holds the targets and
// their aquirer; the graph's master gets a new aquirer. The graph slot is not
// held: a graph made meanwhile may take it, and the graph comes back in
// another slot, its copy following its master and an older move of the
// graph, re-keyed, moving the re-created one.
TEST_F(CanvasUndo, ADeletedGraphComesBackUnderItsOwnTargetIdsAndOlderStepsFollowIt) {
  // Every target the console makes has its stamp.
  const uint64_t stamps[] = {0x5101, 0x5102};
  for (int32_t id : {0, 1}) ASSERT_EQ(config::WriteTargetStamp(id, stamps[id]), platform::registry::Status::Success);
  const ElementRect original = rectOf(ItemRef::Graph(0));
  moveTogether({ItemRef::Graph(0)}, 50, -20);
  const ElementRect moved = rectOf(ItemRef::Graph(0));
  deleteGraphWithStep(0);
  ASSERT_EQ(canvas_->GraphWindow(0), nullptr);
  ASSERT_EQ(target(0), nullptr);
  ASSERT_EQ(target(1), nullptr);
  for (int32_t id : {0, 1}) EXPECT_TRUE(config::TargetHistoryHeld(id)) << id;
  // The aquirer app still holds the targets and their aquirer.
  fake.dirtyTargets = {0, 1};
  fake.dirtyThreads = {0};
  // Graph slot 0 is taken by a new graph meanwhile, outside the history.
  config::GraphRecord other = model_.Graphs.Slots[1];
  config::SetText(other.Name, "newcomer");
  other.GraphID = config::AllocateGraphSlot(model_.Graphs);
  ASSERT_EQ(other.GraphID, 0);
  config::AddGraphId(other.GraphID);
  canvas_->InsertGraphFromRecord(other.GraphID, other);

  // Undo: the graph in another slot, its targets under their own ids.
  auto expectBack = [&](int32_t g, const char *when) {
    ASSERT_EQ(targetsOf(g), (std::vector<int32_t>{0, 1})) << when;
    const config::TargetRecord *master = target(0), *copy = target(1);
    EXPECT_EQ(master->MasterId, -1) << when;
    EXPECT_EQ(copy->MasterId, 0) << when;
    EXPECT_EQ(copy->AquirerId, master->AquirerId) << when;
    for (int32_t a : {1, 2}) EXPECT_NE(master->AquirerId, a) << when;  // the other graphs' aquirers
    for (int32_t id : {0, 1}) {
      EXPECT_EQ(config::ReadTargetStamp(id), stamps[id]) << when << ": target " << id;
      config::TargetRecord stored;
      ASSERT_EQ(config::ReadTargetRecord(id, stored), 0) << when;
      EXPECT_EQ(stored.GraphId, g) << when;
      EXPECT_EQ(stored.AquirerId, master->AquirerId) << when;
      EXPECT_EQ(stored.MasterId, id == 0 ? -1 : 0) << when;
    }
    std::vector<int32_t> list;
    ASSERT_EQ(config::ReadThreadTargetIds(master->AquirerId, list, 2), 0) << when;
    EXPECT_EQ(list, (std::vector<int32_t>{0, 1})) << when;
    EXPECT_EQ(requests_, (std::vector<std::string>{"start " + std::to_string(master->AquirerId) + " 0"})) << when;
    config::GraphRecord stored;
    config::ReadGraphRecord(stored, g);
    EXPECT_EQ(stored.GraphID, g) << when;
    EXPECT_EQ(config::TextOf(stored.Name), "graph 0") << when;
    ASSERT_NE(canvas_->GraphWindow(g), nullptr) << when;
  };
  requests_.clear();
  canvas_->OnEditUndo();
  const int32_t g = graphNamed("graph 0");
  ASSERT_GE(g, 4);
  ASSERT_NO_FATAL_FAILURE(expectBack(g, "undo"));
  EXPECT_NE(target(0)->AquirerId, 0);  // the aquirer app still stops aquirer 0
  EXPECT_EQ(rectOf(ItemRef::Graph(g)), moved);
  EXPECT_EQ(canvas_->GraphWindow(g)->geometry(), QRect(moved.Left, moved.Top, 240, 180));

  // The older move now moves the re-created graph, not the newcomer.
  canvas_->OnEditUndo();
  EXPECT_EQ(rectOf(ItemRef::Graph(g)), original);
  EXPECT_EQ(config::TextOf(model_.Graphs.Slots[0].Name), "newcomer");
  EXPECT_EQ(rectOf(ItemRef::Graph(0)), other.Rect);

  // Redo deletes it again (no step of its own). The aquirer app lets go of
  // it this time, and a target made meanwhile for the newcomer (a copy of
  // graph 1's master) takes neither id: the step holds them.
  canvas_->OnEditRedo();
  canvas_->OnEditRedo();
  EXPECT_EQ(graphNamed("graph 0"), -1);
  EXPECT_EQ(canvas_->UndoHistory().Top(), 2);
  EXPECT_EQ(target(0), nullptr);
  fake.dirtyTargets.clear();
  fake.dirtyThreads.clear();
  const int32_t fresh = config::AllocateTargetId(model_.Targets);
  EXPECT_TRUE(fresh != 0 && fresh != 1) << fresh;
  config::TargetRecord shown = MakeTarget(2, 1, 1, "host1", kWorkspace);
  shown.GraphId = 0;
  config::WriteTargetRecord(fresh, shown);
  config::AddTargetToThread(1, fresh);
  config::ReloadTargetTable(model_.Targets);

  // Undo brings it back under the same ids again, the newcomer's target
  // left as it is.
  requests_.clear();
  canvas_->OnEditUndo();
  const int32_t again = graphNamed("graph 0");
  ASSERT_GE(again, 4);
  ASSERT_NO_FATAL_FAILURE(expectBack(again, "undo after redo"));
  EXPECT_EQ(rectOf(ItemRef::Graph(again)), moved);
  ASSERT_NE(target(fresh), nullptr);
  EXPECT_EQ(target(fresh)->GraphId, 0);
  EXPECT_EQ(target(fresh)->AquirerId, 1);
}

// A graph showing a copy of another graph's master: re-created, the copy
// rejoins that master's aquirer, which is reloaded.
TEST_F(CanvasUndo, ACopyOfAnotherGraphsMasterRejoinsItsAquirer) {
  deleteGraphWithStep(3);
  requests_.clear();
  canvas_->OnEditUndo();
  const int32_t g = graphNamed("graph 3");
  ASSERT_GE(g, 0);
  const std::vector<int32_t> ids = targetsOf(g);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(target(ids[0])->MasterId, 3);
  EXPECT_EQ(target(ids[0])->AquirerId, 2);
  EXPECT_EQ(requests_, (std::vector<std::string>{"reload 2"}));
}

TEST_F(CanvasUndo, ARefusedGraphDeletionStopsRedo) {
  deleteGraphWithStep(1);
  canvas_->OnEditUndo();
  const int32_t g = graphNamed("graph 1");
  canvas_->EditAllowed = [] { return false; };  // deletions refused
  EXPECT_EQ(canvas_->ApplyUndoRedo(false), 0);
  EXPECT_TRUE(canvas_->CanRedo());
  EXPECT_NE(canvas_->GraphWindow(g), nullptr);
}

TEST_F(CanvasUndo, ADeletedElementComesBackWithItsTexts) {
  const int32_t text = 3;
  ASSERT_EQ(model_.Elements.Slot(text)->Type, config::kElementText);
  const std::string html = model_.Elements.Slot(text)->DetailText;
  moveTogether({ItemRef::Element(text)}, 10, 10);
  ops_.DeleteElement(text, 1, 1, 0, 0);
  EXPECT_TRUE(model_.Elements.Slot(text)->IsFree());
  // Another element takes the slot meanwhile, outside the history.
  const int32_t other = model_.Elements.AllocElementSlot();
  ASSERT_EQ(other, text);
  model_.Elements.Slot(other)->Type = config::kElementCloud;
  model_.Elements.Slot(other)->Workspace = kWorkspace;
  model_.Elements.Slot(other)->Rect = {0, 0, 10, 10};
  model_.Elements.CommitElement(other, 0);
  canvas_->OnEditUndo();
  int32_t back = -1;
  for (int32_t e = 0; e < model_.Elements.UsedBound(); ++e)
    if (!model_.Elements.Slot(e)->IsFree() && model_.Elements.Slot(e)->DetailText == html) back = e;
  ASSERT_GT(back, 7);
  config::ElementTable table;
  platform::registry::Key key = Current();
  ASSERT_EQ(config::ReadElementRecord(key, back, table, 0), 0);
  EXPECT_EQ(table.Slot(0)->DetailText, html);
  EXPECT_EQ(table.Slot(0)->Rect, model_.Elements.Slot(back)->Rect);
  canvas_->OnEditUndo();
  EXPECT_EQ(model_.Elements.Slot(back)->Rect.Left, 100 + 120 * 3);
  EXPECT_EQ(model_.Elements.Slot(other)->Rect, (ElementRect{0, 0, 10, 10}));
}

}  // namespace
