// Room for the texts a window shows, whatever the scale factor leaves of the
// screen:
//  - RowsLayout lays its items side by side and, where the width does not
//    hold them all, in further rows below (each item whole, never squeezed
//    below the width its texts need); the window's layout gives it the
//    height its rows take at the width it has.
//  - FieldTextWidth is the width a line edit needs to show a text whole
//    (in the field's own font, its frame and margins added), and
//    SetFieldText puts a text into a field with its start in view (a line
//    edit given a text keeps its cursor, and so its view, at the end), and
//    SetComboEditText and SetComboIndex into an editable combo box's line.
//    Every text the programs put into a one-line field goes through these
//    (tests/field_text_test.py reads the sources for raw writes).
//
// GUI thread only.
#pragma once

#include <vector>

#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QString>

namespace platform::ui {

class RowsLayout : public QLayout {
 public:
  explicit RowsLayout(QWidget *parent = nullptr);
  ~RowsLayout() override;

  void addItem(QLayoutItem *item) override;
  int count() const override;
  QLayoutItem *itemAt(int index) const override;
  QLayoutItem *takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect &rect) override;

 private:
  // Lays the items out in `rect` (placing them when `place`); the height used.
  int layOut(const QRect &rect, bool place) const;
  int gap(Qt::Orientation orientation) const;
  std::vector<QLayoutItem *> items_;
};

// The width `edit` needs to show `text` whole as it draws it in `mode`
// (bullets where it hides what is typed).
int FieldTextWidth(const QLineEdit *edit, const QString &text, QLineEdit::EchoMode mode);

// A window's size of `logical` pixels, a pixel more at a scale factor that
// is no whole number: there the window's place and size are rounded to
// device pixels and back, and a window asked to be 158 pixels high may get
// 157, a pixel less than its texts need.
int WithRoundingRoom(const QWidget *widget, int logical);

// Puts `text` into `edit` with its first character in view. A field the
// person is typing in (it has the focus) keeps its cursor and selection
// when the text is the same, and its cursor (within the new text) when it
// is not: a refresh never moves the cursor under the person's keys.
void SetFieldText(QLineEdit *edit, const QString &text);

// Puts `text` into an editable `combo`'s line as SetFieldText does (the
// current item stays); a combo box that is not editable selects the item
// of that text, if it has one.
void SetComboEditText(QComboBox *combo, const QString &text);

// Selects item `index` of `combo`; an editable combo box's line shows the
// start of the item's text (its cursor left alone while the person types
// there).
void SetComboIndex(QComboBox *combo, int index);

}  // namespace platform::ui
