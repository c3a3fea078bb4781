// The lock-down's user list: adding users (with every refusal), deleting
// several, storing only a usable list, a watch-only user's read-only
// dialog, and logging on afterwards with the stored digests.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "console/config/app_settings.h"
#include "console/helpers/edit_lock.h"
#include "console/helpers/logon.h"
#include "console/shell/user_lockdown.h"
#include "platform/clock.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace console {
namespace {

using kttest::boxesDuring;

void fill(UserLockdownAdd &d, int type, const char *user, const char *password, const char *confirm) {
  d.findChild<QComboBox *>(UserLockdownAdd::kTypeName)->setCurrentIndex(type);
  d.findChild<QLineEdit *>(UserLockdownAdd::kUserName)->setText(user);
  d.findChild<QLineEdit *>(UserLockdownAdd::kPasswordName)->setText(password);
  d.findChild<QLineEdit *>(UserLockdownAdd::kConfirmName)->setText(confirm);
}

std::vector<std::string> rows(UserLockdown &d) {
  std::vector<std::string> out;
  auto *list = d.findChild<QTreeWidget *>(UserLockdown::kListName);
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    out.push_back(list->topLevelItem(i)->text(0).toStdString() + "|" + list->topLevelItem(i)->text(1).toStdString());
  return out;
}

class LockdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kttest::qtApp();
    EditLockFlags = 0;
  }
  void TearDown() override {
    EditLockFlags = 0;
    platform::clock::install(nullptr);
  }
  kttest::TestRoot root_;
};

TEST_F(LockdownTest, AddUserRefusesInOrderAndStoresOnlyTheDigest) {
  config::EditLockSettings working;
  working.Users.push_back({"anna", EditLockDigest("x"), 1});
  struct Row {
    int type;
    const char *user, *password, *confirm, *refusal;
  };
  const Row rows[] = {
      {-1, "", "", "", "Error: You must enter a Username."},
      {-1, "bert", "", "", "Error: You must enter a Password."},
      {-1, "bert", "pw", "pW", "Error: Your two Password do not match."},
      {-1, "bert", "pw", "pw", "Error: You must select the Type of Access."},
      {0, "anna", "pw", "pw", "Error: This Username is already in the list."},
  };
  for (const Row &r : rows) {
    UserLockdownAdd d(working);
    fill(d, r.type, r.user, r.password, r.confirm);
    bool added = true;
    EXPECT_EQ(boxesDuring([&] { added = d.OnOk(); }), std::vector<std::string>{r.refusal}) << r.refusal;
    EXPECT_FALSE(added);
    EXPECT_EQ(working.Users.size(), 1u);
  }
  // Names differ by case: another user. "View Only" is the second item.
  UserLockdownAdd d(working);
  auto *type = d.findChild<QComboBox *>(UserLockdownAdd::kTypeName);
  EXPECT_EQ(type->itemText(0).toStdString(), "All");
  EXPECT_EQ(type->itemText(1).toStdString(), "View Only");
  EXPECT_EQ(type->currentIndex(), -1);
  EXPECT_FALSE(type->isEditable());
  fill(d, 1, "Anna", "s3cret", "s3cret");
  EXPECT_TRUE(boxesDuring([&] { EXPECT_TRUE(d.OnOk()); }).empty());
  ASSERT_EQ(working.Users.size(), 2u);
  EXPECT_EQ(working.Users[1].Name, "Anna");
  EXPECT_EQ(working.Users[1].CanEdit, 0);
  // MD5 of the password followed by the salt, 32 upper-case hex digits.
  EXPECT_EQ(working.Users[1].PasswordDigest, EditLockDigest("s3cret"));
  EXPECT_EQ(working.Users[1].PasswordDigest.size(), 32u);
  EXPECT_EQ(working.Users[1].PasswordDigest.find("s3cret"), std::string::npos);
}

TEST_F(LockdownTest, ListEditsStoreOnOkAndThenLogOn) {
  UserLockdown dialog;
  dialog.show();
  EXPECT_EQ(dialog.windowTitle().toStdString(), "User Lockdown");
  auto *list = dialog.findChild<QTreeWidget *>(UserLockdown::kListName);
  EXPECT_EQ(list->headerItem()->text(0).toStdString(), "User");
  EXPECT_EQ(list->headerItem()->text(1).toStdString(), "Acess Type");
  EXPECT_TRUE(rows(dialog).empty());
  auto *enable = dialog.findChild<QCheckBox *>(UserLockdown::kEnableName);
  EXPECT_FALSE(enable->isChecked());

  // Enabling with no user is refused and stores nothing.
  enable->setChecked(true);
  EXPECT_EQ(boxesDuring([&] { dialog.OnOk(); }),
            (std::vector<std::string>{"Error: At least one User must be entered if<br>the Lockdown feature is enabled."}));
  config::EditLockSettings stored;
  config::ReadEditLockSettings(stored);
  EXPECT_EQ(stored.Enabled, 0);

  // Four users through the Add dialog.
  struct NewUser {
    int type;
    const char *name, *password;
  };
  for (const NewUser &u : {NewUser{0, "root", "rootpw"}, NewUser{1, "ops1", "a"}, NewUser{1, "ops2", "b"},
                           NewUser{1, "watch", "w"}}) {
    kttest::onModal([u](QWidget *w) {
      auto *add = dynamic_cast<UserLockdownAdd *>(w);
      ASSERT_NE(add, nullptr);
      fill(*add, u.type, u.name, u.password, u.password);
      add->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    dialog.OnAdd();
  }
  EXPECT_EQ(rows(dialog), (std::vector<std::string>{"root|All", "ops1|View Only", "ops2|View Only", "watch|View Only"}));
  QDir().mkpath(KT_SCREENSHOT_DIR);
  EXPECT_TRUE(dialog.grab().save(QString(KT_SCREENSHOT_DIR) + "/console_user_lockdown.png"));
  // Two adjacent users selected and deleted.
  list->topLevelItem(1)->setSelected(true);
  list->topLevelItem(2)->setSelected(true);
  dialog.OnDel();
  EXPECT_EQ(rows(dialog), (std::vector<std::string>{"root|All", "watch|View Only"}));
  EXPECT_TRUE(boxesDuring([&] { dialog.OnOk(); }).empty());
  EXPECT_FALSE(dialog.isVisible());
  config::ReadEditLockSettings(stored);
  EXPECT_EQ(stored.Enabled, 1);
  ASSERT_EQ(stored.Users.size(), 2u);
  EXPECT_EQ(stored.Users[0].Name, "root");
  EXPECT_EQ(stored.Users[0].CanEdit, 1);
  EXPECT_EQ(stored.Users[1].Name, "watch");
  EXPECT_EQ(stored.Users[1].CanEdit, 0);

  // The next start logs on: "Watch" is not "watch", and the wrong password
  // waits before asking again; the View Only user cannot edit.
  platform::clock::TestClock clock;
  platform::clock::install(&clock);
  std::vector<std::pair<std::string, std::string>> typed = {{"Watch", "w"}, {"watch", "x"}, {"watch", "w"}};
  std::vector<std::string> prompts;
  auto *operatorTimer = new QTimer;
  Logon *answered = nullptr;
  QObject::connect(operatorTimer, &QTimer::timeout, [&] {
    auto *logon = dynamic_cast<Logon *>(QApplication::activeModalWidget());
    if (logon == nullptr || !logon->isVisible() || logon == answered || typed.empty()) return;
    answered = logon;
    prompts.push_back(logon->findChild<QLabel *>(Logon::kPromptName)->text().toStdString());
    logon->findChild<QLineEdit *>(Logon::kUserName)->setText(QString::fromStdString(typed.front().first));
    logon->findChild<QLineEdit *>(Logon::kPasswordName)->setText(QString::fromStdString(typed.front().second));
    typed.erase(typed.begin());
    logon->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QTimer::singleShot(0, [&answered] { answered = nullptr; });
  });
  operatorTimer->start(5);
  const uint32_t start = clock.tickMs();
  std::string user;
  EXPECT_EQ(EditLockLogon(user, nullptr), 1);
  delete operatorTimer;
  EXPECT_EQ(user, "watch");
  EXPECT_FALSE(IsEditAllowed(1));
  EXPECT_EQ(prompts, (std::vector<std::string>{"Please enter your Username and Password", "Username/Password incorrect!",
                                               "Username/Password incorrect!"}));
  EXPECT_EQ(clock.tickMs() - start, 3000u);  // 1 s, then 2 s

  // The watch-only console opens the dialog read-only.
  UserLockdown readOnly;
  readOnly.show();
  EXPECT_EQ(rows(readOnly), (std::vector<std::string>{"root|All", "watch|View Only"}));
  EXPECT_TRUE(readOnly.findChild<QCheckBox *>(UserLockdown::kEnableName)->isChecked());
  for (const char *name : {UserLockdown::kEnableName, UserLockdown::kAddName, UserLockdown::kDelName,
                           UserLockdown::kOkName})
    EXPECT_FALSE(readOnly.findChild<QWidget *>(name)->isEnabled()) << name;
  EXPECT_TRUE(readOnly.findChild<QTreeWidget *>(UserLockdown::kListName)->isEnabled());
}

TEST_F(LockdownTest, CancelStoresNothingAndAShowingReadsTheStoreAfresh) {
  config::WriteEditLockSettings({0, {{"root", EditLockDigest("r"), 1}}});
  UserLockdown dialog;
  dialog.show();
  dialog.findChild<QTreeWidget *>(UserLockdown::kListName)->topLevelItem(0)->setSelected(true);
  dialog.OnDel();
  EXPECT_TRUE(rows(dialog).empty());
  dialog.reject();
  config::EditLockSettings stored;
  config::ReadEditLockSettings(stored);
  EXPECT_EQ(stored.Users.size(), 1u);
  dialog.show();
  EXPECT_EQ(rows(dialog), (std::vector<std::string>{"root|All"}));
  // Disabling with an empty list is stored.
  dialog.findChild<QTreeWidget *>(UserLockdown::kListName)->topLevelItem(0)->setSelected(true);
  dialog.OnDel();
  EXPECT_TRUE(boxesDuring([&] { dialog.OnOk(); }).empty());
  config::ReadEditLockSettings(stored);
  EXPECT_EQ(stored.Enabled, 0);
  EXPECT_TRUE(stored.Users.empty());
}

}  // namespace
}  // namespace console
