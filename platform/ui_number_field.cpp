#include "platform/ui_number_field.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include "platform/number_text.h"
#include "platform/ui_text_room.h"
#include "platform/ui_tooltip.h"

namespace console {

void CheckedPasteMenu(QLineEdit &field, QContextMenuEvent *e, const std::function<void()> &paste) {
  QMenu menu(&field);
  menu.addAction("&Copy", &field, &QLineEdit::copy)->setEnabled(field.hasSelectedText());
  menu.addAction("&Paste", &field, paste)->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
  menu.addSeparator();
  menu.addAction("Select All", &field, &QLineEdit::selectAll);
  menu.exec(e->globalPos());
}

bool MiddleButtonPaste(QMouseEvent *e, const std::function<void()> &paste) {
  if (e->button() != Qt::MiddleButton) return false;
  paste();
  return true;
}

NumberField::NumberField(QLineEdit *edit, double minimum, double maximum, int decimals)
    : QObject(edit), edit_(edit), minimum_(minimum), maximum_(maximum), decimals_(decimals) {
  edit->setAcceptDrops(false);  // a drop would bypass the check of typing
  edit->installEventFilter(this);
}

std::string NumberField::Refusal() const {
  return gridtext::SpinRefusal(edit_->text().toStdString(), decimals_, minimum_, maximum_, minimum_ < 0);
}

double NumberField::Value() const { return gridtext::ParseReal(edit_->text().toStdString()); }

void NumberField::Paste(bool selection) {
  const QString pasted = QGuiApplication::clipboard()->text(selection ? QClipboard::Selection : QClipboard::Clipboard);
  std::string text = edit_->text().toStdString();
  int caret = edit_->cursorPosition();
  const int from = edit_->hasSelectedText() ? edit_->selectionStart() : caret;
  const int to = edit_->hasSelectedText() ? from + static_cast<int>(edit_->selectedText().size()) : caret;
  if (!gridtext::SpinPaste(text, caret, from, to, pasted.toStdString(), decimals_, minimum_ < 0)) {
    refuse("\"" + pasted.trimmed().toStdString() + "\" is not a number.");
    return;
  }
  // A paste that makes a number beyond the range is refused as a whole (a
  // number below a positive least may be the start of one typed on).
  const double value = gridtext::ParseReal(text);
  if (value > maximum_ || (value < minimum_ && value < 0)) {
    refuse(pasted.trimmed().toStdString() + " is out of range.");
    return;
  }
  const QString shown = QString::fromStdString(text);
  if (edit_->maxLength() < shown.size()) return;
  platform::ui::SetFieldText(edit_, shown);
  edit_->setCursorPosition(caret);
}

void NumberField::refuse(const std::string &why) {
  const QPoint at = edit_->mapToGlobal(QPoint(edit_->width() / 3, edit_->height()));
  const std::string range = gridtext::SpinRangeText(minimum_, maximum_);
  const std::string text = why.find(range) == std::string::npos ? why + " " + range : why;
  consoleToolTip().ShowBalloon(at, "<center><b>Invalid Number</b></center><br>" + QString::fromStdString(text).toHtmlEscaped(),
                               edit_);
  QPointer<QWidget> shown(edit_);
  QTimer::singleShot(4000, edit_, [shown] {
    if (shown != nullptr) consoleToolTip().Hide();
  });
}

bool NumberField::eventFilter(QObject *watched, QEvent *event) {
  if (watched != edit_) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto *e = static_cast<QKeyEvent *>(event);
      if (e->matches(QKeySequence::Paste)) {
        Paste();
        return true;
      }
      // Undo could bring back a text a check refused.
      if (e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo)) return true;
      const QString typed = e->text();
      if (typed.size() == 1 && typed[0].isPrint() && !(e->modifiers() & Qt::ControlModifier)) {
        std::string rest = edit_->text().toStdString();
        if (edit_->hasSelectedText())
          rest.erase(static_cast<size_t>(edit_->selectionStart()), static_cast<size_t>(edit_->selectedText().size()));
        if (typed[0].unicode() >= 0x80 || !gridtext::SpinAccepts(rest, typed[0].toLatin1(), decimals_, minimum_ < 0)) {
          refuse("\"" + typed.toStdString() + "\" cannot be typed in a number.");
          return true;
        }
      }
      return false;
    }
    case QEvent::ContextMenu:
      CheckedPasteMenu(*edit_, static_cast<QContextMenuEvent *>(event), [this] { Paste(); });
      return true;
    case QEvent::MouseButtonRelease:
      return MiddleButtonPaste(static_cast<QMouseEvent *>(event), [this] { Paste(true); });
    default:
      return false;
  }
}

NumberSpin::NumberSpin(int minimum, int maximum, QWidget *parent) : QWidget(parent) {
  field_ = new QLineEdit(this);
  check_ = new NumberField(field_, minimum, maximum);
  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton *b : {up_, down_}) {
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRepeat(true);
  }
  connect(up_, &QToolButton::clicked, this, [this] { step(true); });
  connect(down_, &QToolButton::clicked, this, [this] { step(false); });
  setFocusProxy(field_);
  setMinimumHeight(field_->sizeHint().height());
  setSizePolicy(field_->sizePolicy());
}

QSize NumberSpin::sizeHint() const {
  return field_->sizeHint() + QSize(std::min(16, field_->sizeHint().width() / 3), 0);
}

void NumberSpin::setValue(int value) {
  platform::ui::SetFieldText(field_, QString::number(std::clamp(value, minimum(), maximum())));
}

QString NumberSpin::cleanText() const { return field_->text().trimmed(); }
int NumberSpin::minimum() const { return static_cast<int>(check_->Minimum()); }
int NumberSpin::maximum() const { return static_cast<int>(check_->Maximum()); }

void NumberSpin::step(bool up) {
  // A text that is no number steps from the end of the range it is nearest.
  double value = check_->Value();
  if (!check_->Refusal().empty() && field_->text().trimmed().isEmpty()) value = up ? minimum() - 1 : maximum() + 1;
  setValue(static_cast<int>(std::lround(value)) + (up ? 1 : -1));
  field_->selectAll();
}

void NumberSpin::resizeEvent(QResizeEvent *) {
  const int w = std::min(16, width() / 3);
  field_->setGeometry(0, 0, width() - w, height());
  up_->setGeometry(width() - w, 0, w, height() / 2);
  down_->setGeometry(width() - w, height() / 2, w, height() - height() / 2);
}

void NumberSpin::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
    step(event->key() == Qt::Key_Up);
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace console
