#include "console/panes/list_window.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QToolBar>

#include "images/images.h"

namespace console {

namespace ui = platform::ui;

CListWindow::CListWindow(QWidget *parent, const char *title, const char *objectName, const char *icon)
    : QDialog(parent) {
  setWindowTitle(title);
  setObjectName(objectName);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowIcon(images::Own(icon));
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) { return onMessage(m); });
}

CListWindow::~CListWindow() { ui::unregisterWindow(window_); }

QToolBar *CListWindow::addBar(const char *name) {
  auto *bar = new QToolBar(name, this);
  bar->setIconSize(QSize(16, 15));
  connect(bar, &QToolBar::actionTriggered, this, [this](QAction *a) { RunCommand(a->data().toInt()); });
  bars_.push_back(bar);
  return bar;
}

QAction *CListWindow::addCommand(QToolBar *bar, int id, const QIcon &icon, const char *tip, bool checkable) {
  QAction *a = bar->addAction(icon, tip);
  a->setData(id);
  a->setToolTip(QString(tip).left(80));
  a->setCheckable(checkable);
  a->setObjectName(QString("Command%1").arg(id));
  return a;
}

void CListWindow::addOutputCommands(QToolBar *bar, const char *copyIcon) {
  addCommand(bar, kPreview, images::Themed({"document-print-preview"}, "page-setup"),
             "Show a Print Preview of the List Data");
  addCommand(bar, kPrint, images::Themed({"document-print"}, "page-setup"), "Print List Data");
  addCommand(bar, kClipboard, images::Themed({"edit-copy"}, copyIcon), "Copy All List Data to Clipboard");
}

QAction *CListWindow::Command(int id) const {
  for (QToolBar *bar : bars_)
    for (QAction *a : bar->actions())
      if (a->data().toInt() == id) return a;
  return nullptr;
}

QComboBox *CListWindow::addWorkspaceFilter(int width) {
  combo_ = new QComboBox(this);
  combo_->setObjectName("WorkspaceFilter");
  combo_->setToolTip("Workspace Filter");
  combo_->setFixedWidth(width);
  return combo_;
}

int32_t CListWindow::comboWorkspace() const {
  return combo_ != nullptr && combo_->currentIndex() >= 0 ? combo_->currentData().toInt() : -1;
}

int32_t CListWindow::fillCombo(const panes::WorkspaceNames &workspaces, int32_t wanted) {
  combo_->clear();
  combo_->addItem("<All>", -1);
  for (size_t i = 0; i < workspaces.Names.size() && i < workspaces.Ids.size(); ++i) {
    combo_->addItem(QString::fromStdString(workspaces.Names[i]), workspaces.Ids[i]);
    if (workspaces.Ids[i] == wanted) combo_->setCurrentIndex(combo_->count() - 1);
  }
  return comboWorkspace();
}

void CListWindow::keyPressEvent(QKeyEvent *event) {
  // Enter does not close the window.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(event);
}

QFont CListWindow::PrintFont() const { return printed_->PrintFont(); }

int32_t CListWindow::CountPrintLines(const QRect &page) { return printed_->CountPrintLines(page); }

void CListWindow::PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) {
  printed_->PrintPage(painter, page, info);
}

}  // namespace console
