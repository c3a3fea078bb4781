#include "console/wizards/edit_script_pages.h"

#include <algorithm>
#include <cstdlib>

#include <QComboBox>
#include <QRadioButton>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "console/canvas/workspace.h"
#include "console/config/aquirer_lists.h"
#include "console/config/console_model.h"
#include "console/config/host_helpers.h"
#include "console/config/layout_file.h"
#include "console/config/target_table.h"
#include "console/grids/actions/avail_checks_grid.h"
#include "console/grids/grid_editors.h"
#include "console/grids/grid_messages.h"
#include "console/helpers/script_files.h"
#include "console/messages/print_messages.h"
#include "console/wizards/page_helpers.h"
#include "console/wizards/wizard_view.h"
#include "core/app_state.h"
#include "platform/ui_text_room.h"

namespace wizards {

namespace ui = platform::ui;

namespace {

// The script file with a leading "{HomePath}" replaced by the home folder
// (the file the header is read from).
std::string scriptPath(const std::string &file) {
  std::string path = file;
  config::InsertHomePath(path, ktcore::state().homePath, 4096);
  return path;
}

}  // namespace

// --- script file and language ---------------------------------------------------------------

CWizEditScript::CWizEditScript(console::EditWizardState &state)
    : WizardPage("Script", "Script File and Language"), state_(state) {
  setObjectName("CWizEditScript");
  panel_ = new ScriptSourcePanel(
      this, new QGridLayout(this), kScriptPagePrintKind, [this] { Check(); },
      [this](bool ticked) {
        // A located script brings its own arguments.
        if (ticked)
          for (int i = 0; i < 6; ++i) state_.SetInArgument(i, "");
      });
}

CWizEditScript::~CWizEditScript() = default;

bool CWizEditScript::Scanned() const { return panel_->Scanned(); }
bool CWizEditScript::LocatedChosen() const { return panel_->LocatedChosen(); }
void CWizEditScript::Scan() { panel_->Scan(); }
QRadioButton *CWizEditScript::ExistingRadio() const { return panel_->Existing(); }
QRadioButton *CWizEditScript::NewRadio() const { return panel_->Fresh(); }
QComboBox *CWizEditScript::AquirerBox() const { return panel_->Aquirers(); }
console::CAvailChecksGrid *CWizEditScript::Grid() const { return panel_->Grid(); }
QLineEdit *CWizEditScript::FileEdit() const { return panel_->File(); }
QPushButton *CWizEditScript::BrowseButton() const { return panel_->Browse(); }
QComboBox *CWizEditScript::LanguageBox() const { return panel_->Language(); }
ui::WindowHandle CWizEditScript::Window() const { return panel_->Window(); }

void CWizEditScript::buildAquirerList() {
  config::ConsoleModel &m = config::Model();
  QComboBox *aquirers = panel_->Aquirers();
  const int32_t index = state_.NewSourceIndex;
  const std::string home = ktcore::state().homePath;
  for (const config::TargetRecord &r : m.Targets.Records) {
    if (r.MasterId != -1 || r.TargetId == state_.TargetId) continue;
    if (index == console::kEditScript) {
      if (r.SourceType != config::kSourceScript) continue;
    } else if (index == console::kEditScriptRemote) {
      if (r.SourceType != config::kSourceScriptRemote || !EqualNoCase(config::TextOf(r.RemoteHost), state_.RemoteHost))
        continue;
    } else {
      continue;
    }
    const std::string host(config::TextOf(r.Host));
    std::string name;
    config::LookupDeviceName(m.Elements, host, name);
    std::string file(config::TextOf(r.ScriptFile));
    config::ReplaceHomePathPrefix(file, home);
    std::string text = name + " (" + std::string(config::TextOf(r.Title)) + " - " + file + ")";
    for (const config::WorkspaceEntry &w : m.Workspaces.Entries)
      if (w.Canvas != nullptr && w.Number == r.Workspace) {
        text = w.Canvas->Title() + " -> " + text;
        break;
      }
    bool listed = false;
    for (int i = 0; i < aquirers->count() && !listed; ++i) listed = aquirers->itemText(i).startsWith(q(text));
    if (!listed) aquirers->addItem(q(text), r.AquirerId);
  }
  aquirers->model()->sort(0);
  // The entry of the edited target's own aquirer (its master's).
  int32_t own = state_.ChosenAquirer;
  if (const config::TargetRecord *t = TargetRecordOf(state_.TargetId)) own = t->AquirerId;
  aquirers->setCurrentIndex(aquirers->findData(own));
}

void CWizEditScript::OnSetActive() {
  if (!initialised_) {
    initialised_ = true;
    (state_.ReUse == 0 ? panel_->Fresh() : panel_->Existing())->setChecked(true);
    buildAquirerList();
  }
  ui::SendMsg(Sheet()->Window(), MsgWizardBackEnable, 1, 1);
  if (panel_->Aquirers()->count() == 0) panel_->Fresh()->setChecked(true);
  const config::TargetRecord *t = TargetRecordOf(state_.TargetId);
  ScriptSourcePanel::Shown shown;
  shown.Remote = state_.NewSourceIndex == console::kEditScriptRemote;
  shown.Alarm = t != nullptr && t->Role == 1;
  shown.BasicTest = state_.NewSourceIndex == console::kEditScript ? state_.BasicTest : 0;
  shown.Language = state_.ScriptLanguage;
  shown.File = state_.ScriptFile;
  panel_->Show(shown);
  if (firstPage_) Sheet()->BackButton()->setEnabled(false);
  Check();
}

void CWizEditScript::Check() {
  if (Sheet() == nullptr) return;
  ui::SendMsg(Sheet()->Window(), MsgWizardPageValid, static_cast<uintptr_t>(pageIndex()), panel_->Complete() ? 1 : 0);
}

int CWizEditScript::OnWizardNext() {
  if (panel_->Existing()->isChecked()) {
    state_.ReUse = 1;
    state_.ChosenAquirer = panel_->Aquirers()->currentData().toInt();
    std::string file = state_.ScriptFile, language = state_.ScriptLanguage;
    console::FindScriptFilesOfThread(state_.ChosenAquirer, file, language);
    state_.SetScriptFile(file);
    state_.SetScriptLanguage(language);
  } else {
    state_.ReUse = 0;
    state_.ChosenAquirer = -1;
    std::string file, language;
    panel_->NewScript(file, language);
    state_.SetScriptFile(file);
    state_.SetScriptLanguage(language);
  }
  return 1;
}

QFont CWizEditScript::PrintFont() const { return panel_->PrintFont(); }
int32_t CWizEditScript::CountPrintLines(const QRect &rect) { return panel_->CountPrintLines(rect); }
void CWizEditScript::PrintPage(QPainter &painter, const QRect &page, const console::PrintPageInfo &info) {
  panel_->PrintPage(painter, page, info);
}
void CWizEditScript::EndPrinting() { panel_->EndPrinting(); }

// --- script arguments -----------------------------------------------------------------------

CWizEditScriptArgs::CWizEditScriptArgs(console::EditWizardState &state)
    : WizardPage("Script Details", "Script in/out Args"), state_(state) {
  setObjectName("CWizEditScriptArgs");
  controls_ = std::make_unique<ScriptArgsControls>(this, new QGridLayout(this), [this] { Check(); });
}

CWizEditScriptArgs::~CWizEditScriptArgs() = default;

QComboBox *CWizEditScriptArgs::ReturnedBox() const { return controls_->Returned; }
QComboBox *CWizEditScriptArgs::HostBox() const { return controls_->Host; }
QLineEdit *CWizEditScriptArgs::ArgEdit(int i) const { return controls_->Args[static_cast<size_t>(i)]; }
QLabel *CWizEditScriptArgs::ArgLabel(int i) const { return controls_->Labels[static_cast<size_t>(i)]; }

void CWizEditScriptArgs::OnSetActive() {
  QComboBox *host = controls_->Host;
  if (!initialised_) {
    initialised_ = true;
    for (size_t i = 0; i < 6; ++i) ui::SetFieldText(controls_->Args[i], q(state_.InArguments[i]));
  }
  const bool hostWasEmpty = host->currentText().isEmpty();
  if (hostWasEmpty && !state_.Host.empty()) ui::SetComboEditText(host, q(state_.Host));
  Sheet()->SetNextText(lastPage_ ? "Finish" : "");
  Sheet()->BackButton()->setEnabled(true);
  if (host->count() == 0 && hostWasEmpty) {
    AddScriptHostEntries(host, config::Model());
    const int at = host->findText(q(state_.Host), Qt::MatchExactly | Qt::MatchCaseSensitive);
    ui::SetComboIndex(host, at);
    if (at < 0) ui::SetComboEditText(host, q(state_.Host));
    host->setEnabled(false);
  }
  console::ScriptHeader header;
  console::ParseScriptHeader(scriptPath(state_.ScriptFile), state_.ScriptLanguage, header);
  const config::TargetRecord *t = TargetRecordOf(state_.TargetId);
  const bool alarm = t == nullptr || t->GraphId == -1;
  console::FillScriptOutputCombo(controls_->Returned, header.OutArgs, alarm);
  // A re-used aquirer's arguments are its master's.
  std::array<std::string, 6> fixed;
  if (state_.ReUse != 0 && state_.ChosenAquirer != -1)
    if (const config::TargetRecord *master =
            TargetRecordOf(config::FindThreadMasterTarget(config::Model().Targets, state_.ChosenAquirer)))
      for (size_t i = 0; i < 6; ++i) fixed[i] = std::string(config::TextOf(master->ScriptArgs[i]));
  if (header.Description.empty()) host->setEnabled(state_.ReUse == 0);
  controls_->Apply(header, state_.ReUse == 0, fixed);
  Check();
}

void CWizEditScriptArgs::OnKillActive() {
  if (Sheet() != nullptr) Sheet()->SetNextText("");
}

void CWizEditScriptArgs::Check() {
  if (Sheet() == nullptr) return;
  QComboBox *host = controls_->Host;
  bool ok = controls_->Returned->currentIndex() >= 0;
  if (ok && state_.ReUse == 0) {
    if (host->isEnabled() && host->currentIndex() < 0 && host->currentText().isEmpty()) ok = false;
    if (!controls_->RequiredFilled()) ok = false;
  }
  ui::SendMsg(Sheet()->Window(), MsgWizardPageValid, static_cast<uintptr_t>(pageIndex()), ok ? 1 : 0);
}

int CWizEditScriptArgs::OnWizardNext() {
  QComboBox *host = controls_->Host;
  state_.ReturnedArgument = std::atoi(s(controls_->Returned->currentText()).c_str());
  const int at = host->findText(host->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (at >= 0 && host->itemData(at).isValid()) state_.SetHost(s(host->itemData(at).toString()));
  else state_.SetHost(s(host->currentText()));
  for (int i = 0; i < 6; ++i) state_.SetInArgument(i, s(controls_->Args[size_t(i)]->text()));
  if (!lastPage_) return 1;
  // The record lives for the calls below; receivers copy what they keep.
  const console::ScriptSelection chosen = console::MakeScriptSelection(state_);
  if (OnChosen) OnChosen(chosen, console::ScriptDescriptorOf(chosen));
  if (typeChange_)
    ui::SendMsg(Sheet()->Window(), MsgScriptTargetChosen, reinterpret_cast<uintptr_t>(&chosen), 0);
  Sheet()->done(QDialog::Accepted);
  return 0;
}

// --- the type change sheet's script pages ----------------------------------------------------

void AddEditScriptPages(CWizEdit &sheet) {
  auto *script = new CWizEditScript(console::EditWizardShared());
  auto *args = new CWizEditScriptArgs(console::EditWizardShared());
  args->SetLastPage(true);
  args->SetTypeChange(true);
  sheet.AddPage(script);
  sheet.AddPage(args);
}

// --- the script browse sheet --------------------------------------------------------------------

CWizScript::CWizScript(QWidget *owner, const std::string &host, int32_t targetId, console::EditWizardState &state)
    : WizardSheet(owner) {
  setObjectName("CWizScript");
  resize(620, 520);
  state.SetHost(host);
  script_ = new CWizEditScript(state);
  args_ = new CWizEditScriptArgs(state);
  script_->SetFirstPage(true);
  args_->SetLastPage(true);
  args_->OnChosen = [this](const console::ScriptSelection &chosen, const std::string &descriptor) {
    selection_ = chosen;
    descriptor_ = descriptor;
    chosen_ = true;
  };
  AddPage(script_);
  AddPage(args_);
  if (targetId != -1)
    if (const config::TargetRecord *r = TargetRecordOf(targetId)) {
      state.ReUse = r->MasterId != -1 ? 1 : 0;
      state.TargetId = targetId;
      state.SetScriptFile(config::TextOf(r->ScriptFile));
      state.SetScriptLanguage(config::TextOf(r->ScriptLanguage));
      state.SetHost(config::TextOf(r->Host));
      state.SetRemoteHost(config::TextOf(r->RemoteHost));
      for (int i = 0; i < 6; ++i) state.SetInArgument(i, config::TextOf(r->ScriptArgs[size_t(i)]));
      state.ReturnedArgument = r->ScriptOutput;
      // The script page lists the aquirers of the target's own kind.
      state.NewSourceIndex =
          r->SourceType == config::kSourceScriptRemote ? console::kEditScriptRemote : console::kEditScript;
    }
  SetTitle(kScriptTargetWizardTitle);
}

void CWizScript::showEvent(QShowEvent *event) {
  WizardSheet::showEvent(event);
  SetTitle(kScriptTargetWizardTitle);
}

bool CWizScript::WindowProc(ui::WindowMessage &message, intptr_t &) {
  // The pages number themselves from 0 here; Back is the pages' own.
  if (message.number() == MsgWizardPageValid) {
    if (message.wParam() == static_cast<uintptr_t>(ActiveIndex())) NextButton()->setEnabled(message.lParam() != 0);
    return true;
  }
  return message.number() == MsgWizardBackEnable;
}

bool RunScriptBrowseWizard(console::CListEditExt &editor, const std::string &host, int32_t targetId) {
  CWizScript sheet(editor.window(), host, targetId);
  sheet.setWindowModality(Qt::ApplicationModal);
  if (sheet.exec() != QDialog::Accepted || !sheet.Chosen()) return false;
  editor.SetScriptSelection(sheet.Selection());
  editor.SetEditorText(sheet.Descriptor());
  return true;
}

}  // namespace wizards
