#include "console/config/graph_store.h"

#include <sqlite3.h>

#include <functional>

#include "console/config/layout_test_support.h"

namespace config::testing {
namespace {

using GraphStoreTest = StoreTest;

TEST(GraphRecordBytes, FieldsSitAtTheirOffsets) {
  GraphRecord g;
  g.GraphID = 7;
  g.Workspace = 2;
  g.XScale = 1.0f;
  g.YMaxAuto = 1;
  g.ShowTitle = 1;
  SetText(g.Name, "CPU");
  g.Rect = {1, 2, 3, 4};
  g.WinBackColor = 0xD9B0B0;
  g.Scales = 3;
  g.Mode = 4;
  const auto b = SerializeGraphRecord(g);
  Bytes::Record want(344);
  want.i32(8, 7).i32(12, 2).i32(16, 0x3F800000).u8(56, 1).u8(58, 1).text(59, "CPU");
  want.i32(316, 1).i32(320, 2).i32(324, 3).i32(328, 4).i32(332, 0xD9B0B0).u8(340, 3).u8(341, 4);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), want.b);
  GraphRecord back;
  DeserializeGraphRecord(b.data(), back);
  EXPECT_EQ(SerializeGraphRecord(back), b);
}

TEST(ElementRecordBytes, FieldsSitAtTheirOffsets) {
  ElementStoreRecord e;
  e.Workspace = 3;
  e.Type = 2;
  e.SubType = 8;
  e.HeadText = "not in the record";
  e.Rect = {10, 20, 30, 40};
  e.Color = 0xFF;
  e.FillColor = 0xFFFFFF;
  const auto b = SerializeElementStoreRecord(e);
  Bytes::Record want(60);
  want.i32(0, 3).u8(4, 2).u8(5, 8).i32(28, 10).i32(32, 20).i32(36, 30).i32(40, 40).i32(44, 0xFF).i32(48, 0xFFFFFF);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), want.b);
}

TEST(GraphTableSize, FiftySpareSlotsOrTheLargestIdOrRefused) {
  struct Case {
    std::vector<int32_t> ids;
    int result;
    int32_t slots;
  };
  const Case cases[] = {
      {{}, 0, 50},
      {{0, 1, 2}, 0, 53},
      {{3, 80}, 0, 81},
      {{-7, 2}, 0, 52},
      {{kMaxGraphId}, 0, kMaxGraphId + 1},
      {{0, kMaxGraphId + 1}, 1, 0},
      {{0x7FFFFFFF}, 1, 0},
  };
  for (const Case &c : cases) {
    GraphTable t;
    t.Slots.resize(7);
    t.InUse = 3;
    EXPECT_EQ(SizeGraphTable(t, c.ids), c.result) << c.ids.size();
    EXPECT_EQ(t.SlotCount(), c.slots);
    EXPECT_EQ(t.InUse, 0);
    if (c.slots > 0) {
      EXPECT_EQ(t.Slots.back().GraphID, -1);
    }
  }
}

// Every write of a record counts: a record whose early value the store
// refuses (here a trigger of the store's file refuses one value name) fails,
// although its last write succeeded.
TEST_F(GraphStoreTest, ARecordFailsWhenAnyOfItsWritesFails) {
  GraphRecord g;
  g.GraphID = 4;
  SetText(g.Name, "CPU");
  ElementStoreRecord e;
  e.FQDN = "host.example";
  struct Case {
    const char *refused;
    std::function<platform::registry::Status()> write;
  } cases[] = {
      {"Graph4Name", [&] { return WriteGraphRecord(g, 4); }},
      {"Graph4RectTop", [&] { return WriteGraphRecord(g, 4); }},
      {"Element2FQDN", [&] { return WriteElementRecord(2, e); }},
      {"WorkspaceNos", [] { return WriteWorkspaceList({1, 2}); }},
  };
  Current();
  const std::string file = platform::registry::hiveFile(platform::registry::Hive::User);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.refused);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const std::string when = std::string(" ON vals WHEN NEW.name = '") + c.refused +
                              "' BEGIN SELECT RAISE(ABORT, 'refused'); END;";
    ASSERT_EQ(sqlite3_exec(db, ("CREATE TRIGGER refuse_insert BEFORE INSERT" + when +
                                "CREATE TRIGGER refuse_update BEFORE UPDATE" + when).c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    EXPECT_EQ(c.write(), platform::registry::Status::IoFailed);
    sqlite3_exec(db, "DROP TRIGGER refuse_insert; DROP TRIGGER refuse_update;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(c.write(), platform::registry::Status::Success);
  }
}

TEST_F(GraphStoreTest, ListedGraphIdsNoSlotCanHoldAreSkipped) {
  GraphRecord g;
  g.GraphID = 4;
  SetText(g.Name, "kept");
  WriteGraphRecord(g, 4);
  struct Case {
    std::initializer_list<int32_t> ids;
    int32_t slots;
  };
  const Case cases[] = {
      {{4, 0x7FFFFFFF}, 51},
      {{kMaxGraphId + 1, 4, -3}, 51},
      {{4}, 51},
  };
  for (const Case &c : cases) {
    PutList("NumberGraphs", "GraphIDs", c.ids);
    ConsoleModel model;
    LoadGraphsAndElements(model);
    EXPECT_EQ(model.Graphs.SlotCount(), c.slots);
    EXPECT_EQ(model.Graphs.InUse, 1);
    EXPECT_EQ(TextOf(model.Graphs.Slots[4].Name), "kept");
  }
}

TEST_F(GraphStoreTest, ElementsAreRenumberedDenselyOnSaveAndLoad) {
  ConsoleModel model;
  ElementTable &t = model.Elements;
  for (uint8_t type : {kElementDevice, kElementFree, kElementText}) {
    const int32_t slot = t.AppendElementSlot() == 0 ? t.SlotCount() - 1 : -1;
    t.Slot(slot)->Type = type;
    t.Slot(slot)->ZOrder = 5;
    if (type != kElementFree) t.CommitElement(slot, 0);
  }
  // Slot 0 is the table's first free slot; the three above are 1..3.
  PutList("NumberGraphs", "GraphIDs", {});
  SaveGraphsAndElements(model);
  EXPECT_EQ(Raw("Element0Type"), std::vector<uint8_t>{kElementDevice});
  EXPECT_EQ(Raw("Element1Type"), std::vector<uint8_t>{kElementText});
  EXPECT_FALSE(Exists("Element2Type"));
  EXPECT_EQ(Raw("Element1ZOrder"), Ids({5}));

  // Stored element 0 deleted, element 1 a device: the device lands in slot
  // 0, is stored again as element 0 and element 1's type goes.
  Current().writeBinary("Element0Type", "\xff", 1);
  Current().writeBinary("Element1Type", "\x02", 1);
  Current().deleteValue("Element0FontName");
  LoadGraphsAndElements(model);
  EXPECT_EQ(model.Elements.Slot(0)->Type, kElementDevice);
  EXPECT_EQ(model.Elements.Slot(0)->FontName, "Courier New");
  EXPECT_EQ(Raw("Element0Type"), std::vector<uint8_t>{kElementDevice});
  EXPECT_FALSE(Exists("Element1Type"));
  EXPECT_EQ(model.Graphs.SlotCount(), 50);
}

TEST_F(GraphStoreTest, ElementWithoutPictureDeletesTheStoredOne) {
  ElementStoreRecord e;
  e.Type = kElementDevice;
  e.Picture = "router.bmp";
  WriteElementRecord(0, e);
  EXPECT_TRUE(Exists("Element0Picture"));
  e.Picture.clear();
  WriteElementRecord(0, e);
  EXPECT_FALSE(Exists("Element0Picture"));
  EXPECT_FALSE(Exists("Element0ZOrder"));
}

}  // namespace
}  // namespace config::testing
