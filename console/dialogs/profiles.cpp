#include "console/dialogs/profiles.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstring>

#include "console/canvas/element_render.h"
#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "platform/gdi.h"
#include "platform/ui.h"

namespace console {

namespace gdi = platform::gdi;

namespace {

constexpr int32_t kNothing = -2, kCurrent = -1;
constexpr int32_t kProfilesPrintKind = 15;  // the print source kind of this dialog
constexpr int kCodeRole = Qt::UserRole + 1;

std::string text(const std::array<char, 255> &field) { return std::string(field.data(), strnlen(field.data(), field.size())); }
std::string title(const config::WorkspaceStoreRecord &r) { return std::string(r.Title.data(), strnlen(r.Title.data(), r.Title.size())); }
QString hex(uint32_t colour) { return QString("0x%1").arg(colour, 6, 16, QChar('0')); }

}  // namespace

// --- preview ----------------------------------------------------------------------

CProfileWorkspace::CProfileWorkspace(QWidget *parent) : QWidget(parent) {
  setMinimumSize(300, 280);
  setSampleElement(2, 3, 0, 20, 20, 260, 50, 255, 0xFF00FF, false);
  setSampleElement(3, 1, 0, 60, 45, 4, 67, 255, 0xFF00FF, false);
  setSampleElement(4, 1, 0, 20, 110, 260, 4, 255, 0xFF00FF, false);
  setSampleElement(5, 1, 0, 100, 112, 4, 40, 255, 0xFF00FF, false);
  setSampleElement(6, 1, 0, 240, 112, 4, 40, 255, 0xFF00FF, false);
  setSampleElement(7, 2, 0, 60, 150, 80, 40, 255, 0xFF00FF, false);
  setSampleElement(8, 2, 0, 200, 150, 80, 40, 255, 0xFF00FF, false);
  setSampleElement(9, 4, 0, 100, 85, 160, 20, 255, 0xFF00FF, false);
  // The sample graph: a preview graph window that takes no input.
  graph_ = new CGraphWindow(-2, this, QRect(30, 210, 140, 60));
  graph_->CreatePlot();
  graph_->setEnabled(false);
}

void CProfileWorkspace::setSampleElement(int slot, uint8_t type, uint8_t subType, int x, int y, int w, int h,
                                         uint32_t colour, uint32_t fill, bool border) {
  config::ElementSlot &e = slots_[static_cast<size_t>(slot)];
  e.Type = type;
  e.SubType = static_cast<uint8_t>(subType | (border ? 4 : 0));
  e.Rect = {x, y, x + w, y + h};
  e.Color = colour;
  e.FillColor = fill;
  e.FQDN = "host.domain.earth";
  e.IP = "10.0.1.1";
}

void CProfileWorkspace::ApplyProfile(const config::WorkspaceStoreRecord &r) {
  record_ = r;
  slots_[2].Color = r.DefaultCloudColor;
  slots_[2].FillColor = r.DefaultCloudFillColor;
  // Line thickness centred on each line's middle.
  const int width = std::max(1, r.DefaultLineWidth);
  for (int i = 3; i <= 6; ++i) {
    config::ElementSlot &e = slots_[static_cast<size_t>(i)];
    e.Color = r.DefaultLineColor;
    if (i == 4) {
      const int mid = (e.Rect.Top + e.Rect.Bottom) / 2;
      e.Rect.Top = mid - width / 2;
      e.Rect.Bottom = e.Rect.Top + width;
    } else {
      const int mid = (e.Rect.Left + e.Rect.Right) / 2;
      e.Rect.Left = mid - width / 2;
      e.Rect.Right = e.Rect.Left + width;
    }
  }
  for (int i : {7, 8}) {
    slots_[static_cast<size_t>(i)].Color = r.DefaultHostBorderColor;
    slots_[static_cast<size_t>(i)].FillColor = r.DefaultHostFillColor;
    slots_[static_cast<size_t>(i)].SubType = static_cast<uint8_t>(r.DefaultHostSubType);
  }
  const int align = r.DefaultTextAlignment >= 0 && r.DefaultTextAlignment <= 2 ? r.DefaultTextAlignment : 0;
  setSampleElement(9, 4, static_cast<uint8_t>(align), 100, 85, 160, 20, r.DefaultTextColor, r.DefaultTextFillColor,
                   r.DefaultTextHasBorder != 0);
  graph_->SetOwnShowTitle(r.DefaultGraphHasTitle != 0);
  graph_->SetOwnBackColor(r.DefaultGraphWinBackColor);
  graph_->LayoutPlot();
  if (graph_->Plot() != nullptr)
    platform::ui::SendMsg(graph_->Plot()->Window(), graphmsg::kPlotBackColor, 0, r.DefaultGraphBackColor);
  graph_->update();
  update();
}

QImage CProfileWorkspace::Render() const {
  const int w = std::max(1, width()), h = std::max(1, height());
  gdi::MemoryDc dc(w, h);
  if (!dc.valid()) return {};
  canvas::WorkspaceDrawContext ws;
  ws.Dc = &dc;
  ws.Zoom = 1.0f;
  ws.BackgroundColor = record_.Color;
  ws.BackgroundPicture = record_.BackgroundPicture;
  ws.BackgroundStretch = record_.BackgroundStretch;
  ws.Extent = {0, 0, record_.SizeX, record_.SizeY};
  ws.Repaint = {0, 0, w, h};
  ws.DeviceFont = text(record_.SettingDeviceFont);
  ws.DeviceFontSize = record_.SettingDeviceFontSize;
  ws.DeviceFontColor = record_.SettingDeviceFontColor;
  ws.TextFont = text(record_.DefaultTextFont);
  ws.TextFontSize = record_.DefaultTextSize;
  ws.State = &state_;
  dc.FillRect({0, 0, w, h}, ws.BackgroundColor);
  canvas::DrawWorkspaceBackground(ws, nullptr, nullptr);
  canvas::ElementDrawContext ec = canvas::MakeElementContext(ws);
  ec.FixedScale = 1.0f;
  for (int i = 9; i >= 2; --i) {
    ec.Element = &slots_[static_cast<size_t>(i)];
    switch (slots_[static_cast<size_t>(i)].Type) {
      case 1: canvas::DrawLineElement(ec); break;
      case 2:
        canvas::DrawDeviceElement(ec, "Host", nullptr, ws.DeviceFont, ws.DeviceFontSize, ws.DeviceFontColor, "",
                                  nullptr);
        break;
      case 3: canvas::DrawCloudElement(ec); break;
      case 4:
        canvas::DrawTextElement(ec, "Some useful text on the workspace", ws.TextFontSize, ws.TextFont, nullptr,
                                nullptr);
        break;
      default: break;
    }
  }
  gdi::Bitmap bitmap = dc.takeBitmap();
  return QImage(bitmap.data(), bitmap.width(), bitmap.height(), bitmap.stride(), QImage::Format_ARGB32_Premultiplied)
      .copy();
}

void CProfileWorkspace::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.drawImage(0, 0, Render());
}

// --- dialog ---------------------------------------------------------------------------

CProfileDialog::~CProfileDialog() { platform::ui::unregisterWindow(window_); }

bool CProfileDialog::eventFilter(QObject *watched, QEvent *event) {
  if (watched == grid_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F10) {
    if (RequestPrintPreview) RequestPrintPreview(window_, kProfilesPrintKind);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

CProfileDialog::CProfileDialog(CWorkspace *shown, QWidget *parent) : QDialog(parent), shown_(shown) {
  setWindowTitle("Workspace Defaults Manager");
  window_ = platform::ui::registerWindow(this, [](platform::ui::WindowMessage &) { return intptr_t{0}; });
  auto *toolBar = new QToolBar;
  toolBar->setIconSize(QSize(16, 15));
  const char *tips[4] = {"Add Workspace Profile", "Delete Workspace Profile",
                         "Set Select Defaults to Current Workspace", "Set Selected Item as Default"};
  const QStyle::StandardPixmap icons[4] = {QStyle::SP_FileDialogNewFolder, QStyle::SP_TrashIcon,
                                           QStyle::SP_DialogApplyButton, QStyle::SP_DialogYesButton};
  for (int i = 0; i < 4; ++i) {
    if (i == 2) toolBar->addSeparator();
    actions_[static_cast<size_t>(i)] = toolBar->addAction(style()->standardIcon(icons[i]), tips[i]);
  }
  connect(actions_[0], &QAction::triggered, this, [this] { OnAddProfile(); });
  connect(actions_[1], &QAction::triggered, this, [this] { OnDeleteProfile(); });
  connect(actions_[2], &QAction::triggered, this, [this] { OnApplyProfile(); });
  connect(actions_[3], &QAction::triggered, this, [this] { OnMakeDefault(); });

  grid_ = new QTreeWidget;
  grid_->setColumnCount(2);
  grid_->setHeaderLabels({"Property", "Value"});
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->header()->setSectionsClickable(false);
  grid_->installEventFilter(this);
  grid_->setColumnWidth(0, 170);
  preview_ = new CProfileWorkspace;

  auto *left = new QVBoxLayout;
  left->addWidget(toolBar);
  left->addWidget(grid_, 1);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addLayout(left, 1);
  layout->addWidget(preview_, 1);

  default_ = config::ReadDefaultProfile();
  populate();
  connect(grid_, &QTreeWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
  selectionChanged();
}

QTreeWidgetItem *CProfileDialog::addRoot(int32_t code, const config::WorkspaceStoreRecord &r) {
  QString name = code == kCurrent ? "Current Workspace" : QString("Profile %1").arg(code);
  if (code >= 0 && !title(r).empty()) name += " - " + QString::fromStdString(title(r));
  if (code >= 0 && code == default_) name += " (Default)";
  auto *root = new QTreeWidgetItem(QStringList{name});
  root->setData(0, kCodeRole, code);
  const std::pair<const char *, QString> rows[] = {
      {"Size", QString("%1 x %2").arg(r.SizeX).arg(r.SizeY)},
      {"Background Colour", hex(r.Color)},
      {"Background Picture", QString::fromStdString(r.BackgroundPicture)},
      {"Device Font", QString::fromStdString(text(r.SettingDeviceFont))},
      {"Text Font", QString::fromStdString(text(r.DefaultTextFont))},
      {"Line Colour", hex(r.DefaultLineColor)},
      {"Line Width", QString::number(r.DefaultLineWidth)},
      {"Cloud Colour", hex(r.DefaultCloudColor)},
      {"Host Fill Colour", hex(r.DefaultHostFillColor)},
  };
  for (const auto &[property, value] : rows) {
    auto *row = new QTreeWidgetItem(root, {property, value});
    row->setData(0, kCodeRole, kNothing);
  }
  return root;
}

void CProfileDialog::populate() {
  const QSignalBlocker quiet(grid_);
  grid_->clear();
  grid_->addTopLevelItem(addRoot(kCurrent, shown_ != nullptr ? shown_->Settings() : config::WorkspaceStoreRecord{}));
  profiles_.clear();
  const int32_t n = config::ReadProfileCount();
  for (int32_t i = 0; i < n; ++i) {
    config::WorkspaceStoreRecord r;
    config::ReadWorkspaceRecord(i, r, 1);
    profiles_.push_back(r);
    grid_->addTopLevelItem(addRoot(i, r));
  }
}

int32_t CProfileDialog::Selection(config::WorkspaceStoreRecord *record) const {
  const QList<QTreeWidgetItem *> selected = grid_->selectedItems();
  if (selected.isEmpty()) return kNothing;
  const int32_t code = selected.front()->data(0, kCodeRole).toInt();
  if (record != nullptr) {
    if (code == kCurrent && shown_ != nullptr) *record = shown_->Settings();
    if (code >= 0 && code < static_cast<int32_t>(profiles_.size())) *record = profiles_[static_cast<size_t>(code)];
  }
  return code;
}

void CProfileDialog::selectionChanged() {
  config::WorkspaceStoreRecord record;
  const int32_t code = Selection(&record);
  if (code != kNothing) preview_->ApplyProfile(record);
  actions_[0]->setEnabled(code == kCurrent && shown_ != nullptr);
  actions_[1]->setEnabled(code >= 0);
  actions_[2]->setEnabled(code >= 0 && shown_ != nullptr);
  actions_[3]->setEnabled(code >= 0 && code != config::ReadDefaultProfile());
}

void CProfileDialog::OnAddProfile() {
  if (shown_ == nullptr) return;
  const int32_t n = config::ReadProfileCount();
  config::WriteWorkspaceRecord(n, shown_->Settings(), 1);
  config::WriteProfileCount(n + 1);
  populate();
  grid_->setCurrentItem(grid_->topLevelItem(n + 1));
}

void CProfileDialog::OnDeleteProfile() {
  const int32_t code = Selection();
  if (code < 0) return;
  config::WriteDefaultProfile(-1);
  default_ = -1;
  // The later profiles move down one number.
  for (size_t i = static_cast<size_t>(code) + 1; i < profiles_.size(); ++i)
    config::WriteWorkspaceRecord(static_cast<int32_t>(i) - 1, profiles_[i], 1);
  config::WriteProfileCount(static_cast<int32_t>(profiles_.size()) - 1);
  populate();
  selectionChanged();
}

void CProfileDialog::OnMakeDefault() {
  const int32_t code = Selection();
  if (code < 0 || code == default_) return;
  default_ = code;
  config::WriteDefaultProfile(code);
  populate();
  grid_->setCurrentItem(grid_->topLevelItem(code + 1));
  actions_[3]->setEnabled(false);
}

void CProfileDialog::OnApplyProfile() {
  config::WorkspaceStoreRecord p;
  if (shown_ == nullptr || Selection(&p) < 0) return;
  config::WorkspaceStoreRecord r = shown_->Settings();
  // Everything but the title, the scale and the map references.
  const auto title = r.Title;
  const double scale = r.Scale, scaleOld = r.ScaleOld;
  const int32_t scaleType = r.ScaleType;
  const auto mapRef = r.MapRef;
  r = p;
  r.Title = title;
  r.Scale = scale;
  r.ScaleOld = scaleOld;
  r.ScaleType = scaleType;
  r.MapRef = mapRef;
  shown_->ApplySettings(r);
  const QSignalBlocker quiet(grid_);
  delete grid_->takeTopLevelItem(0);
  grid_->insertTopLevelItem(0, addRoot(kCurrent, shown_->Settings()));
}

}  // namespace console
