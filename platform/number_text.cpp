#include "platform/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace console::gridtext {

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

}  // namespace console::gridtext
