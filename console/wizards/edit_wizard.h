// CWizEdit: the Target Type Change Wizard, and the cell browse sheets that
// share its pages (CWizSNMP, CWizPerBrowser).
//
// The type change sheet starts with CWizEditStart (the new type, the host,
// the SNMP community or the remote agent, re-use of an existing aquirer and
// the connection test); then, by the new source index, CWizEditSNMPBrowser,
// CWizEditPerfBrowser or the two script pages (AddEditScriptPages). The
// pages read and write the console's EditWizardState (edit_wizard_core.h).
// The last page stores its result, sends the sheet its finish message
// (MsgScriptTargetChosen, MsgSnmpTargetChosen or MsgPerfTargetChosen) and
// ends the sheet; the sheet then rewrites the target under a new id
// (EditWizardFinish) and tells the aquirer app and the view.
//
// The browse sheets hold one browser page as their last page; the page
// hands its result to the owner window (MsgBrowseResultText, the text as a
// const char* in lParam, valid during the call) and no finish runs.
//
// Pages report their state with MsgWizardPageValid / MsgWizardBackEnable
// (wParam the page's index, lParam 1 enable or 0 disable; only the active
// page's message counts). GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "console/wizards/edit_wizard_core.h"
#include "platform/ui_wizard_sheet.h"

namespace wizards {

inline constexpr uint32_t MsgWizardPageValid = 6793;
inline constexpr uint32_t MsgWizardBackEnable = 6794;
inline constexpr uint32_t MsgScriptTargetChosen = 5689;  // sent; wParam a ScriptSelection* (ignored by CWizEdit)
inline constexpr uint32_t MsgSnmpTargetChosen = 5690;    // sent
inline constexpr uint32_t MsgPerfTargetChosen = 5691;    // sent
inline constexpr uint32_t MsgBrowseResultText = 6491;    // sent; lParam the text (const char*)
inline constexpr uint32_t MsgConnectionTestResult = 8910;

inline constexpr const char *kTypeChangeCaption = "Target Type Change Wizard";
inline constexpr const char *kGraphTypeTitle = "Graph Type Wizard";
inline constexpr const char *kAlarmTypeTitle = "Alarm Type Wizard";
inline constexpr const char *kSnmpBrowseTitle = "SNMP MIB Selection Wizard";
inline constexpr const char *kPerfBrowseTitle = "Performance Selection Wizard";

// A page of the type change family.
class EditWizardPage : public platform::ui::WizardPage {
 public:
  EditWizardPage(std::string title, std::string subtitle) : WizardPage(std::move(title), std::move(subtitle)) {}
  // The console's one state.
  console::EditWizardState &State() const { return console::EditWizardShared(); }
  // True when the page runs in a type change sheet (CWizEdit), false in a
  // browse sheet.
  bool InTypeChange() const;
  // MsgWizardPageValid / MsgWizardBackEnable for this page, posted to its sheet.
  void PostValid(bool enable);
  void PostBackEnable(bool enable);
  // Set by the owning sheet on its last page.
  void SetLastPage(bool last) { lastPage_ = last; }
  bool LastPage() const { return lastPage_; }
  // The window that receives the result of a browse sheet (none in the
  // type change sheet).
  void SetOwner(platform::ui::WindowHandle owner) { owner_ = owner; }
  platform::ui::WindowHandle Owner() const { return owner_; }
  // The last page's end: MsgBrowseResultText with `text` to the owner (when
  // there is one), `finishMessage` to a type change sheet, and the sheet
  // ends with OK. Returns 0 (the step the page's OnWizardNext gives back).
  int EndWithResult(const std::string &text, uint32_t finishMessage, uintptr_t wParam = 0);

 private:
  bool lastPage_ = false;
  platform::ui::WindowHandle owner_ = platform::ui::kNoWindow;
};

// What the sheet tells the rest of the console besides the aquirer app.
struct EditWizardHooks {
  // The console view's window (kNoWindow when there is none): it is posted
  // MsgTargetTypeChanged, MsgTargetRemoved and MsgTargetChanged.
  platform::ui::WindowHandle View = platform::ui::kNoWindow;
};

class CWizEdit : public platform::ui::WizardSheet {
 public:
  // `title` "Alarm Type Wizard" or "Graph Type Wizard"; `firstPage` the page
  // shown first (0).
  CWizEdit(const std::string &caption, QWidget *parent, int firstPage, int32_t newSourceIndex, const std::string &host,
           const std::string &community, int32_t targetId, const std::string &title, EditWizardHooks hooks = {});

  int32_t NewSourceIndex() const { return newSourceIndex_; }
  int32_t TargetId() const { return targetId_; }
  const std::string &Title() const { return title_; }
  // The rewritten target's id once the finish ran and wrote it, else -1.
  int32_t NewTargetId() const { return newTargetId_; }
  // Ran the finish (written or refused).
  bool FinishRan() const { return finishRan_; }

 protected:
  bool WindowProc(platform::ui::WindowMessage &message, intptr_t &result) override;
  void showEvent(QShowEvent *event) override;

 private:
  // Stores the new type whole: false when the store refused it (the box
  // said why; the sheet stays open with what was chosen).
  bool finish();
  int32_t newSourceIndex_;
  int32_t targetId_;
  std::string title_;
  int firstPage_;
  EditWizardHooks hooks_;
  int32_t newTargetId_ = -1;
  bool finishRan_ = false;
};

// Adds the script file page and the script arguments page (the last page)
// to a type change sheet for the script and remote script types.
void AddEditScriptPages(CWizEdit &sheet);

// The browse sheets of the grids' SNMP object and counter cells, titled
// kSnmpBrowseTitle and kPerfBrowseTitle. The page sends its result to `owner`.
class CWizSNMP : public platform::ui::WizardSheet {
 public:
  CWizSNMP(QWidget *parent, const std::string &host, const std::string &community, int32_t targetId,
           platform::ui::WindowHandle owner);

 protected:
  bool WindowProc(platform::ui::WindowMessage &message, intptr_t &result) override;
  void showEvent(QShowEvent *event) override;
};

class CWizPerBrowser : public platform::ui::WizardSheet {
 public:
  CWizPerBrowser(QWidget *parent, const std::string &host, int32_t targetId, platform::ui::WindowHandle owner);

 protected:
  bool WindowProc(platform::ui::WindowMessage &message, intptr_t &result) override;
  void showEvent(QShowEvent *event) override;
};

// Runs the type change wizard modally for the target: true when the target
// was rewritten (under a new id).
bool RunTypeChangeWizard(QWidget *parent, int32_t targetId, int newSourceIndex, const std::string &host,
                         const std::string &community, const std::string &title, EditWizardHooks hooks = {});

}  // namespace wizards
