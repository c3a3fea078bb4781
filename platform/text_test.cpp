#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using platform::text::copyCutUtf8;
using platform::text::cutUtf8;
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

// A cut never splits a character: it goes back to the first byte of the
// character the limit falls in; a field copy leaves room for its NUL.
TEST(Text, CutsAtACharacterBoundary) {
  const std::string euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80", e = "\xC3\xA9";
  struct Case {
    std::string text;
    size_t limit;
    std::string kept;
  } cases[] = {
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abc", 2, "ab"},
      {"a" + euro, 1, "a"},
      {"a" + euro, 2, "a"},
      {"a" + euro, 3, "a"},
      {"a" + euro, 4, "a" + euro},
      {"a" + euro + euro, 6, "a" + euro},
      {smile + "x", 3, ""},
      {smile + "x", 4, smile},
      {"ab" + e + "z", 3, "ab"},
      {"ab" + e + "z", 4, "ab" + e},
      {"", 0, ""},
  };
  for (const Case &c : cases) EXPECT_EQ(std::string(cutUtf8(c.text, c.limit)), c.kept) << c.text << " " << c.limit;

  char field[6];
  std::memset(field, 'z', sizeof field);
  EXPECT_EQ(copyCutUtf8(field, sizeof field, "a" + euro + euro), 4u);  // 5 bytes of room: "a€" and the NUL
  EXPECT_EQ(std::string(field), "a" + euro);
  EXPECT_EQ(field[5], 0);
  EXPECT_TRUE(validUtf8(field));
}

// A letter keeps its combining marks: the cut goes back before the letter
// when one of its marks would not fit. Bytes are written out from the code
// points (U+0301 combining acute = CC 81, U+0323 dot below = CC A3, U+0915
// KA = E0 A4 95, U+093F vowel sign I = E0 A4 BF, U+200D ZWJ = E2 80 8D,
// U+1F44D = F0 9F 91 8D, U+1F3FD = F0 9F 8F BD).
TEST(Text, CutsBeforeALetterWhoseMarksWouldNotFit) {
  const std::string acute = "\xCC\x81", dot = "\xCC\xA3", ka = "\xE0\xA4\x95", signI = "\xE0\xA4\xBF";
  const std::string zwj = "\xE2\x80\x8D", thumb = "\xF0\x9F\x91\x8D", tone = "\xF0\x9F\x8F\xBD";
  const std::string e = "e" + acute;  // é as e and a combining acute
  struct Case {
    std::string text;
    size_t limit;
    std::string kept;
  } cases[] = {
      {"ab" + e, 3, "ab"},                         // the e fits, its accent not
      {"ab" + e, 4, "ab"},                         // half the accent
      {"ab" + e, 5, "ab" + e},                     // whole
      {"ab" + e + "x", 5, "ab" + e},               // the cut falls after the accent
      {"ab" + std::string("e") + dot + acute, 6, "ab"},  // two marks, the second cut
      {"a" + std::string("e") + dot + acute, 6, "ae" + dot + acute},
      {"xy" + ka + signI, 7, "xy"},                // a spacing vowel sign stays with its consonant
      {"x" + ka + signI, 7, "x" + ka + signI},
      {"x" + thumb + tone + "y", 9, "x" + thumb + tone},  // a skin tone stays with its emoji
      {"ab" + thumb + tone, 9, "ab"},
      {"x" + thumb + zwj + thumb, 8, "x" + thumb},  // longer than the limit: cut between code points
      {"x" + thumb + zwj + thumb, 11, "x"},
      {"x" + thumb + zwj + thumb + "y", 12, "x" + thumb + zwj + thumb},
      {acute + acute + "a", 4, acute + acute},     // marks with no letter go together
      {acute + acute + "a", 3, acute},
  };
  for (const Case &c : cases) {
    const std::string kept(cutUtf8(c.text, c.limit));
    EXPECT_EQ(kept, c.kept) << c.limit;
    EXPECT_EQ(c.text.compare(0, kept.size(), kept), 0);
  }
}

// A character longer than the whole limit (a letter with more combining
// marks than the field holds) can never be kept whole: it is cut between
// its code points and keeps the marks that fit, never stepped back over
// (that left a name of one such letter empty). Where it starts after other
// characters they stay too. The kept text is always valid UTF-8 and never
// ends in a joiner. (U+0301 = CC 81, U+0915 KA = E0 A4 95, U+093F = E0 A4 BF,
// U+094D virama = E0 A5 8D, U+200D = E2 80 8D, U+1F44D = F0 9F 91 8D.)
TEST(Text, ALetterWithMoreMarksThanFitKeepsTheMarksThatFit) {
  const std::string acute = "\xCC\x81", ka = "\xE0\xA4\x95", signI = "\xE0\xA4\xBF";
  const std::string zwj = "\xE2\x80\x8D", thumb = "\xF0\x9F\x91\x8D";
  const auto marks = [&](const std::string &mark, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += mark;
    return out;
  };
  struct Case {
    const char *name;
    std::string text;
    size_t limit;
    std::string kept;
  } cases[] = {
      {"one letter, 200 marks, 255 bytes", "e" + marks(acute, 200), 255, "e" + marks(acute, 127)},
      {"one letter, 200 marks, 254 bytes", "e" + marks(acute, 200), 254, "e" + marks(acute, 126)},
      {"after letters", "ab" + std::string("e") + marks(acute, 200), 31, "abe" + marks(acute, 14)},
      {"a whole letter before it stays", "ab" + std::string("e") + acute + "o" + marks(acute, 40), 31,
       "abe" + acute + "o" + marks(acute, 12)},
      {"3-byte marks, cut inside one", ka + marks(signI, 30), 32, ka + marks(signI, 9)},
      {"marks alone", marks(acute, 20), 15, marks(acute, 7)},
      {"a joined run longer than the field", thumb + zwj + thumb + zwj + thumb, 9, thumb},
      {"a letter that fits whole is not cut", "ab" + std::string("e") + marks(acute, 3), 7, "ab"},
      {"stray continuation bytes move forward", "\x80\x80\x80\x80\x80", 2, "\x80\x80"},
      {"a cut-off lead byte", "ab\xE0\xA4", 3, "ab\xE0"},
  };
  for (const Case &c : cases) {
    const std::string kept(cutUtf8(c.text, c.limit));
    EXPECT_EQ(kept, c.kept) << c.name;
    EXPECT_LE(kept.size(), c.limit) << c.name;
    EXPECT_EQ(c.text.compare(0, kept.size(), kept), 0) << c.name;
    if (validUtf8(c.text)) {
      EXPECT_TRUE(validUtf8(kept)) << c.name;
    }
  }
  // A 255-byte name field, NUL included: never empty.
  char field[255];
  const std::string name = "e" + marks(acute, 200);
  EXPECT_EQ(copyCutUtf8(field, sizeof field, name), 253u);
  EXPECT_EQ(std::string(field), "e" + marks(acute, 126));
  EXPECT_TRUE(validUtf8(field));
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
