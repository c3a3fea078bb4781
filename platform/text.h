// Text encodings shared by the script hosts.
//
// Script files and script output come from outside and may be UTF-8 or
// Latin-1 (Windows' ANSI code page on the machines the scripts were written
// on). Text that is well-formed UTF-8 is taken as it is; anything else is
// read as Latin-1 and widened to UTF-8.
#pragma once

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

// `s` with every CR that comes right before an LF dropped; lone CRs stay.
std::string crlfToLf(std::string_view s);

// A script file's bytes as script text: line ends made LF, then UTF-8 kept
// or Latin-1 widened.
std::string scriptText(std::string_view bytes);

}  // namespace platform::text
