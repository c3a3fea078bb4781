#include "remote/script_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using remote::LiteralStyle;

TEST(ScriptText, LiteralsPerLanguage) {
  struct Case {
    LiteralStyle style;
    std::string value;
    std::string literal;
  } cases[] = {
      {LiteralStyle::cLike, "plain", "\"plain\""},
      {LiteralStyle::cLike, "a\"b // c\\d\ne", "\"a\\\"b // c\\\\d\\ne\""},
      {LiteralStyle::cLike, "x\xe2\x80\xa8y", "\"x\\u2028y\""},
      {LiteralStyle::vbscript, "say \"hi\" ' no\r\n", "\"say \"\"hi\"\" ' no\" & Chr(13) & \"\" & Chr(10) & \"\""},
      {LiteralStyle::shell, "it's $(rm -rf /) `x` # y", "'it'\\''s $(rm -rf /) `x` # y'"},
      {LiteralStyle::perl, "a'b\\c @x $y", "'a\\'b\\\\c @x $y'"},
      {LiteralStyle::tcl, "a[b]$c{d}\"e\\f\ng\x01", "\"a\\[b\\]\\$c\\{d\\}\\\"e\\\\f\\ng\\u0001\""},
      {LiteralStyle::plain, "Disk C full", "\"Disk C full\""},
  };
  for (const Case &c : cases) {
    auto lit = remote::scriptLiteral(c.style, c.value);
    ASSERT_TRUE(lit) << c.value;
    EXPECT_EQ(*lit, c.literal) << c.value;
  }
  for (const char *unsafe : {"a\"b", "a\\b", "$x", "`x`", "a\nb", "it's", "[exec x]", "#{x}", "a@b", "{x}"})
    EXPECT_FALSE(remote::scriptLiteral(LiteralStyle::plain, unsafe)) << unsafe;
}

TEST(ScriptText, StyleByScriptNameThenByCommand) {
  struct Case {
    const char *name;
    const char *command;
    LiteralStyle style;
  } cases[] = {
      {"JScript", "ktscript", LiteralStyle::cLike}, {"VBSCRIPT", "", LiteralStyle::vbscript},
      {"Shell", "/bin/sh", LiteralStyle::shell},    {"Custom", "/usr/bin/bash -e", LiteralStyle::shell},
      {"Custom", "perl -w", LiteralStyle::perl},    {"Custom", "/opt/x/runner", LiteralStyle::plain},
      {"Ruby", "", LiteralStyle::perl},             {"Custom", "/usr/bin/tclsh8.6", LiteralStyle::tcl},
      {"Tcl", "", LiteralStyle::tcl},               {"Custom", "python3.11 -u", LiteralStyle::cLike},
      {"Custom", "/usr/bin/env tclsh", LiteralStyle::plain},
  };
  for (const Case &c : cases) {
    remote::CommandMapEntry e;
    e.scriptName = c.name;
    e.command = c.command;
    EXPECT_EQ(remote::literalStyleFor(e), c.style) << c.name << " " << c.command;
  }
}

TEST(ScriptText, TargetFooterFill) {
  std::string out;
  // Three pieces fill $a-$c and leave $d-$f; \n in the footer is a line break.
  ASSERT_TRUE(remote::fillFooter("main $a $b $c $d $e $f\\nexit", remote::targetPlaceholders(),
                                 remote::splitArguments("\"h1\"^,\"2000\"^,\"\""), LiteralStyle::shell, false, out));
  EXPECT_EQ(out, "main 'h1' '2000' '' $d $e $f\nexit");
  // An empty argument text replaces nothing.
  ASSERT_TRUE(remote::fillFooter("f($a)", remote::targetPlaceholders(), remote::splitArguments(""),
                                 LiteralStyle::cLike, false, out));
  EXPECT_EQ(out, "f($a)");
}

TEST(ScriptText, ValuesCannotChangeTheFooter) {
  std::string out;
  // A value holding a placeholder, a backslash-n, a quote and a comment mark
  // stays one literal.
  ASSERT_TRUE(remote::fillFooter("f($a, $b)", remote::targetPlaceholders(),
                                 remote::splitArguments("\"$b\\n\"^,\"x\"); evil(); // \""), LiteralStyle::cLike,
                                 false, out));
  EXPECT_EQ(out, "f(\"$b\\\\n\", \"x\\\"); evil(); // \")");
  // An unknown language refuses a value it cannot quote, and leaves out alone.
  out = "unchanged";
  EXPECT_FALSE(remote::fillFooter("run $a", remote::targetPlaceholders(), {"\"a\\\" b\""}, LiteralStyle::plain,
                                  false, out));
  EXPECT_EQ(out, "unchanged");
}

TEST(ScriptText, ActionFooterDropsLineBreaksFromValues) {
  std::string args = " \"Disk\r\nfull\"^,\"host1\"^,\"12\"^,\"1\"^,\"0\"^,\"\"^,\"3\"^,\"0\"^,\"0\"^,\"1\"\r\n";
  std::string out;
  ASSERT_TRUE(remote::fillFooter("alarm -Title- -Host- -TargetID- -HostStateChanged- -Extras-",
                                 remote::actionPlaceholders(), remote::splitArguments(args), LiteralStyle::shell, true,
                                 out));
  EXPECT_EQ(out, "alarm 'Diskfull' 'host1' '12' '1' ''");
}

}  // namespace
