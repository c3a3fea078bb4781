// Text encodings shared by the script hosts.
//
// Script files and script output come from outside and may be UTF-8 or
// Latin-1 (Windows' ANSI code page on the machines the scripts were written
// on). Text that is well-formed UTF-8 is taken as it is; anything else is
// read as Latin-1 and widened to UTF-8.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace platform::text {

// True when `s` is well-formed UTF-8: no overlong forms (C0 80, E0 80 80…),
// no surrogates (ED A0 80…ED BF BF), nothing above U+10FFFF (F4 90… and F5…FF),
// no cut-off or stray continuation bytes.
bool validUtf8(std::string_view s);

// Widens Latin-1 bytes to UTF-8: bytes below 0x80 stay, every other byte
// becomes the two-byte form of the same code point.
std::string latin1ToUtf8(std::string_view s);

// `s` itself when it is valid UTF-8, otherwise `s` read as Latin-1.
std::string utf8OrLatin1(std::string s);

// The first `limit` bytes of `text`, fewer when that would split a UTF-8
// character: the cut goes back to the character's first byte. Every fixed
// byte size a name or text is stored in cuts with this, so a stored text
// never ends in half a character.
// (Inline, so that header-only users need no library.)
inline std::string_view cutUtf8(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t n = limit;
  // text[n] is the first byte left out: while it continues a character, the
  // character's start is left out too.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

// Copies `text` into the fixed field `field` of `size` bytes, cut as
// cutUtf8 does to leave room for the closing NUL; the rest of the field is
// zeroed. Returns the bytes copied.
inline size_t copyCutUtf8(char *field, size_t size, std::string_view text) {
  if (size == 0) return 0;
  const std::string_view kept = cutUtf8(text, size - 1);
  std::memcpy(field, kept.data(), kept.size());
  std::memset(field + kept.size(), 0, size - kept.size());
  return kept.size();
}

// `s` with every CR that comes right before an LF dropped; lone CRs stay.
std::string crlfToLf(std::string_view s);

// A script file's bytes as script text: line ends made LF, then UTF-8 kept
// or Latin-1 widened.
std::string scriptText(std::string_view bytes);

}  // namespace platform::text
