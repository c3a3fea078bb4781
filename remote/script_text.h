// Filling the command map's footers with the values the server sends.
//
// The server sends script arguments and alarm values as pieces joined by
// "^,", each piece a value in double quotes. The footer's placeholders
// ("$a".."$f" for targets, "-Title-".."-HostStateChanged-" for actions) are
// replaced by the pieces, so that the value reaches the script as a string
// literal. Each value is written as a literal of the script's own language,
// escaped so that no value can end the literal, interpolate ("$x", "[cmd]",
// "#{x}") or change the script text around it. A language this file does not
// know gets the value in plain double quotes only when it holds nothing but
// letters, digits, blanks and punctuation that no known language's double
// quotes give a meaning to (no quote, backslash, "$", "`", "[", "]", "{",
// "}", "#", "@" or control character); otherwise the fill fails and the
// script is not written.
//
// The footer's two-character sequences backslash-n become line feeds before
// the values go in (so a value's own backslash-n stays as it is), and every
// placeholder is replaced in one pass over the footer (so a value that holds
// a placeholder's name is not replaced again).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "remote/agent_settings.h"

namespace remote {

enum class LiteralStyle {
  cLike,     // JScript and the other languages with C-style "..." escapes (Python)
  vbscript,  // "..." with "" and Chr()
  shell,     // POSIX shells: '...' with '\''
  perl,      // Perl and Ruby: '...' with \\ and \'
  tcl,       // Tcl: "..." with every substitution character escaped by a backslash
  plain,     // unknown: "..." when the value holds no character that could be special
};

// The style of a command map entry: by its script name, else by the program
// name of its command (a version after the name, as in "tclsh8.6" or
// "python3.11", is left out).
LiteralStyle literalStyleFor(const CommandMapEntry &entry);

// `value` as a literal of `style`; nullopt when a plain literal cannot hold
// it safely.
std::optional<std::string> scriptLiteral(LiteralStyle style, const std::string &value);

// Why `value` cannot be written as a plain literal, for the agent's Error
// line; empty when it can.
std::string plainRefusal(const std::string &value);

// The name of `style` for messages ("plain" for the unknown languages).
const char *styleName(LiteralStyle style);
std::optional<std::string> scriptLiteral(LiteralStyle style, const std::string &value);

// The argument text cut at every "^,".
std::vector<std::string> splitArguments(const std::string &text);

// The value of one piece: blanks around it removed, and the double quotes
// that enclose it taken off.
std::string pieceValue(const std::string &piece);

inline const std::vector<std::string> &targetPlaceholders() {
  static const std::vector<std::string> p = {"$a", "$b", "$c", "$d", "$e", "$f"};
  return p;
}
inline const std::vector<std::string> &actionPlaceholders() {
  static const std::vector<std::string> p = {"-Title-",       "-Host-",         "-TargetID-",   "-AlarmCondition-",
                                             "-OldAlarmCondition-", "-Extras-", "-FailureCount-", "-IsHostTest-",
                                             "-HostTestResult-", "-HostStateChanged-"};
  return p;
}

// Fills `footer`: backslash-n becomes a line feed, then the n-th placeholder
// is replaced by the literal of the n-th piece's value (pieces beyond the
// placeholders are ignored; placeholders beyond the pieces stay). With
// `stripLineBreaks` every CR and LF is first removed from each piece. False
// (and `out` unchanged) when a value cannot be written safely; `why` (may be
// null) then says which value and why.
bool fillFooter(const std::string &footer, const std::vector<std::string> &placeholders,
                const std::vector<std::string> &pieces, LiteralStyle style, bool stripLineBreaks,
                std::string &out, std::string *why = nullptr);

// Every two-character sequence backslash-n of `text` as a line feed.
std::string expandLineBreaks(const std::string &text);

}  // namespace remote
