#include "console/panes/notification_dialog.h"

#include <QAction>
#include <QMenu>
#include <QShowEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "console/grids/actions/notification_grid.h"
#include "console/helpers/edit_lock.h"

namespace console {

CNotificationDialog::CNotificationDialog(QWidget *parent) : QDialog(parent) {
  setObjectName("notificationDialog");
  setWindowTitle("Failure Action Manager");
  setSizeGripEnabled(true);
  resize(420, 420);
  toolBar_ = new QToolBar;
  toolBar_->setIconSize(QSize(16, 15));
  auto *addMenu = new QMenu(this);
  addBackEnd_ = addMenu->addAction("Back-End");
  addFrontEnd_ = addMenu->addAction("Front-End");
  addBackEnd_->setObjectName("addBackEnd");
  addFrontEnd_->setObjectName("addFrontEnd");
  add_ = new QToolButton;
  add_->setObjectName("add");
  add_->setText("Add");
  add_->setToolTip("Add an Action");
  add_->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  add_->setMenu(addMenu);
  add_->setPopupMode(QToolButton::InstantPopup);
  toolBar_->addWidget(add_);
  delete_ = toolBar_->addAction(style()->standardIcon(QStyle::SP_TrashIcon), "Delete the Selected Action");
  delete_->setObjectName("delete");
  grid_ = new CNotificationGrid;
  grid_->SetFillColumn(true, 1);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 0, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(toolBar_);
  layout->addWidget(grid_, 1);

  auto addAction = [this](bool backEnd) {
    if (!IsEditAllowed(1)) return;
    if (CNotificationGrid::CTreeItem *row = grid_->AddNewAction(backEnd)) {
      grid_->SelectTreeItem(row);
      rowClicked(!backEnd, true);
    }
  };
  connect(addBackEnd_, &QAction::triggered, this, [addAction] { addAction(true); });
  connect(addFrontEnd_, &QAction::triggered, this, [addAction] { addAction(false); });
  connect(delete_, &QAction::triggered, this, [this] {
    if (!IsEditAllowed(1)) return;
    grid_->DeleteSelectedAction();
    rowClicked(false, false);
  });
  grid_->OnRowClicked = [this](bool frontEnd, bool actionRow) { rowClicked(frontEnd, actionRow); };
  grid_->OnRecordChanged = [this](int32_t id) { changed_.insert(id); };
}

void CNotificationDialog::rowClicked(bool, bool actionRow) { delete_->setEnabled(IsEditAllowed(1) && actionRow); }

void CNotificationDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  grid_->Populate();
  add_->setEnabled(IsEditAllowed(1));
  delete_->setEnabled(false);
}

}  // namespace console
