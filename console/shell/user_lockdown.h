// The edit lock-down's user list dialogs.
//
// UserLockdown ("User Lockdown") edits a working copy of the lock-down
// settings: the enable check box and the users with their access type
// ("All" or "View Only"). Add opens UserLockdownAdd ("Add User") on the
// working copy; Del removes the selected users; OK stores the copy (refused
// while the lock-down is enabled without a user), Cancel stores nothing. The
// view keeps one modeless UserLockdown and shows it again on the next
// command: every showing reads the stored settings afresh, so an earlier
// Cancel or close leaves nothing behind. Without edit rights the check box,
// Add, Del and OK are disabled and the list can only be read.
//
// UserLockdownAdd refuses, in this order, an empty name, an empty password,
// a confirmation that differs, no access type chosen, and a name that the
// list holds already (names compare exactly, case included); the password
// goes into the list only as its digest (EditLockDigest). GUI thread only.
#pragma once

#include <QDialog>

#include "console/config/app_settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace console {

class UserLockdown : public QDialog {
 public:
  explicit UserLockdown(QWidget *parent = nullptr);

  const config::EditLockSettings &WorkingCopy() const { return working_; }
  // Child names, for tests.
  static constexpr const char *kEnableName = "enable";
  static constexpr const char *kListName = "users";
  static constexpr const char *kAddName = "add";
  static constexpr const char *kDelName = "del";
  static constexpr const char *kOkName = "ok";

  void OnAdd();
  void OnDel();
  void OnOk();

 protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

 private:
  void initialise();
  void addRow(const config::EditLockUser &user);
  void updateWidgets();

  config::EditLockSettings working_;
  QCheckBox *enable_;
  QTreeWidget *list_;
  QPushButton *add_, *del_, *ok_;
};

class UserLockdownAdd : public QDialog {
 public:
  UserLockdownAdd(config::EditLockSettings &workingCopy, QWidget *parent = nullptr);

  static constexpr const char *kTypeName = "accessType";
  static constexpr const char *kUserName = "user";
  static constexpr const char *kPasswordName = "password";
  static constexpr const char *kConfirmName = "confirm";

  // Checks and appends; false (an error box shown, the dialog open) on a
  // refusal.
  bool OnOk();

 private:
  config::EditLockSettings &working_;
  QComboBox *type_;
  QLineEdit *user_, *password_, *confirm_;
};

// The access type's text of a can-edit byte.
const char *AccessTypeText(uint8_t canEdit);

}  // namespace console
