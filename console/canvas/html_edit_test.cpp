#include "console/canvas/html_edit.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/canvas/canvas_state.h"
#include "console/render/html_text.h"

namespace {

using namespace canvas;

// Cases are written with the caret as "|" and the selection as "[" ... "]".
HtmlEditText parse(const std::string &marked) {
  std::string text;
  int caret = -1, start = -1, end = -1;
  for (char c : marked) {
    if (c == '|')
      caret = int(text.size());
    else if (c == '[')
      start = int(text.size());
    else if (c == ']')
      end = int(text.size());
    else
      text += c;
  }
  HtmlEditText edit(text);
  if (caret >= 0) edit.SetPosition(caret);
  if (start >= 0) edit.Select(start, end);
  return edit;
}

std::string show(const HtmlEditText &edit) {
  const std::string &t = edit.Text();
  std::string out;
  const int caret = edit.Position();
  for (int i = 0; i <= int(t.size()); ++i) {
    if (edit.HasSelection() && edit.SelEnd == i) out += ']';
    if (caret == i) out += '|';
    if (edit.HasSelection() && edit.SelStart == i) out += '[';
    if (i < int(t.size())) out += t[size_t(i)];
  }
  return out;
}

using Op = std::function<void(HtmlEditText &)>;
const Op kBackspace = [](HtmlEditText &e) { e.Backspace(); };
const Op kDelete = [](HtmlEditText &e) { e.Delete(); };
const Op kEnter = [](HtmlEditText &e) { e.Enter(); };
const Op kLeft = [](HtmlEditText &e) { e.Left(); };
const Op kRight = [](HtmlEditText &e) { e.Right(); };
const Op kShiftRight = [](HtmlEditText &e) { e.Right(true); };
Op type(const std::string &s) {
  return [s](HtmlEditText &e) {
    for (char c : s) e.TypeChar(c);
  };
}
Op toggle(int bit) {
  return [bit](HtmlEditText &e) { e.ToggleStyle(bit, e.StylesOfSelection()); };
}
Op font(FontAttribute kind, std::string value) {
  return [kind, value](HtmlEditText &e) { e.ApplyFontAttribute(kind, value); };
}

TEST(HtmlEditText, KeysAndCommandsOnTheRawText) {
  const std::string prefix = "<font face=\"Arial\" size=10 color=#000000>";
  struct Case {
    const char *name;
    std::string before;
    std::vector<Op> ops;
    std::string after;
    int pending = 0;
  } cases[] = {
      {"backspace deletes the letter before", "ab|c", {kBackspace}, "a|c"},
      {"backspace after a break deletes the whole break", "<b>a</b><br>|x", {kBackspace}, "<b>a</b>|x"},
      {"backspace at the start does nothing", "|ab", {kBackspace}, "|ab"},
      {"backspace skips tags to the letter before them", "a<b>|c</b>", {kBackspace}, "<b>|c</b>"},
      {"delete before a tag deletes the letter after it", "a|<b>c</b>d", {kDelete}, "a|<b></b>d"},
      {"delete at a break deletes the whole break", "a|<br>b", {kDelete}, "a|b"},
      {"delete in trailing tags does nothing", "<b>a|</b>", {kDelete}, "<b>a|</b>"},
      {"deleting a selection keeps its tags", "x[a<b>b</b>c]d", {kBackspace}, "x|<b></b>d"},
      {"typing replaces the selection", "x[a<i>b</i>]d", {type("Q")}, "xQ|<i></i>d"},
      {"enter inserts a break", "ab|c", {kEnter}, "ab<br>|c"},
      {"enter in an empty editor", "", {kEnter}, "<br>|"},
      {"angle brackets are refused", "a|b", {type("<>")}, "a|b"},
      {"typing into an empty editor adds the tool font", "", {type("x")}, prefix + "x|</font>"},
      {"pending styles open and close around new text", "", {type("xy")}, prefix + "<b><u>xy|</u></b></font>", 5},
      {"left and right walk visible characters", "ab|c", {kLeft, kLeft, kRight}, "a|bc"},
      {"right steps over markup", "a|b<b>c</b>", {kRight}, "ab<b>|c</b>"},
      {"right at the last character goes behind it", "<u>a|b</u>", {kRight}, "<u>ab|</u>"},
      {"shift-right selects", "|abc", {kShiftRight, kShiftRight}, "[ab]|c"},
      {"bold on plain text", "a[b]c", {toggle(1)}, "a<b>[b]|</b>c"},
      {"bold on bold text closes and reopens the run", "<b>a[b]c</b>", {toggle(1)}, "<b>a</b>[b]|<b>c</b>"},
      {"bold off over the end of a run", "a[b<b>c]d</b>", {toggle(1)}, "a[bc]|<b>d</b>"},
      {"bold between two runs is a run of its own", "<b>a</b>[b]<b>c</b>", {toggle(1)},
       "<b>a</b><b>[b]|</b><b>c</b>"},
      {"italic at the caret leaves an empty pair to type into", "ab|c", {toggle(2), type("x")}, "ab<i>x|</i>c"},
      {"face wraps the selection", "a[b]c", {font(FontAttribute::Face, "\"Courier New\"")},
       "a<font face=\"Courier New\">[b]|</font>c"},
      {"colour over a run that closes inside the selection",
       "<font size=8>a[b</font>c]d",
       {font(FontAttribute::Colour, "FF0000")},
       "<font size=8>a</font><font color=#FF0000><font size=8>[b</font>c]|</font>d"},
      {"size over a run that opens inside the selection",
       "a[b<font size=8 color=#00FF00>c]d</font>",
       {font(FontAttribute::Size, "12")},
       "a<font size=12>[b<font color=#00FF00>c]|</font></font><font size=8 color=#00FF00>d</font>"},
      {"size at the caret leaves an empty run to type into", "a|b", {font(FontAttribute::Size, "20"), type("x")},
       "a<font size=20>x|</font>b"},
      {"paste loses the markup", "a|b", {[](HtmlEditText &e) { e.Paste("x<i>y</i>"); }}, "axy|b"},
      {"undo and redo of typing", "a|b",
       {type("x"), [](HtmlEditText &e) { EXPECT_TRUE(e.Undo()); }, [](HtmlEditText &e) { EXPECT_TRUE(e.Redo()); }},
       "ax|b"},
      {"backspace takes a whole UTF-8 character", "a\xC3\xA9|" "b", {kBackspace}, "a|b"},
      {"delete takes a whole UTF-8 character", "a|\xC3\xA9" "b", {kDelete}, "a|b"},
      {"right steps over a whole UTF-8 character", "|\xC3\xA9" "b", {kRight}, "\xC3\xA9|" "b"},
      {"right behind a last UTF-8 character", "a|\xC3\xA9", {kRight, kRight}, "a\xC3\xA9|"},
      {"select all", "<b>ab</b>c", {[](HtmlEditText &e) { e.SelectAll(); }}, "<b>[ab</b>c]|"},
  };
  for (const Case &c : cases) {
    HtmlEditText edit = parse(c.before);
    edit.PendingStyles = c.pending;
    for (const Op &op : c.ops) op(edit);
    EXPECT_EQ(show(edit), c.after) << c.name;
    EXPECT_TRUE(HtmlTagsBalanced(edit.Text())) << c.name;
  }
}

TEST(HtmlEditText, UndoRightAfterOpeningHasNothingAndCopyDropsTags) {
  HtmlEditText edit = parse("a|b");
  EXPECT_FALSE(edit.Undo());
  EXPECT_FALSE(edit.Redo());
  EXPECT_FALSE(edit.CopyText());
  EXPECT_FALSE(edit.Cut());
  edit.TypeChar('x');
  EXPECT_TRUE(edit.Undo());
  EXPECT_EQ(edit.Text(), "ab");
  EXPECT_FALSE(edit.Undo());

  HtmlEditText copy = parse("[a<b>b</b>]c");
  EXPECT_EQ(copy.CopyText().value_or("?"), "ab");
  EXPECT_EQ(copy.Cut().value_or("?"), "ab");
  EXPECT_EQ(show(copy), "|<b></b>c");
  EXPECT_TRUE(copy.Undo());
  EXPECT_EQ(copy.Text(), "a<b>b</b>c");
}

TEST(HtmlEditText, StylesOfSelectionOrTheCaret) {
  EXPECT_EQ(parse("<b>a[b</b><i>c]</i>").StylesOfSelection(), kStyleBold | kStyleItalic);
  EXPECT_EQ(parse("<u>a|b</u>").StylesOfSelection(), kStyleUnderline);
  EXPECT_EQ(parse("<u>a</u>|b").StylesOfSelection(), 0);
}

// The line keys over the rectangles the renderer reports: two lines of
// 8-pixel characters.
TEST(HtmlEditText, LineKeysFollowTheRenderedLines) {
  HtmlEditText edit("abc<br>defg");
  std::vector<gdi::Rect> rects(edit.Text().size());
  for (int i = 0; i < 3; ++i) rects[size_t(i)] = {i * 8, 0, i * 8 + 8, 16};
  for (int i = 7; i < 11; ++i) rects[size_t(i)] = {(i - 7) * 8, 16, (i - 7) * 8 + 8, 32};
  edit.SetPosition(8);  // before e
  edit.Home(rects);
  EXPECT_EQ(show(edit), "abc<br>|defg");
  edit.End(rects);
  EXPECT_EQ(show(edit), "abc<br>defg|");
  edit.SetPosition(9);  // before f, x 16
  edit.Up(rects, 16);
  EXPECT_EQ(show(edit), "a|bc<br>defg");
  edit.Down(rects, 8);
  EXPECT_EQ(show(edit), "abc<br>d|efg");
  edit.Down(rects, 8);
  EXPECT_EQ(show(edit), "abc<br>defg|");
}

// Every two-byte sequence of the texts here whole: a lead byte 0xC3 and one
// continuation byte.
bool validUtf8(const std::string &text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) return false;
    if (c >= 0xC0) {
      if (i + 1 >= text.size() || (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80) return false;
      ++i;
    }
  }
  return true;
}

// Random key sequences over several texts: the tags stay balanced and the
// renderer takes every result, leaving markup without a rectangle.
TEST(HtmlEditText, RandomKeySequencesKeepTagsBalanced) {
  const std::vector<std::string> seeds = {
      "",
      "plain words here",
      "<font face=\"Arial\" size=10 color=#000000>a <b>bold</b> and <i>it<u>al</u></i></font>",
      "one<br>two<br>  three",
      "<font size=8>x<font color=#FF0000>y</font>z</font> tail",
  };
  std::mt19937 rng(20261212);
  CanvasState state;
  for (int run = 0; run < 600; ++run) {
    HtmlEditText edit(seeds[size_t(run) % seeds.size()]);
    edit.SetPosition(int(rng() % (edit.Text().size() + 1)));
    std::string trail;
    for (int step = 0; step < 40; ++step) {
      const int op = int(rng() % 16);
      const std::string was = show(edit);
      trail += char('a' + op);
      switch (op) {
        case 0: edit.TypeChar(char('a' + rng() % 26)); break;
        case 1: edit.InsertText(rng() % 2 ? " " : "\xC3\xA9"); break;
        case 2: edit.Backspace(); break;
        case 3: edit.Delete(); break;
        case 4: edit.Enter(); break;
        case 5: edit.Left(rng() % 2); break;
        case 6: edit.Right(rng() % 2); break;
        case 7: edit.SelectAll(); break;
        case 8: edit.ToggleStyle(1 << (rng() % 3), edit.StylesOfSelection()); break;
        case 9: edit.ApplyFontAttribute(FontAttribute::Face, "\"Courier New\""); break;
        case 10: edit.ApplyFontAttribute(FontAttribute::Colour, "00FF00"); break;
        case 11: edit.ApplyFontAttribute(FontAttribute::Size, std::to_string(6 + rng() % 20)); break;
        case 12: edit.Undo(); break;
        case 13: edit.Redo(); break;
        case 14: edit.Cut(); break;
        case 15: edit.Paste("p<b>q</b>"); break;
      }
      const std::string &text = edit.Text();
      ASSERT_TRUE(HtmlTagsBalanced(text)) << "ops " << trail << " turned " << was << " into " << show(edit);
      ASSERT_TRUE(validUtf8(text)) << "ops " << trail << " turned " << was << " into " << show(edit);
      ASSERT_LE(edit.Position(), int(text.size())) << trail;
      if (edit.HasSelection()) {
        ASSERT_LE(edit.SelEnd, int(text.size())) << trail;
      }
    }
    std::vector<gdi::Rect> rects;
    HtmlEditState es;
    es.CharRects = &rects;
    gdi::RecordingDc dc({400, 400});
    dc.SelectFont({"Tahoma", 16, 400});
    DrawHtmlText(state, dc, edit.Text(), -1, {0, 0, 300, 400}, kDtWordBreak, gdi::RGB(255, 255, 255), 1.0f, &es);
    ASSERT_TRUE(state.FontStack.empty());
    ASSERT_EQ(rects.size(), edit.Text().size());
    for (size_t i = 0; i < rects.size(); ++i)
      if (!edit.Visible(int(i))) {
        ASSERT_EQ(rects[i].right - rects[i].left, 0) << edit.Text() << " at " << i;
      }
  }
}

}  // namespace
