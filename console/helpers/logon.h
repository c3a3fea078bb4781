// Logon: the edit lock's log-on dialog. A prompt, a user-name box and a
// password box; built with the prompt and the caller's two texts, which OK
// fills. Each opening (exec) shows the current prompt, puts the given user
// name into its box when it is not empty and then focuses the password box
// (else the user-name box); the password box starts empty. The prompt may be
// replaced between two openings. GUI thread only.
#pragma once

#include <string>

#include <QDialog>

class QLabel;
class QLineEdit;

namespace console {

class Logon : public QDialog {
 public:
  Logon(std::string prompt, std::string &user, std::string &password, QWidget *parent = nullptr);

  void SetPrompt(std::string prompt) { prompt_ = std::move(prompt); }
  // Opens the dialog modally: QDialog::Accepted after OK (both texts
  // copied), Rejected after Cancel (the texts untouched).
  int exec() override;

  // Object names of the boxes, for tests and style sheets.
  static constexpr const char *kPromptName = "prompt";
  static constexpr const char *kUserName = "user";
  static constexpr const char *kPasswordName = "password";

 private:
  std::string prompt_;
  std::string &user_;
  std::string &password_;
  QLabel *promptLabel_;
  QLineEdit *userEdit_;
  QLineEdit *passwordEdit_;
};

}  // namespace console
