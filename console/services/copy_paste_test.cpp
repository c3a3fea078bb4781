// The copy buffer and the single-target clipboard over a real store: id
// remapping of masters and linked copies, the ids taken, placement and the
// paste step, and clipboard destinations.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "console/config/aquirer_lists.h"
#include "console/config/config_test_fixture.h"
#include "console/config/graph_store.h"
#include "console/config/target_table.h"
#include "console/services/copy_paste.h"
#include "console/services/undo_ring.h"

namespace {

using config::testing::Recorded;

int32_t le32(const std::vector<uint8_t> &b, size_t at) {
  return static_cast<int32_t>(uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
                              uint32_t(b.at(at + 3)) << 24);
}

struct SurfaceCall {
  std::string What;
  int32_t A = 0, B = 0;
  config::ElementRect Rect;
  int32_t Workspace = 0;
};

class RecordingSurface : public console::PasteSurface {
 public:
  explicit RecordingSurface(config::ConsoleModel &m) : m_(m) {}
  void RecordUndoStep(int32_t kind, int32_t graph, int32_t element) override {
    calls.push_back({"undo", kind, graph != -1 ? graph : element, {}, 0});
  }
  void RestoreElement(const config::ElementSlot &copy, int32_t slot) override {
    *m_.Elements.Slot(slot) = canvas::CopyElementForUndo(copy);
    m_.Elements.CommitElement(slot, 0);
    calls.push_back({"element", slot, copy.Type, copy.Rect, copy.Workspace});
  }
  void InsertGraphFromRecord(int32_t graph, const config::GraphRecord &r) override {
    calls.push_back({"graph", graph, r.GraphID, r.Rect, r.Workspace});
  }
  std::vector<SurfaceCall> calls;

 private:
  config::ConsoleModel &m_;
};

class CopyPasteTest : public config::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    m.Workspaces.Entries.resize(2);
    m.Workspaces.Entries[0].Number = 0;
    m.Workspaces.Entries[1].Number = 1;
    show(1);
  }
  void show(int32_t index) {
    m.Workspaces.ShownIndex = index;
    m.Workspaces.ShownNumber = m.Workspaces.Entries[size_t(index)].Number;
  }
  // A stored target on an aquirer (master -1 or the master's id).
  void addTarget(int32_t id, int32_t aquirer, int32_t master, int32_t graph, const char *host, uint8_t source = 1) {
    config::TargetRecord t;
    t.MasterId = master;
    t.Workspace = 0;
    t.SourceType = source;
    t.RefreshRate = 5000 + id;
    t.AquirerId = aquirer;
    t.GraphId = graph;
    t.LineColor = 0x10203 * uint32_t(id + 1);
    config::SetText(t.Host, master == -1 ? host : "stale");
    config::SetText(t.Community, "public");
    config::SetText(t.ObjectId, ("1.3.6.1.2.1.1.3." + std::to_string(id)).c_str());
    config::SetText(t.Title, ("target " + std::to_string(id)).c_str());
    config::AppendTargetAction(t, 7, 1, 1);
    ASSERT_EQ(config::WriteTargetRecord(id, t), platform::registry::Status::Success);
    ASSERT_TRUE(config::AddTargetToThread(aquirer, id));
  }
  void addGraph(int32_t id, int32_t workspace, config::ElementRect rect) {
    if (m.Graphs.SlotCount() <= id) m.Graphs.Grow(id + 1 - m.Graphs.SlotCount());
    config::GraphRecord &g = m.Graphs.Slots[size_t(id)];
    g.GraphID = id;
    g.Workspace = workspace;
    g.Rect = rect;
    config::SetText(g.Name, "Uplinks");
    ++m.Graphs.InUse;
    ASSERT_EQ(config::WriteGraphRecord(g, id), platform::registry::Status::Success);
    ASSERT_TRUE(config::AddGraphId(id));
  }
  int32_t addElement(int32_t workspace, config::ElementRect rect) {
    const int32_t i = m.Elements.AllocElementSlot();
    config::ElementSlot *s = m.Elements.Slot(i);
    s->Type = config::kElementCloud;
    s->Workspace = workspace;
    s->Rect = rect;
    s->HeadText = "core";
    m.Elements.CommitElement(i, 0);
    return i;
  }
  std::vector<uint8_t> storedTarget(int32_t id) { return Raw("Target" + std::to_string(id)); }

  config::ConsoleModel m;
  console::CCopyPaste buffer{m};
};

// Five targets of graph 3: aquirer 10 holds master 0 with linked 1 and 2,
// aquirer 11 master 3, and linked target 4 of master 9 (aquirer 12, another
// graph, not copied; no aquirer runs in this process).
TEST_F(CopyPasteTest, GraphWithMastersAndLinkedCopiesGetsNewIdsAndAquirersValueByValue) {
  addTarget(0, 10, -1, 3, "router-a");
  addTarget(1, 10, 0, 3, "");
  addTarget(2, 10, 0, 3, "");
  addTarget(3, 11, -1, 3, "router-b");
  addTarget(9, 12, -1, 5, "router-c");
  addTarget(4, 12, 9, 3, "");
  config::LoadTargetTable(m.Targets);
  addGraph(3, 0, {100, 50, 300, 150});
  addGraph(5, 0, {400, 50, 600, 150});
  std::map<int32_t, std::vector<uint8_t>> before;
  for (int32_t id : {0, 1, 2, 3, 4}) before[id] = storedTarget(id);

  buffer.AllocItems(1);
  buffer.CopyItem(3, -1);
  ASSERT_EQ(buffer.Count(), 1);
  ASSERT_EQ(buffer.Items()[0].TargetCopies.size(), 5u);
  // Linked copies carry their master's texts.
  for (const config::TargetRecord &t : buffer.Items()[0].TargetCopies) {
    if (t.TargetId == 1) {
      EXPECT_EQ(config::TextOf(t.Host), "router-a");
    }
  }
  fake.cleared.clear();
  fake.log.clear();
  RecordingSurface surface(m);
  buffer.Paste(std::nullopt, &surface);

  // Exactly five target ids (their old history cleared) and three aquirers.
  std::map<int32_t, int32_t> ids(buffer.LastTargetIds().begin(), buffer.LastTargetIds().end());
  ASSERT_EQ(ids.size(), 5u);
  EXPECT_EQ(fake.cleared.size(), 5u);
  EXPECT_EQ(std::set<int32_t>(fake.cleared.begin(), fake.cleared.end()),
            (std::set<int32_t>{ids[0], ids[1], ids[2], ids[3], ids[4]}));
  ASSERT_EQ(buffer.LastGraphIds().size(), 1u);
  const int32_t graph = buffer.LastGraphIds()[0].second;
  EXPECT_NE(graph, 3);
  EXPECT_NE(graph, 5);

  // The stored records: remapped master, id, workspace, aquirer and graph;
  // every other byte as copied (linked copies with their master's texts).
  std::map<int32_t, int32_t> aquirerOf;
  for (int32_t old : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(old);
    std::vector<uint8_t> now = storedTarget(ids[old]);
    ASSERT_EQ(now.size(), 3384u);
    EXPECT_EQ(le32(now, 4), ids[old]);
    EXPECT_EQ(le32(now, 8), 1);
    EXPECT_EQ(le32(now, 3208), graph);
    aquirerOf[old] = le32(now, 3204);
    std::vector<uint8_t> expect = before[old];
    if (old == 1 || old == 2 || old == 4) {
      config::TargetRecord master;
      config::ReadTargetRecord(old == 4 ? 9 : 0, master);
      const auto m = config::SerializeTargetRecord(master);
      std::copy(m.begin() + 52, m.begin() + 52 + 255, expect.begin() + 52);
    }
    for (size_t at : {size_t(0), size_t(4), size_t(8), size_t(3204), size_t(3208)})
      std::copy(now.begin() + long(at), now.begin() + long(at) + 4, expect.begin() + long(at));
    EXPECT_EQ(now, expect);
    EXPECT_EQ(Raw("Target" + std::to_string(ids[old]) + "Notifications"), Ids({7, 0x0101}));
  }
  EXPECT_EQ(le32(storedTarget(ids[0]), 0), -1);
  EXPECT_EQ(le32(storedTarget(ids[1]), 0), ids[0]);
  EXPECT_EQ(le32(storedTarget(ids[2]), 0), ids[0]);
  EXPECT_EQ(le32(storedTarget(ids[3]), 0), -1);
  EXPECT_EQ(le32(storedTarget(ids[4]), 0), -1);  // its master's aquirer is gone: a master now
  EXPECT_EQ(aquirerOf[1], aquirerOf[0]);
  EXPECT_EQ(aquirerOf[2], aquirerOf[0]);
  EXPECT_EQ(std::set<int32_t>({aquirerOf[0], aquirerOf[3], aquirerOf[4]}).size(), 3u);
  for (int32_t a : {aquirerOf[0], aquirerOf[3], aquirerOf[4]}) EXPECT_TRUE(a != 10 && a != 11 && a != 12) << a;
  // The aquirer lists, master first.
  std::vector<int32_t> list;
  ASSERT_EQ(config::ReadThreadTargetIds(aquirerOf[0], list, 3), 0);
  EXPECT_EQ(list, (std::vector<int32_t>{ids[0], ids[1], ids[2]}));
  // The copied targets are untouched.
  for (int32_t id : {0, 1, 2, 3, 4}) EXPECT_EQ(storedTarget(id), before[id]) << id;
  // The graph: listed, created on the canvas at the old place (it came from
  // another workspace, so it hides no copied item) with the new id, announced by it.
  const std::vector<uint8_t> graphIds = Raw("GraphIDs");
  EXPECT_EQ(graphIds, Ids({3, 5, graph}));
  ASSERT_EQ(surface.calls.size(), 2u);
  EXPECT_EQ(surface.calls[0].What, "undo");
  EXPECT_EQ(surface.calls[0].A, 3);
  EXPECT_EQ(surface.calls[1].What, "graph");
  EXPECT_EQ(surface.calls[1].A, graph);
  EXPECT_EQ(surface.calls[1].B, graph);
  EXPECT_EQ(surface.calls[1].Rect, (config::ElementRect{100, 50, 300, 150}));
  EXPECT_EQ(surface.calls[1].Workspace, 1);
  EXPECT_NE(std::find(fake.log.begin(), fake.log.end(), Recorded{"dirty", graph, 0}), fake.log.end());
  EXPECT_EQ(std::find(fake.log.begin(), fake.log.end(), Recorded{"dirty", 3, 0}), fake.log.end());
  // The model holds the new targets.
  for (int32_t old : {0, 1, 2, 3, 4}) {
    int32_t index = -1;
    EXPECT_TRUE(config::TargetIdToIndex(m.Targets, ids[old], index));
  }
  // Without a canvas window the graph record itself is stored.
  buffer.Paste(std::nullopt, nullptr);
  const int32_t second = buffer.LastGraphIds().at(0).second;
  config::GraphRecord stored;
  config::ReadGraphRecord(stored, second);
  EXPECT_EQ(stored.GraphID, second);
  EXPECT_EQ(stored.Workspace, 1);
  EXPECT_EQ(config::TextOf(stored.Name), "Uplinks");
}

TEST_F(CopyPasteTest, PlacementAndThePasteStep) {
  show(0);
  const int32_t a = addElement(0, {10, 20, 60, 40});
  const int32_t b = addElement(0, {100, 5, 120, 30});
  buffer.AllocItems(2);
  buffer.CopyItem(-1, a);
  buffer.CopyItem(-1, b);
  buffer.CopyItem(-1, a);  // beyond the capacity
  ASSERT_EQ(buffer.Count(), 2);
  EXPECT_EQ(buffer.Bounds(), (config::ElementRect{10, 5, 120, 40}));
  RecordingSurface surface(m);
  auto pasted = [&] {
    std::vector<config::ElementRect> rects;
    for (const SurfaceCall &c : surface.calls)
      if (c.What == "element") rects.push_back(c.Rect);
    surface.calls.clear();
    return rects;
  };
  // From the shown workspace, without a point: 10 units right and down, and
  // the next paste 10 further, beside the first copy rather than on it.
  buffer.Paste(std::nullopt, &surface);
  EXPECT_EQ(pasted(), (std::vector<config::ElementRect>{{20, 30, 70, 50}, {110, 15, 130, 40}}));
  EXPECT_EQ(buffer.PasteStep(), 20);
  buffer.Paste(std::nullopt, &surface);
  EXPECT_EQ(pasted(), (std::vector<config::ElementRect>{{30, 40, 80, 60}, {120, 25, 140, 50}}));
  EXPECT_EQ(buffer.PasteStep(), 30);
  // On another workspace nothing hides them: the elements keep their
  // rectangles and the step stays.
  show(1);
  buffer.Paste(std::nullopt, &surface);
  EXPECT_EQ(pasted(), (std::vector<config::ElementRect>{{10, 20, 60, 40}, {100, 5, 120, 30}}));
  EXPECT_EQ(buffer.PasteStep(), 30);
  // At a point (client plus scroll, divided by the zoom): the bounds' top-left
  // lands there and the step is 10 again.
  m.Workspaces.Entries[1].Scale = 2.0;
  buffer.Paste(console::PastePoint{400, 300}, &surface);
  EXPECT_EQ(pasted(), (std::vector<config::ElementRect>{{200, 165, 250, 185}, {290, 150, 310, 175}}));
  EXPECT_EQ(buffer.PasteStep(), 10);
  // The pasted elements live on the shown workspace; the copies are as copied.
  const config::ElementSlot *last = m.Elements.Slot(m.Elements.UsedBound() - 1);
  EXPECT_EQ(last->Workspace, 1);
  EXPECT_EQ(last->HeadText, "core");
  EXPECT_EQ(buffer.Items()[0].ElementCopy->Rect, (config::ElementRect{10, 20, 60, 40}));
  // Without a canvas window no element is made.
  const int32_t used = m.Elements.UsedBound();
  buffer.Paste(std::nullopt, nullptr);
  EXPECT_EQ(m.Elements.UsedBound(), used);
  buffer.FreeItems();
  EXPECT_EQ(buffer.Count(), 0);
  EXPECT_EQ(buffer.Capacity(), 0);
}

class ClipboardHooks : public console::ClipboardPasteHooks {
 public:
  void TargetChanged(int32_t id) override { log.push_back("changed " + std::to_string(id)); }
  void StartThreadWithViewMode(int32_t a) override { log.push_back("start " + std::to_string(a)); }
  void RefreshDevicesForTarget(int32_t id) override { log.push_back("devices " + std::to_string(id)); }
  std::vector<std::string> log;
};

TEST_F(CopyPasteTest, ClipboardTargetOntoADeviceAHostAndAGraph) {
  addTarget(0, 10, -1, -1, "router-a");
  addTarget(1, 10, 0, -1, "");
  config::LoadTargetTable(m.Targets);
  ClipboardHooks hooks;
  std::vector<int32_t> ids{42};
  EXPECT_EQ(console::PasteTargetFromClipboard(m, ids, {}, hooks), 1);
  EXPECT_TRUE(ids.empty());
  EXPECT_FALSE(Exists("Target2"));
  EXPECT_EQ(console::CopyTargetToClipboard(m, 77), 1);
  EXPECT_EQ(m.Clipboard.Count(), 0);

  const int32_t dev = m.Elements.AllocElementSlot();
  m.Elements.Slot(dev)->Type = config::kElementDevice;
  m.Elements.Slot(dev)->Workspace = 1;
  m.Elements.Slot(dev)->FQDN = "switch.example";
  m.Elements.CommitElement(dev, 0);
  // An alarm target (role 1), linked: on the device's host it cannot share
  // its master's aquirer, so it becomes a master on a new aquirer.
  m.Targets.Records[1].Role = 1;
  ASSERT_EQ(console::CopyTargetToClipboard(m, 1), 0);
  ASSERT_EQ(console::PasteTargetFromClipboard(m, ids, {"", -1, -1, dev}, hooks), 0);
  ASSERT_EQ(ids.size(), 1u);
  config::TargetRecord r;
  ASSERT_EQ(config::ReadTargetRecord(ids[0], r), 0);
  EXPECT_EQ(config::TextOf(r.Host), "switch.example");
  EXPECT_EQ(r.Workspace, 1);
  EXPECT_EQ(r.Role, 1);
  EXPECT_EQ(r.GraphId, -1);
  EXPECT_EQ(r.Actions.size(), 1u);
  EXPECT_EQ(r.MasterId, -1);
  EXPECT_NE(r.AquirerId, 10);
  EXPECT_EQ(hooks.log, (std::vector<std::string>{"changed " + std::to_string(ids[0]),
                                                 "start " + std::to_string(r.AquirerId),
                                                 "devices " + std::to_string(ids[0])}));
  // A graph's target (role 0) pasted into a graph: graph values, no actions;
  // the linked copy keeps its master's host, so it stays on its aquirer.
  addGraph(4, 0, {0, 0, 10, 10});
  m.Targets.Records[1].Role = 0;
  ASSERT_EQ(console::CopyTargetToClipboard(m, 1), 0);
  hooks.log.clear();
  ASSERT_EQ(console::PasteTargetFromClipboard(m, ids, {"", -1, 4, -1}, hooks), 0);
  ASSERT_EQ(config::ReadTargetRecord(ids[0], r), 0);
  EXPECT_EQ(r.GraphId, 4);
  EXPECT_EQ(r.Role, 0);
  EXPECT_EQ(r.WarningValue.AsInt32(), 2);
  EXPECT_EQ(r.CriticalValue.AsInt32(), 1);
  EXPECT_TRUE(r.Actions.empty());
  EXPECT_EQ(r.MasterId, 0);
  EXPECT_EQ(r.AquirerId, 10);
  EXPECT_EQ(hooks.log.size(), 2u);  // restarted, not started
  // A host text: the host and the workspace given.
  ASSERT_EQ(console::PasteTargetFromClipboard(m, ids, {"10.9.8.7", 0, -1, -1}, hooks), 0);
  ASSERT_EQ(config::ReadTargetRecord(ids[0], r), 0);
  EXPECT_EQ(config::TextOf(r.Host), "10.9.8.7");
  EXPECT_EQ(r.Workspace, 0);
}

TEST_F(CopyPasteTest, CanShareMasterThreadRules) {
  addTarget(0, 10, -1, -1, "router-a", 2);
  addTarget(1, 10, 0, -1, "", 2);
  config::LoadTargetTable(m.Targets);
  config::SetText(m.Targets.Records[0].ScriptFile, "check.js");
  config::TargetRecord linked = m.Targets.Records[1];
  console::CopyTargetStrings(m.Targets, linked);
  struct Case {
    const char *name;
    void (*change)(config::TargetRecord &);
    int expected;
  } cases[] = {
      {"as copied", [](config::TargetRecord &) {}, 1},
      {"host in other case", [](config::TargetRecord &r) { config::SetText(r.Host, "ROUTER-A"); }, 1},
      {"other host", [](config::TargetRecord &r) { config::SetText(r.Host, "router-b"); }, 0},
      {"other source type", [](config::TargetRecord &r) { r.SourceType = 1; }, 0},
      {"other script", [](config::TargetRecord &r) { config::SetText(r.ScriptFile, "other.js"); }, 0},
      {"master not its aquirer's", [](config::TargetRecord &r) { r.AquirerId = 11; }, 0},
      {"unknown master", [](config::TargetRecord &r) { r.MasterId = 55; }, 0},
  };
  for (const Case &c : cases) {
    config::TargetRecord r = linked;
    c.change(r);
    EXPECT_EQ(console::CanShareMasterThread(m.Targets, r), c.expected) << c.name;
  }
}

}  // namespace
