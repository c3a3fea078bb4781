#include "console/config/front_end_actions.h"

#include <gmock/gmock.h>

#include "console/config/action_store.h"
#include "console/config/config_test_fixture.h"

namespace config::testing {
namespace {

using ::testing::ElementsAre;
namespace reg = platform::registry;

class FrontEndActionsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    WorkspaceEntry w;
    w.Number = 4;
    model.Workspaces.Entries = {w};
    model.Workspaces.ShownNumber = 4;
  }

  reg::Key Notifications() {
    reg::Key key;
    reg::createKey(reg::Hive::User, ConfigKeyPaths::Notifications, key);
    return key;
  }
  std::vector<uint8_t> NotifRaw(std::string_view name, bool *exists = nullptr) {
    std::vector<uint8_t> bytes;
    const bool ok = Notifications().readBinary(name, bytes) == reg::Status::Success;
    if (exists != nullptr) *exists = ok;
    return bytes;
  }
  // The stored id list of the front-end actions.
  std::vector<uint8_t> StoredIds() { return NotifRaw("NotificGraphicIDs"); }

  // A target in the table (id map grown to hold it).
  void AddTarget(int32_t id, int32_t aquirer, int32_t workspace, std::vector<TargetNotificationEntry> actions) {
    TargetRecord r;
    r.TargetId = id;
    r.AquirerId = aquirer;
    r.Workspace = workspace;
    r.MasterId = -1;
    r.Actions = std::move(actions);
    if (model.Targets.IdMapSize() <= id) model.Targets.IdMap.resize(size_t(id) + 1, -1);
    model.Targets.IdMap[size_t(id)] = model.Targets.Count();
    model.Targets.Records.push_back(std::move(r));
  }
  const TargetRecord &Target(int32_t id) {
    int32_t i = -1;
    EXPECT_TRUE(TargetIdToIndex(model.Targets, id, i));
    return model.Targets.Records[size_t(i)];
  }

  // Little-endian bytes of (x, y) pairs, as "ItemPoints" holds them.
  static std::vector<uint8_t> PointBytes(std::initializer_list<int32_t> xy) { return Ids(xy); }

  ConsoleModel model;
};


TEST_F(FrontEndActionsTest, NewActionTakesTheLowestFreeIdAndIsListed) {
  for (int32_t id : {0, 1, 3}) {
    NotificGraphicEntry e;
    e.Id = id;
    model.NotificGraphics.Entries.push_back(e);
  }
  const int32_t index = AddFrontEndAction(model);
  ASSERT_EQ(index, 3);
  const NotificGraphicEntry &e = model.NotificGraphics.Entries[3];
  EXPECT_EQ(e.Id, 2);
  EXPECT_EQ(e.Name, "New 2");
  EXPECT_EQ(e.Type, -1);
  EXPECT_EQ(StoredIds(), Ids({2}));
  EXPECT_EQ(NotifRaw("NotificGraph2Name"), (std::vector<uint8_t>{'N', 'e', 'w', ' ', '2', 0}));
  EXPECT_EQ(NotifRaw("NotificGraph2Type"), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(NotifRaw("NotificGraph2WorkspaceNo"), Ids({4}));
}

// Replacing a Lines action after an earlier one was deleted writes it under
// its own id: the other actions' stored values and the id list stay right.
TEST_F(FrontEndActionsTest, LinesActionsKeepTheirIdsAfterADeletion) {
  const LinesColors colors[] = {{0x10, 0x11, 0x12, 0x13}, {0x20, 0x21, 0x22, 0x23}, {0x30, 0x31, 0x32, 0x33}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(SetLinesAction(model, -1, "route " + std::to_string(i), {{i, 10}, {i + 5, 20}}, colors[i]), i);
  }
  EXPECT_EQ(StoredIds(), Ids({0, 1, 2}));

  DeleteFrontEndAction(model, 0);
  EXPECT_EQ(StoredIds(), Ids({1, 2}));
  ASSERT_EQ(model.NotificGraphics.Count(), 2);

  // The action with id 1 now stands at index 0; the editor replaces it there.
  EXPECT_EQ(SetLinesAction(model, 0, "route 1b", {{7, 8}, {9, 10}, {11, 12}}, colors[1]), 0);
  EXPECT_EQ(model.NotificGraphics.Entries[0].Id, 1);
  EXPECT_EQ(model.NotificGraphics.Entries[1].Id, 2);
  EXPECT_EQ(StoredIds(), Ids({1, 2}));

  EXPECT_EQ(NotifRaw("NotificGraph1ItemPoints"), PointBytes({7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(NotifRaw("NotificGraph1NoPoints"), Ids({3}));
  EXPECT_EQ(NotifRaw("NotificGraph1OkColor"), Ids({0x20}));
  EXPECT_EQ(NotifRaw("NotificGraph1CriticalColor"), Ids({0x21}));
  EXPECT_EQ(NotifRaw("NotificGraph1WarningColor"), Ids({0x22}));
  EXPECT_EQ(NotifRaw("NotificGraph1UnknownColor"), Ids({0x23}));
  EXPECT_EQ(NotifRaw("NotificGraph1Type"), Ids({0}));
  EXPECT_EQ(NotifRaw("NotificGraph2ItemPoints"), PointBytes({2, 10, 7, 20}));
  EXPECT_EQ(NotifRaw("NotificGraph2OkColor"), Ids({0x30}));
  EXPECT_EQ(NotifRaw("NotificGraph2UnknownColor"), Ids({0x33}));

  // What the store gives back to the next console matches.
  NotificGraphicTable loaded;
  LoadNotificGraphicList(loaded);
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded.Entries[0].Id, 1);
  EXPECT_EQ(loaded.Entries[0].Name, "route 1b");
  EXPECT_EQ(std::get<LinesAction>(loaded.Entries[0].Data).Points,
            (std::vector<PickedPoint>{{7, 8}, {9, 10}, {11, 12}}));
  EXPECT_EQ(loaded.Entries[1].Id, 2);
  EXPECT_EQ(loaded.Entries[1].Name, "route 2");
  EXPECT_EQ(std::get<LinesAction>(loaded.Entries[1].Data).Points, (std::vector<PickedPoint>{{2, 10}, {7, 20}}));

  // The freed id is handed out again.
  EXPECT_EQ(model.NotificGraphics.Entries[size_t(AddFrontEndAction(model))].Id, 0);
  EXPECT_EQ(SetLinesAction(model, 5, "none", {}, {}), -1);
}

TEST_F(FrontEndActionsTest, SoundActionStoresOnlyTheGivenSounds) {
  EXPECT_EQ(FindSoundAction(model.NotificGraphics), -1);
  SetLinesAction(model, -1, "lines", {}, {});
  const int32_t index = AddSoundAction(model, "alarm", "{none}", "crit.wav", "", "unknown.wav");
  const NotificGraphicEntry &e = model.NotificGraphics.Entries[size_t(index)];
  EXPECT_EQ(e.Id, 1);
  EXPECT_EQ(e.Type, kFrontEndSound);
  EXPECT_EQ(FindSoundAction(model.NotificGraphics), 1);
  bool exists = true;
  NotifRaw("NotificGraph1OkSnd", &exists);
  EXPECT_FALSE(exists);
  NotifRaw("NotificGraph1WarningSnd", &exists);
  EXPECT_FALSE(exists);
  EXPECT_EQ(NotifRaw("NotificGraph1CriticalSnd"), (std::vector<uint8_t>{'c', 'r', 'i', 't', '.', 'w', 'a', 'v', 0}));
  EXPECT_EQ(NotifRaw("NotificGraph1Type"), Ids({2}));
  EXPECT_EQ(NotifRaw("NotificGraph1WorkspaceNo"), Ids({4}));
}

TEST_F(FrontEndActionsTest, TargetListOperations) {
  AddTarget(3, 1, 4, {{7, kActionFrontEnd, 1}, {2, kActionBackEnd, 0}, {7, kActionBackEnd, 1}});
  AddTarget(5, 1, 9, {});
  SetLinesAction(model, -1, "a", {}, {});
  SetLinesAction(model, -1, "b", {}, {});
  model.NotificGraphics.Entries[1].Id = 7;
  model.Notifications.Ids = {2};
  model.Notifications.Names = {"page"};

  EXPECT_EQ(AddActionToTarget(model.Targets, 99, 1, kActionFrontEnd, 1), 1);
  EXPECT_EQ(RemoveTargetActionAt(0, model.Targets, 99), 1);
  EXPECT_EQ(CountTargetActions(Target(3), 0), 1);
  EXPECT_EQ(CountTargetActions(Target(3), 1), 2);
  EXPECT_EQ(FindTargetAction(Target(3), kActionBackEnd, 7), 2);

  EXPECT_TRUE(IsActionUsedOnWorkspace(model, 7, 4));
  EXPECT_FALSE(IsActionUsedOnWorkspace(model, 2, 4));  // only back-end
  EXPECT_FALSE(IsActionUsedOnWorkspace(model, 7, 9));
  EXPECT_TRUE(WorkspaceUsesLineActions(model, 0));
  model.NotificGraphics.Entries[1].Type = kFrontEndSound;
  EXPECT_FALSE(WorkspaceUsesLineActions(model, 0));
  EXPECT_FALSE(WorkspaceUsesLineActions(model, 1));

  int32_t type = 0;
  EXPECT_EQ(GetActionName(model, 7, kActionFrontEnd, type), "b");
  EXPECT_EQ(type, kFrontEndSound);
  EXPECT_EQ(GetActionName(model, 2, kActionBackEnd, type), "page");
  EXPECT_EQ(type, -1);
  EXPECT_EQ(GetActionName(model, 8, kActionFrontEnd, type), "");
  EXPECT_EQ(type, -1);

  EXPECT_EQ(AddActionToTarget(model.Targets, 5, 7, kActionFrontEnd, 0), 0);
  EXPECT_TRUE(IsActionUsedOnWorkspace(model, 7, 9));
  TargetRecord &r = model.Targets.Records[0];
  SetTargetActionsEnabled(r, 0);
  EXPECT_EQ(CountTargetActions(r, 0), 3);
  EXPECT_EQ(RemoveTargetActionAt(1, model.Targets, 3), 0);
  EXPECT_THAT(r.Actions, ElementsAre(TargetNotificationEntry{7, kActionFrontEnd, 0},
                                     TargetNotificationEntry{7, kActionBackEnd, 0}));
}

TEST_F(FrontEndActionsTest, RemovingAnActionEverywhereAsksOnceAndReloadsEachAquirerOnce) {
  AddTarget(1, 10, 4, {{6, kActionBackEnd, 1}, {6, kActionBackEnd, 0}, {6, kActionFrontEnd, 1}});
  AddTarget(2, 10, 4, {{6, kActionBackEnd, 1}});
  AddTarget(3, 11, 4, {{5, kActionBackEnd, 1}, {6, kActionBackEnd, 1}});
  AddTarget(4, 12, 4, {{5, kActionBackEnd, 1}});

  std::vector<int32_t> asked;
  auto answer = [&](bool ok) {
    return [&asked, ok](int32_t n) {
      asked.push_back(n);
      return ok;
    };
  };
  // Used nowhere: no question.
  EXPECT_EQ(DeleteFrontEndActionEverywhere(model, 9, 0, answer(true)), 0);
  EXPECT_TRUE(asked.empty());

  EXPECT_EQ(DeleteFrontEndActionEverywhere(model, 6, 0, answer(false)), 1);
  EXPECT_EQ(asked, std::vector<int32_t>{4});
  EXPECT_EQ(Target(1).Actions.size(), 3u);
  EXPECT_TRUE(fake.log.empty());

  EXPECT_EQ(DeleteFrontEndActionEverywhere(model, 6, 0, answer(true)), 0);
  EXPECT_THAT(Target(1).Actions, ElementsAre(TargetNotificationEntry{6, kActionFrontEnd, 1}));
  EXPECT_TRUE(Target(2).Actions.empty());
  EXPECT_THAT(Target(3).Actions, ElementsAre(TargetNotificationEntry{5, kActionBackEnd, 1}));
  EXPECT_EQ(Target(4).Actions.size(), 1u);
  EXPECT_EQ(fake.log, (std::vector<Recorded>{{"dirty", 1, 0},
                                             {"view", 1, 0},
                                             {"dirty", 2, 0},
                                             {"view", 2, 0},
                                             {"dirty", 3, 0},
                                             {"view", 3, 0},
                                             {"reload", 10, 0},
                                             {"reload", 11, 0}}));
  // The stored lists: 8 bytes an entry (id, kind, enabled, two zero bytes).
  EXPECT_EQ(Raw("Target1Notifications"), (std::vector<uint8_t>{6, 0, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(Raw("Target3Notifications"), (std::vector<uint8_t>{5, 0, 0, 0, 1, 1, 0, 0}));
  EXPECT_TRUE(Raw("Target2Notifications").empty());

  // A front-end action runs in the console: no aquirer is reloaded.
  fake.log.clear();
  EXPECT_EQ(DeleteFrontEndActionEverywhere(model, 6, 1, answer(true)), 0);
  EXPECT_EQ(fake.log, (std::vector<Recorded>{{"dirty", 1, 0}, {"view", 1, 0}}));
  EXPECT_EQ(ActionRemovalQuestion(3),
            "You are about to <font color=#ff0000>delete</font> a Action that is used in <font "
            "color=#ff0000>3</font> Targets.<br>These Targets will have this Action removed.");
}

TEST_F(FrontEndActionsTest, PointTransformsByMode) {
  struct Case {
    int32_t mode;
    float a, b;
    double c, d;
    PickedPoint in, out;
  } cases[] = {
      {0, 5, 5, 2, 2, {15, 7}, {15, 7}},
      {1, -3, 2.5f, 0, 0, {15, 7}, {12, 9}},
      {2, 0, 0, 0.5, 3, {15, 7}, {7, 21}},
      {3, -10, 0, 2, 1, {15, 7}, {10, 7}},
      {4, 10, 0, 0.5, 1, {5, 7}, {13, 7}},
      {4, 0, 0, -1, 1, {5, 7}, {-4, 7}},  // -5 + 0.5 truncates towards zero
      {2, 0, 0, 1e12, 1, {5, 7}, {2147483647, 7}},
  };
  for (const Case &k : cases) {
    model.NotificGraphics.Entries.clear();
    SetLinesAction(model, -1, "here", {k.in}, {});
    model.Workspaces.ShownNumber = 5;
    SetLinesAction(model, -1, "elsewhere", {k.in}, {});
    AddSoundAction(model, "s", "", "", "", "");
    model.Workspaces.ShownNumber = 4;
    TransformWorkspaceActions(model.NotificGraphics, k.mode, 4, k.a, k.b, k.c, k.d);
    EXPECT_EQ(std::get<LinesAction>(model.NotificGraphics.Entries[0].Data).Points[0], k.out) << "mode " << k.mode;
    EXPECT_EQ(std::get<LinesAction>(model.NotificGraphics.Entries[1].Data).Points[0], k.in) << "mode " << k.mode;
    EXPECT_EQ(NotifRaw("NotificGraph0ItemPoints"), PointBytes({k.out.X, k.out.Y})) << "mode " << k.mode;
  }
}

}  // namespace
}  // namespace config::testing
