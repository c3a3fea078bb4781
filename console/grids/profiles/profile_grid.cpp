#include "console/grids/profiles/profile_grid.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>

#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "console/config/target_record.h"
#include "console/grids/grid_editors.h"
#include "console/grids/grid_messages.h"
#include "console/grids/profiles/profile_rows.h"
#include "platform/ui.h"

namespace console {

namespace ui = platform::ui;
using profiles::RowSpec;

namespace {

constexpr int kProfileGridId = 1794;
constexpr int kBitmapBrowse = 7;  // the browse editor's picture-file mode

}  // namespace

std::vector<QPixmap> CProfileGrid::RowImages() {
  std::vector<QPixmap> images;
  images.reserve(profiles::kImageCount);
  for (int i = 0; i < profiles::kImageCount; ++i) {
    QPixmap pixmap(16, 15);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (i == profiles::kImageCurrent) {
      // A screen: the shown workspace.
      p.setPen(QColor(30, 60, 120));
      p.setBrush(QColor(70, 130, 220));
      p.drawRect(QRect(1, 1, 13, 9));
      p.drawLine(7, 11, 7, 13);
      p.drawLine(4, 13, 10, 13);
    } else if (i == profiles::kImageDefaultProfile || i == profiles::kImageProfile) {
      // A sheet; the default's is green with a tick.
      const bool isDefault = i == profiles::kImageDefaultProfile;
      p.setPen(QColor(80, 80, 80));
      p.setBrush(isDefault ? QColor(60, 180, 60) : QColor(225, 225, 225));
      p.drawRect(QRect(2, 1, 11, 12));
      if (isDefault) {
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(4, 7, 7, 10);
        p.drawLine(7, 10, 11, 3);
      }
    } else {
      const QColor tile = QColor::fromHsv((i * 37) % 360, 150, 210);
      p.setPen(tile.darker(160));
      p.setBrush(tile);
      p.drawRoundedRect(QRect(2, 2, 11, 10), 2, 2);
    }
    p.end();
    images.push_back(pixmap);
  }
  return images;
}

CProfileGrid::CProfileGrid(CWorkspace *shown, std::vector<std::string> fontNames, QWidget *parent)
    : CSuperGridCtrl(parent), shown_(shown), fontNames_(std::move(fontNames)) {
  setObjectName("profileGrid");
  setProperty("controlId", kProfileGridId);
  SetImageList(RowImages(), 16, 15);
  UseGridHeader();
  // The draw-dash check box sits at the cell's left.
  SetCenteredChecks(false);
}

CSuperGridCtrl::CTreeItem *CProfileGrid::addRows(CTreeItem *root, const config::WorkspaceStoreRecord &record,
                                                 bool current) {
  CTreeItem *group = nullptr;
  for (const RowSpec &spec : profiles::RowTable()) {
    auto *info = new CItemInfo;
    info->SetItemText(spec.Label);
    info->SetImage(spec.Image);
    profiles::RowValue value = profiles::ValueOf(record, spec);
    if (current && std::string(spec.Label) == "Default Font" && value.Text.empty()) value.Text = "Tahoma";
    if (value.Colour != profiles::kNoColour) {
      info->AddSubItemTextColored(value.Text, value.Colour);
    } else {
      info->AddSubItemText(value.Text);
    }
    if (spec.Kind != profiles::kGroup) {
      info->SetControlType(static_cast<CItemInfo::CONTROLTYPE>(spec.Kind), 0);
      if (spec.List != profiles::Choices::None) info->SetListData(0, profiles::ChoiceList(spec.List, fontNames_));
    }
    CTreeItem *node = InsertItem(spec.InGroup && group != nullptr ? group : root, info, false);
    if (spec.Kind == profiles::kGroup) group = node;
  }
  return root;
}

void CProfileGrid::Populate() {
  SetCheckBoxes(false);
  SetGridLines(true);
  SetFillColumn(true, 1);
  if (GetColumnCount() == 0) {
    InsertColumn(0, "Property", kLeft, 200);
    InsertColumn(1, "Value", kLeft, 150);
  }
  auto *info = new CItemInfo;
  info->SetItemText(profiles::kCurrentWorkspace);
  info->AddSubItemTextColored("", profiles::kGroupColour);
  info->SetImage(profiles::kImageCurrent);
  CTreeItem *current = InsertRootItem(info);
  if (shown_ != nullptr) {
    config::WorkspaceStoreRecord record = shown_->Settings();
    if (record.DefaultGraphScales > 3) {
      record.DefaultGraphScales = 1;
      shown_->ApplySettings(record);
    }
    addRows(current, record, true);
  }
  defaultProfile_ = config::ReadDefaultProfile();
  const int32_t count = config::ReadProfileCount();
  for (int32_t i = 0; i < count; ++i) {
    config::WorkspaceStoreRecord record;
    config::ReadWorkspaceRecord(i, record, 1);
    InsertProfileItem(i, record);
  }
  SelectRow(0);
}

CSuperGridCtrl::CTreeItem *CProfileGrid::InsertProfileItem(int32_t number, config::WorkspaceStoreRecord record) {
  if (record.DefaultGraphScales > 3) record.DefaultGraphScales = 1;
  auto *info = new CItemInfo;
  info->SetItemText("Profile (" + std::to_string(number) + ")");
  info->AddSubItemText(profiles::CutTitle(std::string(config::TextOf(record.Title))));
  info->SetImage(number == defaultProfile_ ? profiles::kImageDefaultProfile : profiles::kImageProfile);
  CTreeItem *root = InsertRootItem(info);
  return addRows(root, record, false);
}

CSuperGridCtrl::CTreeItem *CProfileGrid::rootOf(const CTreeItem *node) const {
  if (node == nullptr) return nullptr;
  while (GetParentItem(node) != nullptr) node = GetParentItem(node);
  return const_cast<CTreeItem *>(node);
}

int32_t CProfileGrid::GetProfileNumber(const CTreeItem *node) const {
  const CItemInfo *info = GetItemInfo(rootOf(node));
  if (info == nullptr || info->GetItemText() == profiles::kCurrentWorkspace) return -1;
  const std::string &label = info->GetItemText();
  const size_t open = label.find('(');
  if (open == std::string::npos) return -1;
  return profiles::LeadingNumber(label.substr(open + 1));
}

CSuperGridCtrl::CTreeItem *CProfileGrid::FindProfileRoot(int32_t number) const {
  for (int k = 0; k < GetRootItemCount(); ++k) {
    CTreeItem *root = GetRootAt(k);
    const CItemInfo *info = GetItemInfo(root);
    if (info == nullptr || info->GetItemText() == profiles::kCurrentWorkspace) continue;
    if (GetProfileNumber(root) == number) return root;
  }
  return nullptr;
}

void CProfileGrid::MarkDefaultProfile(int32_t oldNumber, int32_t newNumber) {
  if (CTreeItem *old = FindProfileRoot(oldNumber)) {
    GetItemInfo(old)->SetImage(profiles::kImageProfile);
    RefreshRowTexts(old);
  }
  if (CTreeItem *now = FindProfileRoot(newNumber)) {
    GetItemInfo(now)->SetImage(profiles::kImageDefaultProfile);
    RefreshRowTexts(now);
  }
  // The menu offers "Make Default" by this number from now on.
  defaultProfile_ = newNumber;
  viewport()->update();
}

bool CProfileGrid::IsRootSelected() const {
  CTreeItem *node = GetTreeItemAt(GetSelectedRow());
  return node != nullptr && IsRootItem(node);
}

void CProfileGrid::DeleteSelectedItem() {
  const int row = GetSelectedRow();
  CTreeItem *node = GetTreeItemAt(row);
  if (node == nullptr) return;
  if (IsRootItem(node) && GetProfileNumber(node) == defaultProfile_ &&
      GetItemInfo(node)->GetItemText() != profiles::kCurrentWorkspace) {
    defaultProfile_ = -1;
  }
  DeleteItem(node, row);
}

CSuperGridCtrl::CTreeItem *CProfileGrid::FindRow(CTreeItem *root, const std::string &label) const {
  for (CTreeItem *node : SubtreeNodes(root)) {
    if (node != root && GetItemInfo(node)->GetItemText() == label) return node;
  }
  return nullptr;
}

std::string CProfileGrid::ValueText(const CTreeItem *node) const {
  const CItemInfo *info = GetItemInfo(node);
  return info != nullptr && info->GetSubItemCount() > 0 ? info->SubItems()[0] : std::string();
}

void CProfileGrid::readRows(CTreeItem *root, config::WorkspaceStoreRecord &record) const {
  for (CTreeItem *node : SubtreeNodes(root)) {
    if (node == root) continue;
    const CItemInfo *info = GetItemInfo(node);
    profiles::ReadRow(record, info->GetItemText(), ValueText(node), info->GetCellColor(0));
  }
}

int32_t CProfileGrid::ReadProfileSettings(config::WorkspaceStoreRecord &record) {
  record.SizeX = record.SizeY = 0;
  record.BackgroundPicture.clear();
  record.BackgroundStretch = 1;
  record.DefaultHostSubType = 0;
  int row = GetSelectedRow();
  if (row < 0 && GetItemCount() > 0) {
    row = 0;
    SelectRow(0);
  }
  CTreeItem *root = rootOf(GetTreeItemAt(row));
  if (root == nullptr) return -1;
  readRows(root, record);
  return GetProfileNumber(root);
}

void CProfileGrid::ApplyToCurrentWorkspaceRows(const config::WorkspaceStoreRecord &record) {
  for (int k = 0; k < GetRootItemCount(); ++k) {
    CTreeItem *root = GetRootAt(k);
    if (GetItemInfo(root)->GetItemText() != profiles::kCurrentWorkspace) continue;
    for (CTreeItem *node : SubtreeNodes(root)) {
      CItemInfo *info = GetItemInfo(node);
      const RowSpec *spec = profiles::FindRow(info->GetItemText());
      if (node == root || spec == nullptr || spec->Kind == profiles::kGroup) continue;
      const profiles::RowValue value = profiles::ValueOf(record, *spec);
      if (value.Colour != profiles::kNoColour) {
        info->SetSubItemTextColored(0, value.Text, value.Colour);
      } else {
        info->SetSubItemText(0, value.Text);
      }
      RefreshRowTexts(node);
    }
  }
}

bool CProfileGrid::SaveAllProfiles(std::string *error) {
  int32_t counter = 0;
  int32_t newDefault = -1;
  auto fail = [&](const std::string &what) {
    if (error != nullptr) *error = what;
    return false;
  };
  for (int k = 0; k < GetRootItemCount(); ++k) {
    CTreeItem *root = GetRootAt(k);
    const CItemInfo *info = GetItemInfo(root);
    if (info == nullptr || info->GetItemText() == profiles::kCurrentWorkspace) continue;
    config::WorkspaceStoreRecord record;
    record.Scale = record.ScaleOld = 1.0;
    record.BackgroundPicture.clear();
    record.DefaultHostSubType = 0;
    record.SizeX = record.SizeY = 0;
    config::SetText(record.Title, profiles::CutTitle(ValueText(root)));
    readRows(root, record);
    if (config::WriteWorkspaceRecord(counter, record, 1) != 0)
      return fail("The profile \"" + ValueText(root) + "\" could not be written to the registry.");
    if (GetProfileNumber(root) == defaultProfile_) newDefault = counter;
    ++counter;
  }
  if (config::WriteProfileCount(counter) != 0) return fail("The number of profiles could not be written to the registry.");
  if (config::WriteDefaultProfile(newDefault) != 0)
    return fail("The default profile could not be written to the registry.");
  return true;
}

int CProfileGrid::GetItemImage(CTreeItem *node) {
  if (node == nullptr) return 0;
  const CItemInfo *info = GetItemInfo(node);
  if (info != nullptr && info->GetImage() >= 0) return info->GetImage();
  if (!HasChildren(node)) return 2;
  return IsCollapsed(node) ? 1 : 0;
}

QPixmap CProfileGrid::CreateDragImageFor(int) { return {}; }

void CProfileGrid::post(uint32_t message, intptr_t wParam) {
  const ui::WindowHandle owner = ParentWindow();
  if (owner != ui::kNoWindow) ui::PostMsg(owner, message, static_cast<uintptr_t>(wParam), 0);
}

void CProfileGrid::send(uint32_t message) {
  const ui::WindowHandle owner = ParentWindow();
  if (owner != ui::kNoWindow) ui::SendMsg(owner, message, 0, 0);
}

void CProfileGrid::BeginCellEdit(Qt::KeyboardModifiers, const QPoint &, const GridHitTest &hit, bool) {
  CTreeItem *node = GetTreeItemAt(hit.Row);
  if (node == nullptr) return;
  const int32_t number = GetProfileNumber(node);
  post(gridmsg::MsgProfileRowEditing, number);
  CItemInfo *info = GetItemInfo(node);
  const std::string label = info->GetItemText();
  const int column = hit.Column;
  CItemInfo::CONTROLTYPE kind = CItemInfo::edit;
  if (column >= 1 && info->GetControlType(column - 1, kind)) {
    if (kind == CItemInfo::check && label == "Default Device Draw Dash") {
      const bool disabled = ValueText(node) != "Disabled";
      info->SetSubItemText(0, disabled ? "Disabled" : "Enabled");
      RefreshRowTexts(node);
      if (number == -1 && shown_ != nullptr) {
        config::WorkspaceStoreRecord record = shown_->Settings();
        record.DefaultHostSubType = profiles::WithDash(record.DefaultHostSubType, disabled);
        shown_->ApplySettings(record);
      }
      post(gridmsg::MsgProfileValueEdited, 0);
    } else if (kind == CItemInfo::button && label == "Background Picture") {
      BrowseRequest request;
      request.Kind = kBitmapBrowse;
      if (shown_ != nullptr) request.StartPath = shown_->Settings().BackgroundPicture;
      OpenBrowse(hit.Row, column, request, true);
    } else if (kind == CItemInfo::combobox) {
      OpenDropDown(hit.Row, column);
    } else if (kind == CItemInfo::color) {
      pickedRow_ = -1;
      OpenColourPicker(hit.Row, column);
    } else if (kind == CItemInfo::spinbutton) {
      config::ElementRect extent;
      if (shown_ != nullptr) extent = shown_->GetItemsExtent();
      const profiles::SpinLimits limits = profiles::SpinLimitsOf(label, extent.Right, extent.Bottom);
      OpenSpin(hit.Row, column, limits.Minimum, limits.Maximum, limits.Step, true, 0, false);
    }
    return;
  }
  // A profile's title; no text editor on the grey cells.
  if (column == 1 && info->GetCellColor(0) != profiles::kGroupColour) EditSubItem(hit.Row, 1);
}

bool CProfileGrid::OnReturnKey() { return true; }

void CProfileGrid::OnColorPicked(int row, int, uint32_t colour) {
  pickedColour_ = colour;
  pickedRow_ = row;
}

void CProfileGrid::editCurrentWorkspace(CTreeItem *node, const GridEditItem &item) {
  CItemInfo *info = GetItemInfo(node);
  const std::string label = info->GetItemText();
  config::WorkspaceStoreRecord record;
  if (shown_ != nullptr) record = shown_->Settings();
  bool changed = false;
  if (uint32_t *colour = profiles::ColourField(record, label)) {
    if (pickedRow_ == item.Row) {
      info->SetSubItemTextColored(0, "", pickedColour_);
      RefreshRowTexts(node);
      *colour = pickedColour_;
      changed = true;
    }
  } else if (item.Text) {
    changed = profiles::ApplyEdit(record, label, *item.Text);
  }
  if (changed && shown_ != nullptr) shown_->ApplySettings(record);
}

void CProfileGrid::OnEndLabelEdit(const GridEditItem &item) {
  CTreeItem *node = GetTreeItemAt(item.Row);
  if (GetFocusColumn() == -1 || item.Row == -1 || node == nullptr) {
    CSuperGridCtrl::OnEndLabelEdit(item);
    return;
  }
  GridEditItem edit = item;
  CItemInfo *info = GetItemInfo(node);
  CItemInfo::CONTROLTYPE kind = CItemInfo::edit;
  const bool colourRow = info->GetControlType(0, kind) && kind == CItemInfo::color;
  if (GetProfileNumber(node) == -1) {
    editCurrentWorkspace(node, item);
  } else if (colourRow && pickedRow_ == item.Row) {
    info->SetSubItemTextColored(0, "", pickedColour_);
    RefreshRowTexts(node);
  } else if (IsRootItem(node) && edit.Column == 1 && edit.Text) {
    // A title the store can keep.
    edit.Text = profiles::CutTitle(*edit.Text);
  }
  pickedRow_ = -1;
  post(gridmsg::MsgProfileValueEdited, 0);
  // A colour cell keeps no text.
  if (colourRow) edit.Text = std::string();
  CSuperGridCtrl::OnEndLabelEdit(edit);
}

QMenu *CProfileGrid::BuildContextMenu(QWidget *parent) {
  CTreeItem *node = GetTreeItemAt(GetSelectedRow());
  if (GetSelectedRow() < 0 || GetFocusColumn() == -1 || node == nullptr || !IsRootItem(node)) return nullptr;
  const bool current = GetItemInfo(node)->GetItemText() == profiles::kCurrentWorkspace;
  const int32_t number = GetProfileNumber(node);
  auto *menu = new QMenu(parent);
  const struct {
    const char *text;
    int32_t command;
    QStyle::StandardPixmap icon;
    bool enabled;
  } items[] = {
      {"Make Profile", kCmdMake, QStyle::SP_FileDialogNewFolder, current},
      {"Delete", kCmdDelete, QStyle::SP_TrashIcon, !current},
      {"Make Default", kCmdMakeDefault, QStyle::SP_DialogYesButton, !current && number != defaultProfile_},
      {"Set Workspace", kCmdSetWorkspace, QStyle::SP_DialogApplyButton, !current},
  };
  for (const auto &item : items) {
    QAction *action = menu->addAction(style()->standardIcon(item.icon), item.text);
    action->setData(item.command);
    action->setEnabled(item.enabled);
  }
  return menu;
}

void CProfileGrid::contextMenuEvent(QContextMenuEvent *event) {
  QMenu *menu = BuildContextMenu(this);
  if (menu == nullptr) return;
  QAction *chosen = menu->exec(event->globalPos());
  const int32_t command = chosen != nullptr ? chosen->data().toInt() : 0;
  delete menu;
  switch (command) {
    case kCmdMake: send(gridmsg::MsgProfileMake); break;
    case kCmdDelete: send(gridmsg::MsgProfileDelete); break;
    case kCmdMakeDefault: send(gridmsg::MsgProfileMakeDefault); break;
    case kCmdSetWorkspace: send(gridmsg::MsgProfileSetWorkspace); break;
    default: break;
  }
}

}  // namespace console
