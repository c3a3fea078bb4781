#include "console/helpers/logon.h"
#include "platform/ui_text_room.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace console {

Logon::Logon(std::string prompt, std::string &user, std::string &password, QWidget *parent)
    : QDialog(parent), prompt_(std::move(prompt)), user_(user), password_(password) {
  setWindowTitle("Logon");
  promptLabel_ = new QLabel(this);
  promptLabel_->setObjectName(kPromptName);
  promptLabel_->setAlignment(Qt::AlignCenter);
  promptLabel_->setTextFormat(Qt::PlainText);
  userEdit_ = new QLineEdit(this);
  userEdit_->setObjectName(kUserName);
  passwordEdit_ = new QLineEdit(this);
  passwordEdit_->setObjectName(kPasswordName);
  passwordEdit_->setEchoMode(QLineEdit::Password);
  auto *form = new QFormLayout;
  form->addRow("Username", userEdit_);
  form->addRow("Password", passwordEdit_);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, [this]() {
    user_ = userEdit_->text().toStdString();
    password_ = passwordEdit_->text().toStdString();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(promptLabel_);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

int Logon::exec() {
  promptLabel_->setText(QString::fromStdString(prompt_));
  passwordEdit_->clear();
  if (!user_.empty()) {
    platform::ui::SetFieldText(userEdit_, QString::fromStdString(user_));
    passwordEdit_->setFocus();
  } else {
    userEdit_->clear();
    userEdit_->setFocus();
  }
  return QDialog::exec();
}

}  // namespace console
