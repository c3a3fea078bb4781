// The edit history's books against a small model of items (no window), and
// the re-creation of a deleted graph's targets in a real store.
#include "console/services/undo_ring.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>
#include <random>
#include <string>
#include <vector>

#include "console/config/aquirer_lists.h"
#include "console/config/config_test_fixture.h"
#include "console/config/graph_store.h"
#include "console/config/layout_test_support.h"
#include "console/config/target_table.h"

namespace {

using canvas::GraphCopy;
using canvas::ItemRef;
using canvas::UndoRing;
using config::ElementRect;

// Items as slot -> rectangle; a deletion frees the slot, a re-creation takes
// the lowest free one, as the console's tables do.
struct Items {
  std::map<int32_t, ElementRect> Graphs, Elements;
  bool operator==(const Items &) const = default;
};

class FakeCanvas : public canvas::UndoEffects {
 public:
  Items items;
  bool refuseGraphDeletion = false;
  int recreateFailures = 0;  // the next n graph re-creations fail
  UndoRing *ring = nullptr;  // to try recording while applying
  int recordsMade = 0;

  std::map<int32_t, ElementRect> &of(ItemRef item) { return item.IsGraph() ? items.Graphs : items.Elements; }
  static int32_t lowestFree(const std::map<int32_t, ElementRect> &m) {
    int32_t i = 0;
    while (m.count(i)) ++i;
    return i;
  }
  int32_t Create(bool graph, ElementRect r) {
    auto &m = graph ? items.Graphs : items.Elements;
    const int32_t slot = lowestFree(m);
    m[slot] = r;
    return slot;
  }

  std::optional<ElementRect> ItemRect(ItemRef item) override {
    auto &m = of(item);
    auto it = m.find(item.Index);
    if (it == m.end()) return std::nullopt;
    return it->second;
  }
  void ApplyRect(ItemRef item, const ElementRect &rect) override {
    if (of(item).count(item.Index)) of(item)[item.Index] = rect;
    if (ring && ring->Record(canvas::kUndoRect, item, *this)) ++recordsMade;
  }
  std::optional<config::ElementSlot> CopyElement(int32_t e) override {
    if (!items.Elements.count(e)) return std::nullopt;
    config::ElementSlot s;
    s.Type = config::kElementCloud;
    s.Rect = items.Elements[e];
    return s;
  }
  void DetachElementRuntime(int32_t) override {}
  int32_t RestoreElement(const config::ElementSlot &copy) override { return Create(false, copy.Rect); }
  void DeleteElement(int32_t e) override { items.Elements.erase(e); }
  std::optional<GraphCopy> CopyGraph(int32_t g) override {
    if (!items.Graphs.count(g)) return std::nullopt;
    GraphCopy c;
    c.Graph.GraphID = g;
    c.Graph.Rect = items.Graphs[g];
    return c;
  }
  int32_t RecreateGraph(const GraphCopy &copy) override {
    if (recreateFailures > 0) {
      --recreateFailures;
      return -1;
    }
    return Create(true, copy.Graph.Rect);
  }
  bool DeleteGraph(int32_t g) override {
    if (refuseGraphDeletion) return false;
    items.Graphs.erase(g);
    return true;
  }
};

ElementRect R(int32_t x, int32_t y) { return {x, y, x + 40, y + 30}; }

// The items' rectangles by kind, whatever their slots: a re-created item
// may come back in another slot.
using Shape = std::multiset<std::tuple<bool, int32_t, int32_t, int32_t, int32_t>>;
Shape ShapeOf(const Items &items) {
  Shape s;
  for (auto &[k, r] : items.Graphs) s.insert({true, r.Left, r.Top, r.Right, r.Bottom});
  for (auto &[k, r] : items.Elements) s.insert({false, r.Left, r.Top, r.Right, r.Bottom});
  return s;
}

class UndoRingTest : public ::testing::Test {
 protected:
  // The canvas's own order: the step first, then the edit.
  void Move(ItemRef item, int32_t dx) {
    ring.Record(canvas::kUndoRect, item, canvas);
    ElementRect &r = canvas.of(item)[item.Index];
    r.Left += dx;
    r.Right += dx;
  }
  int32_t Insert(bool graph, ElementRect r) {
    const int32_t slot = canvas.Create(graph, r);
    ring.Record(canvas::kUndoCreation, graph ? ItemRef::Graph(slot) : ItemRef::Element(slot), canvas);
    return slot;
  }
  void Delete(ItemRef item) {
    ring.Record(canvas::kUndoDeletion, item, canvas);
    canvas.of(item).erase(item.Index);
  }

  UndoRing ring;
  FakeCanvas canvas;
};

TEST_F(UndoRingTest, OneUndoAppliesAWholeGroupAndRedoAppliesItAgain) {
  const int32_t a = canvas.Create(false, R(0, 0)), b = canvas.Create(false, R(100, 0));
  const int32_t g = canvas.Create(true, R(200, 0));
  const Items start = canvas.items;
  // Three items moved by one drag, then one moved alone.
  ring.SetGroup(true);
  for (ItemRef item : {ItemRef::Element(a), ItemRef::Element(b), ItemRef::Graph(g)}) Move(item, 10);
  ring.SetGroup(false);
  const Items dragged = canvas.items;
  Move(ItemRef::Element(a), 5);
  const Items last = canvas.items;
  EXPECT_EQ(ring.Position(), 4);
  EXPECT_EQ(ring.Top(), 4);
  // Group numbers: the drag's three steps share one; closing raised the
  // counter, and the lone step took the next.
  EXPECT_EQ(ring.Step(0).Group, ring.Step(2).Group);
  EXPECT_EQ(ring.Step(3).Group, ring.Step(2).Group + 1);

  EXPECT_EQ(ring.Apply(true, canvas), 1);
  EXPECT_EQ(canvas.items, dragged);
  EXPECT_EQ(ring.Apply(true, canvas), 3);
  EXPECT_EQ(canvas.items, start);
  EXPECT_FALSE(ring.CanUndo());
  EXPECT_EQ(ring.Apply(true, canvas), 0);
  EXPECT_TRUE(ring.CanRedo());
  EXPECT_EQ(ring.Apply(false, canvas), 3);
  EXPECT_EQ(canvas.items, dragged);
  EXPECT_EQ(ring.Apply(false, canvas), 1);
  EXPECT_EQ(canvas.items, last);
  EXPECT_FALSE(ring.CanRedo());
  EXPECT_EQ(ring.Apply(false, canvas), 0);
}

TEST_F(UndoRingTest, TheHundredthStepDropsTheOldest) {
  const int32_t e = canvas.Create(false, R(0, 0));
  std::vector<Items> states{canvas.items};
  for (int i = 0; i < 100; ++i) {
    Move(ItemRef::Element(e), 1);
    states.push_back(canvas.items);
  }
  EXPECT_EQ(ring.Position(), 99);
  EXPECT_EQ(ring.Top(), 99);
  EXPECT_EQ(ring.Step(0).RectBefore->Left, 1);  // the first move's step is gone
  for (int i = 99; i >= 1; --i) {
    ASSERT_EQ(ring.Apply(true, canvas), 1) << i;
    EXPECT_EQ(canvas.items, states[size_t(i)]);
  }
  EXPECT_FALSE(ring.CanUndo());
  EXPECT_EQ(canvas.items.Elements[e].Left, 1);
  // Redo walks up to the last step again.
  for (int i = 0; i < 99; ++i) ASSERT_EQ(ring.Apply(false, canvas), 1);
  EXPECT_EQ(canvas.items, states.back());
  EXPECT_EQ(ring.Apply(false, canvas), 0);
}

TEST_F(UndoRingTest, ANewStepAfterUndoDropsRedo) {
  const int32_t e = canvas.Create(false, R(0, 0));
  Move(ItemRef::Element(e), 10);
  Move(ItemRef::Element(e), 10);
  ring.Apply(true, canvas);
  EXPECT_TRUE(ring.CanRedo());
  Move(ItemRef::Element(e), -3);
  EXPECT_FALSE(ring.CanRedo());
  EXPECT_EQ(ring.Top(), ring.Position());
  EXPECT_EQ(ring.Apply(false, canvas), 0);
  EXPECT_EQ(canvas.items.Elements[e].Left, 7);
  ring.Apply(true, canvas);
  ring.Apply(true, canvas);
  EXPECT_EQ(canvas.items.Elements[e].Left, 0);
}

TEST_F(UndoRingTest, AnOlderMoveFollowsTheReCreatedGraph) {
  const int32_t g = canvas.Create(true, R(0, 0));
  Move(ItemRef::Graph(g), 50);
  Delete(ItemRef::Graph(g));
  // Both steps now name a placeholder, not the free slot.
  EXPECT_LE(ring.Step(0).Graph, -2);
  EXPECT_EQ(ring.Step(0).Graph, ring.Step(1).Graph);
  // Another graph takes the freed slot meanwhile (outside the history).
  const int32_t other = canvas.Create(true, R(500, 500));
  ASSERT_EQ(other, g);
  ring.Apply(true, canvas);
  ASSERT_EQ(canvas.items.Graphs.size(), 2u);
  const int32_t again = 1;
  EXPECT_EQ(canvas.items.Graphs[again], R(50, 0));
  EXPECT_EQ(ring.Step(0).Graph, again);
  ring.Apply(true, canvas);
  EXPECT_EQ(canvas.items.Graphs[again], R(0, 0));
  EXPECT_EQ(canvas.items.Graphs[other], R(500, 500));
}

// A slot freed by one deletion and taken by a later creation belongs to a
// different item: Undo and Redo must never mix the two up.
TEST_F(UndoRingTest, ASlotUsedAgainIsNeverMistakenForTheDeletedItem) {
  canvas.Create(false, R(0, 0));
  canvas.Create(false, R(0, 50));
  const int32_t two = canvas.Create(false, R(0, 100));
  for (int i = 0; i < 3; ++i) canvas.Create(false, R(0, 150 + 50 * i));
  canvas.items.Elements.erase(two);  // slot 2 is free from the start
  std::vector<Items> states{canvas.items};
  Delete(ItemRef::Element(5));
  states.push_back(canvas.items);
  const int32_t a = Insert(false, R(300, 0));  // takes slot 2
  states.push_back(canvas.items);
  const int32_t b = Insert(false, R(300, 50));  // takes slot 5
  states.push_back(canvas.items);
  ASSERT_EQ(a, 2);
  ASSERT_EQ(b, 5);
  Move(ItemRef::Element(a), 7);
  states.push_back(canvas.items);
  for (int round = 0; round < 2; ++round) {
    for (size_t i = states.size() - 1; i > 0; --i) {
      ASSERT_EQ(ring.Apply(true, canvas), 1);
      EXPECT_EQ(ShapeOf(canvas.items), ShapeOf(states[i - 1])) << "round " << round << " undo to " << i - 1;
    }
    for (size_t i = 1; i < states.size(); ++i) {
      ASSERT_EQ(ring.Apply(false, canvas), 1);
      EXPECT_EQ(ShapeOf(canvas.items), ShapeOf(states[i])) << "round " << round << " redo to " << i;
    }
  }
}

TEST_F(UndoRingTest, ARefusedGraphDeletionStopsTheWalk) {
  const int32_t e = canvas.Create(false, R(0, 0));
  const int32_t g = Insert(true, R(100, 100));
  ring.SetGroup(true);
  Move(ItemRef::Element(e), 10);
  Delete(ItemRef::Graph(g));
  Move(ItemRef::Element(e), 10);
  ring.SetGroup(false);
  ASSERT_EQ(ring.Apply(true, canvas), 3);
  // Redo: the first move is applied, the graph's deletion is refused.
  canvas.refuseGraphDeletion = true;
  EXPECT_EQ(ring.Apply(false, canvas), 1);
  EXPECT_EQ(ring.Position(), 2);
  EXPECT_EQ(canvas.items.Elements[e].Left, 10);
  EXPECT_EQ(canvas.items.Graphs.size(), 1u);
  // Undoing the graph's creation is refused alike.
  ring.Apply(true, canvas);
  EXPECT_EQ(ring.Apply(true, canvas), 0);
  EXPECT_EQ(ring.Position(), 1);
  canvas.refuseGraphDeletion = false;
  EXPECT_EQ(ring.Apply(true, canvas), 1);
  EXPECT_TRUE(canvas.items.Graphs.empty());
}

TEST_F(UndoRingTest, AFailedReCreationLeavesTheStepToUndo) {
  const int32_t g = canvas.Create(true, R(0, 0));
  Delete(ItemRef::Graph(g));
  canvas.recreateFailures = 1;
  EXPECT_EQ(ring.Apply(true, canvas), 0);
  EXPECT_TRUE(ring.CanUndo());
  EXPECT_EQ(ring.Apply(true, canvas), 1);
  EXPECT_EQ(canvas.items.Graphs.size(), 1u);
}

TEST_F(UndoRingTest, NothingIsRecordedWhileApplyingOrForMissingItems) {
  const int32_t e = canvas.Create(false, R(0, 0));
  Move(ItemRef::Element(e), 10);
  canvas.ring = &ring;
  ring.Apply(true, canvas);
  canvas.ring = nullptr;
  EXPECT_EQ(canvas.recordsMade, 0);
  EXPECT_EQ(ring.Top(), 1);
  EXPECT_FALSE(ring.Record(canvas::kUndoRect, ItemRef::Element(9), canvas));
  EXPECT_FALSE(ring.Record(canvas::kUndoDeletion, ItemRef::Graph(9), canvas));
  EXPECT_FALSE(ring.Record(4, ItemRef::Element(e), canvas));
  EXPECT_EQ(ring.Top(), 1);
  // A creation is recorded before its item exists.
  EXPECT_TRUE(ring.Record(canvas::kUndoCreation, ItemRef::Element(9), canvas));
}

// Mixed edits in random groups: every Undo returns the items to the state
// before that group, and Redo walks forward through the same states.
TEST_F(UndoRingTest, MixedEditsUndoAndRedoThroughEveryState) {
  std::mt19937 random(29);
  for (int i = 0; i < 4; ++i) canvas.Create(i % 2 == 0, R(10 * i, 0));
  std::vector<Shape> states{ShapeOf(canvas.items)};
  while (ring.Top() < 90) {
    const int edits = 1 + int(random() % 3);
    if (edits > 1) ring.SetGroup(true);
    for (int k = 0; k < edits; ++k) {
      const bool graph = random() % 2 == 0;
      auto &m = graph ? canvas.items.Graphs : canvas.items.Elements;
      const int what = int(random() % 4);
      if (what == 0 || m.empty()) {
        Insert(graph, R(int32_t(random() % 900), int32_t(random() % 600)));
      } else {
        auto it = m.begin();
        std::advance(it, random() % m.size());
        const ItemRef item = graph ? ItemRef::Graph(it->first) : ItemRef::Element(it->first);
        if (what == 1)
          Delete(item);
        else
          Move(item, int32_t(random() % 21) - 10);
      }
    }
    if (edits > 1) ring.SetGroup(false);
    states.push_back(ShapeOf(canvas.items));
  }
  for (int round = 0; round < 2; ++round) {
    for (size_t at = states.size() - 1; at > 0; --at) {
      ASSERT_GT(ring.Apply(true, canvas), 0);
      ASSERT_EQ(ShapeOf(canvas.items), states[at - 1]) << "undo to state " << at - 1;
    }
    EXPECT_FALSE(ring.CanUndo());
    for (size_t at = 1; at < states.size(); ++at) {
      ASSERT_GT(ring.Apply(false, canvas), 0);
      ASSERT_EQ(ShapeOf(canvas.items), states[at]) << "redo to state " << at;
    }
    EXPECT_FALSE(ring.CanRedo());
  }
}

// --- graph re-creation in the store ---------------------------------------------

using config::testing::MakeTarget;

class RecreateGraphTest : public config::testing::StoreTest {
 protected:
  // Writes a target under `id` on its aquirer's list.
  void Put(int32_t id, config::TargetRecord t) {
    config::WriteTargetRecord(id, t);
    config::AddTargetToThread(t.AquirerId, id);
  }
  config::TargetRecord Stored(int32_t id) {
    config::TargetRecord t;
    config::ReadTargetRecord(id, t);
    return t;
  }
  int32_t Recreate(const GraphCopy &copy, config::GraphRecord &graph) {
    requests.clear();
    canvas::AquirerRequests r;
    r.Start = [this](int32_t a, int32_t mode) {
      requests.push_back("start " + std::to_string(a) + " " + std::to_string(mode));
      return 0;
    };
    r.Reload = [this](int32_t a) {
      requests.push_back("reload " + std::to_string(a));
      return 0;
    };
    return canvas::RecreateGraphInStore(model, copy, graph, r, error);
  }
  config::ConsoleModel model;
  std::vector<std::string> requests;
  std::string error;
};

TEST_F(RecreateGraphTest, MastersGetNewIdsAndCopiesFollowThem) {
  // Aquirer 0 (target 0) lives on elsewhere; aquirer 1 (targets 1, 2) was
  // the deleted graph's own. The deleted graph showed: its master 1, its
  // copy 2 and a copy 9 of target 0.
  Put(0, MakeTarget(-1, 0, 1, "kept", 1));
  config::LoadTargetTable(model.Targets);
  model.Graphs.Grow(4);
  config::AddGraphId(0);
  model.Graphs.Slots[0].GraphID = 0;
  GraphCopy copy;
  copy.Graph.GraphID = 1;
  copy.Graph.Workspace = 1;
  config::SetText(copy.Graph.Name, "deleted");
  copy.Graph.Rect = {10, 20, 300, 200};
  for (auto [master, aquirer, host] : {std::tuple{-1, 1, "own"}, {1, 1, "own"}, {0, 0, "kept"}}) {
    config::TargetRecord t = MakeTarget(master, aquirer, 1, host, 1);
    t.GraphId = 1;
    copy.Targets.push_back(t);
  }
  config::GraphRecord graph;
  const int32_t slot = Recreate(copy, graph);
  ASSERT_EQ(slot, 1) << error;
  EXPECT_EQ(graph.GraphID, 1);
  EXPECT_EQ(config::TextOf(graph.Name), "deleted");
  // New target ids 1, 2, 3 in order; the master on a new aquirer 1 (the
  // lowest not listed), its copy following it, the other copy on aquirer 0.
  const config::TargetRecord master = Stored(1), own = Stored(2), other = Stored(3);
  EXPECT_EQ(master.MasterId, -1);
  EXPECT_EQ(master.AquirerId, 1);
  EXPECT_EQ(own.MasterId, 1);
  EXPECT_EQ(own.AquirerId, 1);
  EXPECT_EQ(other.MasterId, 0);
  EXPECT_EQ(other.AquirerId, 0);
  for (const config::TargetRecord *t : {&master, &own, &other}) EXPECT_EQ(t->GraphId, 1);
  EXPECT_EQ(requests, (std::vector<std::string>{"start 1 0", "reload 0"}));
  std::vector<int32_t> ids;
  ASSERT_EQ(config::ReadThreadTargetIds(1, ids, 2), 0);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
  ASSERT_EQ(config::ReadThreadTargetIds(0, ids, 2), 0);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(RawDword("NumberGraphs"), 2u);
  EXPECT_EQ(Raw("GraphIDs"), Ids({0, 1}));
  EXPECT_EQ(model.Targets.Count(), 4);
}

TEST_F(RecreateGraphTest, MoreThanFourMastersAndACopyWhoseMasterIsGone) {
  config::LoadTargetTable(model.Targets);
  GraphCopy copy;
  for (int32_t a = 0; a < 5; ++a) copy.Targets.push_back(MakeTarget(-1, 10 + a, 1, "h" + std::to_string(a), 1));
  copy.Targets.push_back(MakeTarget(77, 40, 1, "orphan", 1));  // master 77 is no more
  config::GraphRecord graph;
  ASSERT_EQ(Recreate(copy, graph), 0) << error;
  for (int32_t id = 0; id < 6; ++id) {
    const config::TargetRecord t = Stored(id);
    EXPECT_EQ(t.MasterId, -1) << id;
    EXPECT_EQ(t.AquirerId, id) << id;
  }
  EXPECT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests.back(), "start 5 0");
}

TEST_F(RecreateGraphTest, NoFreeAquirerIdWritesNothing) {
  fake.maxThreads = 2;
  Put(0, MakeTarget(-1, 0, 1, "a", 1));
  Put(1, MakeTarget(-1, 1, 1, "b", 1));
  config::LoadTargetTable(model.Targets);
  GraphCopy copy;
  copy.Targets.push_back(MakeTarget(-1, 5, 1, "c", 1));
  const auto before = config::testing::DumpHive();
  config::GraphRecord graph;
  EXPECT_EQ(Recreate(copy, graph), -1);
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(requests.empty());
  EXPECT_EQ(config::testing::DumpHive(), before);
}

}  // namespace
