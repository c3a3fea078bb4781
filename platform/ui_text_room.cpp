#include "platform/ui_text_room.h"

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

namespace platform::ui {

RowsLayout::RowsLayout(QWidget *parent) : QLayout(parent) {}

RowsLayout::~RowsLayout() {
  while (QLayoutItem *item = takeAt(0)) delete item;
}

void RowsLayout::addItem(QLayoutItem *item) { items_.push_back(item); }

int RowsLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem *RowsLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<size_t>(index)] : nullptr;
}

QLayoutItem *RowsLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem *item = items_[static_cast<size_t>(index)];
  items_.erase(items_.begin() + index);
  invalidate();
  return item;
}

Qt::Orientations RowsLayout::expandingDirections() const { return {}; }

bool RowsLayout::hasHeightForWidth() const { return true; }

int RowsLayout::heightForWidth(int width) const { return layOut(QRect(0, 0, width, 0), false); }

QSize RowsLayout::minimumSize() const {
  // As narrow as its widest item: the others go to rows of their own.
  QSize least;
  for (const QLayoutItem *item : items_)
    if (!item->isEmpty()) least = least.expandedTo(item->minimumSize().expandedTo(item->sizeHint()));
  const QMargins m = contentsMargins();
  return least + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize RowsLayout::sizeHint() const {
  // All in one row.
  int width = 0, height = 0, shown = 0;
  for (const QLayoutItem *item : items_) {
    if (item->isEmpty()) continue;
    width += item->sizeHint().width() + (shown++ > 0 ? gap(Qt::Horizontal) : 0);
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void RowsLayout::setGeometry(const QRect &rect) {
  QLayout::setGeometry(rect);
  layOut(rect, true);
}

int RowsLayout::gap(Qt::Orientation orientation) const {
  if (spacing() >= 0) return spacing();
  const QWidget *owner = parentWidget();
  if (owner == nullptr) return 6;
  return owner->style()->pixelMetric(
      orientation == Qt::Horizontal ? QStyle::PM_LayoutHorizontalSpacing : QStyle::PM_LayoutVerticalSpacing, nullptr,
      owner);
}

int RowsLayout::layOut(const QRect &rect, bool place) const {
  const QMargins m = contentsMargins();
  const QRect inside = rect.marginsRemoved(m);
  int x = inside.x(), y = inside.y(), rowHeight = 0;
  // The items of the current row, placed once the row's height is known
  // (each centred in it).
  std::vector<std::pair<QLayoutItem *, QPoint>> row;
  const auto placeRow = [&] {
    if (place)
      for (const auto &[item, at] : row) {
        const QSize size = item->sizeHint();
        item->setGeometry(QRect(QPoint(at.x(), at.y() + (rowHeight - size.height()) / 2), size));
      }
    row.clear();
  };
  for (QLayoutItem *item : items_) {
    if (item->isEmpty()) continue;
    const QSize size = item->sizeHint();
    if (!row.empty() && x + size.width() > inside.x() + inside.width()) {
      placeRow();
      y += rowHeight + gap(Qt::Vertical);
      x = inside.x();
      rowHeight = 0;
    }
    row.emplace_back(item, QPoint(x, y));
    x += size.width() + gap(Qt::Horizontal);
    rowHeight = std::max(rowHeight, size.height());
  }
  placeRow();
  return y + rowHeight - rect.y() + m.bottom();
}

int FieldTextWidth(const QLineEdit *edit, const QString &text, QLineEdit::EchoMode mode) {
  QString shown = text;
  if (mode == QLineEdit::Password || mode == QLineEdit::PasswordEchoOnEdit) {
    QStyleOption option;
    option.initFrom(edit);
    shown.fill(QChar(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, edit)));
  } else if (mode == QLineEdit::NoEcho) {
    shown.clear();
  }
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.rect = QRect(0, 0, 1000, edit->height());
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
  const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
  const QMargins margins = edit->textMargins();
  // The line edit keeps 2 pixels beside its text at either end, and room
  // for its cursor.
  return edit->fontMetrics().horizontalAdvance(shown) + (option.rect.width() - contents.width()) + margins.left() +
         margins.right() + 2 * 2 + 1;
}

int WithRoundingRoom(const QWidget *widget, int logical) {
  const qreal ratio = widget->devicePixelRatioF();
  return std::abs(ratio - std::round(ratio)) < 1e-6 ? logical : logical + 1;
}

void SetFieldText(QLineEdit *edit, const QString &text) {
  if (edit->hasFocus()) {
    if (edit->text() == text) return;
    const int cursor = edit->cursorPosition();
    edit->setText(text);
    edit->setCursorPosition(std::min(cursor, static_cast<int>(text.size())));
    return;
  }
  edit->setText(text);
  edit->setCursorPosition(0);
}

void SetComboEditText(QComboBox *combo, const QString &text) {
  if (QLineEdit *edit = combo->lineEdit(); edit != nullptr && combo->isEditable()) {
    SetFieldText(edit, text);
    return;
  }
  if (const int at = combo->findText(text); at >= 0) combo->setCurrentIndex(at);
}

void SetComboIndex(QComboBox *combo, int index) {
  combo->setCurrentIndex(index);
  if (QLineEdit *edit = combo->lineEdit(); edit != nullptr && combo->isEditable() && !edit->hasFocus())
    edit->setCursorPosition(0);
}

}  // namespace platform::ui
