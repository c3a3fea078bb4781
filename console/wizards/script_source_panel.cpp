#include "console/wizards/script_source_panel.h"

#include <algorithm>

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

#include "console/config/layout_file.h"
#include "console/grids/actions/avail_checks_grid.h"
#include "console/grids/grid_messages.h"
#include "console/helpers/script_files.h"
#include "console/messages/print_messages.h"
#include "console/wizards/page_helpers.h"
#include "console/wizards/wizard_view.h"
#include "core/app_state.h"
#include "platform/ui_text_room.h"
#include "platform/ui_wizard_sheet.h"

namespace wizards {

namespace ui = platform::ui;

std::string ScriptLanguageOfPath(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
  return folder.substr(folder.find_last_of('/') + 1);
}

ScriptSourcePanel::ScriptSourcePanel(ui::WizardPage *page, QGridLayout *l, int32_t printKind,
                                     std::function<void()> changed, std::function<void(bool)> ticked)
    : QObject(page),
      page_(page),
      layout_(l),
      printKind_(printKind),
      changed_(std::move(changed)),
      ticked_(std::move(ticked)) {
  existing_ = new QRadioButton("Use Existing Aquirer", page);
  existing_->setObjectName("1009");
  fresh_ = new QRadioButton("Create New Aquirer", page);
  fresh_->setObjectName("1010");
  auto *group = new QButtonGroup(page);
  group->addButton(existing_, 0);
  group->addButton(fresh_, 1);
  aquirers_ = new QComboBox(page);
  aquirers_->setObjectName("1012");
  aquirers_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  l->addWidget(existing_, 0, 0, 1, 3);
  l->addWidget(new QLabel("Aquirer's Primary", page), 1, 0);
  l->addWidget(aquirers_, 1, 1, 1, 2);
  l->addWidget(fresh_, 2, 0, 1, 3);
  scanning_ = new QLabel("\n\n\n\n\nScanning Scripts\nPlease Wait...", page);
  scanning_->setObjectName("1085");
  scanning_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  l->addWidget(scanning_, 3, 0, 1, 3);
  l->addWidget(new QLabel("New Script File", page), 4, 0);
  file_ = new QLineEdit(page);
  file_->setObjectName("1011");
  l->addWidget(file_, 4, 1);
  browse_ = new QPushButton("...", page);
  browse_->setObjectName("1013");
  l->addWidget(browse_, 4, 2);
  l->addWidget(new QLabel("Script Language", page), 5, 0);
  l->setRowStretch(3, 1);
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, [this] { Scan(); });
  for (QRadioButton *r : {existing_, fresh_})
    connect(r, &QRadioButton::clicked, this, [this] {
      Enable();
      notify();
    });
  connect(aquirers_, &QComboBox::currentIndexChanged, this, [this] { notify(); });
  connect(file_, &QLineEdit::textChanged, this, [this] { notify(); });
  connect(file_, &QLineEdit::editingFinished, this, [this] { notify(); });
  connect(browse_, &QPushButton::clicked, this, [this] {
    QFileDialog dialog(page_, "Open", file_->text());
    dialog.setNameFilters({"All (*)", "Text (*.TXT *.txt)"});
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      ui::SetFieldText(file_, dialog.selectedFiles().front());
    notify();
  });
  // The grid's tick changes (5654) and its print preview (7770).
  window_ = ui::registerWindow(page, [this](ui::WindowMessage &m) -> intptr_t {
    if (m.number() == console::gridmsg::MsgGridCheckChanged) {
      gridToggled(m.wParam() == 1);
    } else if (m.number() == console::gridmsg::MsgGridPrintPreview) {
      const ui::WindowHandle view = WizardViewWindow();
      if (ui::IsWindow(view)) ui::PostMsg(view, console::msg::MsgPrintPreview, window_, printKind_);
    }
    return 0;
  });
}

ScriptSourcePanel::~ScriptSourcePanel() { ui::unregisterWindow(window_); }

void ScriptSourcePanel::notify() {
  if (changed_) changed_();
}

void ScriptSourcePanel::makeLanguageBox(bool editable) {
  if (language_ != nullptr && languageEditable_ == editable) return;
  if (language_ != nullptr) {
    layout_->removeWidget(language_);
    delete language_;
  }
  language_ = new QComboBox(page_);
  language_->setObjectName("1015");
  language_->setEditable(editable);
  languageEditable_ = editable;
  layout_->addWidget(language_, 5, 1, 1, 2);
  connect(language_, &QComboBox::currentIndexChanged, this, [this] { notify(); });
  connect(language_, &QComboBox::editTextChanged, this, [this] { notify(); });
}

void ScriptSourcePanel::Show(const Shown &shown) {
  // Typed for a remote script (the agent may know languages this console
  // does not), a fixed list otherwise.
  makeLanguageBox(shown.Remote);
  if (language_->count() == 0) {
    std::vector<std::string> engines;
    console::ListScriptEngines(engines);
    for (const std::string &e : engines)
      if (e.find(".Encode") == std::string::npos && e.find("\"Signed") == std::string::npos)
        language_->insertItem(0, q(e));
    int at = -1;
    if (!shown.Language.empty())
      for (int i = 0; i < language_->count() && at < 0; ++i)
        if (language_->itemText(i).startsWith(q(shown.Language))) at = i;
    ui::SetComboIndex(language_, at);
    if (at < 0 && !shown.Language.empty() && language_->isEditable())
      ui::SetComboEditText(language_, q(shown.Language));
  }
  Enable();
  const bool rescan = gridMade_ && (scan_.BasicTest != shown.BasicTest || scan_.Alarm != shown.Alarm);
  if (!gridMade_ || rescan) {
    if (grid_ == nullptr) {
      grid_ = new console::CAvailChecksGrid(page_);
      grid_->setObjectName("4097");
      layout_->addWidget(grid_, 3, 0, 1, 3);
    } else {
      grid_->DeleteAllTreeItems();
      located_ = false;
    }
    grid_->hide();
    gridMade_ = true;
    scanned_ = false;
    scan_ = shown;
    grid_->SetTestScripts(shown.BasicTest != 0);
    grid_->setEnabled(!existing_->isChecked());
    timer_->start();
  }
}

void ScriptSourcePanel::Scan() {
  timer_->stop();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  scanning_->show();
  progress_ = new QProgressBar(page_);
  progress_->setObjectName("4097");
  const QRect r = scanning_->geometry();
  progress_->setGeometry(r.left() + 10, r.top() + 40, std::max(0, r.width() - 20), 16);
  progress_->show();
  grid_->ScanScripts(scan_.Alarm, false, false, false, progress_);
  delete progress_;
  progress_ = nullptr;
  scanning_->hide();
  grid_->show();
  if (!scan_.File.empty()) {
    std::string path = scan_.File;
    config::InsertHomePath(path, ktcore::state().homePath, 4096);
    if (grid_->CheckScriptByName(path)) located_ = true;
    else ui::SetFieldText(file_, q(scan_.File));
  }
  scanned_ = true;
  QApplication::restoreOverrideCursor();
  Enable();
  notify();
}

void ScriptSourcePanel::Enable() {
  const bool existing = existing_->isChecked();
  aquirers_->setEnabled(existing);
  if (grid_ != nullptr) grid_->setEnabled(!existing);
  const bool typed = !existing && !located_;
  file_->setEnabled(typed);
  browse_->setEnabled(typed);
  if (language_ != nullptr) language_->setEnabled(typed);
}

void ScriptSourcePanel::gridToggled(bool ticked) {
  located_ = ticked;
  if (ticked_) ticked_(ticked);
  Enable();
  notify();
}

bool ScriptSourcePanel::Complete() const {
  if (existing_->isChecked()) return aquirers_->currentIndex() >= 0;
  if (located_) return true;
  return !file_->text().isEmpty() && language_ != nullptr &&
         (language_->currentIndex() >= 0 || !language_->currentText().isEmpty());
}

void ScriptSourcePanel::NewScript(std::string &file, std::string &language) const {
  if (located_ && grid_ != nullptr && grid_->GetCheckedCount() > 0) {
    file = grid_->GetCheckedScriptPath(1).front();
    language = ScriptLanguageOfPath(file);
  } else {
    language = language_ != nullptr ? s(language_->currentText()) : std::string();
    file = s(file_->text());
  }
}

QFont ScriptSourcePanel::PrintFont() const { return grid_ != nullptr ? grid_->PrintFont() : page_->font(); }

int32_t ScriptSourcePanel::CountPrintLines(const QRect &rect) {
  return grid_ != nullptr ? grid_->CountPrintLines(rect) : 0;
}

void ScriptSourcePanel::PrintPage(QPainter &painter, const QRect &page, const console::PrintPageInfo &info) {
  if (grid_ != nullptr) grid_->PrintPage(painter, page, info);
}

void ScriptSourcePanel::EndPrinting() {
  // The sheet stays the modal window; the page takes the focus back.
  if (page_->Sheet() != nullptr) page_->Sheet()->activateWindow();
  page_->setFocus();
}

// --- script arguments ---------------------------------------------------------------------

ScriptArgsControls::ScriptArgsControls(QWidget *page, QGridLayout *l, const std::function<void()> &changed) {
  l->addWidget(new QLabel("Which of the Returned Args to use", page), 0, 0);
  Returned = new QComboBox(page);
  Returned->setObjectName("1029");
  l->addWidget(Returned, 0, 1);
  l->addWidget(new QLabel("Host", page), 1, 0);
  Host = new QComboBox(page);
  Host->setObjectName("1033");
  Host->setEditable(true);
  NoInlineCompletion(Host);
  Host->setInsertPolicy(QComboBox::NoInsert);
  l->addWidget(Host, 1, 1);
  const char *ids[6] = {"1036", "1030", "1032", "1031", "1034", "1035"};
  for (size_t i = 0; i < 6; ++i) {
    Labels[i] = new QLabel(q("ARGV" + std::to_string(i)), page);
    Labels[i]->setObjectName(q(std::to_string(1087 + i)));
    Args[i] = new QLineEdit(page);
    Args[i]->setObjectName(ids[i]);
    // The record's argument fields hold 254 characters.
    Args[i]->setMaxLength(254);
    l->addWidget(Labels[i], 2 + int(i), 0);
    l->addWidget(Args[i], 2 + int(i), 1);
    QObject::connect(Args[i], &QLineEdit::textChanged, page, changed);
  }
  l->setRowStretch(8, 1);
  QObject::connect(Returned, &QComboBox::currentIndexChanged, page, changed);
  QObject::connect(Host, &QComboBox::currentIndexChanged, page, changed);
  QObject::connect(Host, &QComboBox::editTextChanged, page, changed);
}

void ScriptArgsControls::Apply(const console::ScriptHeader &header, bool editable,
                               const std::array<std::string, 6> &fixed) {
  for (size_t i = 0; i < 6; ++i) {
    const std::string argv = "ARGV" + std::to_string(i);
    Labels[i]->setText(q(argv));
    if (!editable) ui::SetFieldText(Args[i], q(fixed[i]));
    Args[i]->setEnabled(editable);
    if (header.Description.empty()) continue;
    if (i >= header.InArgs.size()) {
      Args[i]->clear();
      Args[i]->setEnabled(false);
      continue;
    }
    const std::string &name = header.InArgs[i];
    Labels[i]->setText(q(argv + " (" + name + ")"));
    if (name.size() >= 2 && name.front() == '<' && name.back() == '>') {
      ui::SetFieldText(Args[i], q(name));
      Args[i]->setEnabled(false);
    }
  }
}

bool ScriptArgsControls::RequiredFilled() const {
  for (size_t i = 0; i < 6; ++i)
    if (Args[i]->isEnabled() && Args[i]->text().isEmpty() && Labels[i]->text().endsWith("*)")) return false;
  return true;
}

}  // namespace wizards
