// The text rules of the tree grid that need no window: shortening a cell
// text with "...", the numbers of the number editor (always in the C
// locale: the decimal point is "." whatever the operator's locale), and the
// keystroke rules of the IP address editor. Qt-free; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

// --- numbers ------------------------------------------------------------------------------
// Reads the leading real number of a text as atof does ("" or no number:
// 0), always with "." as the decimal point.
double ParseReal(const std::string &text);
// Reads the leading integer as atoi does (0 when no digit).
int32_t ParseInt(const std::string &text);
// "%0.10f" of the value, cut (not rounded) to `decimals` places; with 0
// decimals no decimal point remains.
std::string FormatCut(double value, int decimals);
// "%g" and "%i" of a value.
std::string FormatG(double value);
std::string FormatInt(int32_t value);

// One press of a spin button: up adds the step (additive) or multiplies
// by it, capped at the maximum; down subtracts or divides, floored at the
// minimum. Computed in single precision, as the editor always did.
double SpinStep(double value, bool up, double step, bool additive, double minimum, double maximum);
// Why the number editor refuses `text` when it is left; "" when it takes
// it. The text must be wholly a number (a "-" first only when negatives are
// allowed, a point only with decimals, no blanks inside, no exponent, no
// other character) within [minimum, maximum]; an empty text, anything else
// or a number out of range is refused, never replaced by a limit. The
// refusal says what was wrong and names the range ("Enter a number from 100
// to 60000.").
std::string SpinRefusal(const std::string &text, int decimals, double minimum, double maximum,
                        bool allowNegative = true);
// The range sentence of a refusal: "Enter a number from %g to %g."
std::string SpinRangeText(double minimum, double maximum);
// A paste into the number field, checked as typing is: `pasted` (its outer
// blanks and line ends dropped) goes in at the caret, over the selection
// [selStart, selEnd), one character at a time through SpinAccepts. False,
// with `text` and `caret` untouched, when one of them is refused.
bool SpinPaste(std::string &text, int &caret, int selStart, int selEnd, const std::string &pasted, int decimals,
               bool allowNegative);
// Whether the number field accepts character `c` typed into `text`:
// digits; "." when decimals are allowed and the text has none; "-" when
// negatives are allowed.
bool SpinAccepts(const std::string &text, char c, int decimals, bool allowNegative);
// The number a cell's text begins with, as the number editor opens on it:
// "7000 ms" gives "7000", "-2.5 V" "-2.5" (the "." only with decimals, the
// "-" only when negatives are allowed); "" when the text begins with none.
// The unit stays in the cell, never in the field, so a key typed at the
// end is part of the number.
std::string SpinNumberText(const std::string &text, int decimals, bool allowNegative);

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
