#include "console/dialogs/host_shortcuts.h"

#include <QAction>
#include <QShowEvent>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "console/grids/grid_editors.h"
#include "console/grids/grid_header_ctrl.h"
#include "console/grids/grid_messages.h"
#include "console/helpers/edit_lock.h"
#include "console/helpers/shortcut_list.h"
#include "console/messages/print_messages.h"

namespace console {

namespace ui = platform::ui;

// --- grid ----------------------------------------------------------------------------

CShortcutGrid::CShortcutGrid(ShortcutList &list, QWidget *parent) : CSuperGridCtrl(parent), list_(list) {
  setObjectName("shortcutGrid");
  setProperty("controlId", gridid::kShortcutGrid);
  InsertColumn(0, "Shortcut Property", kLeft, 140);
  InsertColumn(1, "Value", kLeft, 250);
  SetFillColumn(true, 1);
  UseGridHeader();
}

std::string CShortcutGrid::rootLabel(const std::string &name) { return name.empty() ? "(new shortcut)" : name; }

void CShortcutGrid::refreshImages() {
  std::vector<QPixmap> images;
  for (const ShortcutEntry &e : list_.Entries()) {
    const QIcon icon = e.Icon.isNull() ? list_.DefaultShortcutIcon() : e.Icon;
    images.push_back(icon.pixmap(16, 16));
  }
  SetImageList(images, 16, 16);
}

CSuperGridCtrl::CTreeItem *CShortcutGrid::addGroup(int index) {
  const ShortcutEntry &e = list_.Entries()[static_cast<size_t>(index)];
  auto *root = new CItemInfo;
  root->SetItemText(rootLabel(e.Name));
  CTreeItem *node = InsertRootItem(root);
  const std::string values[3] = {e.Name, e.FilePath, e.Arguments};
  for (int r = 0; r < 3; ++r) {
    auto *row = new CItemInfo;
    row->SetItemText(kRowNames[r]);
    row->AddSubItemText(values[r]);
    if (r == 1) row->SetControlType(CItemInfo::button, 0);
    InsertItem(node, row, true);
  }
  return node;
}

void CShortcutGrid::Populate() {
  DeleteAllTreeItems();
  for (int i = 0; i < list_.Count(); ++i) addGroup(i);
  refreshImages();
}

CSuperGridCtrl::CTreeItem *CShortcutGrid::AddShortcut(const std::string &name, const std::string &arguments) {
  ShortcutEntry e;
  e.Name = name;
  e.Arguments = arguments;
  e.Icon = list_.DefaultShortcutIcon();
  CTreeItem *root = addGroup(list_.Add(e));
  refreshImages();
  return root;
}

int CShortcutGrid::GetShortcutIndex(const CTreeItem *node) const {
  if (node == nullptr) return -1;
  if (GetParentItem(node) != nullptr) node = GetParentItem(node);
  for (int i = 0; i < GetRootItemCount(); ++i) {
    if (GetRootAt(i) == node) return i;
  }
  return -1;
}

int CShortcutGrid::SelectedShortcut() const { return GetShortcutIndex(GetSelectedItem()); }

CSuperGridCtrl::CTreeItem *CShortcutGrid::ShortcutRow(int index, int r) const {
  CTreeItem *root = GetRootAt(index);
  if (root == nullptr) return nullptr;
  POSITION pos = FirstChildPosition(root);
  for (int i = 0; pos != 0; ++i) {
    CTreeItem *child = NextChild(root, pos);
    if (i == r) return child;
  }
  return nullptr;
}

std::string CShortcutGrid::ValueOf(int index, int r) const {
  const CItemInfo *info = GetItemInfo(ShortcutRow(index, r));
  return info != nullptr && info->GetSubItemCount() > 0 ? info->SubItems()[0] : std::string();
}

void CShortcutGrid::DeleteSelectedShortcut() {
  const int index = SelectedShortcut();
  if (index < 0 || list_.Remove(index) != 0) return;
  // An editor still open ends first; its end belongs to a row that goes.
  setFocus(Qt::OtherFocusReason);
  CTreeItem *root = GetRootAt(index);
  DeleteItem(root, GetItemRow(root));
  refreshImages();
}

int CShortcutGrid::GetItemImage(CTreeItem *node) {
  if (node == nullptr || GetParentItem(node) != nullptr) return -1;
  return GetShortcutIndex(node);
}

CItemInfo *CShortcutGrid::CopyItemInfo(CItemInfo *info) {
  auto *copy = new CItemInfo;
  copy->CopyFrom(*info);
  return copy;
}

QPixmap CShortcutGrid::CreateDragImageFor(int) { return {}; }

bool CShortcutGrid::EditValue(CTreeItem *row) {
  if (row == nullptr || GetParentItem(row) == nullptr || !IsEditAllowed(1)) return false;
  const int r = GetItemRow(row);
  if (r < 0) return false;
  if (GetItemInfo(row)->GetItemText() == kRowNames[1]) {
    BrowseRequest request;
    request.Kind = kProgramBrowse;
    request.StartPath = GetItemInfo(row)->GetSubItem(0);
    return OpenBrowse(r, 1, request) != nullptr;
  }
  return EditSubItem(r, 1);
}

void CShortcutGrid::BeginCellEdit(Qt::KeyboardModifiers, const QPoint &, const GridHitTest &hit, bool) {
  if (!IsEditAllowed(1) || hit.Row < 0 || hit.Column != 1) return;
  EditValue(GetTreeItemAt(hit.Row));
}

bool CShortcutGrid::OnReturnKey() {
  // Return edits what a click edits, and nothing without edit rights.
  if (IsEditAllowed(1) && GetFocusColumn() == 1) EditValue(GetSelectedItem());
  return true;
}

void CShortcutGrid::OnEndLabelEdit(const GridEditItem &item) {
  // The rights are asked again: lock-down may have come while editing.
  if (!item.Text || item.Column != 1 || !IsEditAllowed(1)) return;
  CTreeItem *row = GetTreeItemAt(item.Row);
  const int index = GetShortcutIndex(row);
  if (row == nullptr || GetParentItem(row) == nullptr || index < 0) return;
  CSuperGridCtrl::OnEndLabelEdit(item);
  list_.SetTexts(index, ValueOf(index, 0), ValueOf(index, 1), ValueOf(index, 2));
  if (GetItemInfo(row)->GetItemText() == kRowNames[1]) {
    list_.UpdateIcon(index);
    refreshImages();
  }
  CTreeItem *root = GetParentItem(row);
  GetItemInfo(root)->SetItemText(rootLabel(ValueOf(index, 0)));
  RefreshRowTexts(root);
}

// --- window ----------------------------------------------------------------------------

CShortcut::CShortcut(ui::WindowHandle view, QWidget *parent) : QDialog(parent), view_(view) {
  setWindowTitle("Host Shortcuts");
  setSizeGripEnabled(true);
  resize(324, 275);
  toolBar_ = new QToolBar;
  toolBar_->setIconSize(QSize(16, 15));
  add_ = toolBar_->addAction(style()->standardIcon(QStyle::SP_FileDialogNewFolder), "Add a Device Shortcut");
  delete_ = toolBar_->addAction(style()->standardIcon(QStyle::SP_TrashIcon), "Delete the Selected Device Shortcut");
  add_->setObjectName("add");
  delete_->setObjectName("delete");
  grid_ = new CShortcutGrid(shortcutList());
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 0, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(toolBar_);
  layout->addWidget(grid_, 1);

  connect(add_, &QAction::triggered, this, [this] {
    if (!IsEditAllowed(1)) return;
    CSuperGridCtrl::CTreeItem *root = grid_->AddShortcut("", "");
    CSuperGridCtrl::CTreeItem *name = grid_->ShortcutRow(grid_->GetShortcutIndex(root), 0);
    grid_->SelectTreeItem(name);
    grid_->SetFocusColumn(1);
    updateDelete();
    grid_->EditValue(name);
  });
  connect(delete_, &QAction::triggered, this, [this] {
    if (!IsEditAllowed(1)) return;
    grid_->DeleteSelectedShortcut();
    updateDelete();
  });
  // The grid's messages: its print preview and a changed selection.
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &message) -> intptr_t {
    if (message.number() == gridmsg::MsgGridPrintPreview) {
      if (ui::IsWindow(view_)) ui::PostMsg(view_, msg::MsgPrintPreview, window_, kShortcutPrintKind);
    } else if (message.number() == gridmsg::MsgShortcutSelection) {
      updateDelete();
    }
    return 0;
  });
  grid_->OnSelectionChange = [this] { ui::PostMsg(window_, gridmsg::MsgShortcutSelection, 0, grid_->SelectedShortcut() >= 0); };
}

CShortcut::~CShortcut() {
  grid_->OnSelectionChange = nullptr;
  ui::unregisterWindow(window_);
}

void CShortcut::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  grid_->Populate();
  add_->setEnabled(IsEditAllowed(1));
  delete_->setEnabled(false);
}

void CShortcut::updateDelete() { delete_->setEnabled(IsEditAllowed(1) && grid_->SelectedShortcut() >= 0); }

}  // namespace console
