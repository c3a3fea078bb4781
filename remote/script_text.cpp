#include "remote/script_text.h"

#include <cctype>
#include <cstdio>
#include <string_view>

namespace remote {

namespace {

std::string lower(std::string s) {
  for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::optional<LiteralStyle> styleOfName(const std::string &name) {
  static const struct {
    const char *name;
    LiteralStyle style;
  } kNames[] = {
      {"jscript", LiteralStyle::cLike},  {"javascript", LiteralStyle::cLike}, {"js", LiteralStyle::cLike},
      {"ktscript", LiteralStyle::cLike}, {"python", LiteralStyle::cLike},     {"python3", LiteralStyle::cLike},
      {"vbscript", LiteralStyle::vbscript}, {"vbs", LiteralStyle::vbscript},
      {"sh", LiteralStyle::shell},       {"bash", LiteralStyle::shell},       {"dash", LiteralStyle::shell},
      {"ksh", LiteralStyle::shell},      {"zsh", LiteralStyle::shell},        {"shell", LiteralStyle::shell},
      {"perl", LiteralStyle::perl},      {"perlscript", LiteralStyle::perl},  {"ruby", LiteralStyle::perl},
      {"tcl", LiteralStyle::tcl},        {"tclsh", LiteralStyle::tcl},        {"wish", LiteralStyle::tcl},
  };
  std::string n = lower(name);
  // "tclsh8.6", "python3.11", "ruby3.1": the name without its version.
  std::string bare = n;
  while (!bare.empty() && (std::isdigit(static_cast<unsigned char>(bare.back())) || bare.back() == '.'))
    bare.pop_back();
  for (const auto &e : kNames)
    if (n == e.name || bare == e.name) return e.style;
  return std::nullopt;
}

std::string hexEscape(unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02x", c);
  return buf;
}

std::string cLikeLiteral(const std::string &v) {
  std::string out = "\"";
  for (size_t i = 0; i < v.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(v[i]);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // U+2028 and U+2029 end a JScript line like a line feed.
        if (c == 0xE2 && i + 2 < v.size() && static_cast<unsigned char>(v[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(v[i + 2]) == 0xA8 || static_cast<unsigned char>(v[i + 2]) == 0xA9)) {
          out += static_cast<unsigned char>(v[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else if (c < 0x20 || c == 0x7f) {
          out += hexEscape(c);
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

std::string vbLiteral(const std::string &v) {
  std::string out = "\"";
  for (char ch : v) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"') {
      out += "\"\"";
    } else if (c < 0x20 || c == 0x7f) {
      out += "\" & Chr(" + std::to_string(c) + ") & \"";
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::string shellLiteral(const std::string &v) {
  std::string out = "'";
  for (char c : v) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Inside Tcl's double quotes a backslash, "[", "$" and the closing quote
// substitute; braces are escaped too, so that a literal inside a braced body
// (a proc's) does not change the brace count. Control characters become
// \uXXXX with four digits, which Tcl reads exactly.
std::string tclLiteral(const std::string &v) {
  std::string out = "\"";
  for (char ch : v) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': case '"': case '[': case ']': case '$': case '{': case '}':
        out += '\\';
        out += ch;
        break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string perlLiteral(const std::string &v) {
  std::string out = "'";
  for (char c : v) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace

LiteralStyle literalStyleFor(const CommandMapEntry &entry) {
  if (entry.scriptName)
    if (auto s = styleOfName(*entry.scriptName)) return *s;
  if (entry.command) {
    const std::string &cmd = *entry.command;
    size_t b = cmd.find_first_not_of(" \t");
    if (b != std::string::npos) {
      size_t e = cmd.find_first_of(" \t", b);
      std::string program = cmd.substr(b, e == std::string::npos ? std::string::npos : e - b);
      size_t slash = program.find_last_of('/');
      if (slash != std::string::npos) program = program.substr(slash + 1);
      if (auto s = styleOfName(program)) return *s;
    }
  }
  return LiteralStyle::plain;
}

std::optional<std::string> scriptLiteral(LiteralStyle style, const std::string &value) {
  switch (style) {
    case LiteralStyle::cLike: return cLikeLiteral(value);
    case LiteralStyle::vbscript: return vbLiteral(value);
    case LiteralStyle::shell: return shellLiteral(value);
    case LiteralStyle::perl: return perlLiteral(value);
    case LiteralStyle::tcl: return tclLiteral(value);
    case LiteralStyle::plain:
      if (!plainRefusal(value).empty()) return std::nullopt;
      return "\"" + value + "\"";
  }
  return std::nullopt;
}

std::string plainRefusal(const std::string &value) {
  // Characters that end, escape or interpolate into a double-quoted string
  // in some language: Tcl "[cmd]" and "$v", Ruby "#{x}" and "#@v", shells
  // "`cmd`", PowerShell "$(x)", Perl "@a".
  static constexpr std::string_view kSpecial = "\"'\\$`[]{}#@";
  for (char ch : value) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) return "it holds a control character";
    if (kSpecial.find(ch) != std::string_view::npos) return std::string("it holds the character ") + ch;
  }
  return "";
}

const char *styleName(LiteralStyle style) {
  switch (style) {
    case LiteralStyle::cLike: return "C-like";
    case LiteralStyle::vbscript: return "VBScript";
    case LiteralStyle::shell: return "shell";
    case LiteralStyle::perl: return "Perl";
    case LiteralStyle::tcl: return "Tcl";
    case LiteralStyle::plain: return "plain";
  }
  return "plain";
}

std::vector<std::string> splitArguments(const std::string &text) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  size_t start = 0;
  for (size_t at; (at = text.find("^,", start)) != std::string::npos; start = at + 2)
    pieces.push_back(text.substr(start, at - start));
  pieces.push_back(text.substr(start));
  return pieces;
}

std::string pieceValue(const std::string &piece) {
  size_t b = piece.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  size_t e = piece.find_last_not_of(' ');
  std::string v = piece.substr(b, e - b + 1);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

std::string expandLineBreaks(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool fillFooter(const std::string &footer, const std::vector<std::string> &placeholders,
                const std::vector<std::string> &pieces, LiteralStyle style, bool stripLineBreaks,
                std::string &out, std::string *why) {
  size_t count = std::min(pieces.size(), placeholders.size());
  std::string text = expandLineBreaks(footer);
  std::vector<std::string> literals(count);
  for (size_t i = 0; i < count; ++i) {
    // A value whose placeholder the footer does not name goes nowhere.
    if (text.find(placeholders[i]) == std::string::npos) continue;
    std::string piece = pieces[i];
    if (stripLineBreaks) std::erase_if(piece, [](char c) { return c == '\r' || c == '\n'; });
    const std::string value = pieceValue(piece);
    std::optional<std::string> lit = scriptLiteral(style, value);
    if (!lit) {
      if (why != nullptr)
        *why = "the value of " + placeholders[i] + " cannot be written safely into a script of an interpreter " +
               "whose string literals are not known (" + plainRefusal(value) + ")";
      return false;
    }
    literals[i] = *lit;
  }
  std::string result;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (size_t p = 0; p < count; ++p) {
      if (text.compare(i, placeholders[p].size(), placeholders[p]) == 0) {
        result += literals[p];
        i += placeholders[p].size();
        replaced = true;
        break;
      }
    }
    if (!replaced) result += text[i++];
  }
  out = std::move(result);
  return true;
}

}  // namespace remote
