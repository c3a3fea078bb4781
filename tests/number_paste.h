// The pastes a person makes into a checked number field
// (platform/ui_number_field.h), and the texts every such field is tested
// with: each way of pasting (Ctrl+V, Shift+Insert, the field's context menu,
// the middle button's selection where the platform has one) goes through the
// clipboard into the focused field, over its whole text.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "platform/ui_tooltip.h"
#include "tests/qt_widgets.h"

namespace kttest {

enum class PasteBy { CtrlV, ShiftInsert, Menu, MiddleButton };

inline const char *PasteByName(PasteBy by) {
  switch (by) {
    case PasteBy::CtrlV: return "Ctrl+V";
    case PasteBy::ShiftInsert: return "Shift+Insert";
    case PasteBy::Menu: return "the context menu's Paste";
    case PasteBy::MiddleButton: return "the middle button";
  }
  return "";
}

// The ways of pasting this platform offers (the middle button pastes the
// selection, which not every platform keeps).
inline std::vector<PasteBy> PasteWays() {
  std::vector<PasteBy> ways = {PasteBy::CtrlV, PasteBy::ShiftInsert, PasteBy::Menu};
  if (QGuiApplication::clipboard()->supportsSelection()) ways.push_back(PasteBy::MiddleButton);
  return ways;
}

// Puts `text` on the clipboard (and the selection) and pastes it by `by`
// into `field`, which has the focus, over its whole text (Ctrl+A first).
// The balloon of an earlier refusal is hidden first.
inline void PasteOver(QLineEdit *field, const QString &text, PasteBy by) {
  console::consoleToolTip().Hide();
  QGuiApplication::clipboard()->setText(text);
  if (QGuiApplication::clipboard()->supportsSelection()) QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  switch (by) {
    case PasteBy::CtrlV: QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier); break;
    case PasteBy::ShiftInsert: QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier); break;
    case PasteBy::Menu: {
      // The right button's context menu, as the window sends it; an empty
      // clipboard leaves its Paste disabled, and the menu is closed.
      onPopupMenu([text](QMenu *menu) {
        if (text.isEmpty() || !clickMenuEntry(menu, "&Paste")) menu->close();
      });
      const QPoint at(4, field->height() / 2);
      QContextMenuEvent event(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
      QApplication::sendEvent(field, &event);
      break;
    }
    case PasteBy::MiddleButton: QTest::mouseClick(field, Qt::MiddleButton, {}, QPoint(4, field->height() / 2)); break;
  }
  QApplication::processEvents();
}

// One paste text and what a field of a range must make of it.
struct NumberPaste {
  std::string Pasted;
  bool Emptied;        // the field is emptied first (Ctrl+A, Delete): "" pastes nothing
  bool Taken;          // the paste is taken
  std::string Shown;   // the field's text after it ("" for the text it held)
};

// The texts every number field of `minimum` to `maximum` (a whole range of
// no negative numbers) is tested with: refused ones leave the text the field
// held and a balloon naming the range; taken ones are the number alone; the
// emptied field is refused by the page (its OK, Next or Finish disabled, the
// reason beside it).
inline std::vector<NumberPaste> NumberPastes(long long minimum, long long maximum) {
  const std::string least = std::to_string(minimum), most = std::to_string(maximum);
  return {
      {"6000x", false, false, ""},
      {" 42 ", false, true, "42"},
      {"", true, false, ""},
      {"-1", false, false, ""},
      {"1e3", false, false, ""},
      {"nan", false, false, ""},
      {"inf", false, false, ""},
      {"1e999", false, false, ""},
      {" " + least + "\n", false, true, least},
      {most + " ", false, true, most},
      {std::to_string(maximum + 1), false, false, ""},
  };
}

// "Enter a number from 1 to 65535.", as the balloon and the page say it.
inline std::string RangeText(long long minimum, long long maximum) {
  return "Enter a number from " + std::to_string(minimum) + " to " + std::to_string(maximum) + ".";
}

}  // namespace kttest
