#include "console/wizards/edit_script_pages.h"

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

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
  auto *l = new QGridLayout(this);
  existing_ = new QRadioButton("Use Existing Aquirer", this);
  existing_->setObjectName("1009");
  fresh_ = new QRadioButton("Create New Aquirer", this);
  fresh_->setObjectName("1010");
  auto *group = new QButtonGroup(this);
  group->addButton(existing_, 0);
  group->addButton(fresh_, 1);
  aquirers_ = new QComboBox(this);
  aquirers_->setObjectName("1012");
  aquirers_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  l->addWidget(existing_, 0, 0, 1, 3);
  l->addWidget(new QLabel("Aquirer's Primary", this), 1, 0);
  l->addWidget(aquirers_, 1, 1, 1, 2);
  l->addWidget(fresh_, 2, 0, 1, 3);
  scanning_ = new QLabel("\n\n\n\n\nScanning Scripts\nPlease Wait...", this);
  scanning_->setObjectName("1085");
  scanning_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  l->addWidget(scanning_, 3, 0, 1, 3);
  l->addWidget(new QLabel("New Script File", this), 4, 0);
  file_ = new QLineEdit(this);
  file_->setObjectName("1011");
  l->addWidget(file_, 4, 1);
  browse_ = new QPushButton("...", this);
  browse_->setObjectName("1013");
  l->addWidget(browse_, 4, 2);
  l->addWidget(new QLabel("Script Language", this), 5, 0);
  l->setRowStretch(3, 1);
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, [this] { Scan(); });
  connect(existing_, &QRadioButton::clicked, this, [this] {
    enable();
    Check();
  });
  connect(fresh_, &QRadioButton::clicked, this, [this] {
    enable();
    Check();
  });
  connect(aquirers_, &QComboBox::currentIndexChanged, this, [this] { Check(); });
  connect(file_, &QLineEdit::textChanged, this, [this] { Check(); });
  connect(file_, &QLineEdit::editingFinished, this, [this] { Check(); });
  connect(browse_, &QPushButton::clicked, this, [this] {
    QFileDialog dialog(this, "Open", file_->text());
    dialog.setNameFilters({"All (*)", "Text (*.TXT *.txt)"});
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      file_->setText(dialog.selectedFiles().front());
    Check();
  });
  // The grid's tick changes (5654) and its print preview (7770).
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) -> intptr_t {
    if (m.number() == console::gridmsg::MsgGridCheckChanged) {
      gridToggled(m.wParam() == 1);
    } else if (m.number() == console::gridmsg::MsgGridPrintPreview) {
      const ui::WindowHandle view = WizardViewWindow();
      if (ui::IsWindow(view)) ui::PostMsg(view, console::msg::MsgPrintPreview, window_, kScriptPagePrintKind);
    }
    return 0;
  });
}

CWizEditScript::~CWizEditScript() { ui::unregisterWindow(window_); }

void CWizEditScript::buildAquirerList() {
  config::ConsoleModel &m = config::Model();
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
    for (int i = 0; i < aquirers_->count() && !listed; ++i) listed = aquirers_->itemText(i).startsWith(q(text));
    if (!listed) aquirers_->addItem(q(text), r.AquirerId);
  }
  aquirers_->model()->sort(0);
  // The entry of the edited target's own aquirer (its master's).
  int32_t own = state_.ChosenAquirer;
  if (const config::TargetRecord *t = TargetRecordOf(state_.TargetId)) own = t->AquirerId;
  aquirers_->setCurrentIndex(aquirers_->findData(own));
}

void CWizEditScript::makeLanguageBox() {
  // Made again on every show: typed for a remote script (the agent may know
  // languages this console does not), a list otherwise.
  const bool editable = state_.NewSourceIndex == console::kEditScriptRemote;
  if (language_ != nullptr && languageEditable_ == editable) return;
  auto *l = static_cast<QGridLayout *>(layout());
  if (language_ != nullptr) {
    l->removeWidget(language_);
    delete language_;
  }
  language_ = new QComboBox(this);
  language_->setObjectName("1015");
  language_->setEditable(editable);
  languageEditable_ = editable;
  l->addWidget(language_, 5, 1, 1, 2);
  connect(language_, &QComboBox::currentIndexChanged, this, [this] { Check(); });
  connect(language_, &QComboBox::editTextChanged, this, [this] { Check(); });
}

void CWizEditScript::OnSetActive() {
  if (!initialised_) {
    initialised_ = true;
    (state_.ReUse == 0 ? fresh_ : existing_)->setChecked(true);
    buildAquirerList();
    located_ = false;
  }
  ui::SendMsg(Sheet()->Window(), MsgWizardBackEnable, 1, 1);
  makeLanguageBox();
  if (aquirers_->count() == 0) fresh_->setChecked(true);
  if (language_->count() == 0) {
    std::vector<std::string> engines;
    console::ListScriptEngines(engines);
    for (const std::string &e : engines)
      if (e.find(".Encode") == std::string::npos && e.find("\"Signed") == std::string::npos)
        language_->insertItem(0, q(e));
    int at = -1;
    if (!state_.ScriptLanguage.empty())
      for (int i = 0; i < language_->count() && at < 0; ++i)
        if (language_->itemText(i).startsWith(q(state_.ScriptLanguage))) at = i;
    language_->setCurrentIndex(at);
    if (at < 0 && !state_.ScriptLanguage.empty() && language_->isEditable())
      language_->setEditText(q(state_.ScriptLanguage));
  }
  enable();
  const uint8_t basic = state_.NewSourceIndex == console::kEditScript ? state_.BasicTest : 0;
  if (grid_ == nullptr) {
    grid_ = new console::CAvailChecksGrid(this);
    grid_->setObjectName("4097");
    grid_->hide();
    static_cast<QGridLayout *>(layout())->addWidget(grid_, 3, 0, 1, 3);
    gridBasicTest_ = basic;
    grid_->SetTestScripts(basic != 0);
    grid_->setEnabled(!existing_->isChecked());
    timer_->start();
  } else if (gridBasicTest_ != basic) {
    grid_->hide();
    grid_->DeleteAllTreeItems();
    gridBasicTest_ = basic;
    grid_->SetTestScripts(basic != 0);
    grid_->setEnabled(!existing_->isChecked());
    scanned_ = false;
    timer_->start();
  }
  if (firstPage_) Sheet()->BackButton()->setEnabled(false);
  Check();
}

void CWizEditScript::Scan() {
  timer_->stop();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  scanning_->show();
  progress_ = new QProgressBar(this);
  progress_->setObjectName("4097");
  const QRect r = scanning_->geometry();
  progress_->setGeometry(r.left() + 10, r.top() + 40, std::max(0, r.width() - 20), 16);
  progress_->show();
  const config::TargetRecord *t = TargetRecordOf(state_.TargetId);
  const bool alarm = t != nullptr && t->Role == 1;
  grid_->ScanScripts(alarm, false, false, false, progress_);
  delete progress_;
  progress_ = nullptr;
  scanning_->hide();
  grid_->show();
  if (!state_.ScriptFile.empty() && grid_->CheckScriptByName(scriptPath(state_.ScriptFile))) {
    located_ = true;
  } else {
    file_->setText(q(state_.ScriptFile));
  }
  scanned_ = true;
  QApplication::restoreOverrideCursor();
  enable();
  Check();
}

void CWizEditScript::enable() {
  const bool existing = existing_->isChecked();
  aquirers_->setEnabled(existing);
  if (grid_ != nullptr) grid_->setEnabled(!existing);
  const bool typed = !existing && !located_;
  file_->setEnabled(typed);
  browse_->setEnabled(typed);
  if (language_ != nullptr) language_->setEnabled(typed);
}

void CWizEditScript::gridToggled(bool ticked) {
  located_ = ticked;
  // A located script brings its own arguments.
  if (ticked)
    for (int i = 0; i < 6; ++i) state_.SetInArgument(i, "");
  enable();
  Check();
}

void CWizEditScript::Check() {
  if (Sheet() == nullptr) return;
  bool ok = true;
  if (existing_->isChecked()) ok = aquirers_->currentIndex() >= 0;
  else if (!located_)
    ok = !file_->text().isEmpty() && language_ != nullptr &&
         (language_->currentIndex() >= 0 || !language_->currentText().isEmpty());
  ui::SendMsg(Sheet()->Window(), MsgWizardPageValid, static_cast<uintptr_t>(pageIndex()), ok ? 1 : 0);
}

int CWizEditScript::OnWizardNext() {
  if (existing_->isChecked()) {
    state_.ReUse = 1;
    state_.ChosenAquirer = aquirers_->currentData().toInt();
    std::string file = state_.ScriptFile, language = state_.ScriptLanguage;
    console::FindScriptFilesOfThread(state_.ChosenAquirer, file, language);
    state_.SetScriptFile(file);
    state_.SetScriptLanguage(language);
  } else {
    state_.ReUse = 0;
    state_.ChosenAquirer = -1;
    if (located_ && grid_ != nullptr && grid_->GetCheckedCount() > 0) {
      const std::string path = grid_->GetCheckedScriptPath(1).front();
      state_.SetScriptFile(path);
      const size_t slash = path.find_last_of('/');
      const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
      state_.SetScriptLanguage(folder.substr(folder.find_last_of('/') + 1));
    } else {
      state_.SetScriptLanguage(s(language_->currentText()));
      state_.SetScriptFile(s(file_->text()));
    }
  }
  return 1;
}

QFont CWizEditScript::PrintFont() const { return grid_ != nullptr ? grid_->PrintFont() : font(); }

int32_t CWizEditScript::CountPrintLines(const QRect &rect) {
  return grid_ != nullptr ? grid_->CountPrintLines(rect) : 0;
}

void CWizEditScript::PrintPage(QPainter &painter, const QRect &page, const console::PrintPageInfo &info) {
  if (grid_ != nullptr) grid_->PrintPage(painter, page, info);
}

void CWizEditScript::EndPrinting() {
  // The sheet stays the modal window; the page takes the focus back.
  if (Sheet() != nullptr) Sheet()->activateWindow();
  setFocus();
}

// --- script arguments -----------------------------------------------------------------------

CWizEditScriptArgs::CWizEditScriptArgs(console::EditWizardState &state)
    : WizardPage("Script Details", "Script in/out Args"), state_(state) {
  setObjectName("CWizEditScriptArgs");
  auto *l = new QGridLayout(this);
  l->addWidget(new QLabel("Which of the Returned Args to use", this), 0, 0);
  returned_ = new QComboBox(this);
  returned_->setObjectName("1029");
  l->addWidget(returned_, 0, 1);
  l->addWidget(new QLabel("Host", this), 1, 0);
  host_ = new QComboBox(this);
  host_->setObjectName("1033");
  host_->setEditable(true);
  host_->setInsertPolicy(QComboBox::NoInsert);
  l->addWidget(host_, 1, 1);
  const char *ids[6] = {"1036", "1030", "1032", "1031", "1034", "1035"};
  for (size_t i = 0; i < 6; ++i) {
    labels_[i] = new QLabel(q("ARGV" + std::to_string(i)), this);
    labels_[i]->setObjectName(q(std::to_string(1087 + i)));
    args_[i] = new QLineEdit(this);
    args_[i]->setObjectName(ids[i]);
    // The record's argument fields hold 254 characters.
    args_[i]->setMaxLength(254);
    l->addWidget(labels_[i], 2 + int(i), 0);
    l->addWidget(args_[i], 2 + int(i), 1);
    connect(args_[i], &QLineEdit::textChanged, this, [this] { Check(); });
  }
  l->setRowStretch(8, 1);
  connect(returned_, &QComboBox::currentIndexChanged, this, [this] { Check(); });
  connect(host_, &QComboBox::currentIndexChanged, this, [this] { Check(); });
  connect(host_, &QComboBox::editTextChanged, this, [this] { Check(); });
}

void CWizEditScriptArgs::OnSetActive() {
  if (!initialised_) {
    initialised_ = true;
    for (size_t i = 0; i < 6; ++i) args_[i]->setText(q(state_.InArguments[i]));
  }
  const bool hostWasEmpty = host_->currentText().isEmpty();
  if (hostWasEmpty && !state_.Host.empty()) host_->setEditText(q(state_.Host));
  Sheet()->SetNextText(lastPage_ ? "Finish" : "");
  Sheet()->BackButton()->setEnabled(true);
  if (host_->count() == 0 && hostWasEmpty) {
    AddScriptHostEntries(host_, config::Model());
    const int at = host_->findText(q(state_.Host), Qt::MatchExactly | Qt::MatchCaseSensitive);
    host_->setCurrentIndex(at);
    if (at < 0) host_->setEditText(q(state_.Host));
    host_->setEnabled(false);
  }
  console::ScriptHeader header;
  console::ParseScriptHeader(scriptPath(state_.ScriptFile), state_.ScriptLanguage, header);
  const config::TargetRecord *t = TargetRecordOf(state_.TargetId);
  const bool alarm = t == nullptr || t->GraphId == -1;
  console::FillScriptOutputCombo(returned_, header.OutArgs, alarm);
  if (!header.Description.empty()) {
    const size_t n = header.InArgs.size();
    const config::TargetRecord *master = nullptr;
    if (state_.ChosenAquirer != -1)
      master = TargetRecordOf(config::FindThreadMasterTarget(config::Model().Targets, state_.ChosenAquirer));
    for (size_t i = 0; i < 6; ++i) {
      const std::string argv = "ARGV" + std::to_string(i);
      if (i < n) {
        const std::string &name = header.InArgs[i];
        labels_[i]->setText(q(argv + " (" + name + ")"));
        if (name.size() >= 2 && name.front() == '<' && name.back() == '>') {
          args_[i]->setText(q(name));
          args_[i]->setEnabled(false);
        } else if (state_.ReUse == 0) {
          args_[i]->setEnabled(true);
        } else {
          args_[i]->setText(master != nullptr ? q(std::string(config::TextOf(master->ScriptArgs[i]))) : QString());
          args_[i]->setEnabled(false);
        }
      } else {
        args_[i]->clear();
        args_[i]->setEnabled(false);
        labels_[i]->setText(q(argv));
      }
    }
  } else {
    host_->setEnabled(state_.ReUse == 0);
    for (size_t i = 0; i < 6; ++i) {
      args_[i]->setEnabled(state_.ReUse == 0);
      labels_[i]->setText(q("ARGV" + std::to_string(i)));
    }
  }
  Check();
}

void CWizEditScriptArgs::OnKillActive() {
  if (Sheet() != nullptr) Sheet()->SetNextText("");
}

void CWizEditScriptArgs::Check() {
  if (Sheet() == nullptr) return;
  bool ok = returned_->currentIndex() >= 0;
  if (ok && state_.ReUse == 0) {
    if (host_->isEnabled() && host_->currentIndex() < 0 && host_->currentText().isEmpty()) ok = false;
    for (size_t i = 0; i < 6 && ok; ++i)
      if (args_[i]->isEnabled() && args_[i]->text().isEmpty() && labels_[i]->text().endsWith("*)")) ok = false;
  }
  ui::SendMsg(Sheet()->Window(), MsgWizardPageValid, static_cast<uintptr_t>(pageIndex()), ok ? 1 : 0);
}

int CWizEditScriptArgs::OnWizardNext() {
  state_.ReturnedArgument = std::atoi(s(returned_->currentText()).c_str());
  const int at = host_->findText(host_->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (at >= 0 && host_->itemData(at).isValid()) state_.SetHost(s(host_->itemData(at).toString()));
  else state_.SetHost(s(host_->currentText()));
  for (int i = 0; i < 6; ++i) state_.SetInArgument(i, s(args_[size_t(i)]->text()));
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
