// Outside text (names, DNS answers, file names) shown inside rich (HTML)
// text: escaped, so it shows as the text it is and never as markup.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// "&", "<", ">" and '"' as their entities; everything else as it is.
inline std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace platform
