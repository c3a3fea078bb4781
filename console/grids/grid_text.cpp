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

// --- numbers ------------------------------------------------------------------------------

double ParseReal(const std::string &text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  const char *first = text.data() + i, *last = text.data() + text.size();
  bool negative = false;
  if (first < last && (*first == '+' || *first == '-')) {
    negative = *first == '-';
    ++first;
  }
  double value = 0;
  const auto result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ec != std::errc() && result.ec != std::errc::result_out_of_range) return 0;
  return negative ? -value : value;
}

int32_t ParseInt(const std::string &text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 0x80000000LL) value = 0x80000000LL;
  }
  value = negative ? -value : value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

std::string FormatCut(double value, int decimals) {
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 10);
  std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
  const size_t point = text.find('.');
  if (point == std::string::npos) return text;
  if (decimals <= 0) return text.substr(0, point);
  return text.substr(0, std::min(text.size(), point + 1 + static_cast<size_t>(decimals)));
}

std::string FormatG(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  return std::string(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

std::string FormatInt(int32_t value) { return std::to_string(value); }

double SpinStep(double value, bool up, double step, bool additive, double minimum, double maximum) {
  float v = static_cast<float>(value);
  const float s = static_cast<float>(step);
  if (up) {
    v = additive ? v + s : v * s;
    if (v > static_cast<float>(maximum)) v = static_cast<float>(maximum);
  } else {
    v = additive ? v - s : (s != 0 ? v / s : v);
    if (v < static_cast<float>(minimum)) v = static_cast<float>(minimum);
  }
  return v;
}

std::string SpinRangeText(double minimum, double maximum) {
  // A whole bound is said with all its digits (999999999, not 1e+09).
  const auto bound = [](double v) {
    return std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15 ? std::to_string(static_cast<long long>(v))
                                                                          : FormatG(v);
  };
  return "Enter a number from " + bound(minimum) + " to " + bound(maximum) + ".";
}

std::string SpinRefusal(const std::string &text, int decimals, double minimum, double maximum, bool allowNegative) {
  const std::string range = SpinRangeText(minimum, maximum);
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "The field is empty. " + range;
  const size_t last = text.find_last_not_of(" \t");
  const std::string number = text.substr(first, last - first + 1);
  size_t i = 0;
  if (number[0] == '-' && allowNegative) ++i;
  size_t digits = 0;
  bool point = false;
  for (; i < number.size(); ++i) {
    const char c = number[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && decimals > 0 && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (i != number.size() || digits == 0) return "\"" + number + "\" is not a number. " + range;
  double value = 0;
  const char *begin = number.data() + (number[0] == '-' ? 1 : 0);
  std::from_chars(begin, number.data() + number.size(), value, std::chars_format::fixed);
  if (number[0] == '-') value = -value;
  if (value < minimum || value > maximum) return number + " is out of range. " + range;
  return "";
}

bool SpinPaste(std::string &text, int &caret, int selStart, int selEnd, const std::string &pasted, int decimals,
               bool allowNegative) {
  const size_t first = pasted.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return pasted.empty();
  const std::string typed = pasted.substr(first, pasted.find_last_not_of(" \t\r\n") - first + 1);
  const size_t size = text.size();
  const size_t from = static_cast<size_t>(std::clamp(std::min(selStart, selEnd), 0, static_cast<int>(size)));
  const size_t to = static_cast<size_t>(std::clamp(std::max(selStart, selEnd), 0, static_cast<int>(size)));
  std::string next = text;
  size_t at = from;
  if (to > from) {
    next.erase(from, to - from);
  } else {
    at = static_cast<size_t>(std::clamp(caret, 0, static_cast<int>(size)));
  }
  for (char c : typed) {
    if (!SpinAccepts(next, c, decimals, allowNegative)) return false;
    next.insert(at++, 1, c);
  }
  text = std::move(next);
  caret = static_cast<int>(at);
  return true;
}

bool SpinAccepts(const std::string &text, char c, int decimals, bool allowNegative) {
  if (c >= '0' && c <= '9') return true;
  if (c == '.') return decimals > 0 && text.find('.') == std::string::npos;
  if (c == '-') return allowNegative;
  return false;
}

std::string SpinNumberText(const std::string &text, int decimals, bool allowNegative) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string out;
  if (allowNegative && i < text.size() && text[i] == '-') out += text[i++];
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      out += c;
    } else if (c == '.' && decimals > 0 && !point) {
      point = true;
      out += c;
    } else {
      break;
    }
  }
  if (!digits) return "";
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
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
