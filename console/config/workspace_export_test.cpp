#include "console/config/workspace_export.h"

#include "console/config/layout_test_support.h"

namespace config::testing {
namespace {

class ExportTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    home = root.path() + "/home/";
    session.HomePath = home;
    session.Ui.ShowError = [this](std::string_view t) { errors.emplace_back(t); };
  }
  // Writes the full definition, loads `model` from it and exports its
  // workspace 1 (read into `record`) to `path`.
  void ExportFullWorkspace(ConsoleModel &model, WorkspaceStoreRecord &record, const std::string &path) {
    WriteFullDefinition(home);
    LoadModel(model);
    ReadWorkspaceRecord(1, record, 0);
    ASSERT_EQ(ExportWorkspace(path, 1, record, model, session), 0);
  }

  std::string home;
  LayoutSession session;
  std::vector<std::string> errors;
};

TEST_F(ExportTest, ImportIntoAnotherDefinitionGivesNewIdsAndKeepsLinks) {
  // Workspace 1 holds: aquirer 0 (targets 0 master with graph 3 and links to
  // front-end action 1 and back-end action 0; 1 second), aquirer 3's second
  // target 5 (its master 4 is on workspace 4), graph 0, elements 0 and 2.
  WriteFullDefinition(home);
  ConsoleModel model;
  LoadModel(model);
  for (TargetRecord &t : model.Targets.Records) t.Workspace = (t.TargetId <= 1 || t.TargetId == 5) ? 1 : 4;
  model.Graphs.Slots[3].Workspace = 1;
  WorkspaceStoreRecord record;
  ReadWorkspaceRecord(1, record, 0);
  const std::string path = root.path() + "/ws.kte";
  ASSERT_EQ(ExportWorkspace(path, 1, record, model, session), 0);

  std::vector<uint8_t> image;
  ASSERT_TRUE(ReadWholeFile(path, image));
  ExportContents c;
  std::string failure;
  ASSERT_EQ(ParseExportImage(image.data(), image.size(), home, c, failure), ParseResult::Ok);
  EXPECT_EQ(c.Targets.size(), 3u);
  EXPECT_EQ(c.Graphs.size(), 2u);
  EXPECT_EQ(c.Elements.size(), 2u);
  ASSERT_EQ(c.FrontEndActions.size(), 1u);  // only the one a chosen target links to
  EXPECT_EQ(c.FrontEndActions[0].Id, 1);
  EXPECT_EQ(c.Targets[0].Record.Actions, (std::vector<TargetNotificationEntry>{{1, 0, 1}}));  // front-end only
  EXPECT_EQ(Bytes().u8(0xFF).u8(0).u8(0xAA).u8(3).u8(0).i32(3).i32(2).i32(2).i32(-1).i32(1).b,
            std::vector<uint8_t>(image.begin(), image.begin() + 25));

  // Another definition: the same again, so every id of the file is taken.
  ClearWholeStore();
  WriteFullDefinition(home);
  ConsoleModel other;
  LoadModel(other);
  const HiveDump before = DumpHive();
  WorkspaceStoreRecord imported;
  ASSERT_EQ(ImportWorkspace(path, 9, imported, other, session), 0) << (errors.empty() ? "" : errors[0]);
  EXPECT_EQ(TextOf(imported.Title), "Net");
  EXPECT_EQ(imported.BackgroundPicture, home + "maps/net.png");

  // Everything of before is still there, unchanged but the lists.
  const HiveDump after = DumpHive();
  for (const auto &[name, value] : before) {
    if (name.find("ids") != std::string::npos || name.find("number") != std::string::npos) continue;
    auto it = after.find(name);
    ASSERT_NE(it, after.end()) << name;
    EXPECT_EQ(it->second, value) << name;
  }
  // Front-end action: new id 4, on workspace 9.
  NotificGraphicEntry action;
  ASSERT_EQ(ReadNotificGraphic(4, action), 0);
  EXPECT_EQ(action.Name, "circle");
  EXPECT_EQ(action.Workspace, 9);
  // Graphs: new ids (2 and 1 are the lowest free slots), workspace 9.
  std::vector<int32_t> graphs;
  for (const GraphRecord &g : other.Graphs.Slots) {
    if (g.GraphID != -1 && g.Workspace == 9) graphs.push_back(g.GraphID);
  }
  EXPECT_EQ(graphs.size(), 2u);
  // Targets: new ids 7, 8, 9; the primary 0 -> 7 on a new aquirer; its second
  // names it; the orphan second of aquirer 3 is the master of its own.
  ASSERT_EQ(other.Targets.Count(), 10);
  int32_t index = 0;
  ASSERT_TRUE(TargetIdToIndex(other.Targets, 7, index));
  const TargetRecord &primary = other.Targets.Records[static_cast<size_t>(index)];
  EXPECT_EQ(primary.MasterId, -1);
  EXPECT_EQ(primary.Workspace, 9);
  EXPECT_EQ(primary.Actions, (std::vector<TargetNotificationEntry>{{4, 0, 1}}));
  EXPECT_NE(primary.GraphId, 3);
  EXPECT_NE(std::find(graphs.begin(), graphs.end(), primary.GraphId), graphs.end());
  // Secondaries follow in file order: 1 (of the exported master) then 5.
  ASSERT_TRUE(TargetIdToIndex(other.Targets, 8, index));
  const TargetRecord &second = other.Targets.Records[static_cast<size_t>(index)];
  ASSERT_TRUE(TargetIdToIndex(other.Targets, 9, index));
  const TargetRecord &orphan = other.Targets.Records[static_cast<size_t>(index)];
  EXPECT_EQ(second.MasterId, 7);
  EXPECT_EQ(second.AquirerId, primary.AquirerId);
  EXPECT_EQ(orphan.MasterId, -1);
  EXPECT_NE(orphan.AquirerId, primary.AquirerId);
  for (int32_t aq : {primary.AquirerId, orphan.AquirerId}) EXPECT_GT(aq, 4);
  EXPECT_EQ(Raw(ValueName("Thread", primary.AquirerId, "TargetIDs")), Ids({7, 8}));
  // Elements: new slots 4 and 5, on workspace 9, stored under their slots.
  for (int32_t slot : {4, 5}) {
    const ElementSlot *s = other.Elements.Slot(slot);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->IsFree());
    EXPECT_EQ(s->Workspace, 9);
    EXPECT_EQ(RawDword(ValueName("Element", slot, "Workspace")), 9u);
  }
}

TEST_F(ExportTest, DamagedImportStoresNothing) {
  ConsoleModel model;
  WorkspaceStoreRecord record;
  const std::string path = root.path() + "/ws.kte";
  ExportFullWorkspace(model, record, path);
  std::vector<uint8_t> image;
  ASSERT_TRUE(ReadWholeFile(path, image));
  const HiveDump before = DumpHive();
  for (size_t cut : {10, 600, 1100, 2000, 5000, 9000}) {
    ASSERT_LT(cut, image.size());
    WriteFile(path, std::vector<uint8_t>(image.begin(), image.begin() + static_cast<long>(cut)));
    errors.clear();
    WorkspaceStoreRecord r;
    EXPECT_EQ(ImportWorkspace(path, 9, r, model, session), 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].find("Failure, Could not complete"), errors[0].find("Failure")) << errors[0];
    EXPECT_EQ(DumpHive(), before);
  }
  WorkspaceStoreRecord r;
  errors.clear();
  EXPECT_EQ(ImportWorkspace(root.path() + "/none.kte", 9, r, model, session), 1);
  EXPECT_EQ(errors, (std::vector<std::string>{"Import Failure, Could not complete file open"}));
  EXPECT_EQ(ExportWorkspace(path + "/x", 1, record, model, session), 1);
  EXPECT_EQ(errors.back().rfind("Export Failure, Could not complete create file\nFile: " + path + "/x\nCause: ", 0), 0u)
      << errors.back();
}

// A "GraphIDs" that fails its size test gives the import no graph slots: it
// fails with the graph failure and leaves the console's tables and the store
// as they were.
TEST_F(ExportTest, ImportWithoutGraphSlotsChangesNothing) {
  ConsoleModel model;
  WorkspaceStoreRecord record;
  const std::string path = root.path() + "/ws.kte";
  ExportFullWorkspace(model, record, path);
  struct Case {
    const char *name;
    uint32_t count;
    std::vector<uint8_t> ids;
  };
  const Case cases[] = {
      {"count above the list", 3, Ids({0, 3})},
      {"list cut inside an id", 2, {0, 0, 0, 0, 3, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Current().writeDword("NumberGraphs", c.count);
    Current().writeBinary("GraphIDs", c.ids.data(), static_cast<uint32_t>(c.ids.size()));
    const HiveDump before = DumpHive();
    const int32_t graphSlots = model.Graphs.SlotCount(), graphsInUse = model.Graphs.InUse;
    const int32_t targets = model.Targets.Count(), actions = model.NotificGraphics.Count();
    const int32_t elementBound = model.Elements.UsedBound();
    errors.clear();
    WorkspaceStoreRecord r;
    EXPECT_EQ(ImportWorkspace(path, 9, r, model, session), 1);
    EXPECT_EQ(errors, (std::vector<std::string>{"Import Failure, Could not complete Graph load"}));
    EXPECT_EQ(DumpHive(), before);
    EXPECT_EQ(model.Graphs.SlotCount(), graphSlots);
    EXPECT_EQ(model.Graphs.InUse, graphsInUse);
    EXPECT_EQ(model.Targets.Count(), targets);
    EXPECT_EQ(model.NotificGraphics.Count(), actions);
    EXPECT_EQ(model.Elements.UsedBound(), elementBound);
  }
}

}  // namespace
}  // namespace config::testing
