// The in-place editor's text operations over the raw marked-up text.
#include "console/canvas/html_edit.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "console/elements/element_geometry.h"
#include "console/render/html_text.h"

namespace canvas {

namespace {

bool equalNoCase(const std::string &text, size_t at, std::string_view word) {
  if (at + word.size() > text.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  return true;
}

// Each token of a text: its start, length and number.
struct Token {
  int start, length, number;
};

std::vector<Token> scan(const std::string &text) {
  std::vector<Token> out;
  int remaining = int(text.size());
  int at = 0;
  for (;;) {
    int len = 0;
    const int t = GetHtmlToken(text.data() + at, remaining, len, nullptr);
    if (t < 0 || len <= 0) break;
    out.push_back({at, len, t});
    at += len;
  }
  return out;
}

int styleBitOf(int token) {
  switch (token & 0xFF) {
    case kHtmlBold: return kStyleBold;
    case kHtmlItalic: return kStyleItalic;
    case kHtmlUnderline: return kStyleUnderline;
    default: return 0;
  }
}

// A font start tag without its `name=value` parameters (a quoted value runs
// to its closing quote).
std::string stripAttribute(std::string tag, std::string_view name) {
  for (size_t i = 1; i < tag.size(); ++i) {
    if (!std::isspace(static_cast<unsigned char>(tag[i - 1]))) continue;
    if (!equalNoCase(tag, i, name) || i + name.size() >= tag.size() || tag[i + name.size()] != '=') continue;
    size_t end = i + name.size() + 1;
    if (end < tag.size() && tag[end] == '"') {
      const size_t q = tag.find('"', end + 1);
      end = q == std::string::npos ? tag.size() - 1 : q + 1;
    } else {
      while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) && tag[end] != '>') ++end;
    }
    tag.erase(i - 1, end - (i - 1));
    i = 0;
  }
  return tag;
}

}  // namespace

HtmlEditText::HtmlEditText(std::string text) : text_(std::move(text)) { computeVisibility(); }

void HtmlEditText::computeVisibility() {
  anchor_ = -1;  // a shift selection starts again after any change
  visible_.assign(text_.size(), 0);
  tagStart_.assign(text_.size(), 0);
  for (const Token &t : scan(text_)) {
    if (t.number == kHtmlText) {
      // UTF-8 continuation bytes belong to the character before them.
      for (int i = t.start; i < t.start + t.length; ++i)
        visible_[size_t(i)] = (static_cast<unsigned char>(text_[size_t(i)]) & 0xC0) == 0x80 && i > t.start ? 2 : 1;
    } else
      std::fill_n(tagStart_.begin() + t.start + 1, t.length - 1, uint8_t(1));
  }
}

bool HtmlEditText::Visible(int index) const {
  return index >= 0 && index < int(visible_.size()) && visible_[size_t(index)] == 1;
}

int HtmlEditText::characterLength(int lead) const {
  int n = 1;
  while (lead + n < int(visible_.size()) && visible_[size_t(lead + n)] == 2) ++n;
  return n;
}

int HtmlEditText::NextVisible(int from) const {
  for (int i = std::max(from, 0); i < int(text_.size()); ++i)
    if (visible_[size_t(i)] == 1) return i;
  return -1;
}

int HtmlEditText::PreviousVisible(int before) const {
  for (int i = std::min(before, int(text_.size())) - 1; i >= 0; --i)
    if (visible_[size_t(i)] == 1) return i;
  return -1;
}

int HtmlEditText::Position() const {
  if (Caret < 0) return -1;
  return Caret + (CaretSide && Caret < int(visible_.size()) ? characterLength(Caret) : CaretSide);
}

void HtmlEditText::SetPosition(int pos) {
  const int n = int(text_.size());
  if (n == 0) {
    Caret = -1;
    CaretSide = 0;
  } else if (pos >= n) {
    Caret = n - 1;
    while (Caret > 0 && visible_[size_t(Caret)] == 2) --Caret;
    CaretSide = 1;
  } else {
    // Never inside a tag: a position there goes to the tag's start.
    pos = std::max(pos, 0);
    while (pos > 0 && (tagStart_[size_t(pos)] || visible_[size_t(pos)] == 2)) --pos;
    Caret = pos;
    CaretSide = 0;
  }
}

void HtmlEditText::Select(int start, int end) {
  SelStart = start;
  SelEnd = end;
}

void HtmlEditText::insertAt(int pos, const std::string &s) {
  text_.insert(size_t(pos), s);
  computeVisibility();
}

void HtmlEditText::eraseAt(int pos, int count) {
  InsertionIndex = -1;
  text_.erase(size_t(pos), size_t(count));
  computeVisibility();
}

void HtmlEditText::moveTo(int index, int side, bool extend) {
  const int before = Position();
  InsertionIndex = -1;
  Caret = index;
  CaretSide = side;
  if (!extend) {
    anchor_ = -1;
    ClearSelection();
    return;
  }
  if (anchor_ < 0 || !HasSelection()) anchor_ = before;
  const int now = Position();
  if (now == anchor_)
    ClearSelection();
  else
    Select(std::min(now, anchor_), std::max(now, anchor_));
}

void HtmlEditText::Left(bool extend) {
  if (Caret < 0) return;
  if (CaretSide == 1 && Visible(Caret)) return moveTo(Caret, 0, extend);
  const int v = PreviousVisible(CaretSide ? Caret + 1 : Caret);
  if (v >= 0) moveTo(v, 0, extend);
}

void HtmlEditText::Right(bool extend) {
  if (Caret < 0 || CaretSide == 1) return;
  const int here = NextVisible(Caret);
  if (here < 0) return;
  const int next = NextVisible(here + 1);
  if (next >= 0)
    moveTo(next, 0, extend);
  else
    moveTo(here, 1, extend);
}

namespace {
bool usable(const std::vector<gdi::Rect> &rects, int i) {
  return i >= 0 && i < int(rects.size()) && rects[size_t(i)].right > rects[size_t(i)].left;
}
}  // namespace

void HtmlEditText::Home(const std::vector<gdi::Rect> &rects, bool extend) {
  int c = Visible(Caret) ? Caret : PreviousVisible(Position());
  if (!usable(rects, c)) return;
  const int bottom = rects[size_t(c)].bottom;
  for (int v = PreviousVisible(c); v >= 0 && usable(rects, v) && rects[size_t(v)].bottom == bottom;
       v = PreviousVisible(v))
    c = v;
  moveTo(c, 0, extend);
}

void HtmlEditText::End(const std::vector<gdi::Rect> &rects, bool extend) {
  int c = Visible(Caret) ? Caret : NextVisible(Position());
  if (!usable(rects, c)) return;
  const int bottom = rects[size_t(c)].bottom;
  for (int v = NextVisible(c + 1); v >= 0 && usable(rects, v) && rects[size_t(v)].bottom == bottom;
       v = NextVisible(v + 1))
    c = v;
  moveTo(c, 1, extend);
}

void HtmlEditText::Up(const std::vector<gdi::Rect> &rects, int caretX) {
  const int c = Visible(Caret) ? Caret : PreviousVisible(Position());
  if (!usable(rects, c)) return;
  const int bottom = rects[size_t(c)].bottom;
  int v = PreviousVisible(c);
  while (v >= 0 && usable(rects, v) && rects[size_t(v)].bottom == bottom) v = PreviousVisible(v);
  if (v < 0 || !usable(rects, v)) return moveTo(std::max(NextVisible(0), 0), 0, false);
  const int line = rects[size_t(v)].bottom;
  int first = v;
  for (; v >= 0 && usable(rects, v) && rects[size_t(v)].bottom == line; v = PreviousVisible(v)) {
    if (rects[size_t(v)].left < caretX) return moveTo(v, 0, false);
    first = v;
  }
  moveTo(first, 0, false);
}

void HtmlEditText::Down(const std::vector<gdi::Rect> &rects, int caretX) {
  const int c = Visible(Caret) ? Caret : NextVisible(Position());
  const int lastVisible = PreviousVisible(int(text_.size()));
  if (!usable(rects, c)) return;
  const int bottom = rects[size_t(c)].bottom;
  int v = NextVisible(c + 1);
  while (v >= 0 && usable(rects, v) && rects[size_t(v)].bottom == bottom) v = NextVisible(v + 1);
  if (v < 0 || !usable(rects, v)) return moveTo(lastVisible, 1, false);
  const int line = rects[size_t(v)].bottom;
  int last = v;
  for (; v >= 0 && usable(rects, v) && rects[size_t(v)].bottom == line; v = NextVisible(v + 1)) {
    if (rects[size_t(v)].left >= caretX) return moveTo(v, 0, false);
    last = v;
  }
  moveTo(last, 1, false);
}

int HtmlEditText::DeleteCharacterAt(int pos, bool forward) {
  const int n = int(text_.size());
  auto eraseCharacter = [this](int lead) {
    const int len = characterLength(lead);
    eraseAt(lead, len);
    return len;
  };
  if (forward) {
    if (pos < 0 || pos >= n) return 0;
    if (visible_[size_t(pos)] == 0 && equalNoCase(text_, size_t(pos), "<br>")) {
      eraseAt(pos, 4);
      return 4;
    }
    const int v = NextVisible(pos);
    return v < 0 ? 0 : eraseCharacter(v);
  }
  const int i = pos - 1;
  if (i < 0 || i >= n) return 0;
  if (visible_[size_t(i)] == 0 && i >= 3 && equalNoCase(text_, size_t(i - 3), "<br>")) {
    eraseAt(i - 3, 4);
    return 4;
  }
  const int v = PreviousVisible(pos);
  return v < 0 ? 0 : eraseCharacter(v);
}

void HtmlEditText::DeleteSelection() {
  InsertionIndex = -1;
  if (!HasSelection()) return ClearSelection();
  int kept = SelStart;
  for (int k = std::min(SelEnd, int(text_.size())) - 1; k >= SelStart; --k)
    if (visible_[size_t(k)] != 0) text_.erase(size_t(k), 1);
  computeVisibility();
  SetPosition(kept);
  ClearSelection();
  anchor_ = -1;
}

void HtmlEditText::Backspace() {
  if (HasSelection()) {
    PushUndoSnapshot();
    return DeleteSelection();
  }
  const int p = Position();
  if (p <= 0) return;
  PushUndoSnapshot();
  const int removed = DeleteCharacterAt(p, false);
  if (removed == 0) {
    undo_.pop_back();
    return;
  }
  SetPosition(p - removed);
  ClearSelection();
}

void HtmlEditText::Delete() {
  if (HasSelection()) {
    PushUndoSnapshot();
    return DeleteSelection();
  }
  const int p = Position();
  if (p < 0 || p >= int(text_.size())) return;
  PushUndoSnapshot();
  if (DeleteCharacterAt(p, true) == 0) {
    undo_.pop_back();
    return;
  }
  SetPosition(p);
  ClearSelection();
}

void HtmlEditText::Enter() {
  PushUndoSnapshot();
  if (HasSelection()) DeleteSelection();
  if (text_.empty()) {
    text_ = "<br>";
    computeVisibility();
    SetPosition(4);
    return;
  }
  int p = InsertionIndex >= 0 ? InsertionIndex : Position();
  if (p < 0) p = int(text_.find('>') == std::string::npos ? 0 : text_.find('>') + 1);
  InsertionIndex = -1;
  insertAt(p, "<br>");
  SetPosition(p + 4);
}

bool HtmlEditText::TypeChar(char c) {
  if (c == '<' || c == '>' || (static_cast<unsigned char>(c) < 32)) return false;
  InsertText(std::string(1, c));
  return true;
}

void HtmlEditText::SelectAll() {
  const int first = NextVisible(0);
  const int last = PreviousVisible(int(text_.size()));
  if (first < 0) return;
  InsertionIndex = -1;
  Select(first, last + characterLength(last));
  Caret = last;
  CaretSide = 1;
  anchor_ = first;
}

std::string HtmlEditText::NewTextPrefix() const {
  char head[128];
  std::snprintf(head, sizeof head, "<font face=\"%s\" size=%i color=#%02X%02X%02X>", ToolFont.Face.c_str(),
                ToolFont.Size, gdi::GetRValue(ToolFont.Colour), gdi::GetGValue(ToolFont.Colour),
                gdi::GetBValue(ToolFont.Colour));
  std::string out = head;
  if (PendingStyles & kStyleBold) out += "<b>";
  if (PendingStyles & kStyleItalic) out += "<i>";
  if (PendingStyles & kStyleUnderline) out += "<u>";
  return out;
}

std::string HtmlEditText::NewTextSuffix() const {
  std::string out;
  if (PendingStyles & kStyleUnderline) out += "</u>";
  if (PendingStyles & kStyleItalic) out += "</i>";
  if (PendingStyles & kStyleBold) out += "</b>";
  return out + "</font>";
}

void HtmlEditText::InsertText(const std::string &s) {
  if (s.empty()) return;
  PushUndoSnapshot();
  if (InsertionIndex < 0 && HasSelection()) DeleteSelection();
  if (text_.empty()) {
    const std::string prefix = NewTextPrefix();
    text_ = prefix + s + NewTextSuffix();
    computeVisibility();
    SetPosition(int(prefix.size() + s.size()));
    InsertionIndex = -1;
    ClearSelection();
    return;
  }
  int pos;
  if (InsertionIndex >= 0) {
    pos = InsertionIndex;
    ClearSelection();
  } else if (Caret < 0) {
    const size_t gt = text_.find('>');
    pos = gt == std::string::npos ? 0 : int(gt + 1);
  } else {
    pos = Position();
  }
  insertAt(pos, s);
  SetPosition(pos + int(s.size()));
  InsertionIndex = -1;
  anchor_ = -1;
}

int32_t HtmlEditText::StylesOfSelection() const {
  int32_t styles = 0, out = 0;
  const int p = Position();
  for (const Token &t : scan(text_)) {
    if (!HasSelection() && t.start >= p) return styles;
    if (const int bit = styleBitOf(t.number); bit && t.number != kHtmlText) {
      if (t.number & kHtmlEndFlag)
        styles &= ~bit;
      else
        styles |= bit;
    } else if (t.number == kHtmlText && HasSelection() && t.start < SelEnd && t.start + t.length > SelStart) {
      out |= styles;
    }
  }
  return HasSelection() ? out : styles;
}

void HtmlEditText::ToggleStyle(int bit, int32_t reportedStyles) {
  const char *tag = bit == kStyleBold ? "b" : bit == kStyleItalic ? "i" : "u";
  if (HasSelection()) return ToggleTagOnSelection(tag, (reportedStyles & bit) != 0);
  if (text_.empty()) {
    PendingStyles ^= bit;
    return;
  }
  WrapSelectionInTag(tag);
}

void HtmlEditText::ToggleTagOnSelection(const std::string &tag, bool remove) {
  if (!HasSelection()) return;
  const std::string open = "<" + tag + ">", close = "</" + tag + ">";
  auto depth = [&](int pos) {
    int d = 0;
    for (int i = 0; i < pos; ++i) {
      if (equalNoCase(text_, size_t(i), open)) ++d;
      if (equalNoCase(text_, size_t(i), close)) --d;
    }
    return d;
  };
  // Inside the selection the run depth is held at `inner` (0 to take the
  // tag off, at least 1 to put it on); the tags at the ends step from the
  // depth before the selection to it and back to the depth after it.
  const int s = SelStart, e = SelEnd;
  const int depthStart = std::max(depth(s), 0), depthEnd = std::max(depth(e), 0);
  const int inner = remove ? 0 : std::max(depthStart, 1);
  std::string middle = text_.substr(size_t(s), size_t(e - s));
  for (size_t i = 0; i < middle.size();) {
    if (equalNoCase(middle, i, open))
      middle.erase(i, open.size());
    else if (equalNoCase(middle, i, close))
      middle.erase(i, close.size());
    else
      ++i;
  }
  auto step = [&](int from, int to) {
    std::string out;
    for (int d = from; d < to; ++d) out += open;
    for (int d = from; d > to; --d) out += close;
    return out;
  };
  const std::string head = step(depthStart, inner), tail = step(inner, depthEnd);
  PushUndoSnapshot();
  text_ = text_.substr(0, size_t(s)) + head + middle + tail + text_.substr(size_t(e));
  computeVisibility();
  InsertionIndex = -1;
  const int start = s + int(head.size()), end = start + int(middle.size());
  Select(start, end);
  SetPosition(end);
  if (Caret >= 0 && CaretSide == 0 && PreviousVisible(end) >= start) {
    Caret = PreviousVisible(end);
    CaretSide = 1;
  }
  anchor_ = start;
}

std::pair<int, int> HtmlEditText::formattingRange() const {
  if (HasSelection()) return {SelStart, SelEnd};
  const int at = InsertionIndex >= 0 ? InsertionIndex : std::max(Position(), 0);
  return {at, at};
}

void HtmlEditText::WrapSelectionInTag(const std::string &tag, const std::string &attributes) {
  auto [s, e] = formattingRange();
  PushUndoSnapshot();
  const std::string open = "<" + tag + (attributes.empty() ? "" : " " + attributes) + ">";
  const std::string close = "</" + tag + ">";
  text_.insert(size_t(e), close);
  text_.insert(size_t(s), open);
  computeVisibility();
  if (s == e) {
    InsertionIndex = s + int(open.size());
    ClearSelection();
  } else {
    Select(s + int(open.size()), e + int(open.size()));
    InsertionIndex = -1;
  }
  SetPosition(e + int(open.size() + close.size()));
}

void HtmlEditText::ApplyFontAttribute(FontAttribute kind, const std::string &value) {
  const char *name = kind == FontAttribute::Face ? "face" : kind == FontAttribute::Colour ? "color" : "size";
  const std::string attribute = std::string(name) + "=" + (kind == FontAttribute::Colour ? "#" : "") + value;
  auto [s, e] = formattingRange();
  // The font runs open at the start, those the selection closes (n) and
  // those it opens and leaves open (m): the new run is closed and reopened
  // around them so each closing tag still closes its own run.
  struct Open {
    int start, length;
    bool inside;
  };
  std::vector<Open> stack, atStart;
  int closedFromBefore = 0;
  bool startSeen = false;
  std::string middle;
  for (const Token &t : scan(text_)) {
    if (!startSeen && t.start >= s) {
      atStart = stack;
      startSeen = true;
    }
    if (t.start >= e) break;
    const bool inside = t.start >= s;
    const int from = std::max(t.start, s), to = std::min(t.start + t.length, e);
    if (from < to) {
      std::string piece = text_.substr(size_t(from), size_t(to - from));
      if (t.number == kHtmlFont && inside) piece = stripAttribute(piece, name);
      middle += piece;
    }
    if (t.number == kHtmlFont) {
      stack.push_back({t.start, t.length, inside});
    } else if (t.number == (kHtmlFont | kHtmlEndFlag) && !stack.empty()) {
      if (inside && !stack.back().inside) ++closedFromBefore;
      stack.pop_back();
    }
  }
  if (!startSeen) atStart = stack;
  std::string head, tail;
  for (int i = 0; i < closedFromBefore; ++i) head += "</font>";
  head += "<font " + attribute + ">";
  for (size_t i = atStart.size() - size_t(closedFromBefore); i < atStart.size(); ++i)
    head += stripAttribute(text_.substr(size_t(atStart[i].start), size_t(atStart[i].length)), name);
  std::string reopen;
  for (const Open &o : stack)
    if (o.inside) {
      tail += "</font>";
      reopen += text_.substr(size_t(o.start), size_t(o.length));
    }
  tail += "</font>" + reopen;
  PushUndoSnapshot();
  text_ = text_.substr(0, size_t(s)) + head + middle + tail + text_.substr(size_t(e));
  computeVisibility();
  const int start = s + int(head.size()), end = start + int(middle.size());
  if (s == e) {
    InsertionIndex = start;
    ClearSelection();
    SetPosition(start);
  } else {
    Select(start, end);
    InsertionIndex = -1;
    SetPosition(end);
  }
}

void HtmlEditText::PushUndoSnapshot() {
  undo_.push_back({text_, Caret, CaretSide});
  redo_.clear();
}

bool HtmlEditText::restoreFrom(std::vector<Snapshot> &from, std::vector<Snapshot> &to) {
  if (from.empty()) return false;
  to.push_back({text_, Caret, CaretSide});
  const Snapshot s = std::move(from.back());
  from.pop_back();
  text_ = s.text;
  Caret = s.caret;
  CaretSide = s.side;
  computeVisibility();
  ClearSelection();
  InsertionIndex = -1;
  return true;
}

bool HtmlEditText::Undo() { return restoreFrom(undo_, redo_); }

bool HtmlEditText::Redo() { return restoreFrom(redo_, undo_); }

std::optional<std::string> HtmlEditText::CopyText() const {
  if (!HasSelection()) return std::nullopt;
  return elements::StripHtmlTags(std::string_view(text_).substr(size_t(SelStart), size_t(SelEnd - SelStart)));
}

std::optional<std::string> HtmlEditText::Cut() {
  auto copied = CopyText();
  if (!copied) return copied;
  PushUndoSnapshot();
  DeleteSelection();
  return copied;
}

void HtmlEditText::Paste(const std::string &clipboard) {
  std::string plain = elements::StripHtmlTags(clipboard);
  std::erase_if(plain, [](char c) { return c == '<' || c == '>' || c == '\0'; });
  InsertText(plain);
}

bool HtmlTagsBalanced(const std::string &text) {
  int depth[16] = {};
  for (const Token &t : scan(text)) {
    const int kind = t.number & 0xFF;
    if (t.number == kHtmlText || kind == kHtmlBreak || kind == kHtmlParagraph || kind == 0) continue;
    if (t.number & kHtmlEndFlag) {
      if (--depth[kind] < 0) return false;
    } else {
      ++depth[kind];
    }
  }
  return std::all_of(std::begin(depth), std::end(depth), [](int d) { return d == 0; });
}

}  // namespace canvas
