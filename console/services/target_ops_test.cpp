// Target operations over a real store: a target made from code checked byte
// by byte, linked copies split off after their master changed, a device's
// alarms moved to its new host, and the aquirers of an agent that came online.
#include <gtest/gtest.h>

#include <cstring>

#include "console/config/aquirer_lists.h"
#include "console/config/config_test_fixture.h"
#include "console/config/target_table.h"
#include "console/messages/grid_messages.h"
#include "console/services/target_ops.h"

namespace {

struct Told {
  std::string What;
  uint32_t Message = 0;
  intptr_t LParam = 0;
  bool operator==(const Told &) const = default;
};

class RecordingHooks : public console::TargetOpsHooks {
 public:
  bool ViewExists() override { return view; }
  void SendToView(uint32_t m, uintptr_t, intptr_t l) override { told.push_back({"send", m, l}); }
  void PostToView(uint32_t m, uintptr_t, intptr_t l) override { told.push_back({"post", m, l}); }
  void PostToSideBar(uint32_t m, uintptr_t, intptr_t l) override { told.push_back({"bar", m, l}); }
  void StartThreadWithViewMode(int32_t a) override { told.push_back({"start", 0, a}); }
  bool view = true;
  std::vector<Told> told;
};

class TargetOpsTest : public config::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    m.Workspaces.ShownNumber = 3;
  }
  void addTarget(int32_t id, int32_t aquirer, int32_t master, const char *host, const char *remote = "") {
    config::TargetRecord t;
    t.MasterId = master;
    t.AquirerId = aquirer;
    t.SourceType = config::kSourceScript;
    t.RefreshRate = 1000 * (id + 1);
    t.Timeout = id == 0 ? 0 : 77;
    t.GraphId = -1;
    config::SetText(t.Host, host);
    config::SetText(t.RemoteHost, remote);
    config::SetText(t.ScriptFile, master == -1 ? "new.js" : "old.js");
    config::SetText(t.Title, ("t" + std::to_string(id)).c_str());
    ASSERT_EQ(config::WriteTargetRecord(id, t), platform::registry::Status::Success);
    ASSERT_TRUE(config::AddTargetToThread(aquirer, id));
  }
  std::vector<uint8_t> stored(int32_t id) { return Raw("Target" + std::to_string(id)); }
  static int32_t le32(const std::vector<uint8_t> &b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  }
  static std::string text(const std::vector<uint8_t> &b, size_t at) {
    return std::string(reinterpret_cast<const char *>(b.data() + at));
  }

  config::ConsoleModel m;
  RecordingHooks hooks;
};

TEST_F(TargetOpsTest, AddNewTargetWritesTheRecordByteByByteAndTellsTheView) {
  addTarget(0, 0, -1, "router");
  config::LoadTargetTable(m.Targets);
  console::NewTargetValues v{"10.0.0.9", 30000, 1500, "1.3.6.1.2.1.2.2.1.8.3", "Port 3 up", "private", 2, 1, 0xFF};
  const int32_t id = console::AddNewTarget(m, hooks, -1, v);
  ASSERT_EQ(id, 1);
  const std::vector<uint8_t> b = stored(id);
  ASSERT_EQ(b.size(), 3384u);
  double multiplier = 0, offset = -1;
  std::memcpy(&multiplier, b.data() + 32, 8);
  std::memcpy(&offset, b.data() + 40, 8);
  EXPECT_EQ(le32(b, 0), -1);
  EXPECT_EQ(le32(b, 4), 1);
  EXPECT_EQ(le32(b, 8), 3);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 12, b.begin() + 17), (std::vector<uint8_t>{64, 0, 1, 1, 1}));
  EXPECT_EQ(le32(b, 20), 1500);
  EXPECT_EQ(le32(b, 24), 30000);
  EXPECT_EQ(multiplier, 1.0);
  EXPECT_EQ(offset, 0.0);
  EXPECT_EQ(le32(b, 48), 0xFF);
  EXPECT_EQ(text(b, 52), "10.0.0.9");
  EXPECT_EQ(text(b, 307), "");
  EXPECT_EQ(text(b, 562), "private");
  EXPECT_EQ(text(b, 817), "1.3.6.1.2.1.2.2.1.8.3");
  EXPECT_EQ(text(b, 1088), "");
  EXPECT_EQ(le32(b, 2900), 0);
  EXPECT_EQ(text(b, 2904), "\\()\\");
  EXPECT_EQ(le32(b, 3160), 6);
  EXPECT_EQ(le32(b, 3168), 2);
  EXPECT_EQ(le32(b, 3184), 1);
  EXPECT_EQ(b[3200], '=');
  EXPECT_EQ(b[3201], 0);
  EXPECT_EQ(le32(b, 3204), 1);  // a new aquirer
  EXPECT_EQ(le32(b, 3208), -1);
  EXPECT_EQ(text(b, 3217), "Port 3 up");
  EXPECT_EQ(le32(b, 3372), 0);
  int32_t index = -1;
  EXPECT_TRUE(config::TargetIdToIndex(m.Targets, id, index));
  EXPECT_EQ(hooks.told, (std::vector<Told>{{"send", console::msg::MsgTargetAdded, 1},
                                            {"post", console::msg::MsgTargetChanged, 1}}));
  // Rewriting the table record in place keeps id and aquirer.
  hooks.told.clear();
  ASSERT_TRUE(config::TargetIdToIndex(m.Targets, 0, index));
  v.Name = "Renamed";
  EXPECT_EQ(console::AddNewTarget(m, hooks, index, v), 0);
  EXPECT_EQ(le32(stored(0), 3204), 0);
  EXPECT_EQ(text(stored(0), 3217), "Renamed");
  EXPECT_EQ(config::TextOf(m.Targets.Records[size_t(index)].Title), "Renamed");
  EXPECT_EQ(hooks.told, (std::vector<Told>{{"send", console::msg::MsgTargetListChanged, 0}}));
}

TEST_F(TargetOpsTest, LinkedCopiesMoveToOneNewAquirerUnderTheFirstOfThem) {
  addTarget(0, 4, -1, "web-1");
  addTarget(1, 4, 0, "stale");
  addTarget(2, 4, 0, "stale");
  addTarget(5, 6, -1, "solo");
  config::LoadTargetTable(m.Targets);
  EXPECT_EQ(console::GetThreadMasterTargetId(m.Targets, 4), 0);
  EXPECT_EQ(console::GetThreadMasterTargetId(m.Targets, 99), 0);
  EXPECT_EQ(console::PropagateTargetToCopies(m, hooks, 5), 0);  // no copies: nothing
  EXPECT_EQ(console::PropagateTargetToCopies(m, hooks, 1), 0);  // not a master: nothing
  EXPECT_TRUE(hooks.told.empty());
  ASSERT_EQ(console::PropagateTargetToCopies(m, hooks, 0), 0);
  const auto one = stored(1), two = stored(2);
  const int32_t aquirer = le32(one, 3204);
  EXPECT_NE(aquirer, 4);
  EXPECT_NE(aquirer, 6);
  EXPECT_EQ(le32(one, 0), -1);
  EXPECT_EQ(le32(two, 0), 1);
  EXPECT_EQ(le32(two, 3204), aquirer);
  // The new master has the old master's shared fields (a time-out of 0
  // takes the refresh rate).
  EXPECT_EQ(text(one, 52), "web-1");
  EXPECT_EQ(text(one, 1088), "new.js");
  EXPECT_EQ(le32(one, 24), 1000);
  EXPECT_EQ(le32(one, 20), 1000);
  EXPECT_EQ(text(two, 52), "web-1");
  std::vector<int32_t> list;
  ASSERT_EQ(config::ReadThreadTargetIds(aquirer, list, 2), 0);
  EXPECT_EQ(list, (std::vector<int32_t>{1, 2}));
  ASSERT_EQ(config::ReadThreadTargetIds(4, list, 1), 0);
  EXPECT_EQ(list, (std::vector<int32_t>{0}));
  EXPECT_EQ(hooks.told, (std::vector<Told>{{"start", 0, aquirer}}));
  int32_t index = -1;
  ASSERT_TRUE(config::TargetIdToIndex(m.Targets, 2, index));
  EXPECT_EQ(m.Targets.Records[size_t(index)].MasterId, 1);
}

TEST_F(TargetOpsTest, DeviceAlarmsFollowTheNewHost) {
  addTarget(0, 0, -1, "old-host");
  addTarget(1, 1, -1, "old-host");
  config::LoadTargetTable(m.Targets);
  const int32_t dev = m.Elements.AllocElementSlot();
  config::ElementSlot *s = m.Elements.Slot(dev);
  s->Type = config::kElementDevice;
  s->Runtime = std::make_unique<config::DeviceRuntime>();
  s->Runtime->TargetIds = {1, 0, 42};  // 42 is no longer in the table
  m.Elements.CommitElement(dev, 0);
  EXPECT_EQ(console::MoveDeviceAlarmsToHost(m, hooks, "new-host", dev, 9), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(text(stored(0), 52), "new-host");
  EXPECT_EQ(text(stored(1), 52), "new-host");
  EXPECT_EQ(hooks.told, (std::vector<Told>{{"send", console::msg::MsgTargetListUpdated, 1},
                                            {"bar", 6102, 1},
                                            {"send", console::msg::MsgTargetListUpdated, 0},
                                            {"bar", 6102, 0}}));
}

TEST_F(TargetOpsTest, AnAgentsAquirersByNameOrDottedAddressEachOnce) {
  addTarget(0, 4, -1, "h", "10.1.2.3");
  addTarget(1, 5, -1, "h", "Agent-A");
  addTarget(2, 4, 0, "h", "10.1.2.3");
  addTarget(3, 6, -1, "h", "10.1.2.3");
  addTarget(7, 8, -1, "h", "");
  config::LoadTargetTable(m.Targets);
  const uint8_t net[4] = {10, 1, 2, 3};
  uint32_t address;
  std::memcpy(&address, net, 4);
  EXPECT_EQ(console::AquirersOfAgent(m.Targets, address, std::nullopt), (std::vector<int32_t>{4, 6}));
  // A named agent is its address too (the wizard stores the address a name
  // resolved to): the aquirers of both.
  EXPECT_EQ(console::AquirersOfAgent(m.Targets, address, std::string("agent-a")), (std::vector<int32_t>{4, 5, 6}));
  EXPECT_EQ(console::AquirersOfAgent(m.Targets, address, std::string("")), (std::vector<int32_t>{4, 6}));
  const uint8_t other[4] = {10, 1, 2, 4};
  std::memcpy(&address, other, 4);
  EXPECT_EQ(console::AquirersOfAgent(m.Targets, address, std::string("AGENT-A")), (std::vector<int32_t>{5}));
  EXPECT_TRUE(console::AquirersOfAgent(m.Targets, address, std::nullopt).empty());
}

}  // namespace
