// Measures every text a shown window draws against the room it is drawn in,
// with each widget's own font: a label's text (wrapped where it wraps)
// within its contents, a button's or check box's text beside its mark
// within the button, a field's text from its start (or whole, where the
// field is meant to show all of it); every one inside the window, and no
// two texts over each other. Each failure names the window, the text, what
// it needs and the room it has.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QWidget>

namespace kttest {

inline std::string rectText(const QRect &r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

// The rectangle a shown field's text is drawn in (the field less its frame,
// its text margins and the 2 pixels the line edit keeps at either side).
inline QRect fieldTextRoom(const QLineEdit *edit) {
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.rect = edit->rect();
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
  const QMargins margins = edit->textMargins();
  room = room.marginsRemoved(margins);
  return room.adjusted(2, 0, -2, 0);
}

// The text a field draws (bullets for a hidden one).
inline QString fieldShownText(const QLineEdit *edit) { return edit->displayText(); }

// True when `edit`'s whole text fits its room.
inline bool fieldShowsAll(const QLineEdit *edit) {
  return edit->fontMetrics().horizontalAdvance(fieldShownText(edit)) <= fieldTextRoom(edit).width();
}

// `rect` of `widget` in `window`'s coordinates, less what a scroll area
// between them hides (the part a person scrolls to).
inline QRect shownPart(QWidget *window, const QWidget *widget, const QRect &rect) {
  QRect at(widget->mapTo(window, rect.topLeft()), rect.size());
  for (const QWidget *p = widget->parentWidget(); p != nullptr && p != window; p = p->parentWidget())
    if (qobject_cast<const QAbstractScrollArea *>(p->parentWidget()) != nullptr &&
        static_cast<const QAbstractScrollArea *>(p->parentWidget())->viewport() == p)
      at &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
  return at;
}

struct TextRoomOptions {
  // Fields (object names) whose whole text must show, not only its start.
  std::vector<QString> WholeFields;
};

// Every shown text of `window` whole and inside it; the texts counted.
inline int ExpectTextsInTheirRoom(QWidget *window, const std::string &what, const TextRoomOptions &options = {}) {
  int texts = 0;
  const QRect inside = window->rect();
  struct Drawn {
    QRect At;
    std::string Name;
    const QWidget *Widget;
  };
  std::vector<Drawn> drawn;
  const auto shownIn = [window](const QWidget *w) { return w->isVisibleTo(window) && w->isVisible(); };
  for (QLabel *label : window->findChildren<QLabel *>()) {
    if (!shownIn(label) || label->text().isEmpty() || label->textFormat() == Qt::RichText) continue;
    ++texts;
    const std::string name = what + ": label \"" + label->text().toStdString() + "\"";
    const int m = label->margin();
    QRect room = label->contentsRect().adjusted(m, m, -m, -m);
    if (label->indent() > 0) room.adjust(label->indent(), 0, 0, 0);
    const QFontMetrics metrics(label->font());
    const int flags = label->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine;
    const QRect needs = metrics.boundingRect(QRect(0, 0, room.width(), 100000), flags, label->text());
    EXPECT_LE(needs.width(), room.width()) << name << " needs " << rectText(needs) << " in " << rectText(room);
    EXPECT_LE(needs.height(), room.height()) << name << " needs " << rectText(needs) << " in " << rectText(room);
    const QRect at = shownPart(window, label, room);
    if (!at.isEmpty()) {  // else scrolled away: a person scrolls to it
      EXPECT_TRUE(inside.contains(at)) << name << " at " << rectText(at) << " in " << rectText(inside);
    }
    // The rows the text takes, from the top of the label's room.
    const int top = (label->alignment() & Qt::AlignTop) ? 0 : std::max(0, (room.height() - needs.height()) / 2);
    drawn.push_back({shownPart(window, label, QRect(room.x(), room.y() + top, needs.width(), needs.height())), name,
                     label});
  }
  for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
    if (!shownIn(button) || button->text().isEmpty()) continue;
    if (auto *tool = qobject_cast<QToolButton *>(button); tool != nullptr && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
      continue;  // its text is its tooltip
    ++texts;
    const std::string name = what + ": button \"" + button->text().toStdString() + "\"";
    const QFontMetrics metrics(button->font());
    QString shown = button->text();
    shown.remove('&');
    int mark = 0;
    if (qobject_cast<QCheckBox *>(button) != nullptr)
      mark = button->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) +
             button->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
    else if (qobject_cast<QRadioButton *>(button) != nullptr)
      mark = button->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button) +
             button->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, button);
    EXPECT_LE(metrics.horizontalAdvance(shown) + mark, button->width()) << name << " " << button->width() << " wide";
    EXPECT_GE(button->width(), button->minimumSizeHint().width()) << name;
    EXPECT_GE(button->height(), button->minimumSizeHint().height()) << name;
    const QRect at = shownPart(window, button, button->rect());
    if (!at.isEmpty()) {  // else scrolled away: a person scrolls to it
      EXPECT_TRUE(inside.contains(at)) << name << " at " << rectText(at) << " in " << rectText(inside);
    }
    drawn.push_back({at, name, button});
  }
  for (QLineEdit *edit : window->findChildren<QLineEdit *>()) {
    if (!shownIn(edit)) continue;
    const std::string name = what + ": field " + edit->objectName().toStdString() + " \"" +
                             edit->text().toStdString() + "\"";
    const QRect at = shownPart(window, edit, edit->rect());
    if (!at.isEmpty()) {  // else scrolled away: a person scrolls to it
      EXPECT_TRUE(inside.contains(at)) << name << " at " << rectText(at) << " in " << rectText(inside);
    }
    const QRect room = fieldTextRoom(edit);
    EXPECT_GE(edit->height(), edit->fontMetrics().height()) << name << " " << edit->height() << " high";
    drawn.push_back({at, name, edit});
    if (edit->text().isEmpty()) continue;
    ++texts;
    // Its start shows: the cursor (which the field keeps in view) at the
    // first character, or the whole text within the room.
    if (!fieldShowsAll(edit) && !edit->hasFocus()) {
      EXPECT_EQ(edit->cursorPosition(), 0) << name << ": its start is scrolled away";
      EXPECT_LE(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(), room.left() + 4) << name << ": its start is scrolled away";
    }
    for (const QString &whole : options.WholeFields) {
      if (edit->objectName() != whole) continue;
      EXPECT_TRUE(fieldShowsAll(edit)) << name << " needs "
                                         << edit->fontMetrics().horizontalAdvance(fieldShownText(edit)) << " in "
                                         << rectText(room);
    }
  }
  // No text drawn over another (a widget inside another is part of it).
  for (size_t i = 0; i < drawn.size(); ++i)
    for (size_t j = i + 1; j < drawn.size(); ++j) {
      if (drawn[i].Widget->isAncestorOf(drawn[j].Widget) || drawn[j].Widget->isAncestorOf(drawn[i].Widget)) continue;
      EXPECT_FALSE(drawn[i].At.intersects(drawn[j].At))
          << what << ": " << drawn[i].Name << " at " << rectText(drawn[i].At) << " and " << drawn[j].Name << " at "
          << rectText(drawn[j].At) << " overlap";
    }
  return texts;
}

}  // namespace kttest
