#include "console/shell/user_lockdown.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "console/helpers/edit_lock.h"
#include "platform/ui_message_box.h"
#include "platform/ui_store_edit.h"

namespace console {

namespace ui = platform::ui;

namespace {

void showError(QWidget *owner, const char *text) {
  ui::MessageBoxOptions box;
  box.owner = owner;
  box.text = text;
  box.caption = "Error";
  box.style = ui::MB_OK | ui::MB_ICONERROR;
  box.html = true;
  ui::ShowMessageBox(box);
}

}  // namespace

const char *AccessTypeText(uint8_t canEdit) { return canEdit == 1 ? "All" : "View Only"; }

UserLockdown::UserLockdown(QWidget *parent) : QDialog(parent) {
  setWindowTitle("User Lockdown");
  setObjectName("UserLockdown");
  setModal(false);
  enable_ = new QCheckBox("Enable Edit Lockdown", this);
  enable_->setObjectName(kEnableName);
  list_ = new QTreeWidget(this);
  list_->setObjectName(kListName);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setColumnCount(2);
  list_->setHeaderLabels({"User", "Acess Type"});
  list_->headerItem()->setTextAlignment(0, Qt::AlignCenter);
  list_->headerItem()->setTextAlignment(1, Qt::AlignCenter);
  list_->setColumnWidth(0, 180);
  list_->setColumnWidth(1, 70);
  del_ = new QPushButton("Del", this);
  del_->setObjectName(kDelName);
  add_ = new QPushButton("Add", this);
  add_->setObjectName(kAddName);
  ok_ = new QPushButton("OK", this);
  ok_->setObjectName(kOkName);
  ok_->setDefault(true);
  auto *cancel = new QPushButton("Cancel", this);
  connect(add_, &QPushButton::clicked, this, &UserLockdown::OnAdd);
  connect(del_, &QPushButton::clicked, this, &UserLockdown::OnDel);
  connect(ok_, &QPushButton::clicked, this, &UserLockdown::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto *listButtons = new QHBoxLayout;
  listButtons->addStretch();
  listButtons->addWidget(del_);
  listButtons->addWidget(add_);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(enable_);
  layout->addWidget(list_);
  layout->addLayout(listButtons);
  layout->addLayout(buttons);
  resize(300, 280);
}

void UserLockdown::showEvent(QShowEvent *event) {
  initialise();
  QDialog::showEvent(event);
}

void UserLockdown::initialise() {
  working_ = {};
  config::ReadEditLockSettings(working_);
  enable_->setChecked(working_.Enabled == 1);
  list_->clear();
  for (const config::EditLockUser &user : working_.Users) addRow(user);
  updateWidgets();
}

void UserLockdown::addRow(const config::EditLockUser &user) {
  auto *row = new QTreeWidgetItem(list_);
  row->setText(0, QString::fromStdString(user.Name));
  row->setText(1, AccessTypeText(user.CanEdit));
  row->setTextAlignment(0, Qt::AlignCenter);
  row->setTextAlignment(1, Qt::AlignCenter);
}

void UserLockdown::updateWidgets() {
  const bool editable = IsEditAllowed(1);
  enable_->setEnabled(editable);
  add_->setEnabled(editable);
  del_->setEnabled(editable);
  ok_->setEnabled(editable);
}

void UserLockdown::OnAdd() {
  if (!IsEditAllowed(1)) return;
  const size_t before = working_.Users.size();
  UserLockdownAdd dialog(working_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  for (size_t i = before; i < working_.Users.size(); ++i) addRow(working_.Users[i]);
}

void UserLockdown::OnDel() {
  if (!IsEditAllowed(1)) return;
  for (QTreeWidgetItem *row : list_->selectedItems()) {
    const std::string name = row->text(0).toStdString();
    for (auto it = working_.Users.begin(); it != working_.Users.end(); ++it)
      if (it->Name == name) {
        working_.Users.erase(it);
        break;
      }
    delete row;
  }
}

void UserLockdown::OnOk() {
  if (!IsEditAllowed(1)) return;
  working_.Enabled = enable_->isChecked() ? 1 : 0;
  if (working_.Enabled == 1 && working_.Users.empty()) {
    showError(this, "At least one User must be entered if<br>the Lockdown feature is enabled.");
    return;
  }
  // The switch, the count and every user go whole or not at all: a switch
  // stored without its users would let no name pass after a restart. A
  // refused OK keeps the dialog open with what was entered.
  if (!ui::StoreWholeOrSay(this, "The User Lockdown settings", "Error",
                           [&] { return config::WriteEditLockSettings(working_) == 0; }))
    return;
  accept();
}

void UserLockdown::closeEvent(QCloseEvent *event) {
  // The window's close box: the names and digests go with the window.
  for (config::EditLockUser &user : working_.Users) {
    user.Name.assign(user.Name.size(), '\0');
    user.PasswordDigest.assign(user.PasswordDigest.size(), '\0');
  }
  working_.Users.clear();
  QDialog::closeEvent(event);
}

UserLockdownAdd::UserLockdownAdd(config::EditLockSettings &workingCopy, QWidget *parent)
    : QDialog(parent), working_(workingCopy) {
  setWindowTitle("Add User");
  setObjectName("UserLockdownAdd");
  type_ = new QComboBox(this);
  type_->setObjectName(kTypeName);
  type_->addItems({"All", "View Only"});  // sorted
  type_->setCurrentIndex(-1);
  user_ = new QLineEdit(this);
  user_->setObjectName(kUserName);
  password_ = new QLineEdit(this);
  password_->setObjectName(kPasswordName);
  password_->setEchoMode(QLineEdit::Password);
  confirm_ = new QLineEdit(this);
  confirm_->setObjectName(kConfirmName);
  confirm_->setEchoMode(QLineEdit::Password);
  auto *form = new QFormLayout;
  form->addRow("Access Type", type_);
  form->addRow("User", user_);
  form->addRow("Password", password_);
  form->addRow("Confirm Password", confirm_);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOk(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

bool UserLockdownAdd::OnOk() {
  const std::string name = user_->text().toStdString();
  std::string password = password_->text().toStdString();
  const char *refusal = nullptr;
  if (name.empty()) refusal = "You must enter a Username.";
  else if (password.empty()) refusal = "You must enter a Password.";
  else if (password_->text() != confirm_->text()) refusal = "Your two Password do not match.";
  else if (type_->currentIndex() < 0) refusal = "You must select the Type of Access.";
  else
    for (const config::EditLockUser &user : working_.Users)
      if (user.Name == name) refusal = "This Username is already in the list.";
  if (refusal != nullptr) {
    showError(this, refusal);
    return false;
  }
  config::EditLockUser user;
  user.Name = name;
  user.PasswordDigest = EditLockDigest(password);
  user.CanEdit = type_->currentText() == "All" ? 1 : 0;
  password.assign(password.size(), '\0');
  password_->clear();
  confirm_->clear();
  working_.Users.push_back(std::move(user));
  accept();
  return true;
}

}  // namespace console
