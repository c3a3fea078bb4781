// The script pages of the type change wizard (added to CWizEdit by
// AddEditScriptPages, edit_wizard.h) and of the script browse sheet:
// CWizEditScript picks the script (an existing script aquirer to join, a
// located script of ScriptsTargets/<language>/, or a file and a language),
// CWizEditScriptArgs the returned value the target uses, the host and the
// six in-arguments, labelled and constrained by the script's header. Both
// work on the console's EditWizardState (edit_wizard_core.h).
//
// The pages report to their sheet with window messages: MsgWizardPageValid
// (6793, wParam the page's index from 0, lParam 1/0) and MsgWizardBackEnable
// (6794, same). As the type change wizard's last page the arguments page
// sends the sheet MsgScriptTargetChosen (5689, wParam the ScriptSelection,
// valid during the call): the sheet runs its finish; the page then ends the
// sheet with Accepted. In the browse sheet CWizScript ("Script Target
// Wizard", opened by a grid's browse button of kind 4) the arguments page
// hands the record and the descriptor text to the browse editor instead,
// which shows the text and hands the record to its grid when the edit ends.
//
// The script page's located-scripts grid prints through the view
// (MsgPrintPreview, print source kind 23). GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "console/grids/script_selection.h"
#include "console/widgets/print_source.h"
#include "console/wizards/edit_wizard.h"
#include "console/wizards/edit_wizard_core.h"
#include "console/wizards/script_source_panel.h"
#include "platform/ui.h"
#include "platform/ui_wizard_sheet.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace console {
class CAvailChecksGrid;
class CListEditExt;
}  // namespace console

namespace wizards {

inline constexpr int32_t kScriptPagePrintKind = 23;
inline constexpr const char *kScriptTargetWizardTitle = "Script Target Wizard";

class CWizEditScript : public platform::ui::WizardPage, public console::PrintSource {
 public:
  explicit CWizEditScript(console::EditWizardState &state);
  ~CWizEditScript() override;

  // Set by the browse sheet, where this page is page 0 (Back disabled).
  void SetFirstPage(bool first) { firstPage_ = first; }

  void OnSetActive() override;
  int OnWizardNext() override;

  // The located-scripts scan (run 100 ms after the page shows).
  void Scan();
  bool Scanned() const;
  bool LocatedChosen() const;
  void Check();

  QRadioButton *ExistingRadio() const;
  QRadioButton *NewRadio() const;
  QComboBox *AquirerBox() const;
  console::CAvailChecksGrid *Grid() const;
  QLineEdit *FileEdit() const;
  QPushButton *BrowseButton() const;
  QComboBox *LanguageBox() const;
  platform::ui::WindowHandle Window() const;

  // Printing the located scripts (kind 23).
  QFont PrintFont() const override;
  int32_t CountPrintLines(const QRect &rect) override;
  void PrintPage(QPainter &painter, const QRect &page, const console::PrintPageInfo &info) override;
  void EndPrinting() override;

 private:
  int pageIndex() const { return firstPage_ ? 0 : 1; }
  void buildAquirerList();

  console::EditWizardState &state_;
  ScriptSourcePanel *panel_;
  bool firstPage_ = false;
  bool initialised_ = false;
};

class CWizEditScriptArgs : public platform::ui::WizardPage {
 public:
  explicit CWizEditScriptArgs(console::EditWizardState &state);
  ~CWizEditScriptArgs() override;

  // Set by the owning sheet: Next reads "Finish" and hands the result on.
  void SetLastPage(bool last) { lastPage_ = last; }
  // The type change wizard (page 2, the finish runs in the sheet) rather
  // than the browse sheet (page 1).
  void SetTypeChange(bool typeChange) { typeChange_ = typeChange; }
  // The browse sheet's owner: the record and the descriptor text.
  std::function<void(const console::ScriptSelection &chosen, const std::string &descriptor)> OnChosen;

  void OnSetActive() override;
  void OnKillActive() override;
  int OnWizardNext() override;
  void Check();

  QComboBox *ReturnedBox() const;
  QComboBox *HostBox() const;
  QLineEdit *ArgEdit(int i) const;
  QLabel *ArgLabel(int i) const;

 private:
  int pageIndex() const { return typeChange_ ? 2 : 1; }

  console::EditWizardState &state_;
  std::unique_ptr<ScriptArgsControls> controls_;
  bool lastPage_ = false;
  bool typeChange_ = false;
  bool initialised_ = false;
};

// The script browse sheet: the script page (page 0) and the arguments page
// (last). Its owner is the browse editor.
class CWizScript : public platform::ui::WizardSheet {
 public:
  // Copies the host into the shared state; for a target of the table
  // (`targetId` not -1) the re-use flag (1 for a secondary target), the
  // target id, script file, language, host, remote host, in-arguments and
  // returned argument.
  CWizScript(QWidget *owner, const std::string &host, int32_t targetId,
             console::EditWizardState &state = console::EditWizardShared());

  CWizEditScript *ScriptPage() const { return script_; }
  CWizEditScriptArgs *ArgsPage() const { return args_; }
  // What the last page handed on (valid after Accepted).
  bool Chosen() const { return chosen_; }
  const console::ScriptSelection &Selection() const { return selection_; }
  const std::string &Descriptor() const { return descriptor_; }

 protected:
  bool WindowProc(platform::ui::WindowMessage &message, intptr_t &result) override;
  void showEvent(QShowEvent *event) override;

 private:
  CWizEditScript *script_;
  CWizEditScriptArgs *args_;
  bool chosen_ = false;
  console::ScriptSelection selection_;
  std::string descriptor_;
};

// Runs the script browse sheet for a browse editor (kind 4: the row's host
// in FirstName, its target id in FirstNumber): on Finish the editor shows
// the descriptor and keeps the record for its grid. True when finished.
bool RunScriptBrowseWizard(console::CListEditExt &editor, const std::string &host, int32_t targetId);

}  // namespace wizards
