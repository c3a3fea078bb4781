#include "console/wizards/action_graph_wizard.h"

#include <QComboBox>
#include <QDir>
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
#include "console/canvas/workspace.h"
#include "console/config/action_store.h"
#include "console/config/front_end_actions.h"
#include "console/grids/actions/action_images.h"
#include "console/grids/grid_editors.h"
#include "console/grids/super_grid_ctrl.h"
#include "core/app_state.h"
#include "platform/ui_message_box.h"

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
              {"Sound", "Play Wave files", kImgSound}};
  for (const auto &r : rows) {
    auto *item = new QTreeWidgetItem(list_, {"", r.type, r.description});
    item->setIcon(0, QIcon(ActionImages()[static_cast<size_t>(r.image)]));
  }
  if (const config::NotificGraphicEntry *e = sheet.Entry()) {
    name_->setText(QString::fromStdString(e->Name));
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
  count_->setText(QString::number(points_.size()));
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
  count_->setText(QString::number(points_.size()));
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
  // the home folder's Web/AlarmSounds), in name order.
  const QString folder = QString::fromStdString(ktcore::state().homePath + "Web/AlarmSounds/" + kFolders[condition]);
  QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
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
  AddPage(type_);
  AddPage(lines_);
  AddPage(circle_);
  AddPage(sound_);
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
  }
  if (config::WriteNotificGraphic(e->Id, *e) != 0) {
    // Nothing half-done: the entry keeps what it held, the operator is told
    // and the wizard stays open.
    *e = before;
    QMessageBox::critical(this, windowTitle(),
                          QString("The action could not be saved: the store refused the write (action %1).")
                              .arg(before.Id));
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
