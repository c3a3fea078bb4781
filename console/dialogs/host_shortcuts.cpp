#include "console/dialogs/host_shortcuts.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QShowEvent>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <charconv>

#include "console/grids/grid_editors.h"
#include "console/grids/grid_header_ctrl.h"
#include "console/grids/grid_messages.h"
#include "console/helpers/edit_lock.h"
#include "console/messages/print_messages.h"
#include "platform/ui_store_edit.h"

namespace console {

namespace ui = platform::ui;

// --- grid ----------------------------------------------------------------------------

CShortcutGrid::CShortcutGrid(ShortcutList &list, QWidget *parent) : CSuperGridCtrl(parent), list_(list) {
  setObjectName("shortcutGrid");
  setProperty("controlId", gridid::kShortcutGrid);
  UseGridHeader();
}

std::string CShortcutGrid::NameFromPath(const std::string &path) {
  // Linux programs mostly have no extension: the file's whole name then.
  const size_t slash = path.rfind('/');
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = file.rfind('.');
  if (dot != std::string::npos && dot > 0) file.resize(dot);
  return file.empty() ? std::string("new") : file;
}

void CShortcutGrid::refreshImages() {
  // Image 0 "File Path", 1 "Arguments", then shortcut i's icon at i + 2:
  // built from the list every time, so every root shows its own icon.
  std::vector<QPixmap> images;
  images.push_back(style()->standardIcon(QStyle::SP_FileIcon).pixmap(16, 16));
  images.push_back(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(16, 16));
  for (const ShortcutEntry &e : list_.Entries()) {
    const QIcon icon = e.Icon.isNull() ? list_.DefaultShortcutIcon() : e.Icon;
    images.push_back(icon.pixmap(16, 16));
  }
  SetImageList(images, 16, 16);
  viewport()->update();
}

CSuperGridCtrl::CTreeItem *CShortcutGrid::InsertShortcutItem(int index, const ShortcutEntry &entry, bool show) {
  auto *root = new CItemInfo;
  root->SetItemText(entry.Name);
  root->AddSubItemTextColored(std::to_string(index), kIndexColour);
  root->SetImage(ImageOf(index));
  CTreeItem *node = InsertRootItem(root);
  const std::string values[2] = {entry.FilePath, entry.Arguments};
  for (int r = 0; r < 2; ++r) {
    auto *row = new CItemInfo;
    row->SetItemText(kRowNames[r]);
    row->AddSubItemText(values[r]);
    row->SetImage(r);
    if (r == 0) row->SetControlType(CItemInfo::button, 0);
    InsertItem(node, row, show);
  }
  return node;
}

void CShortcutGrid::Populate() {
  DeleteAllTreeItems();
  SetCheckBoxes(false);
  SetGridLines(true);
  if (GetColumnCount() == 0) {
    InsertColumn(0, "Shortcut Property", kLeft, 130);
    InsertColumn(1, "Value", kLeft, 250);
  }
  for (int i = 0; i < list_.Count(); ++i) InsertShortcutItem(i, list_.Entries()[static_cast<size_t>(i)], false);
  refreshImages();
}

CSuperGridCtrl::CTreeItem *CShortcutGrid::AddShortcut(const std::string &name, const std::string &arguments) {
  ShortcutEntry e;
  e.Name = name;
  e.Arguments = arguments;
  e.Icon = list_.DefaultShortcutIcon();
  const int index = list_.Add(e);
  refreshImages();
  return InsertShortcutItem(index, e, true);
}

int CShortcutGrid::GetShortcutIndex(const CTreeItem *node) const {
  if (node == nullptr) return -1;
  if (!IsRootItem(node)) node = GetParentItem(node);
  if (node == nullptr || !IsRootItem(node)) return -1;
  const CItemInfo *info = GetItemInfo(node);
  if (info == nullptr || info->GetSubItemCount() == 0) return -1;
  const std::string &text = info->SubItems()[0];
  int index = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
  return error == std::errc() && end == text.data() + text.size() ? index : -1;
}

int CShortcutGrid::SelectedShortcut() const { return GetShortcutIndex(GetSelectedItem()); }

CSuperGridCtrl::CTreeItem *CShortcutGrid::ShortcutRow(int index, int r) const {
  for (int k = 0; k < GetRootItemCount(); ++k) {
    CTreeItem *root = GetRootAt(k);
    if (GetShortcutIndex(root) != index) continue;
    POSITION pos = FirstChildPosition(root);
    for (int i = 0; pos != 0; ++i) {
      CTreeItem *child = NextChild(root, pos);
      if (i == r) return child;
    }
  }
  return nullptr;
}

std::string CShortcutGrid::ValueOf(int index, int r) const {
  const CItemInfo *info = GetItemInfo(ShortcutRow(index, r));
  return info != nullptr && info->GetSubItemCount() > 0 ? info->SubItems()[0] : std::string();
}

void CShortcutGrid::DeleteSelectedShortcut() {
  const int row = GetSelectedRow();
  CTreeItem *node = GetTreeItemAt(row);
  if (row < 0 || GetFocusColumn() == -1 || node == nullptr || !IsEditAllowed(1)) return;
  const int index = GetShortcutIndex(node);
  if (index < 0) return;
  list_.Remove(index);
  CTreeItem *root = IsRootItem(node) ? node : GetParentItem(node);
  // An editor still open ends when the owner takes the focus; the flag
  // makes its end count for nothing (its row goes).
  editBegun_ = false;
  if (CurrentEditor() != nullptr) {
    if (QWidget *owner = parentWidget()) {
      owner->setFocus(Qt::OtherFocusReason);
    } else {
      setFocus(Qt::OtherFocusReason);
    }
  }
  DeleteItem(root, FindRowOfItem(root));
  // The later shortcuts move down one index, with their icons.
  for (int k = 0; k < GetRootItemCount(); ++k) {
    CTreeItem *other = GetRootAt(k);
    const int i = GetShortcutIndex(other);
    if (i <= index) continue;
    CItemInfo *info = GetItemInfo(other);
    info->SetSubItemTextColored(0, std::to_string(i - 1), kIndexColour);
    info->SetImage(ImageOf(i - 1));
    RefreshRowTexts(other);
  }
  refreshImages();
  StoreChange("The deletion of the host shortcut");
}

bool CShortcutGrid::StoreChange(const std::string &what) {
  if (ui::StoreWholeOrSay(window(), what, "Host Shortcuts", [this] { return list_.Write() == 0; })) return true;
  editBegun_ = false;
  list_.Reload();
  Populate();
  return false;
}

int CShortcutGrid::GetItemImage(CTreeItem *node) {
  if (node == nullptr) return 0;
  const CItemInfo *info = GetItemInfo(node);
  if (info != nullptr && info->GetImage() >= 0) return info->GetImage();
  if (!HasChildren(node)) return 2;
  return IsCollapsed(node) ? 1 : 0;
}

CItemInfo *CShortcutGrid::CopyItemInfo(CItemInfo *info) {
  auto *copy = new CItemInfo;
  copy->CopyFrom(*info);
  return copy;
}

QPixmap CShortcutGrid::CreateDragImageFor(int) { return {}; }

bool CShortcutGrid::BeforeDeleteItem(CTreeItem *, bool) { return false; }

void CShortcutGrid::postEditBegun(bool onShortcut) {
  const ui::WindowHandle owner = ParentWindow();
  if (owner != ui::kNoWindow) ui::PostMsg(owner, gridmsg::MsgShortcutSelection, 0, onShortcut ? 1 : 0);
}

bool CShortcutGrid::EditShortcutName(CTreeItem *root) {
  if (root == nullptr || !IsRootItem(root) || !IsEditAllowed(1)) return false;
  const int row = GetItemRow(root);
  if (row < 0) return false;
  editBegun_ = true;
  if (!EditLabel(row)) return false;
  // Typing replaces the whole name.
  if (auto *field = qobject_cast<QLineEdit *>(CurrentEditor())) field->selectAll();
  return true;
}

bool CShortcutGrid::EditValue(CTreeItem *row) {
  if (row == nullptr || IsRootItem(row) || !IsEditAllowed(1)) return false;
  const int r = GetItemRow(row);
  if (r < 0) return false;
  editBegun_ = true;
  const CItemInfo *info = GetItemInfo(row);
  CItemInfo::CONTROLTYPE kind;
  if (info->GetControlType(0, kind) && kind == CItemInfo::button && info->GetItemText() == kRowNames[0]) {
    BrowseRequest request;
    request.Kind = kProgramBrowse;
    request.StartPath = info->GetSubItemCount() > 0 ? info->SubItems()[0] : std::string();
    return OpenBrowse(r, 1, request) != nullptr;
  }
  if (info->GetItemText() == kRowNames[1]) return EditSubItem(r, 1);
  return false;
}

void CShortcutGrid::BeginCellEdit(Qt::KeyboardModifiers, const QPoint &, const GridHitTest &hit, bool) {
  if (!IsEditAllowed(1)) return;
  CTreeItem *node = GetTreeItemAt(hit.Row);
  if (node == nullptr) {
    postEditBegun(false);
    return;
  }
  editBegun_ = true;
  postEditBegun(GetShortcutIndex(node) >= 0);
  if (IsRootItem(node)) {
    if (hit.Column == 0) EditLabel(hit.Row);
  } else if (hit.Column == 1) {
    EditValue(node);
  }
}

bool CShortcutGrid::OnReturnKey() {
  // Return edits a name or a value only with edit rights; the row's index
  // and the rows' own labels are never edited.
  CTreeItem *node = GetSelectedItem();
  if (!IsEditAllowed(1) || node == nullptr) return true;
  const int row = GetSelectedRow();
  const int column = GetFocusColumn();
  if (IsRootItem(node)) {
    if (column == 0) {
      editBegun_ = true;
      EditLabel(row);
    }
  } else if (column == 1) {
    // A plain text editor, "File Path" included: the typed path is taken.
    editBegun_ = true;
    EditSubItem(row, 1);
  }
  return true;
}

void CShortcutGrid::OnEndLabelEdit(const GridEditItem &item) {
  // Ignored before any edit was begun; and the rights are asked again:
  // lock-down may have come while editing.
  if (!editBegun_ || !IsEditAllowed(1) || !item.Text || item.Row < 0 || GetFocusColumn() == -1) return;
  CTreeItem *node = GetTreeItemAt(item.Row);
  const int index = GetShortcutIndex(node);
  if (node == nullptr || index < 0 || index >= list_.Count()) return;
  const ShortcutEntry entry = list_.Entries()[static_cast<size_t>(index)];
  const std::string &text = *item.Text;
  const std::string label = GetItemInfo(node)->GetItemText();
  if (IsRootItem(node)) {
    if (item.Column != 0) return;
    list_.SetTexts(index, text, entry.FilePath, entry.Arguments);
  } else if (item.Column == 1 && label == kRowNames[0]) {
    std::string name = entry.Name;
    if (name == "new" && text.find('/') != std::string::npos) {
      name = NameFromPath(text);
      CTreeItem *root = GetParentItem(node);
      GetItemInfo(root)->SetItemText(name);
      RefreshRowTexts(root);
    }
    list_.SetTexts(index, name, text, entry.Arguments);
    list_.UpdateIcon(index);
    refreshImages();
  } else if (item.Column == 1 && label == kRowNames[1]) {
    list_.SetTexts(index, entry.Name, entry.FilePath, text);
  } else {
    return;
  }
  CSuperGridCtrl::OnEndLabelEdit(item);
  // Stored once the editor has gone: a refusal's box and the grid put back
  // to the store must not run under the editor that is ending.
  QMetaObject::invokeMethod(this, [this] { StoreChange("The change of the host shortcut"); }, Qt::QueuedConnection);
}

QMenu *CShortcutGrid::BuildContextMenu(QWidget *parent) {
  CTreeItem *node = GetSelectedItem();
  if (GetSelectedRow() < 0 || GetFocusColumn() == -1 || node == nullptr || !IsRootItem(node)) return nullptr;
  auto *menu = new QMenu(parent);
  QAction *remove = menu->addAction(style()->standardIcon(QStyle::SP_TrashIcon), "Delete");
  remove->setData(kCmdDelete);
  remove->setEnabled(IsEditAllowed(1));
  return menu;
}

void CShortcutGrid::contextMenuEvent(QContextMenuEvent *event) {
  QMenu *menu = BuildContextMenu(this);
  if (menu == nullptr) return;
  QAction *chosen = menu->exec(event->globalPos());
  const bool remove = chosen != nullptr && chosen->data().toInt() == kCmdDelete;
  delete menu;
  if (remove) {
    DeleteSelectedShortcut();
    postEditBegun(SelectedShortcut() >= 0);
  }
}

void CShortcutGrid::mouseDoubleClickEvent(QMouseEvent *event) {
  // Only rows whose label holds "(" open or close by double click.
  const CItemInfo *info = GetItemInfo(GetSelectedItem());
  if (info == nullptr || info->GetItemText().find('(') == std::string::npos) return;
  CSuperGridCtrl::mouseDoubleClickEvent(event);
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
  grid_->SetFillColumn(true, 1);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 0, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(toolBar_);
  layout->addWidget(grid_, 1);

  connect(add_, &QAction::triggered, this, [this] {
    if (!IsEditAllowed(1)) return;
    CSuperGridCtrl::CTreeItem *root = grid_->AddShortcut("new", "");
    if (!grid_->StoreChange("The new host shortcut")) {
      updateDelete();
      return;
    }
    grid_->SelectTreeItem(root);
    grid_->SetFocusColumn(0);
    updateDelete();
    grid_->EditShortcutName(root);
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
