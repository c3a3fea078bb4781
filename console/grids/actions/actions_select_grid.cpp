#include "console/grids/actions/actions_select_grid.h"

#include <QContextMenuEvent>
#include <cstdlib>

#include "console/config/action_store.h"
#include "console/config/front_end_actions.h"
#include "console/grids/actions/action_images.h"

namespace console {

namespace {

constexpr const char *kTypeNames[4] = {"Lines", "Host Circle", "Sound", "Text"};

int32_t leadingNumber(const std::string &text) { return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)); }

}  // namespace

CActionsSelectGrid::CActionsSelectGrid(QWidget *parent) : CSuperGridCtrl(parent) {
  setObjectName("actionsSelectGrid");
  setProperty("controlId", 4097);
  InsertColumn(0, "Action", kLeft, 180);
  InsertColumn(1, "Type", kLeft, 160);
  UseGridHeader();
  SetImageList(ActionImages(), 16, 15);
  SetCheckBoxes(true);
  SetCheckFreeDepth(1);
}

void CActionsSelectGrid::Populate() {
  backEnd_ = frontEnd_ = nullptr;
  std::vector<int32_t> ids;
  const int32_t count = config::ReadNotificationCount();
  if (count > 0) config::ReadNotificationIds(count, ids);
  auto group = [this](const char *text, int image) {
    auto *info = new CItemInfo;
    info->SetItemText(text);
    info->AddSubItemText("");
    info->SetImage(image);
    return InsertRootItem(info);
  };
  backEnd_ = group("Backend Actions", kImgBackEndGroup);
  for (int32_t id : ids) {
    config::NotificationRecord record;
    config::ReadNotification(id, record);
    const size_t slash = record.File.find_last_of("\\/");
    auto *info = new CItemInfo;
    info->SetItemText(record.Name);
    info->AddSubItemText(slash == std::string::npos ? record.File : record.File.substr(slash + 1));
    info->AddSubItemText(std::to_string(id));
    info->AddSubItemText("1");
    info->SetImage(kImgBackEndAction);
    InsertItem(backEnd_, info, true);
  }
  frontEnd_ = group("Frontend Actions", kImgFrontEndGroup);
  for (const config::NotificGraphicEntry &entry : config::Model().NotificGraphics.Entries) {
    auto *info = new CItemInfo;
    info->SetItemText(entry.Name);
    info->AddSubItemText(entry.Type >= 0 && entry.Type <= 3 ? kTypeNames[entry.Type] : "Unknown");
    info->AddSubItemText(std::to_string(entry.Id));
    info->AddSubItemText("0");
    info->SetImage(FrontEndActionImage(entry.Type));
    InsertItem(frontEnd_, info, !IsCollapsed(frontEnd_));
  }
}

void CActionsSelectGrid::GetCheckedActions(std::vector<config::TargetNotificationEntry> &list) const {
  if (GetItemCount() == 0) return;
  list.clear();
  POSITION pos = FirstRootPosition();
  while (pos != 0) {
    CTreeItem *root = NextRoot(pos);
    // Every node below the root, collapsed parts included.
    for (CTreeItem *node = NextTreeItem(root, root, false, false); node != nullptr && node != root;
         node = NextTreeItem(root, node, false, false)) {
      const CItemInfo *info = GetItemInfo(node);
      if (info->GetCheck() == 0 || info->GetSubItemCount() < 3) continue;
      config::TargetNotificationEntry entry{};
      entry.ActionId = leadingNumber(info->GetSubItem(1));
      entry.Kind = leadingNumber(info->GetSubItem(2)) != 0 ? config::kActionBackEnd : 0;
      entry.Enabled = 1;
      list.push_back(entry);
    }
  }
}

CSuperGridCtrl::CTreeItem *CActionsSelectGrid::FindActionRow(bool backEnd, int32_t id) const {
  CTreeItem *group = backEnd ? backEnd_ : frontEnd_;
  POSITION pos = FirstChildPosition(group);
  while (pos != 0) {
    CTreeItem *child = NextChild(group, pos);
    if (leadingNumber(GetItemInfo(child)->GetSubItem(1)) == id) return child;
  }
  return nullptr;
}

bool CActionsSelectGrid::SetActionChecked(bool backEnd, int32_t id, bool checked) {
  CTreeItem *row = FindActionRow(backEnd, id);
  if (row == nullptr) return false;
  GetItemInfo(row)->SetCheck(checked ? 1 : 0);
  if (GetItemRow(row) >= 0) {
    SetRowCheck(GetItemRow(row), checked);
    InvalidateRow(GetItemRow(row));
  }
  return true;
}

int CActionsSelectGrid::GetItemImage(CTreeItem *node) {
  const int32_t image = GetItemInfo(node)->GetImage();
  if (image >= 0) return image;
  if (!HasChildren(node)) return 2;
  return IsCollapsed(node) ? 1 : 0;
}

CItemInfo *CActionsSelectGrid::CopyItemInfo(CItemInfo *info) {
  auto *copy = new CItemInfo;
  copy->CopyFrom(*info);
  return copy;
}

QPixmap CActionsSelectGrid::CreateDragImageFor(int) { return {}; }

void CActionsSelectGrid::contextMenuEvent(QContextMenuEvent *event) { event->accept(); }

void CActionsSelectGrid::mouseDoubleClickEvent(QMouseEvent *event) {
  CTreeItem *node = GetSelectedItem();
  if (node == nullptr || GetItemInfo(node)->GetItemText().find('(') == std::string::npos) return;
  CSuperGridCtrl::mouseDoubleClickEvent(event);
}

}  // namespace console
