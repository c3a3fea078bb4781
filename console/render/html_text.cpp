// The markup scanner and the line layout of marked-up text.
#include "console/render/html_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "console/render/render_state.h"

namespace canvas {

namespace {

struct TagEntry {
  const char *name;
  int token;
  bool parameters;
  bool block;
};

// In table order; the lookup runs from the last entry to the first.
constexpr TagEntry kTags[] = {
    {"b", kHtmlBold, false, false},       {"br", kHtmlBreak, false, true},
    {"em", kHtmlItalic, false, false},    {"font", kHtmlFont, true, false},
    {"i", kHtmlItalic, false, false},     {"p", kHtmlParagraph, false, true},
    {"strong", kHtmlBold, false, false},  {"sub", kHtmlSubscript, false, false},
    {"sup", kHtmlSuperscript, false, false}, {"u", kHtmlUnderline, false, false},
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool startsWithNoCase(std::string_view text, size_t at, std::string_view word) {
  if (at + word.size() > text.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
  return true;
}

}  // namespace

int GetHtmlToken(const char *text, int &remaining, int &tokenLength, int *whiteSpaceSeen) {
  tokenLength = 0;
  if (remaining <= 0) return -1;
  const int n = remaining;
  int i = 0;
  int token = kHtmlText;
  if (isBlank(text[0])) {
    while (i < n && isBlank(text[i])) ++i;
    if (whiteSpaceSeen) *whiteSpaceSeen = 1;
  } else if (text[0] == '<') {
    i = 1;
    bool end = false;
    if (i < n && text[i] == '/') {
      end = true;
      ++i;
    }
    const int nameStart = i;
    while (i < n && !isBlank(text[i]) && text[i] != '<' && text[i] != '>') ++i;
    const TagEntry *found = nullptr;
    for (int e = int(std::size(kTags)) - 1; e >= 0 && !found; --e) {
      size_t len = std::strlen(kTags[e].name);
      if (nameStart + int(len) > n) continue;
      bool same = true;
      for (size_t k = 0; k < len && same; ++k)
        same = std::tolower(static_cast<unsigned char>(text[size_t(nameStart) + k])) == kTags[e].name[k];
      if (same) found = &kTags[e];
    }
    bool valid = false;
    if (found && found->parameters && !end) {
      while (i < n && text[i] != '<' && text[i] != '>') ++i;
      valid = true;
    } else if (found) {
      valid = i < n && text[i] == '>';
    }
    if (i < n && text[i] == '>') ++i;
    if (valid) {
      token = found->token | (end ? kHtmlEndFlag : 0);
      if (found->block) {
        while (i < n && isBlank(text[i])) ++i;
        if (whiteSpaceSeen) *whiteSpaceSeen = 0;
      }
    } else {
      token = end ? kHtmlEndFlag : kHtmlText;
    }
  } else {
    while (i < n && !isBlank(text[i]) && text[i] != '<') ++i;
  }
  tokenLength = i;
  remaining -= i;
  return token;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

gdi::COLORREF ParseHtmlColour(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '\'' || text[i] == '"')) ++i;
  if (i < text.size() && text[i] == '#') ++i;
  int v[6] = {};
  for (int k = 0; k < 6 && i < text.size(); ++k, ++i) v[k] = HexDigitValue(text[i]);
  return gdi::RGB(uint8_t(v[0] * 16 + v[1]), uint8_t(v[2] * 16 + v[3]), uint8_t(v[4] * 16 + v[5]));
}

void ParseFontTag(std::string_view tag, size_t &faceOffset, size_t &faceLength, int &size, gdi::COLORREF &colour,
                  bool &colourSet) {
  size_t start = 0;
  while (start < tag.size() && !isBlank(tag[start])) ++start;
  auto valueEnd = [&](size_t from) {
    size_t e = from;
    while (e < tag.size() && !isBlank(tag[e])) ++e;
    return e;
  };
  for (size_t i = start; i < tag.size(); ++i) {
    if (startsWithNoCase(tag, i, "color=")) {
      size_t v = i + 6;
      colour = ParseHtmlColour(tag.substr(v, valueEnd(v) - v));
      colourSet = true;
    } else if (startsWithNoCase(tag, i, "face=\"")) {
      size_t v = i + 6;
      size_t close = tag.find('"', v);
      size_t len = (close == std::string_view::npos ? tag.size() : close) - v;
      if (len >= 1 && len <= 31) {
        faceOffset = v;
        faceLength = len;
      }
    } else if (startsWithNoCase(tag, i, "size=")) {
      size_t v = i + 5;
      int number = 0;
      while (v < tag.size() && tag[v] >= '0' && tag[v] <= '9' && number < 100000) number = number * 10 + (tag[v++] - '0');
      size = number;
    }
  }
}

namespace {

// A piece of text waiting for its line to be finished.
struct Run {
  int x = 0;
  std::string text;
  gdi::Font font;
  gdi::COLORREF color = 0;
  int ascent = 0, descent = 0;  // the line's at drawing time (the clip)
  int right = 0;                // the clip's right edge (W at drawing time)
  int firstChar = 0;            // raw index of the first character
  std::vector<int> charEdges;   // x offsets of the characters' left edges, then the end
  std::vector<int> charStarts;  // byte offsets of the characters
};

class Layout {
 public:
  Layout(RenderState &state, gdi::Dc &dc, const gdi::Rect &rect, unsigned format, gdi::COLORREF background,
         float zoom, HtmlEditState *edit)
      : state_(state), dc_(dc), rect_(rect), format_(format), background_(background), zoom_(zoom), edit_(edit) {}

  void run(std::string_view text) {
    base_ = dc_.font();
    lf_ = base_;
    gdi::TextMetrics m = dc_.GetTextMetrics();
    calc_ = (format_ & gdi::DT_CALCRECT) != 0;
    if (!calc_) {
      dc_.FillRect(rect_, background_);
      dc_.IntersectClipRect(rect_);
      dc_.SetBkMode(gdi::BkMode::Transparent);
    }
    metrics_ = m;
    y_ = m.ascent;
    lineAscent_ = m.ascent;
    lineDescent_ = m.descent;
    W_ = std::max(0, rect_.width());
    color_ = dc_.GetTextColor();
    if (edit_ && edit_->CharRects) edit_->CharRects->assign(text.size(), gdi::Rect{});

    const char *cursor = text.data();
    int remaining = int(text.size());
    int ws = 0;
    std::string pending;  // the rest of a cut word, scanned again
    for (;;) {
      int len = 0;
      int token = GetHtmlToken(cursor, remaining, len, &ws);
      if (token < 0) break;
      std::string_view piece(cursor, size_t(len));
      cursor += len;
      handle(token, piece, ws, cursor, remaining);
      if (edit_) reportAfterToken();
    }
    finishLine(false);
    state_.FontStack.clear();
  }

 private:
  void handle(int token, std::string_view piece, int &ws, const char *&cursor, int &remaining) {
    const bool single = (format_ & gdi::DT_SINGLELINE) != 0;
    switch (token) {
      case kHtmlBold: styles_ |= kStyleBold; break;
      case kHtmlBold | kHtmlEndFlag: styles_ &= ~kStyleBold; break;
      case kHtmlItalic: styles_ |= kStyleItalic; break;
      case kHtmlItalic | kHtmlEndFlag: styles_ &= ~kStyleItalic; break;
      case kHtmlUnderline: styles_ |= kStyleUnderline; break;
      case kHtmlUnderline | kHtmlEndFlag: styles_ &= ~kStyleUnderline; break;
      case kHtmlSuperscript: styles_ |= kStyleSuperscript; break;
      case kHtmlSuperscript | kHtmlEndFlag: styles_ &= ~kStyleSuperscript; break;
      case kHtmlSubscript: styles_ |= kStyleSubscript; break;
      case kHtmlSubscript | kHtmlEndFlag: styles_ &= ~kStyleSubscript; break;
      case kHtmlBreak:
        if (!single) finishLine(true);
        break;
      case kHtmlParagraph:
        if (!single) {
          x_ = 0;
          lineFirst_ = charIndex_;
        }
        break;
      case kHtmlFont: {
        state_.FontStack.push_back({color_, lf_.height, lf_.face});
        size_t faceOffset = 0, faceLength = 0;
        int size = 0;
        bool colourSet = false;
        gdi::COLORREF colour = color_;
        ParseFontTag(piece, faceOffset, faceLength, size, colour, colourSet);
        if (size != 0) {
          lf_.height = int(float(size) * zoom_);
          lastSize_ = size;
        }
        if (faceLength) lf_.face = std::string(piece.substr(faceOffset, faceLength));
        if (colourSet) color_ = colour;
        selectFont();
        break;
      }
      case kHtmlFont | kHtmlEndFlag:
        if (!state_.FontStack.empty()) {
          HtmlFontState s = state_.FontStack.back();
          state_.FontStack.pop_back();
          color_ = s.Color;
          lf_.height = s.Height;
          lf_.face = s.Face;
          selectFont();
        }
        break;
      case kHtmlText:
        text(piece, ws, cursor, remaining);
        return;
      default:
        break;
    }
    charIndex_ += int(piece.size());  // tags: their characters have empty rectangles
  }

  void selectFont() {
    gdi::Font f = lf_;
    dc_.SelectFont(f);
    fontStyles_ = styles_;
    metrics_ = dc_.GetTextMetrics();
  }

  void text(std::string_view piece, int &ws, const char *&cursor, int &remaining) {
    if (fontStyles_ != styles_) {
      lf_.weight = (styles_ & kStyleBold) ? 700 : 400;
      lf_.italic = (styles_ & kStyleItalic) != 0;
      lf_.underline = (styles_ & kStyleUnderline) != 0;
      selectFont();
    }
    grow();
    int width = dc_.GetTextExtent(piece).cx;
    if (x_ + width > W_ && !ws && piece.size() > 1) {
      // One word wider than the line: cut it at the last character that
      // still fits (at least one) and scan the rest again.
      size_t keep = nextChar(piece, 0);
      for (size_t at = nextChar(piece, keep); at <= piece.size(); at = nextChar(piece, at)) {
        if (x_ + dc_.GetTextExtent(piece.substr(0, at)).cx >= W_) break;
        keep = at;
      }
      if (keep < piece.size()) {
        int back = int(piece.size() - keep);
        cursor -= back;
        remaining += back;
        piece = piece.substr(0, keep);
        width = dc_.GetTextExtent(piece).cx;
        ws = 1;
      }
    }
    if (x_ + width > W_ && ws) {
      if (format_ & kDtWordBreak)
        finishLine(true);
      else
        W_ = x_ + width;
    }
    Run r;
    r.x = x_;
    r.text = std::string(piece);
    r.font = lf_;
    r.color = color_;
    r.ascent = lineAscent_;
    r.descent = lineDescent_;
    r.right = W_;
    r.firstChar = charIndex_;
    if (edit_) {
      for (size_t at = 0; at < piece.size(); at = nextChar(piece, at)) {
        r.charStarts.push_back(int(at));
        r.charEdges.push_back(dc_.GetTextExtent(piece.substr(0, at)).cx);
        probe(charIndex_ + int(at));
      }
      r.charEdges.push_back(width);
    }
    runs_.push_back(std::move(r));
    x_ += width;
    charIndex_ += int(piece.size());
  }

  static size_t nextChar(std::string_view s, size_t at) {
    if (at >= s.size()) return s.size() + 1;
    ++at;
    while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
    return at;
  }

  // A larger font mid-line moves the line's baseline down.
  void grow() {
    if (metrics_.height == 0) metrics_ = dc_.GetTextMetrics();
    if (metrics_.ascent > lineAscent_) {
      y_ += metrics_.ascent - lineAscent_;
      lineAscent_ = metrics_.ascent;
    }
    lineDescent_ = std::max(lineDescent_, metrics_.descent);
  }

  // Puts the line's runs down (aligned) and, with `advance`, starts the next.
  void finishLine(bool advance) {
    int d = 0;
    if (format_ & (gdi::DT_CENTER | gdi::DT_RIGHT)) {
      d = rect_.width() - x_;
      if (format_ & gdi::DT_CENTER) d /= 2;
    }
    for (const Run &r : runs_) put(r, d);
    runs_.clear();
    if (!calc_ && !(dc_.font() == lf_)) dc_.SelectFont(lf_);
    if (!advance) return;
    if (metrics_.height == 0) metrics_ = dc_.GetTextMetrics();
    y_ += metrics_.height + lineDescent_;
    x_ = 0;
    lineAscent_ = metrics_.ascent;
    lineDescent_ = metrics_.descent;
    lineFirst_ = charIndex_;
  }

  void put(const Run &r, int d) {
    const int left = rect_.left + r.x + d;
    const int top = rect_.top + y_ - lineAscent_, bottom = rect_.top + y_ + lineDescent_;
    if (edit_) {
      for (size_t k = 0; k < r.charStarts.size(); ++k) {
        gdi::Rect c{left + r.charEdges[k], top, left + r.charEdges[k + 1], bottom};
        int index = r.firstChar + r.charStarts[k];
        if (edit_->CharRects && size_t(index) < edit_->CharRects->size()) (*edit_->CharRects)[size_t(index)] = c;
        if (!calc_ && selected(index)) dc_.FillRect(c, edit_->SelectionColor);
      }
    }
    if (calc_) return;
    if (!(dc_.font() == r.font)) dc_.SelectFont(r.font);
    if (dc_.GetTextColor() != r.color) dc_.SetTextColor(r.color);
    gdi::Rect clip{left, rect_.top + y_ - r.ascent, rect_.left + r.right + d, rect_.top + y_ + r.descent};
    dc_.ExtTextOut(left, rect_.top + y_, clip, r.text);
  }

  bool selected(int k) const {
    const HtmlEditState &e = *edit_;
    if (e.SelectionStart <= k && k < e.SelectionEnd) return true;
    return e.CaretSide == 1 && k == e.SelectionEnd && e.SelectionStart != -1 && e.SelectionEnd != -1;
  }

  void probe(int index) {
    if (edit_->ReportIndex != -1) return;
    bool hasSelection = edit_->SelectionStart != -1 && edit_->SelectionEnd != -1 &&
                        edit_->SelectionStart != edit_->SelectionEnd;
    if (index == edit_->ProbeIndex) {
      edit_->ReportedFace = lf_.face;
      edit_->ReportedSize = lastSize_;
      edit_->ReportedColor = color_;
      if (!hasSelection) edit_->ReportedStyles = styles_;
    }
    if (hasSelection && index >= edit_->SelectionStart && index < edit_->SelectionEnd) edit_->ReportedStyles |= styles_;
  }

  void reportAfterToken() {
    int r = edit_->ReportIndex;
    if (r == -1) return;
    if ((r == charIndex_ && edit_->CaretSide == 0) || (r == charIndex_ - 1 && edit_->CaretSide == 1)) {
      edit_->ReportedFace = lf_.face;
      edit_->ReportedSize = lastSize_;
      edit_->ReportedColor = color_;
      edit_->ReportedStyles = styles_;
    }
  }

  RenderState &state_;
  gdi::Dc &dc_;
  gdi::Rect rect_;
  unsigned format_;
  gdi::COLORREF background_;
  float zoom_;
  HtmlEditState *edit_;
  bool calc_ = false;
  gdi::Font base_, lf_;
  gdi::TextMetrics metrics_;
  gdi::COLORREF color_ = 0;
  int y_ = 0, x_ = 0, W_ = 0;
  int lineAscent_ = 0, lineDescent_ = 0, lineFirst_ = 0;
  int charIndex_ = 0;
  int styles_ = 0, fontStyles_ = -1;
  int lastSize_ = 0;
  std::vector<Run> runs_;
};

}  // namespace

int DrawHtmlText(RenderState &state, gdi::Dc &dc, std::string_view text, int length, const gdi::Rect &rect,
                 unsigned format, gdi::COLORREF background, float zoom, HtmlEditState *edit) {
  if (length >= 0 && size_t(length) < text.size()) text = text.substr(0, size_t(length));
  state.FontStack.clear();
  int saved = dc.SaveDC();
  Layout(state, dc, rect, format, background, zoom, edit).run(text);
  dc.RestoreDC(saved);
  state.FontStack.clear();
  return 0;
}

}  // namespace canvas
