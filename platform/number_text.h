// The numbers of the checked number field and the grid's number editor,
// always in the C locale: the decimal point is "." whatever the operator's
// locale. Qt-free; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace console::gridtext {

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

}  // namespace console::gridtext
