#include "console/render/html_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/render/render_state.h"

namespace {

using namespace canvas;
using gdi::DcCall;
using gdi::RecordingDc;

// Every token of a text as (number, length).
std::vector<std::pair<int, int>> tokens(const std::string &text) {
  std::vector<std::pair<int, int>> out;
  const char *p = text.data();
  int remaining = int(text.size());
  for (;;) {
    int len = 0;
    int t = GetHtmlToken(p, remaining, len, nullptr);
    if (t < 0) break;
    out.push_back({t, len});
    p += len;
  }
  return out;
}

TEST(HtmlScanner, TagsMatchByPrefixAndUnknownTagsAreText) {
  using T = std::vector<std::pair<int, int>>;
  struct Case {
    std::string text;
    T expect;
  } cases[] = {
      {"<b>x</b>", {{1, 3}, {0, 1}, {0x101, 4}}},
      {"<B>x", {{1, 3}, {0, 1}}},                      // case ignored
      {"<bold>", {{1, 6}}},                            // begins with b
      {"<pre>", {{5, 5}}},                             // begins with p
      {"<img>", {{4, 5}}},                             // begins with i
      {"<subtitle>", {{6, 10}}},                       // begins with sub
      {"<strong>", {{1, 8}}},
      {"<em>", {{4, 4}}},
      {"<s>", {{0, 3}}},                               // matches nothing: text
      {"<span>a</span>", {{0, 6}, {0, 1}, {0x100, 7}}},  // its end tag draws nothing
      {"<b x>", {{0, 2}, {0, 1}, {0, 2}}},             // attribute: drawn literally
      {"</b x>", {{0x100, 3}, {0, 1}, {0, 2}}},        // end tag swallows its name only
      {"a<br>   b", {{0, 1}, {2, 7}, {0, 1}}},         // blanks after br swallowed
      {"<p>\n x", {{5, 5}, {0, 1}}},
      {"<font size=20 color=#FF0000>R</font>", {{3, 28}, {0, 1}, {0x103, 7}}},
      {"&lt;", {{0, 4}}},                              // entities are not decoded
      {"two  words", {{0, 3}, {0, 2}, {0, 5}}},
  };
  for (const Case &c : cases) EXPECT_EQ(tokens(c.text), c.expect) << c.text;
}

TEST(HtmlScanner, WhiteSpaceFlagIsSetByBlanksAndClearedByBreaks) {
  std::string text = "a b<br>c";
  const char *p = text.data();
  int remaining = int(text.size()), len = 0, ws = 0;
  std::vector<int> seen;
  while (GetHtmlToken(p, remaining, len, &ws) >= 0) {
    seen.push_back(ws);
    p += len;
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 1, 0, 0}));
}

TEST(HtmlFontTag, ParametersInAnyOrderWithQuotesAndBadDigits) {
  struct Case {
    std::string tag;
    std::string face;
    int size;
    bool colourSet;
    gdi::COLORREF colour;
  } cases[] = {
      {"<font color=#FF0000 size=20>", "", 20, true, gdi::RGB(255, 0, 0)},
      {"<font size=9 color='00ff00'>", "", 9, true, gdi::RGB(0, 255, 0)},
      {"<font face=\"Courier New\">", "Courier New", 0, false, 0},
      {"<font face=Courier>", "", 0, false, 0},  // face without quotes: nothing
      {"<font color=#GG00zz>", "", 0, true, gdi::RGB(0, 0, 0)},
      {"<font color=#12>", "", 0, true, gdi::RGB(0x12, 0, 0)},  // missing digits count 0
      {"<FONT SIZE=10 size=12>", "", 12, false, 0},            // the later one wins
  };
  for (const Case &c : cases) {
    size_t offset = 0, length = 0;
    int size = 0;
    bool set = false;
    gdi::COLORREF colour = 0;
    ParseFontTag(c.tag, offset, length, size, colour, set);
    EXPECT_EQ(c.tag.substr(offset, length), c.face) << c.tag;
    EXPECT_EQ(size, c.size) << c.tag;
    EXPECT_EQ(set, c.colourSet) << c.tag;
    EXPECT_EQ(colour, c.colour) << c.tag;
  }
}

// The recording DC's metrics: a 16-pixel cell is 8 pixels a character, with
// ascent 12 and descent 4.
struct Drawn {
  std::string text;
  int x, y;
  int height, weight;
  gdi::COLORREF colour;
};

std::vector<Drawn> draw(const std::string &text, unsigned format, gdi::Rect rect = {0, 0, 100, 60}, float zoom = 1.0f,
                        HtmlEditState *edit = nullptr) {
  RenderState state;
  RecordingDc dc({400, 200});
  dc.SelectFont({"Tahoma", 16, 400});
  dc.clear();
  DrawHtmlText(state, dc, text, -1, rect, format, gdi::RGB(255, 255, 255), zoom, edit);
  EXPECT_TRUE(state.FontStack.empty());
  std::vector<Drawn> out;
  int height = 16, weight = 400;
  gdi::COLORREF colour = 0;
  for (const DcCall &c : dc.calls()) {
    if (c.op == "SelectFont") {
      height = int(c.args[0]);
      weight = int(c.args[1]);
    } else if (c.op == "SetTextColor") {
      colour = gdi::COLORREF(c.args[0]);
    } else if (c.op == "ExtTextOut") {
      out.push_back({c.text, int(c.args[0]), int(c.args[1]), height, weight, colour});
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::pair<int, int>>> places(const std::vector<Drawn> &runs) {
  std::vector<std::pair<std::string, std::pair<int, int>>> out;
  for (const Drawn &d : runs) out.push_back({d.text, {d.x, d.y}});
  return out;
}

using Places = std::vector<std::pair<std::string, std::pair<int, int>>>;

TEST(HtmlLayout, TagsAddNoSpaceAndStylesPickTheWeight) {
  auto runs = draw("a<b>b</b>c", 0);
  EXPECT_EQ(places(runs), (Places{{"a", {0, 12}}, {"b", {8, 12}}, {"c", {16, 12}}}));
  EXPECT_EQ(runs[0].weight, 400);
  EXPECT_EQ(runs[1].weight, 700);
  EXPECT_EQ(runs[2].weight, 400);
  // Literal tags, entities and unmatched end tags.
  EXPECT_EQ(places(draw("<span>x</span>&lt;", 0)),
            (Places{{"<span>", {0, 12}}, {"x", {48, 12}}, {"&lt;", {56, 12}}}));
}

TEST(HtmlLayout, FontTagsSetColourAndZoomedSizeAndRestoreThem) {
  // The larger font moves the line's baseline down to its own ascent.
  auto runs = draw("<font color=#FF0000 size=20>R</font>x", 0);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].height, 20);
  EXPECT_EQ(runs[0].colour, gdi::RGB(255, 0, 0));
  EXPECT_EQ(runs[1].height, 16);
  EXPECT_EQ(runs[1].colour, gdi::RGB(0, 0, 0));
  EXPECT_EQ(places(runs), (Places{{"R", {0, 15}}, {"x", {10, 15}}}));
  // At 250 % the size is trunc(20 x 2.5).
  EXPECT_EQ(draw("<font size=20>R</font>", 0, {0, 0, 200, 100}, 2.5f)[0].height, 50);
  // A face in double quotes applies; an unbalanced end tag is harmless.
  EXPECT_EQ(places(draw("</font><font face=\"Courier New\">q", 0)), (Places{{"q", {0, 12}}}));
}

TEST(HtmlLayout, AlignmentWrappingBreaksAndParagraphs) {
  const unsigned wrap = kDtWordBreak | kDtEditControl;
  EXPECT_EQ(places(draw("ab", wrap | gdi::DT_CENTER)), (Places{{"ab", {42, 12}}}));
  EXPECT_EQ(places(draw("ab", wrap | gdi::DT_RIGHT)), (Places{{"ab", {84, 12}}}));
  // Every line is centred on its own: 0x2011.
  EXPECT_EQ(places(draw("ab<br>abcd", 0x2011)), (Places{{"ab", {42, 12}}, {"abcd", {34, 32}}}));
  // A word after a blank that does not fit moves to the next line whole.
  EXPECT_EQ(places(draw("aaaa bbbb", wrap, {0, 0, 60, 60})),
            (Places{{"aaaa", {0, 12}}, {" ", {32, 12}}, {"bbbb", {0, 32}}}));
  // Without word breaks the line just grows (and is clipped).
  EXPECT_EQ(places(draw("aaaa bbbb", 0, {0, 0, 60, 60})),
            (Places{{"aaaa", {0, 12}}, {" ", {32, 12}}, {"bbbb", {40, 12}}}));
  // One word wider than the box is cut where it no longer fits.
  EXPECT_EQ(places(draw("abcdefghij", wrap, {0, 0, 50, 60})), (Places{{"abcdef", {0, 12}}, {"ghij", {0, 32}}}));
  // Blanks after br are swallowed; p starts the same line over.
  EXPECT_EQ(places(draw("a<br>   b", wrap)), (Places{{"a", {0, 12}}, {"b", {0, 32}}}));
  EXPECT_EQ(places(draw("ab<p>c", wrap)), (Places{{"ab", {0, 12}}, {"c", {0, 12}}}));
  // Single-line format ignores br.
  EXPECT_EQ(places(draw("a<br>b", gdi::DT_SINGLELINE)), (Places{{"a", {0, 12}}, {"b", {8, 12}}}));
  // The rectangle's corner offsets everything.
  EXPECT_EQ(places(draw("a", 0, {10, 20, 110, 80})), (Places{{"a", {10, 32}}}));
}

TEST(HtmlLayout, EditStateGetsCharacterRectanglesAndTheCaretFont) {
  std::vector<gdi::Rect> rects;
  HtmlEditState edit;
  edit.CharRects = &rects;
  edit.SelectionStart = 4;
  edit.SelectionEnd = 5;
  edit.ReportIndex = 5;
  auto runs = draw("a<b>b", 0, {0, 0, 100, 60}, 1.0f, &edit);
  ASSERT_EQ(rects.size(), 5u);
  EXPECT_EQ(rects[0], (gdi::Rect{0, 0, 8, 16}));
  EXPECT_EQ(rects[1], gdi::Rect{});
  EXPECT_EQ(rects[3], gdi::Rect{});
  EXPECT_EQ(rects[4], (gdi::Rect{8, 0, 16, 16}));
  EXPECT_EQ(edit.ReportedStyles, kStyleBold);
}

}  // namespace
