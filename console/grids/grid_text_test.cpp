#include "console/grids/grid_text.h"

#include <clocale>

#include <gtest/gtest.h>

namespace console::gridtext {
namespace {

// Every character 7 pixels wide.
int fixed(const std::string &text) { return static_cast<int>(text.size()) * 7; }

TEST(GridText, Shortening) {
  struct Case {
    std::string text;
    int width, extra;
    std::string shown;
  } cases[] = {
      {"", 10, 4, ""},
      {"abcd", 33, 4, "abcd"},            // 28 + 4 < 33: whole
      {"abcd", 32, 4, "a..."},            // 28 + 4 = 32 is not less: shortened
      {"abcdefgh", 50, 4, "abc..."},      // 4 + 21 + 21 = 46 < 50
      {"abcdefgh", 10, 12, "a..."},       // not even one character fits
      {"abcdefghij", 70, 12, "abcde..."},  // 12 + 35 + 21 = 68 < 70
  };
  for (const Case &c : cases) EXPECT_EQ(MakeShortString(fixed, c.text, c.width, c.extra), c.shown) << c.text << " " << c.width;
}

TEST(GridText, NumbersUseThePointInEveryLocale) {
  const char *previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous != nullptr ? previous : "C";
  // A locale with a decimal comma, when the machine has one.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  struct Case {
    double value;
    int decimals;
    const char *text;
  } cases[] = {{1.25, 2, "1.25"}, {1.0, 2, "1.00"}, {10.0, 0, "10"}, {2.999, 1, "2.9"}, {-0.5, 3, "-0.500"}};
  for (const Case &c : cases) EXPECT_EQ(FormatCut(c.value, c.decimals), c.text);
  EXPECT_EQ(FormatG(0.25), "0.25");
  EXPECT_EQ(FormatG(1000000), "1e+06");
  EXPECT_DOUBLE_EQ(ParseReal("3.5abc"), 3.5);
  EXPECT_DOUBLE_EQ(ParseReal(" -2.25"), -2.25);
  EXPECT_DOUBLE_EQ(ParseReal("x"), 0);
  EXPECT_EQ(ParseInt("42 mins"), 42);
  EXPECT_EQ(ParseInt("-7"), -7);
  EXPECT_EQ(ParseInt("none"), 0);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(GridText, SpinStepClampAndFormat) {
  struct Case {
    const char *name;
    double value;
    bool up;
    double step;
    bool additive;
    double min, max;
    int decimals;
    const char *shown;
  } cases[] = {
      {"up from the maximum stays", 10, true, 1, true, 1, 10, 0, "10"},
      {"down from the minimum stays", 1, false, 1, true, 1, 10, 0, "1"},
      {"additive quarter", 1.0, true, 0.25, true, 0, 10, 2, "1.25"},
      {"keeps two decimals", 1.25, true, 0.25, true, 0, 10, 2, "1.50"},
      {"multiplied", 1.5, true, 2, false, 0, 100, 1, "3.0"},
      {"divided", 3, false, 2, false, 0, 100, 1, "1.5"},
      {"capped when multiplied", 60, true, 2, false, 0, 100, 0, "100"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(FormatCut(SpinStep(c.value, c.up, c.step, c.additive, c.min, c.max), c.decimals), c.shown) << c.name;
  }
  // Leaving the editor: a number in the range 1..10 is taken as typed;
  // anything else is refused with the range, never replaced by a limit.
  struct Leave {
    const char *typed;
    int decimals;
    const char *refusal;
  } leaves[] = {
      {"15", 0, "15 is out of range. Enter a number from 1 to 10."},
      {"0", 0, "0 is out of range. Enter a number from 1 to 10."},
      {"7", 0, ""},
      {" 7 ", 0, ""},
      {"10.5", 2, "10.5 is out of range. Enter a number from 1 to 10."},
      {"0.5", 2, "0.5 is out of range. Enter a number from 1 to 10."},
      {"2.75", 2, ""},
      {"2.75", 0, "\"2.75\" is not a number. Enter a number from 1 to 10."},
      {"", 0, "The field is empty. Enter a number from 1 to 10."},
      {"  ", 2, "The field is empty. Enter a number from 1 to 10."},
      {"6000x", 0, "\"6000x\" is not a number. Enter a number from 1 to 10."},
      {"3,5", 2, "\"3,5\" is not a number. Enter a number from 1 to 10."},
      {"1e3", 2, "\"1e3\" is not a number. Enter a number from 1 to 10."},
      {"nan", 2, "\"nan\" is not a number. Enter a number from 1 to 10."},
      {"inf", 2, "\"inf\" is not a number. Enter a number from 1 to 10."},
      {"-", 0, "\"-\" is not a number. Enter a number from 1 to 10."},
      {".", 2, "\".\" is not a number. Enter a number from 1 to 10."},
      {"-3", 0, "-3 is out of range. Enter a number from 1 to 10."},
      {"99999999999999999999", 0, "99999999999999999999 is out of range. Enter a number from 1 to 10."},
  };
  for (const Leave &l : leaves) EXPECT_EQ(SpinRefusal(l.typed, l.decimals, 1, 10), l.refusal) << l.typed;
  // A paste goes in as typing would, or not at all.
  struct Paste {
    const char *text;
    int caret, from, to;
    const char *pasted;
    int decimals;
    bool taken;
    const char *after;
    int caretAfter;
  } pastes[] = {
      {"15", 2, 0, 2, "6000", 0, true, "6000", 4},
      {"15", 2, 0, 2, "6000x", 0, false, "15", 2},
      {"15", 2, 0, 2, "3,5", 2, false, "15", 2},
      {"15", 2, 0, 2, "3.5", 0, false, "15", 2},
      {"15", 2, 0, 2, "3.5", 2, true, "3.5", 3},
      {"1.5", 3, 3, 3, ".2", 2, false, "1.5", 3},  // a second point
      {"15", 1, 1, 1, " 0\r\n", 0, true, "105", 2},
      {"15", 2, 2, 2, "e3", 0, false, "15", 2},
  };
  for (const Paste &p : pastes) {
    std::string text = p.text;
    int caret = p.caret;
    EXPECT_EQ(SpinPaste(text, caret, p.from, p.to, p.pasted, p.decimals, false), p.taken) << p.pasted;
    EXPECT_EQ(text, p.after) << p.pasted;
    EXPECT_EQ(caret, p.caretAfter) << p.pasted;
  }
  EXPECT_TRUE(SpinAccepts("12", '3', 0, false));
  EXPECT_FALSE(SpinAccepts("12", '.', 0, false));
  EXPECT_TRUE(SpinAccepts("12", '.', 2, false));
  EXPECT_FALSE(SpinAccepts("1.2", '.', 2, false));
  EXPECT_FALSE(SpinAccepts("", '-', 2, false));
  EXPECT_TRUE(SpinAccepts("", '-', 2, true));
  EXPECT_FALSE(SpinAccepts("", 'a', 2, true));
}

// The number editor opens on the number a cell begins with, never on its unit.
TEST(GridText, TheNumberEditorOpensOnTheNumberAlone) {
  struct Case {
    const char *cell;
    int decimals;
    bool negative;
    const char *field;
  } cases[] = {
      {"7000 ms", 0, false, "7000"},  {"1500", 0, false, "1500"},     {"2.5000", 4, true, "2.5000"},
      {"-12.5 V", 4, true, "-12.5"},  {"-12.5", 0, false, ""},        {"2.5", 0, false, "2"},
      {"<Auto>", 4, true, ""},        {"", 0, false, ""},             {"  42 ms", 0, false, "42"},
      {"3. ms", 2, false, "3"},
  };
  for (const Case &c : cases) EXPECT_EQ(SpinNumberText(c.cell, c.decimals, c.negative), c.field) << c.cell;
}

TEST(GridText, IpNormalisation) {
  EXPECT_EQ(NormalizeIp(""), "...");
  EXPECT_EQ(NormalizeIp("10.1"), "10.1..");
  EXPECT_EQ(NormalizeIp("1.2.3.4.5"), "1.2.3.4");
  EXPECT_EQ(NormalizeIp("192.168.0.1"), "192.168.0.1");
}

TEST(GridText, IpKeystrokes) {
  struct Case {
    const char *name;
    IpText before;
    char typed;
    IpKey result;
    IpText after;
  } cases[] = {
      {"9 after 25 makes 259, left for the commit to refuse", {"25...", 2, 2, 2}, '9', IpKey::Accepted, {"259...", 3, 3, 3}},
      {"5 after 25 makes 255", {"25...", 2, 2, 2}, '5', IpKey::Accepted, {"255...", 3, 3, 3}},
      {"a letter goes in as typed, for the commit to refuse", {"1...", 1, 1, 1}, 'x', IpKey::Accepted, {"1x...", 2, 2, 2}},
      {"dot moves behind the next dot", {"10.1..", 1, 1, 1}, '.', IpKey::Accepted, {"10.1..", 3, 0, 0}},
      {"dot with no dot after starts a fifth part", {"1.2.3.4", 7, 7, 7}, '.', IpKey::Accepted, {"1.2.3.4.", 8, 8, 8}},
      {"tab with no dot after leaves for the grid", {"1.2.3.4", 6, 6, 6}, '\t', IpKey::FocusGrid, {"1.2.3.4", 6, 0, 0}},
      {"backspace after a dot deletes before it", {"12.3..", 3, 3, 3}, '\b', IpKey::Accepted, {"1.3..", 2, 3, 3}},
      {"typing over a selection keeps its dots", {"1.2.3.4", 5, 0, 7}, '9', IpKey::Accepted, {"9...", 1, 1, 1}},
      {"a fourth digit goes in, for the commit to refuse", {"100...", 3, 3, 3}, '0', IpKey::Accepted, {"1000...", 4, 4, 4}},
      {"an empty cell takes a digit in its first part", {"...", 1, 1, 1}, '1', IpKey::Accepted, {"1...", 1, 1, 1}},
      {"a dot in an empty cell moves behind the next dot", {"...", 1, 1, 1}, '.', IpKey::Accepted, {"...", 2, 0, 0}},
      {"a dot over a selection removes it and moves on", {"1.2.3.4", 7, 0, 7}, '.', IpKey::Accepted, {"...", 1, 0, 0}},
      {"a control character is ignored", {"1...", 1, 1, 1}, '\x01', IpKey::Rejected, {"1...", 1, 1, 1}},
  };
  for (const Case &c : cases) {
    IpText state = c.before;
    EXPECT_EQ(IpTypeChar(state, c.typed), c.result) << c.name;
    EXPECT_EQ(state.Text, c.after.Text) << c.name;
    EXPECT_EQ(state.Caret, c.after.Caret) << c.name;
  }
  IpText del{"1.2.3.4", 1, 1, 1};
  IpDelete(del);
  EXPECT_EQ(del.Text, "1..3.4") << "Delete before a dot deletes the character after it";
  IpText end{"1...", 1, 1, 1};
  IpDelete(end);
  EXPECT_EQ(end.Text, "1...") << "only dots follow";
  IpText selected{"10.20.30.40", 0, 0, 5};
  IpDelete(selected);
  EXPECT_EQ(selected.Text, "..30.40");
}

// A paste into the IP editor: a whole address takes the cell, empty or not,
// selected or not; a part is typed at the caret; a Tab or a character beyond
// ASCII refuses the whole paste.
TEST(GridText, IpPasteTypesThePastedText) {
  struct Case {
    IpText before;
    const char *pasted;
    bool taken;
    const char *after;
    int caret;
  } cases[] = {
      {{"...", 0, 0, 0}, "10.0.0.99", true, "10.0.0.99", 9},
      {{"...", 3, 3, 3}, "10.0.0.99", true, "10.0.0.99", 9},  // the caret in the last part
      {{"1.2.3.4", 7, 7, 7}, "10.0.0.99", true, "10.0.0.99", 9},
      {{"1.2.3.4", 0, 0, 7}, " 172.16.0.1\n", true, "172.16.0.1", 10},
      {{"...", 0, 0, 0}, "10.0", true, "10.0..", 4},
      {{"1.2.3.4", 2, 2, 2}, "5", true, "1.52.3.4", 3},
      {{"1.2.3.4", 0, 0, 0}, "10.0.0.1\t2", false, "1.2.3.4", 0},
      {{"1.2.3.4", 0, 0, 0}, "10.0.0.\xC3\xA9", false, "1.2.3.4", 0},
  };
  for (const Case &c : cases) {
    IpText state = c.before;
    EXPECT_EQ(IpPaste(state, c.pasted), c.taken) << c.pasted;
    EXPECT_EQ(state.Text, c.after) << c.pasted;
    EXPECT_EQ(state.Caret, c.caret) << c.pasted;
  }
}

}  // namespace
}  // namespace console::gridtext
