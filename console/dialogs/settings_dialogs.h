// The console's listener and log settings dialogs, each kept by the view
// and shown modeless again on every command. Every showing reads the stored
// settings afresh, so edits of a dialog that was closed or cancelled are
// never kept. Without edit rights (IsEditAllowed(1) false) the settings can
// be read but nothing can be changed or stored.
//
// CPassiveDialog ("Remote Scripts Settings"): the passive listeners that
// remote agents connect to. OK checks, when enabled, both ports (1-65534),
// the shared secret (6-49 characters) and stores the settings with the
// access list in the order shown; when disabled, only the cleared flag is
// stored over the values read at showing. Then the listeners are asked to
// restart (pipe request 13).
//
// CLogSettingsDialog ("Log Settings"): debug messages, deleting old log
// files and their age in days. OK stores them (the age must be at least 1
// day while deleting is on) and tells the apps (pipe request 14).
//
// CAlerterDialog ("Alerter Settings"): the service's alerter server, its
// port and access list. OK stores them as the passive dialog does and asks
// every app, the service included, to restart its alerter server (pipe
// request 17).
//
// Each OK's writes are one edit (platform::registry::EditScope): a store that refuses
// them (a full disk) stores none, tells no program, and the dialog stays up
// with what was typed under a box that says why.
//
// The shared secret sits in a password-style edit and is never logged.
// GUI thread only.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "console/config/app_settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace console {

class AccessListEditor;
class NumberField;

// Object names of the dialogs' children, for tests.
namespace dialog_names {
inline constexpr const char *kEnable = "enable";
inline constexpr const char *kPort = "port";
inline constexpr const char *kCommandPort = "commandPort";
inline constexpr const char *kSecret = "secret";
inline constexpr const char *kSecretWarning = "secretWarning";
inline constexpr const char *kShowSecret = "showSecret";
inline constexpr const char *kDebug = "debug";
inline constexpr const char *kDeleteOld = "deleteOld";
inline constexpr const char *kDays = "days";
inline constexpr const char *kNumberHint = "numberHint";
inline constexpr const char *kOk = "ok";
inline constexpr const char *kCancel = "cancel";
}  // namespace dialog_names

// A dialog's checked number fields (platform/ui_number_field.h) and the
// label under them that says why OK is disabled: the first enabled field
// that holds no number of its range, by its label, with the range.
class CheckedNumbers {
 public:
  QLineEdit *Add(const char *name, const char *label, double minimum, double maximum);
  QLabel *Hint();
  // Says the refusal under the fields (hidden when there is none); true
  // when every enabled field holds a number of its range.
  bool Follow();

 private:
  struct Field {
    const char *Label;
    QLineEdit *Edit;
    NumberField *Check;
  };
  std::vector<Field> fields_;
  QLabel *hint_ = nullptr;
};

class CPassiveDialog : public QDialog {
 public:
  explicit CPassiveDialog(QWidget *parent = nullptr);
  void OnOK();

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void followEnabled();
  void followSecret();

  void followNumbers();

  config::PassiveSettings loaded_;
  CheckedNumbers numbers_;
  QCheckBox *enable_;
  QLineEdit *dataPort_, *commandPort_, *secret_;
  QLabel *secretWarning_;
  QCheckBox *showSecret_;
  AccessListEditor *access_;
  QPushButton *ok_;
};

class CLogSettingsDialog : public QDialog {
 public:
  explicit CLogSettingsDialog(QWidget *parent = nullptr);
  void OnOK();

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void followNumbers();

  config::LogSettings loaded_;
  CheckedNumbers numbers_;
  QCheckBox *debug_, *deleteOld_;
  QLineEdit *days_;
  QPushButton *ok_;
};

class CAlerterDialog : public QDialog {
 public:
  explicit CAlerterDialog(QWidget *parent = nullptr);
  void OnOK();

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void followEnabled();

  void followNumbers();

  config::AlerterListenerSettings loaded_;
  CheckedNumbers numbers_;
  QCheckBox *enable_;
  QLineEdit *port_;
  AccessListEditor *access_;
  QPushButton *ok_;
};

}  // namespace console
