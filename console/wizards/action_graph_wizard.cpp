#include "console/wizards/action_graph_wizard.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <cstdio>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "console/canvas/canvas_state.h"
#include "console/canvas/html_editor.h"
#include "console/canvas/workspace.h"
#include "console/config/action_store.h"
#include "platform/registry_edits.h"
#include "console/config/front_end_actions.h"
#include "console/grids/actions/action_images.h"
#include "console/grids/grid_editors.h"
#include "console/grids/super_grid_ctrl.h"
#include "core/app_state.h"
#include "platform/layout.h"
#include "platform/ui_message_box.h"
#include "platform/ui_text_room.h"

namespace console {

namespace ui = platform::ui;

namespace {

constexpr const char *kLinesHelp =
    "You must select the points that will make up the Action Line/s on the Workspace.<br><br>Use the <font "
    "color=red>mouse</font> to click on the points that make up the Line/s.<br>The <font color=blue>delete</font> key "
    "will remove the last point.<br>The <font color=blue>arrow</font> keys will modify the last point.<br><font "
    "color=blue>Any other</font> key will bring you back to Action Wizard.<br><br>The Action Wizard and Action "
    "Managers will hide during this time. ";

constexpr uint32_t kDefaultColours[4] = {kDefaultOkColour, kDefaultWarningColour, kDefaultCriticalColour,
                                         kDefaultUnknownColour};

// A page's four colour buttons in a grid: labels "<cond> <what> Color".
void addColourRows(QGridLayout *layout, int firstRow, const char *what, ColourButton *(&buttons)[4],
                   const int (&ids)[4]) {
  static const char *conditions[4] = {"OK", "Warning", "Critical", "Unknown"};
  for (int i = 0; i < 4; ++i) {
    buttons[i] = new ColourButton(std::to_string(ids[i]).c_str());
    layout->addWidget(new QLabel(QString("%1 %2 Color").arg(conditions[i], what)), firstRow + i, 0);
    layout->addWidget(buttons[i], firstRow + i, 1, Qt::AlignLeft);
  }
}

}  // namespace

// --- colour button ---------------------------------------------------------------------------

ColourButton::ColourButton(const char *name, bool allowNone) : allowNone_(allowNone) {
  setObjectName(name);
  setFixedSize(60, 22);
  connect(this, &QToolButton::clicked, this, [this] { showPalette(); });
}

void ColourButton::SetColour(uint32_t colour) {
  colour_ = colour;
  update();
}

void ColourButton::showPalette() {
  QMenu palette(this);
  palette.setObjectName("colourPalette");
  if (allowNone_) palette.addAction("No Color")->setData(static_cast<qulonglong>(config::kNoColor));
  for (uint32_t c : CColorPickerGrid::PaletteColours()) {
    QPixmap swatch(14, 14);
    swatch.fill(ColorRefToQColor(c));
    palette.addAction(QIcon(swatch), QString("#%1").arg(c, 6, 16, QChar('0')))->setData(static_cast<qulonglong>(c));
  }
  if (QAction *chosen = palette.exec(mapToGlobal(QPoint(0, height()))))
    SetColour(static_cast<uint32_t>(chosen->data().toULongLong()));
}

void ColourButton::paintEvent(QPaintEvent *event) {
  QToolButton::paintEvent(event);
  QPainter p(this);
  const QRect swatch = rect().adjusted(5, 4, -5, -4);
  p.fillRect(swatch, Qt::black);
  if (colour_ != config::kNoColor) p.fillRect(swatch.adjusted(1, 1, -1, -1), ColorRefToQColor(colour_));
}

// --- type page ---------------------------------------------------------------------------------

CWizActionGraph::CWizActionGraph(CWizActionGraphEdit &sheet)
    : WizardPage("Select the Front-End Action you wish to Create", ""), sheet_(sheet) {
  setObjectName("CWizActionGraph");
  auto *layout = new QGridLayout(this);
  name_ = new QLineEdit;
  name_->setObjectName("1005");
  name_->setMaxLength(255);
  layout->addWidget(new QLabel("Front-End Action Name"), 0, 0);
  layout->addWidget(name_, 0, 1);
  list_ = new QTreeWidget;
  list_->setObjectName("1002");
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setHeaderLabels({"", "Type", "Description"});
  list_->header()->setSectionsClickable(false);
  list_->setColumnWidth(0, 25);
  list_->setColumnWidth(1, 80);
  list_->setColumnWidth(2, 165);
  list_->setIconSize(QSize(16, 16));
  layout->addWidget(new QLabel("Front-End Action Type"), 1, 0, Qt::AlignTop);
  layout->addWidget(list_, 1, 1);
  layout->setRowStretch(1, 1);
  const struct {
    const char *type, *description;
    int image;
  } rows[] = {{"Lines", "Static Joined Lines", kImgLines},
              {"Host Circle", "Circles Around the Device", kImgHostCircle},
              {"Sound", "Play Wave files", kImgSound},
              {"Text", "Static Text", kImgText}};
  for (const auto &r : rows) {
    auto *item = new QTreeWidgetItem(list_, {"", r.type, r.description});
    item->setIcon(0, QIcon(ActionImages()[static_cast<size_t>(r.image)]));
  }
  if (const config::NotificGraphicEntry *e = sheet.Entry()) {
    ui::SetFieldText(name_, QString::fromStdString(e->Name));
    if (e->Type >= 0 && e->Type < list_->topLevelItemCount()) list_->topLevelItem(e->Type)->setSelected(true);
  }
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { Validate(); });
  connect(list_, &QTreeWidget::itemClicked, this, [this] { Validate(); });
}

std::string CWizActionGraph::SelectedType() const {
  const QList<QTreeWidgetItem *> selected = list_->selectedItems();
  return selected.isEmpty() ? std::string() : selected.front()->text(1).toStdString();
}

void CWizActionGraph::Validate() {
  ui::PostMsg(sheet_.Window(), ui::MsgWizardEnableNext, 1, SelectedType().empty() ? 0 : 1);
}

void CWizActionGraph::OnSetActive() {
  sheet_.BackButton()->setEnabled(false);
  sheet_.SetNextText("Next");
  Validate();
}

int CWizActionGraph::OnWizardNext() {
  // Lines is the next page; the others lie beyond it.
  const std::string type = SelectedType();
  if (type == "Host Circle") return 2;
  if (type == "Sound") return 3;
  if (type == "Text") return 4;
  return type == "Lines" ? 1 : 0;
}

// --- lines page --------------------------------------------------------------------------------

WizActionGraphLines::WizActionGraphLines(CWizActionGraphEdit &sheet)
    : WizardPage("Setting for Lines Front-End Action", ""), sheet_(sheet) {
  setObjectName("WizActionGraphLines");
  auto *layout = new QGridLayout(this);
  select_ = new QPushButton("Select Points");
  select_->setObjectName("1003");
  layout->addWidget(select_, 0, 0);
  count_ = new QLineEdit;
  count_->setObjectName("1005");
  count_->setReadOnly(true);
  count_->setAlignment(Qt::AlignCenter);
  count_->setFixedWidth(60);
  auto *countRow = new QHBoxLayout;
  countRow->addWidget(new QLabel("Number of Points"));
  countRow->addWidget(count_);
  countRow->addStretch(1);
  layout->addLayout(countRow, 0, 1);
  addColourRows(layout, 1, "Line", colours_, {1004, 1006, 1007, 1008});
  layout->setRowStretch(5, 1);
  layout->setColumnStretch(1, 1);

  config::PickedPointList &shared = canvas::ProcessCanvasState().Insert.Picked;
  const config::NotificGraphicEntry *e = sheet.Entry();
  const auto *lines = e != nullptr && e->Type == config::kFrontEndLines ? std::get_if<config::LinesAction>(&e->Data)
                                                                         : nullptr;
  if (lines != nullptr) {
    const uint32_t c[4] = {lines->OkColor, lines->WarningColor, lines->CriticalColor, lines->UnknownColor};
    for (int i = 0; i < 4; ++i) colours_[i]->SetColour(c[i]);
    points_ = lines->Points;
    workspace_ = e->Workspace;
    shared.Points = lines->Points;
    shared.Owner = e->Workspace;
  } else {
    for (int i = 0; i < 4; ++i) colours_[i]->SetColour(kDefaultColours[i]);
    shared.Points.clear();
    shared.Owner = -1;
  }
  ui::SetFieldText(count_, QString::number(points_.size()));
  window_ = ui::registerWindow(this);
  connect(select_, &QPushButton::clicked, this, [this] { StartPicking(); });
}

WizActionGraphLines::~WizActionGraphLines() {
  canvas::CanvasState &state = canvas::ProcessCanvasState();
  if (state.PickRequester == window_) {
    state.PickRequester = 0;
    if (state.Insert.Active && state.Insert.Kind == config::InsertKind::PickPoint) state.Insert.Active = false;
  }
  state.Insert.Picked.Points.clear();
  state.Insert.Picked.Owner = -1;
  ui::unregisterWindow(window_);
}

void WizActionGraphLines::OnSetActive() {
  sheet_.BackButton()->setEnabled(true);
  sheet_.SetNextText("Finished");
  takeOverPicked();
}

void WizActionGraphLines::takeOverPicked() {
  const config::PickedPointList &shared = canvas::ProcessCanvasState().Insert.Picked;
  // Picking nothing (or deleting every point) keeps the points there were.
  if (!shared.Points.empty()) {
    points_ = shared.Points;
    workspace_ = shared.Owner;
  }
  ui::SetFieldText(count_, QString::number(points_.size()));
}

void WizActionGraphLines::showEvent(QShowEvent *event) {
  WizardPage::showEvent(event);
  if (sheet_.ActiveIndex() != Index()) return;
  takeOverPicked();
  // Back from picking: the owner's dialog shows again (the sheet, its
  // child window, stays above it) once the view has shown the sheet.
  QTimer::singleShot(0, &sheet_, [sheet = &sheet_] {
    if (QWidget *dialog = sheet->OwnerDialog()) {
      dialog->setEnabled(true);
      if (!dialog->isVisible()) dialog->show();
    }
    sheet->setEnabled(true);
    sheet->raise();
    sheet->activateWindow();
  });
}

void WizActionGraphLines::StartPicking() {
  ui::MessageBoxOptions box;
  box.owner = this;
  box.caption = "Key Info";
  box.text = kLinesHelp;
  box.style = ui::MB_OKCANCEL | ui::MB_ICONINFORMATION;
  box.html = true;
  if (ui::AskWithDoNotAsk("MsgBoxActionLinesHelp", box, ui::DoNotAsk::SuppressOnly) != ui::IDOK) return;
  config::WorkspaceTable &ws = config::Model().Workspaces;
  CWorkspace *canvas = ws.ShownCanvas;
  if (canvas == nullptr) return;
  canvas::CanvasState &state = canvas::ProcessCanvasState();
  config::PickedPointList &shared = state.Insert.Picked;
  // Points of another workspace are not continued here.
  if (shared.Owner != ws.ShownNumber) {
    shared.Points.clear();
    shared.Owner = ws.ShownNumber;
  }
  state.PickRequester = window_;
  hide();
  sheet_.hide();
  if (QWidget *dialog = sheet_.OwnerDialog()) dialog->hide();
  canvas->BeginInsert(config::InsertKind::PickPoint);
  if (QWidget *frame = canvas->window()) {
    frame->setEnabled(true);
    frame->activateWindow();
  }
  canvas->repaint();
  canvas->setFocus(Qt::OtherFocusReason);
}

int WizActionGraphLines::OnWizardNext() {
  if (ui::SendMsg(sheet_.Window(), MsgFrontEndActionStore, 0, 0) != 0) sheet_.accept();
  return 0;
}

// --- host circle page ----------------------------------------------------------------------------

WizActionGraphHostCircle::WizActionGraphHostCircle(CWizActionGraphEdit &sheet)
    : WizardPage("Setting for Host Circle Front-End Action", ""), sheet_(sheet) {
  setObjectName("WizActionGraphHostCircle");
  auto *layout = new QGridLayout(this);
  addColourRows(layout, 0, "Circle", colours_, {1139, 1140, 1141, 1142});
  layout->setRowStretch(4, 1);
  layout->setColumnStretch(1, 1);
  const config::NotificGraphicEntry *e = sheet.Entry();
  const auto *circle = e != nullptr && e->Type == config::kFrontEndHostCircle
                           ? std::get_if<config::HostCircleAction>(&e->Data)
                           : nullptr;
  if (circle != nullptr) {
    const uint32_t c[4] = {circle->OkColor, circle->WarningColor, circle->CriticalColor, circle->UnknownColor};
    for (int i = 0; i < 4; ++i) colours_[i]->SetColour(c[i]);
  } else {
    for (int i = 0; i < 4; ++i) colours_[i]->SetColour(kDefaultColours[i]);
  }
}

void WizActionGraphHostCircle::OnSetActive() {
  sheet_.BackButton()->setEnabled(true);
  sheet_.SetNextText("Finished");
}

int WizActionGraphHostCircle::OnWizardNext() {
  if (ui::SendMsg(sheet_.Window(), MsgFrontEndActionStore, 0, 0) != 0) sheet_.accept();
  return 0;
}

// --- sound page ----------------------------------------------------------------------------------

WizActionGraphSound::WizActionGraphSound(CWizActionGraphEdit &sheet)
    : WizardPage("Setting for Sound Front-End Action", ""), sheet_(sheet) {
  setObjectName("WizActionGraphSound");
  auto *layout = new QGridLayout(this);
  static const char *labels[4] = {"OK Sound", "Warning Sound", "Critical Sound", "Unknown Sound"};
  const config::NotificGraphicEntry *e = sheet.Entry();
  const auto *sound =
      e != nullptr && e->Type == config::kFrontEndSound ? std::get_if<config::SoundAction>(&e->Data) : nullptr;
  const std::string current[4] = {sound ? sound->OkSnd : "", sound ? sound->WarningSnd : "",
                                  sound ? sound->CriticalSnd : "", sound ? sound->UnknownSnd : ""};
  for (int i = 0; i < 4; ++i) {
    boxes_[i] = new QComboBox;
    boxes_[i]->setObjectName(std::to_string(1016 + i).c_str());
    boxes_[i]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    layout->addWidget(new QLabel(labels[i]), i, 0);
    layout->addWidget(boxes_[i], i, 1);
    fill(i, current[i]);
    connect(boxes_[i], &QComboBox::activated, this, [this, i] { chosen(i); });
  }
  layout->setRowStretch(4, 1);
  layout->setColumnStretch(1, 1);
}

void WizActionGraphSound::fill(int condition, const std::string &current) {
  QComboBox *box = boxes_[condition];
  box->clear();
  box->addItem("{none}");
  box->addItem("{browse}");
  // The files of the condition's folder, as "<folder>/<file>" (relative to
  // Web/AlarmSounds), in name order: the shipped sounds and the operator's
  // of the home folder, a name once (the player takes the operator's file
  // of a name first).
  QStringList files;
  for (const std::string &f : platform::paths::homeAndShippedNames(
           ktcore::state().homePath, std::string("Web/AlarmSounds/") + kFolders[condition], false))
    files.append(QString::fromStdString(f));
  std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  for (const QString &f : files) box->addItem(QString(kFolders[condition]) + "/" + f);
  int at = 0;
  if (!current.empty()) {
    at = box->findText(QString::fromStdString(current));
    if (at < 0) {
      box->addItem(QString::fromStdString(current));
      at = box->count() - 1;
    }
  }
  box->setCurrentIndex(at);
  remembered_[condition] = at;
}

void WizActionGraphSound::chosen(int condition) {
  QComboBox *box = boxes_[condition];
  if (browsing_) return;
  if (box->currentText() != "{browse}") {
    remembered_[condition] = box->currentIndex();
    return;
  }
  browsing_ = true;
  // Start at the condition's sound of the action when it has one, else in
  // the condition's folder.
  std::string start = ktcore::state().homePath + "Web/AlarmSounds/" + kFolders[condition];
  const config::NotificGraphicEntry *e = sheet_.Entry();
  if (const auto *s = e != nullptr && e->Type == config::kFrontEndSound ? std::get_if<config::SoundAction>(&e->Data)
                                                                         : nullptr) {
    const std::string names[4] = {s->OkSnd, s->WarningSnd, s->CriticalSnd, s->UnknownSnd};
    const std::string &name = names[condition];
    if (!name.empty()) start = name.front() == '/' ? name : ktcore::state().homePath + "Web/AlarmSounds/" + name;
  }
  const QString file = QFileDialog::getOpenFileName(this, "Open", QString::fromStdString(start), "Wave Files (*.wav)");
  if (!file.isEmpty()) {
    box->addItem(file);
    box->setCurrentIndex(box->count() - 1);
    remembered_[condition] = box->currentIndex();
  } else {
    box->setCurrentIndex(remembered_[condition]);
  }
  box->setFocus();
  browsing_ = false;
}

std::string WizActionGraphSound::SoundOf(const QComboBox *box) {
  if (box->currentIndex() < 0) return {};
  const std::string text = box->currentText().toStdString();
  if (text == "{none}" || text == "{browse}") return {};
  return text;
}

void WizActionGraphSound::OnSetActive() {
  sheet_.BackButton()->setEnabled(true);
  sheet_.SetNextText("Finished");
}

int WizActionGraphSound::OnWizardNext() {
  if (ui::SendMsg(sheet_.Window(), MsgFrontEndActionStore, 0, 0) != 0) sheet_.accept();
  return 0;
}


// --- text page -----------------------------------------------------------------------------------

namespace {

constexpr const char *kTextHelp =
    "You must select the Rectangle that will contain the Text on the Workspace.<br>Press any key to return to the "
    "Wizard.<BR>";
// The page's condition order (Ok, Warning, Critical, Unknown) in the stored
// order of a text action's blocks.
constexpr int kStoredState[4] = {config::kStateOk, config::kStateWarning, config::kStateCritical,
                                 config::kStateUnknown};

const canvas::CanvasSettings *shownSettings() {
  CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
  return canvas != nullptr ? &canvas->CanvasSettings() : nullptr;
}

}  // namespace

CWizActionGraphText::CWizActionGraphText(CWizActionGraphEdit &sheet)
    : WizardPage("Setting for Text Front-End Action", ""), sheet_(sheet) {
  setObjectName("CWizActionGraphText");
  auto *layout = new QGridLayout(this);
  select_ = new QPushButton("Select Rect");
  select_->setObjectName("1003");
  layout->addWidget(new QLabel("Location"), 0, 0);
  layout->addWidget(select_, 0, 1);
  state_ = new QComboBox;
  state_->setObjectName("1016");
  state_->addItems({"Ok", "Warning", "Critical", "Unknown"});
  layout->addWidget(new QLabel("State"), 0, 2);
  layout->addWidget(state_, 0, 3);
  align_ = new QComboBox;
  align_->setObjectName("1017");
  align_->addItems({"Center", "Left", "Right"});
  layout->addWidget(new QLabel("Align"), 1, 0);
  layout->addWidget(align_, 1, 1);
  hide_ = new QCheckBox("Hide");
  hide_->setObjectName("1146");
  layout->addWidget(hide_, 1, 3);
  back_ = new ColourButton("1004");
  border_ = new ColourButton("1005", true);
  layout->addWidget(new QLabel("Back"), 2, 0);
  layout->addWidget(back_, 2, 1);
  layout->addWidget(new QLabel("Border"), 2, 2);
  layout->addWidget(border_, 2, 3);
  // The formatting row: bold, italic, underline, font, size, font colour.
  auto *format = new QHBoxLayout;
  const char *names[3] = {"Bold", "Italic", "Underline"};
  const char *marks[3] = {"B", "I", "U"};
  for (int i = 0; i < 3; ++i) {
    styles_[i] = new QToolButton;
    styles_[i]->setObjectName(names[i]);
    styles_[i]->setText(marks[i]);
    styles_[i]->setToolTip(names[i]);
    styles_[i]->setCheckable(true);
    styles_[i]->setAutoRaise(true);
    QFont f = styles_[i]->font();
    f.setBold(i == 0);
    f.setItalic(i == 1);
    f.setUnderline(i == 2);
    styles_[i]->setFont(f);
    format->addWidget(styles_[i]);
  }
  font_ = new QComboBox;
  font_->setObjectName("1018");
  font_->setToolTip("Font");
  size_ = new QComboBox;
  size_->setObjectName("1019");
  size_->setToolTip("Font Size");
  fontColour_ = new ColourButton("1007");
  fontColour_->setToolTip("Font Color");
  format->addWidget(font_, 1);
  format->addWidget(size_);
  format->addWidget(fontColour_);
  layout->addLayout(format, 3, 0, 1, 4);
  preview_ = new QGroupBox;
  preview_->setObjectName("1144");
  preview_->setMinimumSize(300, 120);
  layout->addWidget(preview_, 4, 0, 1, 4);
  layout->setRowStretch(4, 1);

  std::vector<std::string> faces = config::Model().FontNameList;
  if (faces.empty())
    for (const QString &f : QFontDatabase::families()) faces.push_back(f.toStdString());
  for (const std::string &f : faces) font_->addItem(QString::fromStdString(f));
  for (int n : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}) size_->addItem(QString::number(n));

  // The condition to start on: a text row's, else Ok.
  const int byCondition[4] = {0, 2, 1, 3};  // sheet condition 0 Ok, 1 Critical, 2 Warning, 3 Unknown
  const int condition = sheet.Condition();
  state_->setCurrentIndex(condition >= 0 && condition < 4 ? byCondition[condition] : 0);

  const canvas::CanvasSettings *settings = shownSettings();
  const std::string face = settings != nullptr ? settings->DefaultTextFont : std::string();
  if (int at = font_->findText(QString::fromStdString(face)); at >= 0) font_->setCurrentIndex(at);
  const int size = settings != nullptr ? settings->DefaultTextSize : 14;
  if (int at = size_->findText(QString::number(size)); at >= 0) size_->setCurrentIndex(at);
  else ui::SetComboEditText(size_, QString::number(size));
  fontColour_->SetColour(settings != nullptr ? settings->DefaultTextColor : 0);

  const config::NotificGraphicEntry *e = sheet.Entry();
  const auto *text =
      e != nullptr && e->Type == config::kFrontEndText ? std::get_if<config::TextAction>(&e->Data) : nullptr;
  if (text != nullptr) {
    rect_ = text->Rect;
    for (int i = 0; i < 4; ++i) blocks_[i] = text->States[static_cast<size_t>(kStoredState[i])];
  } else {
    for (config::TextState &b : blocks_) {
      b.Align = static_cast<uint8_t>(settings != nullptr ? settings->DefaultTextAlignment & 3 : 0);
      b.BorderColor = settings != nullptr && settings->DefaultTextHasBorder ? settings->DefaultTextBorderColor
                                                                           : config::kNoColor;
      b.FillColor = settings != nullptr ? settings->DefaultTextFillColor : 0xFFFFFF;
      b.Hide = 0;
    }
  }
  window_ = ui::registerWindow(this);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { updateStyleButtons(); });
  connect(select_, &QPushButton::clicked, this, [this] { StartPicking(); });
  connect(state_, &QComboBox::currentIndexChanged, this, [this](int i) { load(i); });
  connect(align_, &QComboBox::currentIndexChanged, this, [this] { styleEditor(); });
  connect(back_, &QToolButton::clicked, this, [this] { styleEditor(); });
  connect(border_, &QToolButton::clicked, this, [this] { styleEditor(); });
  connect(hide_, &QCheckBox::toggled, this, [this](bool hidden) {
    if (editor_ != nullptr) editor_->setVisible(!hidden);
    updateEnabled();
  });
  connect(fontColour_, &QToolButton::clicked, this, [this] {
    if (editor_ == nullptr) return;
    const uint32_t c = fontColour_->Colour();
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    editor_->ApplyFontAttribute(canvas::FontAttribute::Colour, hex);
  });
  connect(font_, &QComboBox::activated, this, [this] {
    if (editor_ != nullptr)
      editor_->ApplyFontAttribute(canvas::FontAttribute::Face, "\"" + font_->currentText().toStdString() + "\"");
  });
  connect(size_, &QComboBox::activated, this, [this] {
    if (editor_ != nullptr) editor_->ApplyFontAttribute(canvas::FontAttribute::Size, size_->currentText().toStdString());
  });
  connect(styles_[0], &QToolButton::clicked, this, [this] { if (editor_) editor_->ToggleBold(); updateStyleButtons(); });
  connect(styles_[1], &QToolButton::clicked, this, [this] { if (editor_) editor_->ToggleItalic(); updateStyleButtons(); });
  connect(styles_[2], &QToolButton::clicked, this, [this] { if (editor_) editor_->ToggleUnderline(); updateStyleButtons(); });
  showBlock();
}

CWizActionGraphText::~CWizActionGraphText() {
  delete editor_;  // never stored: the editor's text lives in the blocks
  canvas::CanvasState &state = canvas::ProcessCanvasState();
  if (state.PickRequester == window_) state.PickRequester = 0;
  ui::unregisterWindow(window_);
}

void CWizActionGraphText::OnSetActive() {
  sheet_.BackButton()->setEnabled(true);
  sheet_.SetNextText("Finished");
}

void CWizActionGraphText::showEvent(QShowEvent *event) {
  WizardPage::showEvent(event);
  if (sheet_.ActiveIndex() == Index()) shown();
}

void CWizActionGraphText::hideEvent(QHideEvent *event) {
  WizardPage::hideEvent(event);
  timer_->stop();
}

void CWizActionGraphText::shown() {
  // Back from picking: the rectangle just dragged.
  canvas::CanvasState &state = canvas::ProcessCanvasState();
  if (state.PickRequester == window_) {
    const config::ElementRect &picked = state.Insert.PickedRect;
    if (picked.Right > picked.Left && picked.Bottom > picked.Top) rect_ = picked;
    state.PickRequester = 0;
    QTimer::singleShot(0, &sheet_, [sheet = &sheet_] {
      if (QWidget *dialog = sheet->OwnerDialog()) {
        dialog->setEnabled(true);
        if (!dialog->isVisible()) dialog->show();
      }
      sheet->raise();
      sheet->activateWindow();
    });
  }
  if (rect_.Right > rect_.Left && rect_.Bottom > rect_.Top) {
    // A rectangle larger than the preview is stored shrunk to fit it.
    const QRect box = preview_->contentsRect();
    if (rect_.Right - rect_.Left > box.width()) rect_.Right = rect_.Left + box.width() - 2;
    if (rect_.Bottom - rect_.Top > box.height()) rect_.Bottom = rect_.Top + box.height() - 2;
    const int w = rect_.Right - rect_.Left, h = rect_.Bottom - rect_.Top;
    const QRect at(box.center().x() - w / 2, box.center().y() - h / 2, w, h);
    if (editor_ == nullptr) {
      if (scratch_.Elements.SlotCount() == 0 || scratch_.Elements.Slot(0) == nullptr) scratch_.Elements.AllocElementSlot();
      config::ElementSlot *slot = scratch_.Elements.Slot(0);
      slot->Type = config::kElementText;
      slot->Rect = {0, 0, w, h};
      slot->DetailText.clear();
      slot->FillColor = 0xFFFFFF;
      slot->SubType = 0;
      editor_ = new CHtmlEditor(preview_, scratch_, 0, at, 1.0f, font_->currentText().toStdString(),
                                size_->currentText().toInt(), 0x808080, scratchState_);
      showBlock();
    } else {
      scratch_.Elements.Slot(0)->Rect = {0, 0, w, h};
      editor_->setGeometry(at);
    }
    editor_->setFocus();
  }
  timer_->start(500);
  updateEnabled();
}

void CWizActionGraphText::SaveShown() {
  if (shownCondition_ < 0) return;
  config::TextState &b = blocks_[shownCondition_];
  b.Align = static_cast<uint8_t>(align_->currentIndex() < 0 ? 0 : align_->currentIndex());
  b.FillColor = back_->Colour();
  b.BorderColor = border_->Colour();
  b.Hide = hide_->isChecked() ? 1 : 0;
  if (editor_ != nullptr) b.Text = editor_->Text();
}

void CWizActionGraphText::load(int condition) {
  SaveShown();
  (void)condition;
  showBlock();
}

void CWizActionGraphText::showBlock() {
  shownCondition_ = state_->currentIndex();
  if (shownCondition_ < 0) return;
  const config::TextState &b = blocks_[shownCondition_];
  const QSignalBlocker a(align_), h(hide_);
  back_->SetColour(b.FillColor);
  border_->SetColour(b.BorderColor);
  align_->setCurrentIndex(b.Align <= 2 ? b.Align : 0);
  hide_->setChecked(b.Hide != 0);
  if (editor_ != nullptr) {
    editor_->Edit() = canvas::HtmlEditText(b.Text);
    styleEditor();
    editor_->setVisible(b.Hide == 0);
  }
  updateEnabled();
}

void CWizActionGraphText::styleEditor() {
  if (editor_ == nullptr) return;
  config::ElementSlot *slot = scratch_.Elements.Slot(0);
  slot->FillColor = back_->Colour();
  slot->Color = border_->Colour() == config::kNoColor ? 0 : border_->Colour();
  slot->SubType = static_cast<uint8_t>((align_->currentIndex() < 0 ? 0 : align_->currentIndex()) |
                                       (border_->Colour() != config::kNoColor ? 4 : 0));
  editor_->ApplyFontAttribute(canvas::FontAttribute::Size, size_->currentText().toStdString());
  editor_->update();
}

void CWizActionGraphText::updateEnabled() {
  const bool editor = editor_ != nullptr;
  const bool formatting = editor && !hide_->isChecked();
  state_->setEnabled(editor);
  hide_->setEnabled(editor);
  for (QWidget *w : std::initializer_list<QWidget *>{back_, border_, fontColour_, align_, font_, size_, styles_[0],
                                                      styles_[1], styles_[2]})
    w->setEnabled(formatting);
  updateStyleButtons();
}

void CWizActionGraphText::updateStyleButtons() {
  if (editor_ == nullptr) return;
  const canvas::HtmlEditText &edit = editor_->Edit();
  const int32_t bits = edit.Empty() ? edit.PendingStyles : editor_->Reported().ReportedStyles;
  for (int i = 0; i < 3; ++i) styles_[i]->setChecked((bits & (1 << i)) != 0);
}

void CWizActionGraphText::StartPicking() {
  ui::MessageBoxOptions box;
  box.owner = this;
  box.caption = "Key Info";
  box.text = kTextHelp;
  box.style = ui::MB_OKCANCEL | ui::MB_ICONINFORMATION;
  box.html = true;
  if (ui::AskWithDoNotAsk("MsgBoxActionTextHelp", box, ui::DoNotAsk::SuppressOnly) != ui::IDOK) return;
  CWorkspace *canvas = config::Model().Workspaces.ShownCanvas;
  if (canvas == nullptr) return;
  SaveShown();
  canvas::CanvasState &state = canvas::ProcessCanvasState();
  state.Insert.Picked.Points.clear();
  state.PickRequester = window_;
  hide();
  sheet_.hide();
  if (QWidget *dialog = sheet_.OwnerDialog()) dialog->hide();
  canvas->BeginInsert(config::InsertKind::PickRect);
  if (QWidget *frame = canvas->window()) {
    frame->setEnabled(true);
    frame->activateWindow();
  }
  canvas->repaint();
  canvas->setFocus(Qt::OtherFocusReason);
}

int CWizActionGraphText::OnWizardNext() {
  SaveShown();
  if (ui::SendMsg(sheet_.Window(), MsgFrontEndActionStore, 0, 0) == 0) return 0;
  delete editor_;
  editor_ = nullptr;
  sheet_.accept();
  return 0;
}

// --- sheet -----------------------------------------------------------------------------------------

CWizActionGraphEdit::CWizActionGraphEdit(const std::string &caption, QWidget *owner, int firstPage, int32_t index,
                                         int32_t condition)
    : WizardSheet(owner), owner_(owner), index_(index), condition_(condition), firstPage_(firstPage) {
  setObjectName("CWizActionGraphEdit");
  SetTitle(caption);
  resize(460, 360);
  canvas::ProcessCanvasState().Insert.Picked.Points.clear();
  type_ = new CWizActionGraph(*this);
  lines_ = new WizActionGraphLines(*this);
  circle_ = new WizActionGraphHostCircle(*this);
  sound_ = new WizActionGraphSound(*this);
  text_ = new CWizActionGraphText(*this);
  AddPage(type_);
  AddPage(lines_);
  AddPage(circle_);
  AddPage(sound_);
  AddPage(text_);
  // A text action opened for one condition's row starts on the text page.
  if (const config::NotificGraphicEntry *e = Entry(); e != nullptr && condition >= 0 && e->Type == config::kFrontEndText)
    firstPage_ = 4;
}

config::NotificGraphicEntry *CWizActionGraphEdit::Entry() const {
  auto &entries = config::Model().NotificGraphics.Entries;
  return index_ >= 0 && index_ < static_cast<int32_t>(entries.size()) ? &entries[static_cast<size_t>(index_)]
                                                                      : nullptr;
}

QWidget *CWizActionGraphEdit::OwnerDialog() const {
  // Only a dialog of its own hides: never the main window with the canvas.
  QWidget *w = owner_ != nullptr ? owner_->window() : nullptr;
  return qobject_cast<QDialog *>(w) != nullptr ? w : nullptr;
}

bool CWizActionGraphEdit::Store() {
  config::NotificGraphicEntry *e = Entry();
  if (e == nullptr) return false;
  const config::NotificGraphicEntry before = *e;
  const std::string type = type_->SelectedType();
  e->Name = type_->NameEdit()->text().toStdString();
  e->Data = std::monostate{};
  if (type == "Lines") {
    config::LinesAction a;
    a.Points = lines_->Points();
    a.OkColor = lines_->Colour(0)->Colour();
    a.WarningColor = lines_->Colour(1)->Colour();
    a.CriticalColor = lines_->Colour(2)->Colour();
    a.UnknownColor = lines_->Colour(3)->Colour();
    e->Type = config::kFrontEndLines;
    e->Workspace = lines_->Workspace();
    e->Data = std::move(a);
  } else if (type == "Host Circle") {
    config::HostCircleAction a;
    a.OkColor = circle_->Colour(0)->Colour();
    a.WarningColor = circle_->Colour(1)->Colour();
    a.CriticalColor = circle_->Colour(2)->Colour();
    a.UnknownColor = circle_->Colour(3)->Colour();
    e->Type = config::kFrontEndHostCircle;
    e->Workspace = -1;
    e->Data = a;
  } else if (type == "Sound") {
    config::SoundAction a;
    a.OkSnd = WizActionGraphSound::SoundOf(sound_->Box(0));
    a.WarningSnd = WizActionGraphSound::SoundOf(sound_->Box(1));
    a.CriticalSnd = WizActionGraphSound::SoundOf(sound_->Box(2));
    a.UnknownSnd = WizActionGraphSound::SoundOf(sound_->Box(3));
    e->Type = config::kFrontEndSound;
    e->Workspace = -1;
    e->Data = std::move(a);
  } else if (type == "Text") {
    config::TextAction a;
    a.Rect = text_->Rect();
    for (int i = 0; i < 4; ++i) a.States[static_cast<size_t>(kStoredState[i])] = text_->Block(i);
    e->Type = config::kFrontEndText;
    e->Workspace = -1;
    e->Data = std::move(a);
  }
  // The action listed under its id and its values are one person's edit,
  // stored whole or not at all (a new action is listed by its first store).
  const std::string what = "The front-end action \"" + e->Name + "\"";
  bool stored = false;
  platform::registry::EditRefusal refusal;
  {
    platform::registry::EditScope edit(what);
    if (!config::AddNotificGraphicId(e->Id) || config::WriteNotificGraphic(e->Id, *e) != 0)
      refusal = platform::registry::LastWriteRefusal(what);  // given up: nothing of it is stored
    else if (edit.Finish())
      stored = true;
    else
      refusal = edit.Refusal();
  }
  if (!stored) {
    // Nothing half-done: the entry keeps what it held, the operator is told
    // and the wizard stays open.
    *e = before;
    ui::MessageBox(this, platform::registry::RefusalText(refusal), windowTitle().toStdString(), ui::MB_OK | ui::MB_ICONERROR);
    return false;
  }
  canvas::ProcessCanvasState().Insert.Picked.Points.clear();
  if (CWorkspace *canvas = config::Model().Workspaces.ShownCanvas) canvas->update();
  return true;
}

bool CWizActionGraphEdit::WindowProc(ui::WindowMessage &message, intptr_t &result) {
  if (message.number() == MsgFrontEndActionStore) {
    result = Store() ? 1 : 0;
    return true;
  }
  return WizardSheet::WindowProc(message, result);
}

void CWizActionGraphEdit::showEvent(QShowEvent *event) {
  if (ActiveIndex() < 0) SetActivePage(firstPage_);
  WizardSheet::showEvent(event);
}

bool RunFrontEndActionWizard(QWidget *owner, int32_t index, int32_t condition) {
  CWizActionGraphEdit sheet("Action Wizard", owner, 0, index, condition);
  return sheet.exec() == QDialog::Accepted;
}

}  // namespace console
