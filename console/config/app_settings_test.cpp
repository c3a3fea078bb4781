#include "console/config/app_settings.h"

#include "console/config/layout_test_support.h"

namespace config::testing {
namespace {

class AppSettingsTest : public StoreTest {
 protected:
  platform::registry::Key App() {
    platform::registry::Key key;
    platform::registry::createKey(platform::registry::Hive::User, ConfigKeyPaths::App, key);
    return key;
  }
  void TearDown() override {
    SetSettingsChangedNotice(nullptr);
    StoreTest::TearDown();
  }
};

TEST_F(AppSettingsTest, AccessListIsTakenOnlyWhenItsSizeIsCountTimesEight) {
  WritePassiveSettings({1, 4000, 4001, "secret", {{1, 2}, {3, 4}}});
  PassiveSettings p;
  ReadPassiveSettings(p);
  EXPECT_EQ(p.AccessList.size(), 2u);
  struct Case {
    uint32_t count;
    size_t bytes;
    size_t entries;
  };
  for (const Case &c : {Case{3, 16, 0}, Case{2, 24, 0}, Case{3, 0, 0}, Case{1, 8, 1}}) {
    App().writeDword("PassiveAccessListCount", c.count);
    if (c.bytes == 0) {
      App().deleteValue("PassiveAccessList");
    } else {
      std::vector<uint8_t> junk(c.bytes, 0xAB);
      App().writeBinary("PassiveAccessList", junk.data(), static_cast<uint32_t>(junk.size()));
    }
    ReadPassiveSettings(p);
    EXPECT_EQ(p.AccessList.size(), c.entries) << c.count << " / " << c.bytes;
  }
  AlerterListenerSettings a;
  App().writeDword("AlerterAccessListCount", 2);
  App().writeBinary("AlerterAccessList", "12345678", 8);
  ReadAlerterListenerSettings(a);
  EXPECT_TRUE(a.AccessList.empty());
}

TEST_F(AppSettingsTest, OddValueFormsAndDefaults) {
  App().writeDword("PassiveEnabled", 1);  // four bytes do not fit the one-byte read
  PassiveSettings p;
  ReadPassiveSettings(p);
  EXPECT_EQ(p.Enabled, 0);
  WritePassiveSettings({1, 1, 2, "x", {}});
  uint32_t type = 0, size = 0;
  App().queryValue("PassiveEnabled", &type, nullptr, &size);
  EXPECT_EQ(type, platform::registry::REG_DWORD);
  EXPECT_EQ(size, 1u);

  LogSettings log;
  App().writeDword("LogSettingsDeleteOlderThan", 0);
  ReadLogSettings(log);
  EXPECT_EQ(log.DeleteOlderThan, 0);

  App().writeBinary("EditLockNum", "\xff\xff\xff\xff", 4);
  EditLockSettings lock;
  lock.Users.resize(2);
  ReadEditLockSettings(lock);
  EXPECT_TRUE(lock.Users.empty());

  NotificationTestData d;
  d.Title = std::string(300, 't');
  WriteNotificationTestData(d);
  NotificationTestData back;
  ReadNotificationTestData(back);
  // Written cut to what it is read back with (256 bytes with its end).
  EXPECT_EQ(back.Title, std::string(255, 't'));
}

TEST_F(AppSettingsTest, MsgBoxSettingsAreWrittenBeforeTheViewIsTold) {
  std::vector<int32_t> seen;
  SetSettingsChangedNotice([&] {
    int32_t v = -7;
    ReadSettingDword("MsgBoxDelItems", v);
    seen.push_back(v);
  });
  WriteSettingDword("MsgBoxDelItems", 3);
  EXPECT_EQ(seen, std::vector<int32_t>{3});  // the view reads the new value
  WriteSettingDword("WizOptiAction", 1);
  WriteSettingDword("msgboxDelItems", 1);
  EXPECT_EQ(seen.size(), 1u);
  SetSettingsChangedNotice(nullptr);
  WriteSettingDword("MsgBoxDelItems", 0);
  int32_t v = 9;
  EXPECT_EQ(ReadSettingDword("MsgBoxDelItems", v), 0);
  EXPECT_EQ(v, 0);
  std::string text = "keep";
  EXPECT_EQ(ReadSettingString("Nothing", text), 0);
  EXPECT_EQ(text, "keep");
}

}  // namespace
}  // namespace config::testing
