// Marked-up text of workspace texts and Text actions: a small subset of
// HTML (bold, italic, underline, font face, size and colour, line breaks),
// scanned token by token and laid out into a rectangle with word wrapping
// and left, centred or right alignment.
//
// Tags are looked up by prefix: the characters after "<" (or "</") are
// compared, ignoring case, with each tag name over that name's length, from
// the last table entry (u) back to the first (b), so a name matches every
// tag name it begins with ("<bold>" is b, "<pre>" is p, "<img>" is i). A
// tag that matches nothing is drawn literally; an unmatched end tag draws
// nothing. Character entities are not decoded.
//
// Drawing happens on the caller's DC, clipped to the rectangle: the
// rectangle is filled with the background, then each finished line is put
// down at its final place (a line grows when a larger font comes up in it
// and shifts right when centred or right-aligned), which gives the pixels a
// drawing-then-scrolling renderer gives without copying surfaces around.
//
// Qt-free; one thread at a time (the font stack lives in the RenderState).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi.h"

namespace canvas {

namespace gdi = platform::gdi;

struct RenderState;

// Token numbers; an end tag is its token + 0x100, -1 the end of the text.
enum HtmlToken : int {
  kHtmlText = 0,
  kHtmlBold = 1,
  kHtmlBreak = 2,
  kHtmlFont = 3,
  kHtmlItalic = 4,
  kHtmlParagraph = 5,
  kHtmlSubscript = 6,
  kHtmlSuperscript = 7,
  kHtmlUnderline = 8,
  kHtmlEndFlag = 0x100,
};

// Style bits of the current text.
enum HtmlStyle : int32_t {
  kStyleBold = 1,
  kStyleItalic = 2,
  kStyleUnderline = 4,
  kStyleSuperscript = 8,
  kStyleSubscript = 16,
};

// What the in-place editor and the renderer exchange.
struct HtmlEditState {
  gdi::COLORREF SelectionColor = gdi::RGB(0, 120, 215);
  int32_t SelectionStart = -1;
  int32_t SelectionEnd = -1;  // exclusive
  int32_t CaretSide = 0;      // 0 before the caret character, 1 after it
  std::vector<gdi::Rect> *CharRects = nullptr;  // one per raw character; filled when given
  int32_t ProbeIndex = -1;
  int32_t ReportIndex = -1;
  std::string ReportedFace;
  int32_t ReportedSize = 0;
  int32_t ReportedStyles = 0;
  gdi::COLORREF ReportedColor = 0;
};

// One token at `text` (length `remaining`): its number, its length in
// `tokenLength`; `remaining` loses that length. -1 when nothing remains.
// `whiteSpaceSeen` (optional) becomes 1 on a token that starts with white
// space and is cleared by a valid br or p tag.
int GetHtmlToken(const char *text, int &remaining, int &tokenLength, int *whiteSpaceSeen);

// 0..15 for a hexadecimal digit of either case, else 0.
int HexDigitValue(char c);
// "#RRGGBB" after an optional quote; missing or bad digits count as 0.
gdi::COLORREF ParseHtmlColour(std::string_view text);

// The parameters of a font start tag. Unset outputs keep their values;
// `faceLength` 0 means no face was given.
void ParseFontTag(std::string_view tag, size_t &faceOffset, size_t &faceLength, int &size, gdi::COLORREF &colour,
                  bool &colourSet);

// DrawText format bits the renderer honours.
inline constexpr unsigned kDtWordBreak = 0x10;
inline constexpr unsigned kDtEditControl = 0x2000;

// Lays `text` out into `rect` with the DC's selected font as the base font
// and draws it over `background`. `length` -1 takes the whole text. Format:
// DT_CENTER, DT_RIGHT, kDtWordBreak, DT_SINGLELINE (br and p ignored),
// DT_CALCRECT (lay out, draw nothing). The DC's state is restored on return.
// Returns 0.
int DrawHtmlText(RenderState &state, gdi::Dc &dc, std::string_view text, int length, const gdi::Rect &rect,
                 unsigned format, gdi::COLORREF background, float zoom, HtmlEditState *edit);

}  // namespace canvas
