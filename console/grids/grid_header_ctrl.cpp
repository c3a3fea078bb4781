#include "console/grids/grid_header_ctrl.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

#include "console/grids/grid_messages.h"
#include "console/grids/super_grid_ctrl.h"

namespace console {

namespace ui = platform::ui;

CGridHeaderCtrl::CGridHeaderCtrl(CSuperGridCtrl *grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid) {
  PlaceMenuButton();
}

CGridHeaderCtrl::~CGridHeaderCtrl() = default;

int CGridHeaderCtrl::SetSortColumn(int column, int direction) {
  const int previous = sortColumn_;
  sortColumn_ = column;
  sortDirection_ = direction;
  viewport()->update();
  return previous;
}

void CGridHeaderCtrl::SetMenuButtonShown(bool shown) {
  buttonShown_ = shown;
  PlaceMenuButton();
}

void CGridHeaderCtrl::PlaceMenuButton() {
  if (button_ == nullptr) {
    button_ = new QToolButton(this);
    button_->setText("^");
    button_->setObjectName("gridMenuButton");
    button_->setProperty("controlId", gridid::kHeaderMenuButton);
    button_->setToolTip("Grid Menu");
    button_->setAutoRaise(false);
    button_->setFocusPolicy(Qt::NoFocus);
    connect(button_, &QToolButton::clicked, this, [this] { openMenu(); });
  }
  const QRect client = rect();
  QRect r(client.right() + 1 - client.height(), client.top(), client.height(), client.height());
  r.adjust(3, 3, -3, -3);
  if (grid_ != nullptr && grid_->verticalScrollBar()->isVisible()) {
    r.translate(-style()->pixelMetric(QStyle::PM_ScrollBarExtent), 0);
  }
  button_->setGeometry(r);
  button_->setVisible(buttonShown_);
  button_->raise();
  // The button has room of its own: the sections end left of it, so that
  // no caption's end is drawn under it.
  const int room = buttonShown_ ? client.right() + 1 - r.left() + 3 : 0;
  if (viewportMargins().right() != room) setViewportMargins(0, 0, room, 0);
}

int CGridHeaderCtrl::MenuButtonRoom() const { return viewportMargins().right(); }

std::unique_ptr<QMenu> CGridHeaderCtrl::BuildMenu() {
  auto menu = std::make_unique<QMenu>();
  QAction *preview = menu->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), "Print Preview");
  preview->setData(gridid::kMenuPrintPreview);
  QAction *copy = menu->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), "-> Clipboard");
  copy->setData(gridid::kMenuClipboard);
  return menu;
}

void CGridHeaderCtrl::openMenu() {
  std::unique_ptr<QMenu> menu = BuildMenu();
  const QPoint at = QCursor::pos();
  int command = 0;
  if (RunMenu) {
    command = RunMenu(*menu, at);
  } else if (QAction *chosen = menu->exec(at)) {
    command = chosen->data().toInt();
  }
  MenuCommand(command);
}

void CGridHeaderCtrl::MenuCommand(int command) {
  if (grid_ == nullptr) return;
  if (command == gridid::kMenuPrintPreview) {
    grid_->RequestPrintPreview();
  } else if (command == gridid::kMenuClipboard) {
    ui::SendMsg(grid_->Window(), gridmsg::MsgGridCopy, 0, 0);
  }
}

void CGridHeaderCtrl::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const {
  QHeaderView::paintSection(painter, rect, logicalIndex);
  if (logicalIndex != sortColumn_) return;
  QRect square(rect.right() + 1 - height(), rect.top(), height(), rect.height());
  square.adjust(5, 5, -5, -5);
  int grow = 0;
  if (square.height() < 16) {
    grow = (16 - square.height()) / 2;
    square.adjust(-grow, -grow, grow, grow);
  }
  square.translate(2 + grow, -1);
  if (square.left() <= rect.left()) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setPen(Qt::white);
  painter->setBrush(Qt::white);
  painter->drawEllipse(square);
  const QRect inner = square.adjusted(4, 4, -4, -4);
  painter->setPen(QPen(Qt::black, 1));
  const int cx = inner.left() + inner.width() / 2;
  if (sortDirection_ != 0) {
    painter->drawLine(cx, inner.bottom(), inner.left(), inner.top());
    painter->drawLine(cx, inner.bottom(), inner.right(), inner.top());
  } else {
    painter->drawLine(cx, inner.top(), inner.left(), inner.bottom());
    painter->drawLine(cx, inner.top(), inner.right(), inner.bottom());
  }
  painter->restore();
}

void CGridHeaderCtrl::resizeEvent(QResizeEvent *e) {
  QHeaderView::resizeEvent(e);
  PlaceMenuButton();
}

void CGridHeaderCtrl::showEvent(QShowEvent *e) {
  QHeaderView::showEvent(e);
  PlaceMenuButton();
}

}  // namespace console
