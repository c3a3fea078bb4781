// The back-end action wizard: two pages that make one new back-end action
// (an action script run locally or on a remote agent when an alarm changes
// its condition). The script page picks a located action script
// (ScriptsActions/<language>/ of the home folder) or a file and its
// language; the settings page names the action and says where and when it
// runs. Finish hands the record to the owner window with
// MsgBackendActionCreated (the owner stores it) and remembers the attempt,
// re-perform and wait-for-host values as the next run's defaults.
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/config/action_store.h"
#include "console/dialogs/wide_combo.h"
#include "platform/ui_number_field.h"
#include "console/widgets/print_source.h"
#include "platform/ui.h"
#include "platform/ui_wizard_sheet.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace console {

class CAvailChecksGrid;

inline constexpr uint32_t MsgBackendActionCreated = 8799;  // owner: lParam the NotificationRecord*
inline constexpr uint32_t MsgWizardEndOk = 6677;

// The entries of a host choice: "<Local>", "<Remote>", then names with their
// dotted addresses. An entry is skipped when its text is already listed or
// when its address is valid and already listed.
struct HostEntry {
  std::string Text;
  std::string Address;  // dotted; empty when the entry has none
};
class HostEntryList {
 public:
  // Adds (name, address) by the rules: "%s (%s)" when both are given and the
  // address is a dotted address, the one that is given when the other is
  // empty, the name alone when the address is not dotted; nothing without
  // a name and a valid address.
  void Add(const std::string &name, const std::string &address);
  void AddPlain(const std::string &text) { entries_.push_back({text, {}}); }
  const std::vector<HostEntry> &Entries() const { return entries_; }

 private:
  std::vector<HostEntry> entries_;
};
// The host entries of the console: "<Local>", "<Remote>", every target host
// (a name with each device address of that name, an address with its
// device's name), then every device (FQDN, address).
HostEntryList ConsoleHostEntries();

class CWizAction;

// The script page; its located scripts print through the view (F10 in the
// grid: MsgPrintPreview, print source kind 26).
class CWizActionScript : public platform::ui::WizardPage, public PrintSource {
 public:
  static constexpr int32_t kPrintKind = 26;
  explicit CWizActionScript(CWizAction &sheet);
  void OnSetActive() override;
  int OnWizardNext() override;

  CAvailChecksGrid *Grid() const { return grid_; }
  QLineEdit *PathEdit() const { return path_; }
  QComboBox *LanguageBox() const { return language_; }
  QPushButton *BrowseButton() const { return browse_; }
  bool Located() const { return located_; }
  // True once the located scripts were scanned.
  bool Scanned() const { return scanned_; }
  void Validate();
  platform::ui::WindowHandle Window() const { return window_; }

  QFont PrintFont() const override;
  int32_t CountPrintLines(const QRect &rect) override;
  void PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) override;
  void EndPrinting() override;

 private:
  void scan();
  void toggled(bool checked);
  void browseFile();
  CWizAction &sheet_;
  QLabel *placeholder_;
  CAvailChecksGrid *grid_;
  QLineEdit *path_;
  CHComboBox *language_;
  QPushButton *browse_;
  QTimer *timer_;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  bool located_ = false;
  bool scanned_ = false;
};

class CWizActionSettings : public platform::ui::WizardPage {
 public:
  explicit CWizActionSettings(CWizAction &sheet);
  void OnSetActive() override;
  int OnWizardNext() override;

  QLineEdit *NameEdit() const { return name_; }
  QComboBox *HostBox() const { return host_; }
  // "Perform on Attempt" and "Re-Perform After": checked number fields
  // (number_field.h) whose text is what validation and Finish read; a text
  // that is no number of the field's range keeps Finish disabled and is
  // named, with the range, in NumberHint().
  NumberSpin *AttemptSpin() const { return attemptSpin_; }
  NumberSpin *RePerformSpin() const { return rePerformSpin_; }
  QLabel *NumberHint() const { return numberHint_; }
  QLineEdit *ExtrasEdit() const { return extras_; }
  QLabel *Description() const { return description_; }
  QLabel *ExtraDescription() const { return extraDescription_; }
  QCheckBox *WaitForHost() const { return wait_; }
  bool ExtrasRequired() const { return extrasRequired_; }
  void Validate();
  // The record Finish hands on.
  config::NotificationRecord Record() const;

 private:
  CWizAction &sheet_;
  QLabel *description_;
  QLineEdit *name_;
  CHComboBox *host_;
  QLineEdit *extras_;
  NumberSpin *attemptSpin_, *rePerformSpin_;
  QLabel *extraDescription_, *numberHint_;
  QCheckBox *wait_;
  bool extrasRequired_ = false;
};

class CWizAction : public platform::ui::WizardSheet {
 public:
  // `owner`: the window that gets MsgBackendActionCreated; `homePath` the
  // folder whose ScriptsActions the script page lists ("" the console's).
  CWizAction(const std::string &caption, platform::ui::WindowHandle owner, int firstPage,
             const std::string &homePath = {});
  CWizActionScript *ScriptPage() const { return script_; }
  CWizActionSettings *SettingsPage() const { return settings_; }
  platform::ui::WindowHandle Owner() const { return owner_; }
  const std::string &HomePath() const { return homePath_; }

  std::string ScriptFile;
  std::string ScriptLanguage;

 protected:
  bool WindowProc(platform::ui::WindowMessage &message, intptr_t &result) override;
  void showEvent(QShowEvent *event) override;

 private:
  platform::ui::WindowHandle owner_;
  std::string homePath_;
  int firstPage_;
  CWizActionScript *script_;
  CWizActionSettings *settings_;
};

}  // namespace console
