#include "console/helpers/edit_lock.h"

#include <grp.h>

#include <deque>
#include <fstream>
#include <functional>
#include <set>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "console/config/app_settings.h"
#include "console/helpers/logon.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace {

using console::EditLockFlags;
using console::EditLockLogon;

// What the operator does at each opening of the log-on dialog, in order. An
// opening with nothing left to do is counted and cancelled.
class Operator {
 public:
  struct Seen {
    std::string prompt, user, password;
    bool passwordFocused = false;
  };
  using Act = std::function<void(console::Logon *)>;

  Operator() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this]() { poll(); });
    timer_.start();
  }
  void then(Act act) { acts_.push_back(std::move(act)); }
  void type(std::string user, std::string password) {
    then([user, password](console::Logon *d) {
      d->findChild<QLineEdit *>(console::Logon::kUserName)->setText(QString::fromStdString(user));
      d->findChild<QLineEdit *>(console::Logon::kPasswordName)->setText(QString::fromStdString(password));
      d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
  }
  void cancel() {
    then([](console::Logon *d) { d->reject(); });
  }
  std::vector<Seen> seen;
  int unexpected = 0;

 private:
  void poll() {
    auto *d = dynamic_cast<console::Logon *>(QApplication::activeModalWidget());
    if (d == nullptr || !d->isVisible() || d == current_) return;
    current_ = d;
    Seen s;
    s.prompt = d->findChild<QLabel *>(console::Logon::kPromptName)->text().toStdString();
    s.user = d->findChild<QLineEdit *>(console::Logon::kUserName)->text().toStdString();
    s.password = d->findChild<QLineEdit *>(console::Logon::kPasswordName)->text().toStdString();
    s.passwordFocused = d->focusWidget() == d->findChild<QLineEdit *>(console::Logon::kPasswordName);
    seen.push_back(s);
    if (acts_.empty()) {
      ++unexpected;
      d->reject();
    } else {
      Act act = std::move(acts_.front());
      acts_.pop_front();
      act(d);
    }
    // The same dialog object opens again after a failure.
    QTimer::singleShot(0, [this]() { current_ = nullptr; });
  }
  QTimer timer_;
  std::deque<Act> acts_;
  console::Logon *current_ = nullptr;
};

config::EditLockUser user(std::string name, std::string password, uint8_t canEdit) {
  return {std::move(name), console::EditLockDigest(password), canEdit};
}

class EditLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    platform::clock::install(&clock_);
    EditLockFlags = 0x55;  // the log-on sets it in every case
  }
  void TearDown() override { platform::clock::install(nullptr); }
  void storeUsers(std::vector<config::EditLockUser> users, uint8_t enabled = 1) {
    config::EditLockSettings s;
    s.Enabled = enabled;
    s.Users = std::move(users);
    ASSERT_EQ(config::WriteEditLockSettings(s), 0);
  }
  kttest::TestRoot root_;
  platform::clock::TestClock clock_;
};

}  // namespace

TEST_F(EditLockTest, DigestIsMd5OfPasswordAndTheSaltSetting) {
  EXPECT_EQ(console::EditLockDigest("secret"), "F07ABF571CD09B9C6EAE1BE3F9CC7413");
  ASSERT_EQ(config::WriteSettingString(console::kEditLockSaltSetting, "OTHER-SALT"), 0);
  EXPECT_EQ(console::EditLockDigest("secret"), "8901F33B7416D9EE9F9F8F81E89C0D1A");
  ASSERT_EQ(config::WriteSettingString(console::kEditLockSaltSetting, ""), 0);
  EXPECT_EQ(console::EditLockDigest("secret"), "F07ABF571CD09B9C6EAE1BE3F9CC7413");
}

TEST_F(EditLockTest, NoStoreOrLockOffGoesOnUnlockedWithoutDialog) {
  Operator op;
  std::string name = "stale";
  EXPECT_EQ(EditLockLogon(name, nullptr), 1);  // a first run: no App key at all
  EXPECT_EQ(EditLockFlags, 0u);
  EXPECT_EQ(name, "");
  storeUsers({user("Admin", "secret", 1)}, 0);
  EXPECT_EQ(EditLockLogon(name, nullptr), 1);
  EXPECT_EQ(EditLockFlags, 0u);
  EXPECT_TRUE(console::IsEditLocked(1));
  EXPECT_TRUE(op.seen.empty());
}

TEST_F(EditLockTest, UnreadableStoreLocksEditingWithoutDialog) {
  const std::string hive = platform::paths::userHiveFile();
  platform::paths::ensureFolder(platform::paths::userConfigFolder());
  std::ofstream(hive, std::ios::binary) << std::string(8192, 'x');
  Operator op;
  std::string name;
  EXPECT_EQ(EditLockLogon(name, nullptr), 1);
  EXPECT_EQ(EditLockFlags, 1u);  // watch only
  EXPECT_FALSE(console::IsEditLocked(1));
  EXPECT_TRUE(op.seen.empty());
}

TEST_F(EditLockTest, FlagsFollowTheMatchingUsersRight) {
  storeUsers({user("Admin", "secret", 1), user("watcher", "look", 0), user("Twin", "one", 0), user("Twin", "two", 1),
              {"Lower", "f07abf571cd09b9c6eae1be3f9cc7413", 1}, {"", console::EditLockDigest(""), 1}});
  const struct {
    const char *name, *password;
    int result;
    uint32_t flags;
  } cases[] = {
      {"Admin", "secret", 1, 0}, {"watcher", "look", 1, 1}, {"Twin", "one", 1, 1}, {"Twin", "two", 1, 0},
  };
  for (const auto &c : cases) {
    Operator op;
    op.type(c.name, c.password);
    std::string name;
    EXPECT_EQ(EditLockLogon(name, nullptr), c.result) << c.name;
    EXPECT_EQ(EditLockFlags, c.flags) << c.name << "/" << c.password;
    EXPECT_EQ(name, c.name);
    ASSERT_EQ(op.seen.size(), 1u);
    EXPECT_EQ(op.seen[0].prompt, "Please enter your Username and Password");
    EXPECT_EQ(op.unexpected, 0);
  }
  // Never matched: a name in another case, a lower-case digest, an entry
  // without a name.
  const struct {
    const char *name, *password;
  } refused[] = {{"admin", "secret"}, {"Lower", "secret"}, {"", ""}, {"Admin", "Secret"}};
  for (const auto &r : refused) {
    Operator op;
    op.type(r.name, r.password);
    op.cancel();
    std::string name = "kept?";
    EXPECT_EQ(EditLockLogon(name, nullptr), 0) << r.name;
    EXPECT_EQ(EditLockFlags, 1u);
    EXPECT_EQ(name, "");
    EXPECT_EQ(op.seen.size(), 2u);
  }
}

TEST_F(EditLockTest, RetriesWaitLongerAndRefillTheName) {
  storeUsers({user("Admin", "secret", 1)});
  QWidget splash;
  splash.show();
  std::string name;
  {
    Operator op;
    op.then([&](console::Logon *d) {
      EXPECT_FALSE(splash.isVisible());  // hidden while the log-on runs
      d->reject();
    });
    EXPECT_EQ(EditLockLogon(name, &splash), 0);
    EXPECT_FALSE(splash.isVisible());  // cancelled: the start-up ends
  }

  splash.show();
  Operator retry;
  for (int i = 0; i < 6; ++i) retry.type("Admin", "wrong");
  retry.type("Admin", "secret");
  const uint32_t start = clock_.tickMs();
  EXPECT_EQ(EditLockLogon(name, &splash), 1);
  EXPECT_EQ(name, "Admin");
  EXPECT_EQ(EditLockFlags, 0u);
  EXPECT_TRUE(splash.isVisible());
  ASSERT_EQ(retry.seen.size(), 7u);
  EXPECT_EQ(retry.seen[0].user, "");
  EXPECT_FALSE(retry.seen[0].passwordFocused);
  for (size_t i = 1; i < retry.seen.size(); ++i) {
    EXPECT_EQ(retry.seen[i].prompt, "Username/Password incorrect!");
    EXPECT_EQ(retry.seen[i].user, "Admin");
    EXPECT_EQ(retry.seen[i].password, "");
    EXPECT_TRUE(retry.seen[i].passwordFocused);
  }
  // Six failures: 1 + 2 + 4 + 8 + 16 + 30 seconds of waiting.
  EXPECT_EQ(clock_.tickMs() - start, 61000u);
  EXPECT_EQ(console::EditLockRetryDelayMs(1), 1000u);
  EXPECT_EQ(console::EditLockRetryDelayMs(5), 16000u);
  EXPECT_EQ(console::EditLockRetryDelayMs(100), 30000u);
}

TEST(UnixGroups, ListAndMembershipFollowTheGroupDatabase) {
  kttest::qtApp();
  QTreeWidget list;
  list.setColumnCount(2);
  EXPECT_EQ(console::FillWindowsGroupList(&list), 0);
  std::set<std::string> listed;
  for (int i = 0; i < list.topLevelItemCount(); ++i) listed.insert(list.topLevelItem(i)->text(0).toStdString());
  std::set<std::string> groups;
  setgrent();
  while (struct group *g = getgrent()) groups.insert(g->gr_name);
  endgrent();
  EXPECT_EQ(listed, groups);
  EXPECT_TRUE(listed.count("root"));

  EXPECT_EQ(console::IsUserInWindowsGroup("root", "root", ""), 1);         // the primary group
  EXPECT_EQ(console::IsUserInWindowsGroup("root", "\\1root", "\\\\elsewhere"), 1);
  EXPECT_EQ(console::IsUserInWindowsGroup("root", "\\2root", ""), 1);
  EXPECT_EQ(console::IsUserInWindowsGroup("root", "ROOT", ""), 0);         // names match exactly
  EXPECT_EQ(console::IsUserInWindowsGroup("root", "no-such-group-here", ""), 0);
  EXPECT_EQ(console::IsUserInWindowsGroup("no-such-user-here", "root", ""), console::kNerrUserNotFound);
}
