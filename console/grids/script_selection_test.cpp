// The script record and the descriptor text: the descriptor of a table of
// values and the values read back from it, the record's fields at their
// widths and order, and the bounded copies into them.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <string>

#include "console/grids/script_selection.h"

namespace console {
namespace {

ScriptDescriptorValues values(std::string file, std::string language, int32_t out,
                              std::array<std::string, 6> in) {
  ScriptDescriptorValues v;
  v.File = std::move(file);
  v.Language = std::move(language);
  v.Out = out;
  for (size_t i = 0; i < 6; ++i) v.In[i] = in[i];
  return v;
}

TEST(ScriptDescriptorTest, BuildsTheTextAndReadsItBack) {
  struct Case {
    ScriptDescriptorValues v;
    std::string text;
  };
  const Case cases[] = {
      {values("f", "VBScript", 2, {"a", "b", "", "", "", ""}),
       "{File}f {Lang}VBScript {out}2 {in:0}a {in:1}b {in:2} {in:3} {in:4} {in:5}"},
      {values("", "", 0, {}), "{File} {Lang} {out}0 {in:0} {in:1} {in:2} {in:3} {in:4} {in:5}"},
      {values("{HomePath}ScriptsTargets/sh/disk free.sh", "sh", 7, {"<host>", "/var", "90*", "x y", "", "z"}),
       "{File}{HomePath}ScriptsTargets/sh/disk free.sh {Lang}sh {out}7 {in:0}<host> {in:1}/var {in:2}90* "
       "{in:3}x y {in:4} {in:5}z"},
      {values("/s/ping.pl", "PerlScript", -1, {"", "", "", "", "", "last  "}),
       "{File}/s/ping.pl {Lang}PerlScript {out}-1 {in:0} {in:1} {in:2} {in:3} {in:4} {in:5}last  "},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(BuildScriptDescriptor(c.v), c.text);
    ScriptDescriptorValues back;
    ASSERT_TRUE(ParseScriptDescriptor(c.text, back)) << c.text;
    EXPECT_EQ(back.File, c.v.File) << c.text;
    EXPECT_EQ(back.Language, c.v.Language) << c.text;
    EXPECT_EQ(back.Out, c.v.Out) << c.text;
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(back.In[i], c.v.In[i]) << c.text << " in " << i;
  }
}

TEST(ScriptDescriptorTest, ReadsTheFormWithoutBlanksAndRefusesBrokenTexts) {
  ScriptDescriptorValues v;
  ASSERT_TRUE(ParseScriptDescriptor("{File}check.sh {Lang}sh {out}2{in:0}a{in:1}{in:2}{in:3}{in:4}{in:5}b", v));
  EXPECT_EQ(v.File, "check.sh");
  EXPECT_EQ(v.Out, 2);
  EXPECT_EQ(v.In[0], "a");
  EXPECT_EQ(v.In[1], "");
  EXPECT_EQ(v.In[5], "b");
  const ScriptDescriptorValues before = values("keep", "me", 5, {"1", "2", "3", "4", "5", "6"});
  for (const char *bad : {"", "{File}f {Lang}l {out}1 {in:0} {in:1} {in:2} {in:3} {in:4}",  // no {in:5}
                          "{Lang}l {File}f {out}1 {in:0} {in:1} {in:2} {in:3} {in:4} {in:5}",  // out of order
                          "{File}f {Lang}l {out}x {in:0} {in:1} {in:2} {in:3} {in:4} {in:5}",  // no number
                          "{File}f {Lang}l {out} {in:0} {in:1} {in:2} {in:3} {in:4} {in:5}"}) {
    ScriptDescriptorValues w = before;
    EXPECT_FALSE(ParseScriptDescriptor(bad, w)) << bad;
    EXPECT_EQ(w.File, "keep");
    EXPECT_EQ(w.In[5], "6");
  }
  // A value holding the next tag's text ends there (tags are not escaped).
  ASSERT_TRUE(ParseScriptDescriptor("{File}a{Lang}b {Lang}c {out}1 {in:0} {in:1} {in:2} {in:3} {in:4} {in:5}", v));
  EXPECT_EQ(v.File, "a");
}

TEST(ScriptSelectionTest, FieldsInOrderAtTheirWidthsAndBoundedCopies) {
  // script file 260, language 20, returned argument int32, six arguments
  // of 255, aquirer int32, host 255, remote host 255.
  EXPECT_EQ(offsetof(ScriptSelection, ScriptFile), 0u);
  EXPECT_EQ(offsetof(ScriptSelection, ScriptLanguage), 260u);
  EXPECT_EQ(offsetof(ScriptSelection, ReturnedArgument), 280u);
  EXPECT_EQ(offsetof(ScriptSelection, InArguments), 284u);
  EXPECT_EQ(sizeof(ScriptSelection::InArguments), 6u * 255u);
  EXPECT_EQ(offsetof(ScriptSelection, Aquirer), 1816u);  // 284 + 1530, aligned
  EXPECT_EQ(offsetof(ScriptSelection, Host), 1820u);
  EXPECT_EQ(offsetof(ScriptSelection, RemoteHost), 2075u);
  EXPECT_EQ(sizeof(ScriptSelection::RemoteHost), 255u);

  // Every copy into a field is bounded, cut at a character boundary, and
  // the rest of the field is zero.
  ScriptSelection s;
  CopyField(s.ScriptFile, std::string(300, 'f'));                 // longer than the record's 259
  CopyField(s.ScriptLanguage, "PerlScript.Encoded.Extended.Name");  // 32 > 19
  CopyField(s.InArguments[1], std::string(254, 'b'));
  CopyField(s.InArguments[2], std::string(300, 'c'));
  CopyField(s.InArguments[4], std::string(253, 'd') + "\xC3\xA9");  // a two-byte character across the end
  CopyField(s.InArguments[5], "\xC3\xA9");
  CopyField(s.RemoteHost, std::string(400, 'r'));
  EXPECT_EQ(FieldText(s.ScriptFile), std::string(259, 'f'));
  EXPECT_EQ(FieldText(s.ScriptLanguage), "PerlScript.Encoded.");
  EXPECT_EQ(FieldText(s.InArguments[1]), std::string(254, 'b'));
  EXPECT_EQ(FieldText(s.InArguments[2]), std::string(254, 'c'));
  EXPECT_EQ(FieldText(s.InArguments[4]), std::string(253, 'd'));  // not half a character
  EXPECT_EQ(FieldText(s.InArguments[5]), "\xC3\xA9");
  EXPECT_EQ(FieldText(s.RemoteHost), std::string(254, 'r'));
  EXPECT_EQ(s.ScriptFile[259], 0);
  EXPECT_EQ(s.InArguments[4][253], 0);
  EXPECT_EQ(s.InArguments[4][254], 0);
  CopyField(s.InArguments[4], "short");
  EXPECT_EQ(FieldText(s.InArguments[4]), "short");
  for (size_t i = 5; i < sizeof s.InArguments[4]; ++i) EXPECT_EQ(s.InArguments[4][i], 0) << i;
  // A field without terminator is read to its end, never beyond.
  ScriptSelection full;
  std::memset(full.Host, 'h', sizeof full.Host);
  std::memset(full.RemoteHost, 'x', sizeof full.RemoteHost);
  EXPECT_EQ(FieldText(full.Host), std::string(255, 'h'));
}

}  // namespace
}  // namespace console
