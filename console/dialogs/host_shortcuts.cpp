#include "console/dialogs/host_shortcuts.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QShowEvent>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "console/helpers/edit_lock.h"
#include "console/helpers/shortcut_list.h"
#include "console/messages/print_messages.h"

namespace console {

namespace ui = platform::ui;

// --- grid ----------------------------------------------------------------------------

CShortcutGrid::CShortcutGrid(ShortcutList &list, QWidget *parent) : QTreeWidget(parent), list_(list) {
  setColumnCount(2);
  setHeaderLabels({"Shortcut Property", "Value"});
  header()->setSectionsClickable(false);
  setSortingEnabled(false);
  setColumnWidth(0, 140);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::SelectedClicked);
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) { edited(item, column); });
}

QTreeWidgetItem *CShortcutGrid::addGroup(int index) {
  const auto &e = list_.Entries()[static_cast<size_t>(index)];
  filling_ = true;
  auto *group = new QTreeWidgetItem(this, {QString::fromStdString(e.Name.empty() ? "(new shortcut)" : e.Name)});
  group->setIcon(0, e.Icon.isNull() ? list_.DefaultShortcutIcon() : e.Icon);
  const std::string values[3] = {e.Name, e.FilePath, e.Arguments};
  for (int r = 0; r < 3; ++r) {
    auto *row = new QTreeWidgetItem(group, {kRowNames[r], QString::fromStdString(values[r])});
    if (IsEditAllowed(1)) row->setFlags(row->flags() | Qt::ItemIsEditable);
  }
  group->setExpanded(true);
  filling_ = false;
  return group;
}

void CShortcutGrid::Populate() {
  clear();
  for (int i = 0; i < list_.Count(); ++i) addGroup(i);
}

QTreeWidgetItem *CShortcutGrid::AddShortcut(const std::string &name, const std::string &arguments) {
  ShortcutEntry e;
  e.Name = name;
  e.Arguments = arguments;
  e.Icon = list_.DefaultShortcutIcon();
  return addGroup(list_.Add(e));
}

int CShortcutGrid::SelectedShortcut() const {
  const QList<QTreeWidgetItem *> selected = selectedItems();
  if (selected.isEmpty()) return -1;
  QTreeWidgetItem *item = selected.front();
  if (item->parent() != nullptr) item = item->parent();
  return indexOfTopLevelItem(item);
}

void CShortcutGrid::DeleteSelectedShortcut() {
  const int index = SelectedShortcut();
  if (index < 0 || list_.Remove(index) != 0) return;
  delete takeTopLevelItem(index);
}

void CShortcutGrid::edited(QTreeWidgetItem *item, int column) {
  if (filling_ || column != 1 || item->parent() == nullptr) return;
  QTreeWidgetItem *group = item->parent();
  const int index = indexOfTopLevelItem(group);
  auto text = [group](int r) { return group->child(r)->text(1).toStdString(); };
  list_.SetTexts(index, text(0), text(1), text(2));
  if (group->indexOfChild(item) == 1) group->setIcon(0, list_.UpdateIcon(index));
  filling_ = true;
  group->setText(0, QString::fromStdString(text(0).empty() ? "(new shortcut)" : text(0)));
  filling_ = false;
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
    QTreeWidgetItem *group = grid_->AddShortcut("", "");
    grid_->setCurrentItem(group->child(0), 1);
    grid_->editItem(group->child(0), 1);
  });
  connect(delete_, &QAction::triggered, this, [this] {
    if (!IsEditAllowed(1)) return;
    grid_->DeleteSelectedShortcut();
    updateDelete();
  });
  connect(grid_, &QTreeWidget::itemSelectionChanged, this, [this] { updateDelete(); });
  grid_->installEventFilter(this);
  window_ = ui::registerWindow(this);
}

CShortcut::~CShortcut() { ui::unregisterWindow(window_); }

void CShortcut::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  grid_->Populate();
  add_->setEnabled(IsEditAllowed(1));
  delete_->setEnabled(false);
}

void CShortcut::updateDelete() { delete_->setEnabled(IsEditAllowed(1) && grid_->SelectedShortcut() >= 0); }

bool CShortcut::eventFilter(QObject *watched, QEvent *event) {
  if (watched == grid_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_F10) {
    if (ui::IsWindow(view_)) ui::PostMsg(view_, msg::MsgPrintPreview, window_, kShortcutPrintKind);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace console
