// RemoteConfig: the remote agent's settings editor. It edits the agent's
// settings and script command map in the agent user's registry
// (remote/agent_settings); the agent reads them when it next starts.
//
// CRemoteConfigDlg ("Keltrane Remote Setup") shows the server, identifier,
// shared secret (password style), both ports and the action time-out. A
// missing key shows ports 1234 and 1235, time-out 16 and empty texts. OK
// writes the settings (an empty edit writes an empty value, a number edit
// that holds no number writes 0), Cancel writes nothing. Advanced opens the
// command map editor.
//
// Advanced ("Advanced Script Settings") edits the command map: the script
// names in a combo box, and the entry shown in four multi-line edits
// (command, header, target footer, action footer). Changing the selection
// first stores the edits into the entry they show. Add asks a name
// (AddScriptDialog, "NewScript"; an empty name is taken), Delete removes the
// selected entry and shows none. OK writes the map, Cancel writes nothing.
// GUI thread only.
#pragma once

#include <QDialog>

#include "platform/registry_edits.h"
#include "remote/agent_settings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace console {
class NumberField;
}

namespace remote {

class CRemoteConfigDlg : public QDialog {
 public:
  explicit CRemoteConfigDlg(QWidget *parent = nullptr);
  ~CRemoteConfigDlg() override;

  static constexpr const char *kServerName = "server";
  static constexpr const char *kIdentifierName = "identifier";
  static constexpr const char *kSecretName = "secret";
  static constexpr const char *kSecretWarningName = "secretWarning";
  static constexpr const char *kDataPortName = "dataPort";
  static constexpr const char *kCommandPortName = "commandPort";
  static constexpr const char *kTimeoutName = "actionTimeout";
  // Why OK is disabled: the first number field that holds no number of its
  // range, by its label, with the range.
  static constexpr const char *kNumberHintName = "numberHint";
  static constexpr const char *kOkName = "ok";
  static constexpr const char *kCancelName = "cancel";
  static constexpr const char *kAdvancedName = "advanced";

  void OnOK();
  void OnAdvanced();

 private:
  // The dialog's thread is the setup's interface thread: each of its writes
  // to the store belongs to a person's edit (an OK).
  platform::registry::EditsOnlyThread editsOnly_;
  AgentSettings settings_;
  CommandMap map_;
  // The first number field's refusal ("" when all hold numbers of their range).
  std::string numberRefusal() const;
  QLineEdit *server_, *identifier_, *secret_, *dataPort_, *commandPort_, *timeout_;
  console::NumberField *dataPortCheck_, *commandPortCheck_, *timeoutCheck_;
  QLabel *numberHint_;
  QPushButton *ok_;
};

class Advanced : public QDialog {
 public:
  explicit Advanced(QWidget *parent = nullptr);

  static constexpr const char *kScriptName = "script";
  static constexpr const char *kAddName = "add";
  static constexpr const char *kDeleteName = "delete";
  static constexpr const char *kCommandName = "command";
  static constexpr const char *kHeaderName = "header";
  static constexpr const char *kTargetFooterName = "targetFooter";
  static constexpr const char *kActionFooterName = "actionFooter";
  static constexpr const char *kOkName = "ok";
  static constexpr const char *kCancelName = "cancel";

  void OnOK();
  void OnAdd();
  void OnDelete();
  void OnSelChangeScript(int index);
  // The edits into the entry they show (none: nothing).
  void StoreEntry();
  const CommandMap &Map() const { return map_; }

 private:
  void refill();
  void showEntry(int index);

  CommandMap map_;
  int shown_ = -1;  // the entry the edits show
  QComboBox *script_;
  QPlainTextEdit *command_, *header_, *targetFooter_, *actionFooter_;
};

// The "NewScript" dialog: one name.
class AddScriptDialog : public QDialog {
 public:
  explicit AddScriptDialog(QWidget *parent = nullptr);
  static constexpr const char *kNameName = "scriptName";
  std::string Name() const;

 private:
  QLineEdit *name_;
};

}  // namespace remote
