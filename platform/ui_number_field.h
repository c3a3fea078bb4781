// A number field outside the grid (a wizard's or a dialog's) checked as the
// grid's number editor is (grid_text.h): a typed character and every paste
// (Ctrl+V, Shift+Insert, the field's context menu, the middle button's
// selection) go through one check; a refused one changes nothing and is said
// in a balloon under the field with the field's range. Refusal() says why
// the text as it stands is no number of the range (an empty text, "1e3",
// "nan", a number out of range), for the page that keeps Next or Finish
// disabled and shows why; it is never replaced by a limit.
//
// NumberSpin is such a field with up and down arrows (and the Up and Down
// keys) that step by one within the range, where a dialog on Windows has an
// edit with an up-down control.
//
// CheckedPasteMenu and MiddleButtonPaste are the context menu and the middle
// button of every field whose pastes are checked (the grid's editors too).
//
// GUI thread only.
#pragma once

#include <functional>
#include <string>

#include <QObject>
#include <QWidget>

class QContextMenuEvent;
class QLineEdit;
class QMouseEvent;
class QToolButton;

namespace console {

// The context menu of a field whose pastes are checked: Copy, the field's
// own checked Paste, Select All.
void CheckedPasteMenu(QLineEdit &field, QContextMenuEvent *e, const std::function<void()> &paste);
// The middle button pastes the selection through the field's check: true
// when it did.
bool MiddleButtonPaste(QMouseEvent *e, const std::function<void()> &paste);

class NumberField : public QObject {
 public:
  // Checks `edit` (it owns the check): numbers from `minimum` to `maximum`
  // with up to `decimals` places, negative ones only when `minimum` < 0.
  NumberField(QLineEdit *edit, double minimum, double maximum, int decimals = 0);
  // "" when the field holds a number of its range; else why not, with the
  // range ("Enter a number from 1 to 100.").
  std::string Refusal() const;
  // The field's number (valid only when Refusal() is "").
  double Value() const;
  double Minimum() const { return minimum_; }
  double Maximum() const { return maximum_; }
  // A paste from the clipboard (or the selection), checked.
  void Paste(bool selection = false);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void refuse(const std::string &why);
  QLineEdit *edit_;
  double minimum_, maximum_;
  int decimals_;
};

class NumberSpin : public QWidget {
 public:
  NumberSpin(int minimum, int maximum, QWidget *parent = nullptr);
  void setValue(int value);
  QString cleanText() const;
  int minimum() const;
  int maximum() const;
  QLineEdit *lineEdit() const { return field_; }
  NumberField &Check() const { return *check_; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  void step(bool up);
  QLineEdit *field_;
  NumberField *check_;
  QToolButton *up_, *down_;
};

}  // namespace console
