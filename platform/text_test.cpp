#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

using platform::text::latin1ToUtf8;
using platform::text::utf8OrLatin1;
using platform::text::validUtf8;

struct Utf8Case {
  const char *name;
  std::string bytes;
  bool valid;
};

TEST(Text, ValidUtf8Table) {
  const Utf8Case cases[] = {
      {"empty", "", true},
      {"ascii", "plain text\n", true},
      {"two-byte e-acute", "\xC3\xA9", true},
      {"lowest two-byte U+0080", "\xC2\x80", true},
      {"three-byte euro", "\xE2\x82\xAC", true},
      {"lowest three-byte U+0800", "\xE0\xA0\x80", true},
      {"last before surrogates U+D7FF", "\xED\x9F\xBF", true},
      {"first after surrogates U+E000", "\xEE\x80\x80", true},
      {"four-byte U+1F600", "\xF0\x9F\x98\x80", true},
      {"highest U+10FFFF", "\xF4\x8F\xBF\xBF", true},
      {"overlong NUL C0 80", "\xC0\x80", false},
      {"overlong C1 BF", "\xC1\xBF", false},
      {"overlong three-byte E0 80 80", "\xE0\x80\x80", false},
      {"overlong three-byte E0 9F BF", "\xE0\x9F\xBF", false},
      {"overlong four-byte F0 80 80 80", "\xF0\x80\x80\x80", false},
      {"overlong four-byte F0 8F BF BF", "\xF0\x8F\xBF\xBF", false},
      {"surrogate ED A0 80", "\xED\xA0\x80", false},
      {"surrogate ED BF BF", "\xED\xBF\xBF", false},
      {"above U+10FFFF F4 90 80 80", "\xF4\x90\x80\x80", false},
      {"lead F5", "\xF5\x80\x80\x80", false},
      {"lead FF", "\xFF", false},
      {"stray continuation", "a\x80z", false},
      {"cut-off two-byte", "\xC3", false},
      {"cut-off four-byte", "\xF0\x9F\x98", false},
      {"bad continuation", "\xE2\x28\xA1", false},
      {"latin-1 word", "caf\xE9", false},
  };
  for (const auto &c : cases) EXPECT_EQ(validUtf8(c.bytes), c.valid) << c.name;
}

TEST(Text, Latin1WidensHighBytes) {
  EXPECT_EQ(latin1ToUtf8("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(latin1ToUtf8(std::string("\x80\xFF", 2)), "\xC2\x80\xC3\xBF");
  EXPECT_EQ(latin1ToUtf8("abc"), "abc");
}

TEST(Text, Utf8OrLatin1KeepsUtf8AndWidensTheRest) {
  EXPECT_EQ(utf8OrLatin1("\xE2\x82\xAC"), "\xE2\x82\xAC");
  // An overlong form is not UTF-8: every byte is read as Latin-1.
  EXPECT_EQ(utf8OrLatin1("\xC0\x80"), "\xC3\x80\xC2\x80");
  EXPECT_EQ(utf8OrLatin1("\xF5\x80"), "\xC3\xB5\xC2\x80");
}

TEST(Text, ScriptTextDropsCrBeforeLfOnly) {
  EXPECT_EQ(platform::text::crlfToLf("a\r\nb\rc\r"), "a\nb\rc\r");
  EXPECT_EQ(platform::text::scriptText("x = '\xE9';\r\n"), "x = '\xC3\xA9';\n");
}

}  // namespace
