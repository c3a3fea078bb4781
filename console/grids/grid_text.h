// The text rules of the tree grid that need no window: shortening a cell
// text with "...", the numbers of the number editor
// (platform/number_text.h), and the keystroke rules of the IP address editor. Qt-free; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/number_text.h"

namespace console::gridtext {

// The width in pixels of a text as the drawing font measures it.
using Measure = std::function<int(const std::string &text)>;

// The extras the row drawing adds to a text's extent.
inline constexpr int kTreeColumnExtra = 4;
inline constexpr int kCellExtra = 12;

// `text` when it is empty or extent + extra < width. Otherwise the text cut
// one character (UTF-8 code point) at a time from its end until
// extra + extent(rest) + extent("...") < width or one character is left,
// followed by "...". A result other than the text marks a shortened cell.
std::string MakeShortString(const Measure &measure, const std::string &text, int width, int extra);

// --- IP address editor ----------------------------------------------------------------------
// The text the editor starts with: "" becomes "..."; fewer than three dots
// get dots appended; a text with more is cut right before its fourth dot.
std::string NormalizeIp(const std::string &text);

// The editor's text with its caret and selection (selection start <= end;
// start == end: no selection).
struct IpText {
  std::string Text;
  int Caret = 0;
  int SelStart = 0, SelEnd = 0;
  bool operator==(const IpText &) const = default;
};

// What a typed character did.
enum class IpKey {
  Accepted,   // the text or caret changed
  Rejected,   // ignored (a control character or one beyond ASCII)
  FocusGrid,  // Tab with no dot after the caret: the focus goes to the grid
};

// A character typed without Control: a printable ASCII character, Backspace
// ('\b') or Tab ('\t'). What is typed goes in as typed, so what the commit
// judges is what the person typed: a part above 255, a letter or a part
// beyond the fourth stays in the text for the commit to refuse the whole
// entry (cut or skipped, it would name another host). "." and Tab move the
// caret behind the next dot; with none after the caret Tab goes to the grid
// and "." goes in (a fifth part). In a text of dots only (an empty cell)
// typing starts in the first part, wherever the caret was. Typing over a
// selection keeps the dots it held.
IpKey IpTypeChar(IpText &state, char c);
// The Delete key without Control: with no selection, right before a dot it
// skips the dot and deletes the character after it (nothing when only dots
// follow); with a selection it deletes it, keeping its dots.
void IpDelete(IpText &state);
// A paste into the IP editor, checked as typing is: `pasted` with its outer
// blanks and line ends dropped. A whole dotted address replaces the text
// (whatever was selected); anything else is typed at the caret character by
// character through IpTypeChar. False, with `state` untouched, when a
// character is refused or the paste would move the focus (a Tab inside).
bool IpPaste(IpText &state, const std::string &pasted);

}  // namespace console::gridtext
