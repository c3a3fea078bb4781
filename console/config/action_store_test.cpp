#include "console/config/action_store.h"

#include "console/config/layout_test_support.h"

namespace config::testing {
namespace {

class ActionStoreTest : public StoreTest {
 protected:
  platform::registry::Key Notifications() {
    platform::registry::Key key;
    platform::registry::createKey(platform::registry::Hive::User, ConfigKeyPaths::Notifications, key);
    return key;
  }
};

TEST_F(ActionStoreTest, FrontEndActionsRoundTripByType) {
  const NotificGraphicEntry entries[] = {
      {0, 0, 1, "lines", LinesAction{1, 2, 3, 4, {}}},
      {1, 1, 1, "circle", HostCircleAction{5, 6, 7, 8}},
      {2, 2, 2, "sound", SoundAction{"w.wav", "", "u.wav", "ok.wav"}},
      {3, 3, 2, "text", TextAction{{1, 2, 3, 4}, {{{1, 2, 1, 0, ""}, {3, 4, 2, 1, "crit"}, {}, {5, 6, 0, 0, "ok"}}}}},
  };
  for (const auto &e : entries) EXPECT_EQ(WriteNotificGraphic(e.Id, e), 0);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(Notifications().readBinary("NotificGraph0ItemPoints", bytes), platform::registry::Status::Success);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(Notifications().readBinary("NotificGraph3WarningText", bytes), platform::registry::Status::NotFound);
  EXPECT_EQ(Notifications().readBinary("NotificGraph2WarningSnd", bytes), platform::registry::Status::Success);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'w', '.', 'w', 'a', 'v', 0}));
  for (const auto &e : entries) {
    NotificGraphicEntry back;
    ASSERT_EQ(ReadNotificGraphic(e.Id, back), 0) << e.Name;
    EXPECT_EQ(back.Name, e.Name);
    EXPECT_EQ(back.Type, e.Type);
    EXPECT_EQ(back.Workspace, e.Workspace);
    ASSERT_EQ(back.Data.index(), e.Data.index());
  }
  NotificGraphicEntry text;
  ReadNotificGraphic(3, text);
  const auto &t = std::get<TextAction>(text.Data);
  EXPECT_EQ(t.States[1].Text, "crit");
  EXPECT_EQ(t.States[1].Hide, 1);
  EXPECT_EQ(t.States[2].FillColor, 0u);  // stored as written (the struct's zero)
  EXPECT_EQ(t.States[3].Text, "ok");
}

TEST_F(ActionStoreTest, BackEndActionsAndNames) {
  NotificationRecord r{"page", "page.js", "JScript", 2, 30, "-x", "<Local>", 1};
  WriteNotification(4, r);
  AddNotificationId(4);
  NotificationRecord back;
  EXPECT_EQ(ReadNotification(4, back), 0);
  EXPECT_EQ(back, r);
  NotificationList list;
  LoadNotificationList(list);
  EXPECT_EQ(list.Ids, std::vector<int32_t>{4});
  EXPECT_EQ(NotificationIdFromName(list, "<none>"), -1);
  EXPECT_EQ(NotificationIdFromName(list, "page"), 4);
  EXPECT_EQ(NotificationNameFromId(list, -1), "<None>");
  EXPECT_EQ(NotificationNameFromId(list, 9), "");
  NotificGraphicTable table;
  table.Entries = {{0, 0, 0, "", {}}, {1, 0, 0, "", {}}, {3, 0, 0, "", {}}};
  EXPECT_EQ(AllocateNotificGraphicId(table), 2);
}

}  // namespace
}  // namespace config::testing
