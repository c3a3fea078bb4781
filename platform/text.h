// Text encodings shared by the script hosts.
//
// Script files and script output come from outside and may be UTF-8 or
// Latin-1 (Windows' ANSI code page on the machines the scripts were written
// on). Text that is well-formed UTF-8 is taken as it is; anything else is
// read as Latin-1 and widened to UTF-8.
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/text_marks.h"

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

// The code point whose first byte is text[at], and in `next` where the one
// after it starts. A byte that starts no well-formed sequence reads as itself
// (one byte long), so that malformed text still moves forward.
inline uint32_t codePointAt(std::string_view text, size_t at, size_t &next) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = b(at);
  size_t len = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
  if (at + len > text.size()) len = 1;
  uint32_t cp = len == 1 ? lead : len == 2 ? (lead & 0x1Fu) : len == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
  for (size_t i = 1; i < len; ++i) {
    if ((b(at + i) & 0xC0) != 0x80) {
      next = at + 1;
      return lead;
    }
    cp = (cp << 6) | (b(at + i) & 0x3Fu);
  }
  next = at + len;
  return cp;
}

// True when `cp` joins the character before it (a combining mark, the
// zero-width joiner, a skin-tone modifier).
inline bool joinsPrevious(uint32_t cp) {
  if (cp < kJoiningMarks[0].first) return false;
  size_t lo = 0, hi = std::size(kJoiningMarks);
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (cp > kJoiningMarks[mid].last) {
      lo = mid + 1;
    } else if (cp < kJoiningMarks[mid].first) {
      hi = mid;
    } else {
      return true;
    }
  }
  return false;
}

// Where the code point that text[n] lies in starts: n itself when it starts
// one (or is a byte that belongs to no well-formed sequence), else the
// first byte of the sequence it continues.
inline size_t startOfCodePoint(std::string_view text, size_t n) {
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const unsigned char b = static_cast<unsigned char>(text[n - back]);
    if ((b & 0xC0) == 0x80) continue;
    size_t next = 0;
    codePointAt(text, n - back, next);
    return next > n ? n - back : n;
  }
  return n;
}

// The first `limit` bytes of `text`, fewer when that would split a
// character: a UTF-8 sequence, or a letter and the combining marks that
// follow it (a letter after a zero-width joiner belongs to the one before).
// The cut goes back to the start of the whole character, unless that
// character alone is longer than `limit` (a letter with more marks than a
// field holds): it can never be kept whole, so it is cut between its code
// points and keeps the marks that fit (never ending in a joiner). Every
// fixed byte size a name or text is stored in cuts with this, so a stored
// text is valid UTF-8, never ends in half a character nor loses a letter's
// accent, and is never empty while its first code point fits.
// (Inline, so that header-only users need no library.)
inline std::string_view cutUtf8(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  // text[cut] is the first code point left out; the character it belongs
  // to starts at `n`.
  const size_t cut = startOfCodePoint(text, limit);
  const auto joinsAt = [&](size_t at) {
    size_t after = 0;
    if (joinsPrevious(codePointAt(text, at, after))) return true;
    return at > 0 && codePointAt(text, startOfCodePoint(text, at - 1), after) == 0x200D;
  };
  size_t n = cut;
  while (n > 0 && joinsAt(n)) n = startOfCodePoint(text, n - 1);
  if (n == cut) return text.substr(0, n);
  // The character's end, looked for only as far as shows it longer than
  // the limit.
  size_t end = cut;
  while (end < text.size() && end - n <= limit && joinsAt(end)) {
    size_t after = 0;
    codePointAt(text, end, after);
    end = after;
  }
  if (end - n <= limit) return text.substr(0, n);
  n = cut;
  size_t after = 0;
  while (n > 0 && codePointAt(text, startOfCodePoint(text, n - 1), after) == 0x200D) n = startOfCodePoint(text, n - 1);
  return text.substr(0, n);
}

// `text` cut as cutUtf8 cuts it, as a string of its own.
inline std::string cutUtf8Copy(std::string_view text, size_t limit) { return std::string(cutUtf8(text, limit)); }

// Copies `text` into the fixed field `field` of `size` bytes, cut as
// cutUtf8 does to leave room for the closing NUL; the rest of the field is
// zeroed. Returns the bytes copied.
inline size_t copyCutUtf8(char *field, size_t size, std::string_view text) {
  if (size == 0) return 0;
  const std::string_view kept = cutUtf8(text, size - 1);
  // An empty view may have no data at all, and memcpy takes no null source.
  if (!kept.empty()) std::memcpy(field, kept.data(), kept.size());
  std::memset(field + kept.size(), 0, size - kept.size());
  return kept.size();
}

// `s` with every CR that comes right before an LF dropped; lone CRs stay.
std::string crlfToLf(std::string_view s);

// A script file's bytes as script text: line ends made LF, then UTF-8 kept
// or Latin-1 widened.
std::string scriptText(std::string_view bytes);

}  // namespace platform::text
