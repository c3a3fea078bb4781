#include "console/dialogs/profiles.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstring>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "platform/registry_edits.h"
#include "console/config/target_record.h"
#include "console/grids/grid_messages.h"
#include "console/grids/profiles/profile_rows.h"
#include "console/render/element_render.h"
#include "platform/gdi.h"
#include "platform/ui.h"
#include "platform/ui_message_box.h"
#include "console/widgets/device_image.h"

namespace console {

namespace gdi = platform::gdi;

namespace {

constexpr int32_t kNothing = -2, kCurrent = -1;
constexpr int32_t kProfilesPrintKind = 15;  // the print source kind of this dialog

std::string text(const std::array<char, 255> &field) { return std::string(field.data(), strnlen(field.data(), field.size())); }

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
  gdi::MemoryDc dc(w, h, console::DrawScale(this));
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
  QImage image = console::ImageOfBitmap(bitmap).copy();
  image.setDevicePixelRatio(bitmap.scale());
  return image;
}

void CProfileWorkspace::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.drawImage(0, 0, Render());
}

// --- dialog ---------------------------------------------------------------------------

CProfileDialog::~CProfileDialog() {
  grid_->OnSelectionChange = nullptr;
  platform::ui::unregisterWindow(window_);
}

CProfileDialog::CProfileDialog(CWorkspace *shown, std::vector<std::string> fontNames, QWidget *parent)
    : QDialog(parent), shown_(shown) {
  setWindowTitle("Workspace Defaults Manager");
  window_ = platform::ui::registerWindow(this, [this](platform::ui::WindowMessage &m) -> intptr_t {
    switch (m.number()) {
      case gridmsg::MsgProfileRowEditing: rowEditing(); break;
      case gridmsg::MsgProfileValueEdited: valueEdited(); break;
      case gridmsg::MsgProfileMake: OnAddProfile(); break;
      case gridmsg::MsgProfileDelete: OnDeleteProfile(); break;
      case gridmsg::MsgProfileMakeDefault: OnMakeDefault(); break;
      case gridmsg::MsgProfileSetWorkspace: OnApplyProfile(); break;
      case gridmsg::MsgGridPrintPreview:
        if (RequestPrintPreview) RequestPrintPreview(window_, kProfilesPrintKind);
        break;
      default: break;
    }
    return 0;
  });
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

  grid_ = new CProfileGrid(shown_, std::move(fontNames));
  preview_ = new CProfileWorkspace;

  auto *left = new QVBoxLayout;
  left->addWidget(toolBar);
  left->addWidget(grid_, 1);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addLayout(left, 1);
  layout->addWidget(preview_, 1);
  resize(720, 420);

  grid_->Populate();
  // Keys move the selection too: the tool bar and preview follow it.
  grid_->OnSelectionChange = [this] { platform::ui::PostMsg(window_, gridmsg::MsgProfileRowEditing, 0, 0); };
  rowEditing();
}

int32_t CProfileDialog::Selection(config::WorkspaceStoreRecord *record) {
  config::WorkspaceStoreRecord settings;
  if (shown_ != nullptr) settings = shown_->Settings();
  int32_t code = grid_->ReadProfileSettings(settings);
  if (!grid_->IsRootSelected()) code = kNothing;
  if (record != nullptr) *record = settings;
  return code;
}

void CProfileDialog::rowEditing() {
  config::WorkspaceStoreRecord record;
  const int32_t code = Selection(&record);
  preview_->ApplyProfile(record);
  actions_[0]->setEnabled(code == kCurrent && shown_ != nullptr);
  actions_[1]->setEnabled(code >= 0);
  actions_[2]->setEnabled(code >= 0 && shown_ != nullptr);
  actions_[3]->setEnabled(code >= 0 && code != grid_->DefaultProfile());
}

void CProfileDialog::valueEdited() {
  edited_ = true;
  config::WorkspaceStoreRecord record;
  Selection(&record);
  preview_->ApplyProfile(record);
}

void CProfileDialog::storeError(const std::string &what) {
  platform::ui::MessageBox(this, what, "Workspace Defaults Manager", platform::ui::MB_OK | platform::ui::MB_ICONERROR);
}

CProfileDialog::Outcome CProfileDialog::storedEdit(const std::string &what, const std::function<bool()> &edit,
                                                   std::string *refused) {
  platform::registry::EditScope scope(what);
  const bool written = edit();
  if (!scope.Finish()) {
    const std::string text = platform::registry::RefusalText(scope.Refusal());
    if (refused != nullptr)
      *refused = text;
    else
      storeError(text);
    return Outcome::Refused;
  }
  return written ? Outcome::Stored : Outcome::Failed;
}

void CProfileDialog::OnAddProfile() {
  if (shown_ == nullptr) return;
  config::WorkspaceStoreRecord record = shown_->Settings();
  config::SetText(record.Title, "New");
  const int32_t n = config::ReadProfileCount();
  // The profile and the count are one edit: both stored, or neither.
  const Outcome outcome = storedEdit("The new profile", [&] {
    return config::WriteWorkspaceRecord(n, record, 1) == 0 && config::WriteProfileCount(n + 1) == 0;
  });
  if (outcome == Outcome::Failed)
    storeError("The new profile could not be written to the registry. Nothing was added.");
  if (outcome != Outcome::Stored) return;
  grid_->InsertProfileItem(n, record);
}

void CProfileDialog::OnDeleteProfile() {
  const int32_t code = Selection();
  if (code < 0) return;
  // Deleting the default leaves none; any other profile keeps it.
  if (code == grid_->DefaultProfile()) {
    const Outcome outcome = storedEdit("The deletion of the default profile",
                                       [] { return config::WriteDefaultProfile(-1) == 0; });
    if (outcome == Outcome::Failed)
      storeError("The default profile could not be cleared in the registry. Nothing was deleted.");
    if (outcome != Outcome::Stored) return;
  }
  edited_ = true;
  grid_->DeleteSelectedItem();
  rowEditing();
}

void CProfileDialog::OnMakeDefault() {
  const int32_t code = Selection();
  if (code < 0 || code == grid_->DefaultProfile()) return;
  const Outcome outcome = storedEdit("The default profile", [&] { return config::WriteDefaultProfile(code) == 0; });
  if (outcome == Outcome::Failed) storeError("The default profile could not be written to the registry.");
  if (outcome != Outcome::Stored) return;
  grid_->MarkDefaultProfile(grid_->DefaultProfile(), code);
  actions_[3]->setEnabled(false);
}

void CProfileDialog::OnApplyProfile() {
  config::WorkspaceStoreRecord profile;
  if (shown_ == nullptr || Selection(&profile) < 0) return;
  // The shown workspace takes the profile's settings and stores them, as
  // one edit; refused, it keeps the settings it had (and its rows show them).
  config::WorkspaceStoreRecord before = shown_->Settings();
  shown_->CanvasSettings().IntoRecord(before);
  const Outcome outcome = storedEdit("The workspace's new settings", [&] {
    shown_->ApplySettings(profiles::TakeProfileSettings(shown_->Settings(), profile));
    shown_->SaveSettings();
    return true;
  });
  if (outcome == Outcome::Refused) {
    shown_->ApplySettings(before);
    grid_->ApplyToCurrentWorkspaceRows(before);
    return;
  }
  grid_->ApplyToCurrentWorkspaceRows(profile);
}

void CProfileDialog::reject() {
  // A value still in its cell's editor (the close came before the editor
  // ended the edit: its "value edited" message is still to come) is taken
  // first, as a click elsewhere takes it.
  if (grid_->FinishEdit()) valueEdited();
  // Nothing edited since the dialog opened: nothing to write.
  if (edited_) {
    std::string error, refused;
    // The profiles, their count, the default and the shown workspace's
    // settings edited in its rows are one edit: all stored, or none.
    const Outcome outcome = storedEdit(
        "The profiles",
        [&] {
          const bool saved = grid_->SaveAllProfiles(&error);
          if (saved && shown_ != nullptr) shown_->SaveSettings();
          return saved;
        },
        &refused);
    if (outcome != Outcome::Stored) {
      const std::string why = refused.empty() ? error : refused;
      const int answer =
          platform::ui::MessageBox(this, why + "\n\nClose without saving the profiles?", "Workspace Defaults Manager",
                                   platform::ui::MB_YESNO | platform::ui::MB_ICONERROR);
      if (answer != platform::ui::IDYES) return;
      // Closed unsaved: the shown workspace takes its stored settings again.
      config::WorkspaceStoreRecord record;
      if (!refused.empty() && shown_ != nullptr && config::ReadWorkspaceRecord(shown_->Number(), record, 0) == 0)
        shown_->ApplySettings(record);
    }
  }
  QDialog::reject();
}

QFont CProfileDialog::PrintFont() const { return grid_->PrintFont(); }
int32_t CProfileDialog::CountPrintLines(const QRect &rect) { return grid_->CountPrintLines(rect); }
void CProfileDialog::PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) {
  grid_->PrintPage(painter, page, info);
}

}  // namespace console
