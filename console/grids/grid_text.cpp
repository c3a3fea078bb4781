#include "console/grids/grid_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace console::gridtext {

namespace {

// The byte length of the last UTF-8 code point of a non-empty text.
size_t lastCharLength(const std::string &text) {
  size_t n = 1;
  while (n < text.size() && (static_cast<unsigned char>(text[text.size() - n]) & 0xC0) == 0x80) ++n;
  return n;
}

size_t charCount(const std::string &text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string MakeShortString(const Measure &measure, const std::string &text, int width, int extra) {
  if (text.empty() || measure(text) + extra < width) return text;
  const int dots = measure("...");
  std::string rest = text;
  while (charCount(rest) > 1) {
    rest.erase(rest.size() - lastCharLength(rest));
    if (extra + measure(rest) + dots < width) break;
  }
  return rest + "...";
}

// --- IP address editor ----------------------------------------------------------------------

std::string NormalizeIp(const std::string &text) {
  if (text.empty()) return "...";
  std::string t = text;
  int dots = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '.') continue;
    if (++dots == 4) {
      t.erase(i);
      break;
    }
  }
  while (std::count(t.begin(), t.end(), '.') < 3) t += '.';
  return t;
}

namespace {

bool onlyDots(const std::string &text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '.'; });
}

// Removes the selection, keeping the dots it held; the caret at its start.
void removeSelection(IpText &s) {
  std::string kept;
  for (int i = s.SelStart; i < s.SelEnd; ++i) {
    if (s.Text[static_cast<size_t>(i)] == '.') kept += '.';
  }
  s.Text.replace(static_cast<size_t>(s.SelStart), static_cast<size_t>(s.SelEnd - s.SelStart), kept);
  s.Caret = s.SelStart;
  s.SelEnd = s.SelStart;
}

}  // namespace

IpKey IpTypeChar(IpText &s, char c) {
  s.Caret = std::clamp(s.Caret, 0, static_cast<int>(s.Text.size()));
  const bool printable = static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
  if (!printable && c != '\b' && c != '\t') return IpKey::Rejected;
  IpText next = s;
  if (c != '\t' && next.SelEnd > next.SelStart) {
    removeSelection(next);
    if (c == '\b') {
      s = next;
      return IpKey::Accepted;
    }
  }
  if (c == '.' || c == '\t') {
    const size_t dot = next.Text.find('.', static_cast<size_t>(next.Caret));
    next.SelStart = next.SelEnd = 0;
    if (dot != std::string::npos) {
      next.Caret = static_cast<int>(dot) + 1;
      s = next;
      return IpKey::Accepted;
    }
    if (c == '\t') {
      s = next;
      return IpKey::FocusGrid;
    }
  }
  if (c == '\b') {
    if (next.Caret == 0) return IpKey::Rejected;
    // Right after a dot Backspace deletes the character before the dot.
    int at = next.Caret - 1;
    if (next.Text[static_cast<size_t>(at)] == '.') {
      if (at == 0 || next.Text[static_cast<size_t>(at - 1)] == '.') return IpKey::Rejected;
      next.Text.erase(static_cast<size_t>(at - 1), 1);
      next.Caret = at;
    } else {
      next.Text.erase(static_cast<size_t>(at), 1);
      next.Caret = at;
    }
    s = next;
    return IpKey::Accepted;
  }
  // An empty cell takes what is typed from its first part on.
  if (c != '.' && onlyDots(next.Text)) next.Caret = 0;
  next.Text.insert(static_cast<size_t>(next.Caret), 1, c);
  next.Caret += 1;
  next.SelStart = next.SelEnd = next.Caret;
  s = next;
  return IpKey::Accepted;
}

bool IpPaste(IpText &s, const std::string &pasted) {
  const size_t first = pasted.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return pasted.empty();
  const std::string typed = pasted.substr(first, pasted.find_last_not_of(" \t\r\n") - first + 1);
  IpText next = s;
  if (std::count(typed.begin(), typed.end(), '.') == 3) {
    // A whole address takes the cell: typed into it emptied.
    next = IpText{"...", 0, 0, 0};
  }
  for (char c : typed) {
    if (c == '\t' || IpTypeChar(next, c) != IpKey::Accepted) return false;
  }
  s = next;
  return true;
}

void IpDelete(IpText &s) {
  s.Caret = std::clamp(s.Caret, 0, static_cast<int>(s.Text.size()));
  if (s.SelEnd > s.SelStart) {
    removeSelection(s);
    return;
  }
  size_t at = static_cast<size_t>(s.Caret);
  while (at < s.Text.size() && s.Text[at] == '.') ++at;
  if (at >= s.Text.size()) return;
  s.Text.erase(at, 1);
}

}  // namespace console::gridtext
