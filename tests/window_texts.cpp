#include "tests/window_texts.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QWidget>

#include "platform/ui_screen_fit.h"

namespace kttest {

namespace {

std::string s(const QString &text) { return text.toStdString(); }

}  // namespace

void SayLine(const std::string &line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string RectText(const QRect &r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
         std::to_string(r.y());
}

QRect FrameOf(const QWidget *w) { return platform::ui::Framed(w) ? w->frameGeometry() : w->geometry(); }

std::string TitleOf(const QWidget *w) {
  const QString title = w->windowTitle();
  return s(title.isEmpty() ? QString(w->metaObject()->className()) : title);
}

std::string NameOf(const QWidget *w) {
  if (!w->objectName().isEmpty()) return s(w->objectName());
  return w->metaObject()->className();
}

// Where `w` must lie to be seen (window_texts.h).
std::pair<QRect, QRect> RoomOf(QWidget *w, const QRect &part) {
  QWidget *window = w->window();
  for (QWidget *up = w->parentWidget(); up != nullptr && up != window; up = up->parentWidget()) {
    auto *scroll = qobject_cast<QScrollArea *>(up);
    if (scroll != nullptr && scroll->widget() != nullptr && scroll->widget()->isAncestorOf(w))
      return {scroll->widget()->rect(), QRect(w->mapTo(scroll->widget(), part.topLeft()), part.size())};
  }
  return {window->rect(), QRect(w->mapTo(window, part.topLeft()), part.size())};
}

void LabelsAndButtonsWhole(QWidget *window, const std::string &title) {
  for (QLabel *label : window->findChildren<QLabel *>()) {
    if (!label->isVisible() || label->text().isEmpty() || label->textFormat() == Qt::RichText ||
        Qt::mightBeRichText(label->text()) || label->window() != window)
      continue;
    const std::string name = title + ": \"" + s(label->text()) + "\"";
    const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                      -label->margin());
    const QFontMetrics metrics(label->font());
    // Lines break at line feeds, and where the label wraps at words; a
    // label with a buddy shows its '&' as the mnemonic's underline.
    const int flags = label->wordWrap() ? Qt::TextWordWrap : 0;
    QString text = label->text();
    if (label->buddy() != nullptr) text.replace(QRegularExpression("&(.)"), "\\1");
    const QRect needs = metrics.boundingRect(QRect(0, 0, room.width(), 100000), flags, text);
    if (needs.width() > room.width() || needs.height() > room.height())
      SayLine("cut " + name + " needs " + RectText(needs) + " in " + RectText(room));
    const auto [inside, at] = RoomOf(label, room);
    if (!inside.contains(at)) SayLine("cut " + name + " at " + RectText(at) + " outside " + RectText(inside));
    if (label->text().contains(QChar::ReplacementCharacter) || label->text().contains(QChar(0)))
      SayLine("text " + name);
  }
  for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
    if (!button->isVisible() || button->text().isEmpty() || button->window() != window) continue;
    QString shown = button->text();
    shown.remove('&');
    const std::string name = title + ": \"" + s(shown) + "\"";
    const QFontMetrics metrics(button->font());
    // A tool button may show its icon alone (or an arrow): no text to cut.
    // One that shows its text needs the text's room; a push button, a
    // check or a radio button its whole size hint.
    const auto *tool = qobject_cast<QToolButton *>(button);
    if (tool != nullptr && (tool->toolButtonStyle() == Qt::ToolButtonIconOnly || tool->arrowType() != Qt::NoArrow) &&
        !tool->icon().isNull())
      continue;
    if (metrics.horizontalAdvance(shown) > button->width() ||
        (tool == nullptr && button->width() < button->sizeHint().width()))
      SayLine("cut " + name + " " + std::to_string(button->width()) + " wide, needs " +
          std::to_string(button->sizeHint().width()));
    const auto [inside, at] = RoomOf(button, button->rect());
    if (!inside.contains(at)) SayLine("cut " + name + " at " + RectText(at) + " outside " + RectText(inside));
  }
}

void HeadersWhole(QWidget *window, const std::string &title) {
  for (QHeaderView *header : window->findChildren<QHeaderView *>()) {
    if (!header->isVisible() || header->window() != window || header->model() == nullptr ||
        header->orientation() != Qt::Horizontal)
      continue;
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const QRect view = header->viewport()->geometry();
    for (int section = 0; section < header->count(); ++section) {
      if (header->isSectionHidden(section) || header->sectionSize(section) <= 0) continue;
      const QString caption = header->model()->headerData(section, Qt::Horizontal).toString();
      if (caption.isEmpty()) continue;
      const std::string name = title + ": header \"" + s(caption) + "\"";
      const int need = header->fontMetrics().horizontalAdvance(caption) + 2 * margin;
      const QRect whole(view.left() + header->sectionViewportPosition(section), 0, header->sectionSize(section),
                        header->height());
      if (need > whole.width())
        SayLine("cut " + name + " " + std::to_string(whole.width()) + " wide, needs " + std::to_string(need));
      // Where the caption is drawn: from the section's left, or up to its
      // right for a right-aligned one.
      const QVariant align = header->model()->headerData(section, Qt::Horizontal, Qt::TextAlignmentRole);
      const Qt::Alignment alignment =
          align.isValid() ? Qt::Alignment(align.toInt()) : header->defaultAlignment();
      // A section scrolled out of the header's view is not drawn.
      const int width = std::min(need, whole.width());
      const QRect drawn = ((alignment & Qt::AlignRight) != 0 ? QRect(whole.right() + 1 - width, 0, width, whole.height())
                                                             : QRect(whole.left(), 0, width, whole.height()))
                              .intersected(view);
      if (drawn.isEmpty()) continue;
      for (QWidget *over : header->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (over == header->viewport() || !over->isVisible() || qobject_cast<QScrollBar *>(over) != nullptr ||
            over->parentWidget() != header || over->metaObject()->className() == std::string("QWidget"))
          continue;
        if (over->geometry().intersects(drawn))
          SayLine("cut " + name + " covered by " + NameOf(over) + " at " + RectText(over->geometry()) + ", drawn at " +
              RectText(drawn));
      }
    }
  }
}

void ItemCellsWhole(QWidget *window, const std::string &title) {
  for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>()) {
    if (!view->isVisible() || view->window() != window || view->model() == nullptr) continue;
    QAbstractItemModel *model = view->model();
    const QRect shown = view->viewport()->rect();
    std::vector<QModelIndex> parents{QModelIndex()};
    int looked = 0;
    while (!parents.empty() && looked < 2000) {
      const QModelIndex parent = parents.back();
      parents.pop_back();
      for (int row = 0; row < model->rowCount(parent) && looked < 2000; ++row)
        for (int column = 0; column < model->columnCount(parent); ++column) {
          const QModelIndex index = model->index(row, column, parent);
          ++looked;
          const QRect cell = view->visualRect(index);
          if (cell.isEmpty() || !shown.intersects(cell)) continue;
          if (column == 0 && model->hasChildren(index)) parents.push_back(index);
          const QString text = index.data().toString();
          if (text.isEmpty()) continue;
          int room = cell.width() - 6;
          if (!index.data(Qt::DecorationRole).isNull())
            room -= view->iconSize().isValid() ? view->iconSize().width() + 6 : 22;
          const int need = view->fontMetrics().horizontalAdvance(text);
          if (need > room)
            SayLine("cut " + title + ": cell \"" + s(text) + "\" " + std::to_string(room) + " wide, needs " +
                std::to_string(need));
        }
    }
  }
}

namespace {

// Where a field draws its text: the field less its frame, its text margins
// and the 2 pixels it keeps at either side.
QRect textRoomOf(const QLineEdit *edit) {
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.rect = edit->rect();
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  return edit->style()
      ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
      .marginsRemoved(edit->textMargins())
      .adjusted(2, 0, -2, 0);
}

}  // namespace

void FieldTextsAllShown(QWidget *window, const std::string &title) {
  for (QLineEdit *edit : window->findChildren<QLineEdit *>()) {
    if (!edit->isVisible() || edit->window() != window || edit->echoMode() != QLineEdit::Normal) continue;
    const QString shown = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    const int need = edit->fontMetrics().horizontalAdvance(shown);
    const int room = textRoomOf(edit).width();
    if (need > room)
      SayLine("cut " + title + ": field " + NameOf(edit) + " \"" + s(shown.left(60)) + "\" " + std::to_string(room) +
              " wide, needs " + std::to_string(need));
  }
}

void FieldsWhole(QWidget *window, const std::string &title) {
  for (QLineEdit *edit : window->findChildren<QLineEdit *>()) {
    if (!edit->isVisible() || edit->window() != window || edit->text().isEmpty() ||
        edit->echoMode() == QLineEdit::NoEcho)
      continue;
    const QRect room = textRoomOf(edit);
    const QString shown = edit->displayText();
    const QFontMetrics metrics = edit->fontMetrics();
    const std::string name = title + ": field " + NameOf(edit) + " \"" + s(shown.left(60)) + "\"";
    if (edit->echoMode() != QLineEdit::Normal && metrics.horizontalAdvance(shown) > room.width())
      SayLine("cut " + name + " " + std::to_string(room.width()) + " wide, needs " +
          std::to_string(metrics.horizontalAdvance(shown)));
    // Where the cursor is drawn against where it stands in the text from
    // the field's start: the difference is what the field scrolled away.
    if ((edit->alignment() & Qt::AlignLeft) == 0 && (edit->alignment() & Qt::AlignHorizontal_Mask) != 0) continue;
    const int at = room.left() + metrics.horizontalAdvance(shown.left(edit->cursorPosition()));
    const int drawn = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    if (at - drawn > 3)
      SayLine("cut " + name + " its start scrolled away by " + std::to_string(at - drawn) + " px");
  }
}

void LabelsApart(QWidget *window, const std::string &title) {
  std::vector<std::pair<QLabel *, QRect>> shown;
  for (QLabel *label : window->findChildren<QLabel *>())
    if (label->isVisible() && !label->text().isEmpty() && label->window() == window)
      shown.emplace_back(label, QRect(label->mapTo(window, QPoint(0, 0)), label->size()));
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j)
      if (shown[i].second.intersects(shown[j].second))
        SayLine("cut " + title + ": \"" + s(shown[i].first->text()) + "\" drawn over \"" + s(shown[j].first->text()) +
                "\"");
}

void WindowOnScreen(QWidget *window, const std::string &title) {
  const QRect area = window->screen()->availableGeometry();
  if (!area.contains(FrameOf(window)))
    SayLine("unfit " + title + " at " + RectText(FrameOf(window)) + " on " + RectText(area));
}

void WindowWhole(QWidget *window, const std::string &title) {
  WindowOnScreen(window, title);
  LabelsAndButtonsWhole(window, title);
  HeadersWhole(window, title);
  ItemCellsWhole(window, title);
  FieldsWhole(window, title);
}

void Photographer::Take(QWidget *window, const std::string &title) {
  QString scale = QString::fromLocal8Bit(qgetenv("QT_SCALE_FACTOR"));
  if (scale.isEmpty()) scale = "1";
  scale.replace('.', '_');
  const QString dir = folder_ + "/" + name_ + "_" + scale;
  if (shots_ == 0) QDir(dir).removeRecursively();
  QDir().mkpath(dir);
  QString name = QString::fromStdString(title);
  name.replace(QRegularExpression("[^A-Za-z0-9]+"), "_");
  const QString number = QString::number(++shots_).rightJustified(3, '0');
  window->grab().save(dir + "/" + number + "_" + name.left(80) + ".png");
}

}  // namespace kttest
