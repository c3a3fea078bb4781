#include "console/helpers/script_files.h"

#include <filesystem>
#include <fstream>

#include <QComboBox>

#include <gtest/gtest.h>

#include "console/config/aquirer_lists.h"
#include "console/config/target_record.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"

namespace {

using console::ScriptHeader;

uint32_t parse(std::string_view text, std::string_view language, ScriptHeader &h) {
  return console::ParseScriptHeaderText(text, language, h);
}

void writeFile(const std::filesystem::path &path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

TEST(ScriptHeader, DiskSpaceExampleInVBScript) {
  ScriptHeader h;
  const uint32_t flags = parse("'^Descr: Disk space\n'^InArg0: Drive letter *\n'^OutArg0: Graph Alarm, Free space\n"
                               "Function TargetFunction\n",
                               "VBScript", h);
  EXPECT_EQ(h.Description, "Disk space");
  EXPECT_EQ(h.InArgs, std::vector<std::string>{"Drive letter *"});
  EXPECT_EQ(h.OutArgs, std::vector<std::string>{"Graph Alarm, Free space"});
  EXPECT_EQ(flags, 0x02u | 0x08u | 0x20u);
}

TEST(ScriptHeader, MarkerOfEveryLanguage) {
  const struct {
    const char *language;
    const char *line;
  } cases[] = {
      {"vbscript", "'^Descr: d"},  {"VBScript", "'^Descr: d"},   {"jscript", "'^Descr: d"},
      {"JScript", "'^Descr: d"},   {"perlscript", "#^Descr: d"}, {"PerlScript", "#^Descr: d"},
      {"phpscript", "//^Descr: d"}, {"PHPScript", "//^Descr: d"}, {"python", "#^Descr: d"},
      {"", "#^Descr: d"},
  };
  for (const auto &c : cases) {
    ScriptHeader h;
    parse(std::string(c.line) + "\n", c.language, h);
    EXPECT_EQ(h.Description, "d") << c.language;
    // The other languages' markers are plain text for this one.
    for (const char *other : {"'^OS: x\n", "#^OS: x\n", "//^OS: x\n"}) {
      ScriptHeader o;
      parse(other, c.language, o);
      const bool own = std::string_view(other).starts_with(console::ScriptCommentMarker(c.language)) &&
                       std::string_view(other)[console::ScriptCommentMarker(c.language).size()] == '^';
      EXPECT_EQ(o.OS == "x", own) << c.language << " " << other;
    }
  }
  // JScript's marker is the apostrophe, not two slashes.
  ScriptHeader js;
  parse("//^Descr: slashes\n", "jscript", js);
  EXPECT_EQ(js.Description, "");
}

TEST(ScriptHeader, KeywordValuesAndTheirOffsets) {
  ScriptHeader h;
  parse("<?php\n//^Descr: whole rest of the line, commas and all\r\n"
        "//^OS:\tLinux\n//^Extra:first character kept\n//^OutArg0: Alarm state, Up\n"
        "//^InArg0: <HOST> name\n//^Descr: a later one wins\n$x = 1; //^OutArg1: inline marker counts\n",
        "phpscript", h);
  EXPECT_EQ(h.Description, "a later one wins");
  EXPECT_EQ(h.OS, "Linux");
  EXPECT_EQ(h.Extra, "first character kept");
  EXPECT_EQ(h.OutArgs, (std::vector<std::string>{"Alarm state, Up", "inline marker counts"}));
  EXPECT_EQ(h.InArgs, std::vector<std::string>{"<HOST> name"});
  ScriptHeader flags;
  EXPECT_EQ(parse("#^Descr: x\n#^OS: unix\n#^OutArg0: Alarm State\n#^InArg0: <host>\n", "perlscript", flags), 0x04u);
  ScriptHeader empty;
  EXPECT_EQ(parse("no header at all", "vbscript", empty), 0x01u | 0x08u | 0x10u | 0x20u);

  // The whole first line's rest, for PHP's two-slash marker.
  ScriptHeader php;
  parse("//^Descr: a // b ' c\n", "phpscript", php);
  EXPECT_EQ(php.Description, "a // b ' c");
}

TEST(ScriptHeader, ArgumentPositionsInsertAndGrow) {
  ScriptHeader h;
  parse("'^InArg1: second\n", "vbscript", h);
  EXPECT_EQ(h.InArgs, (std::vector<std::string>{"", "second"}));
  parse("'^InArg0: first\n", "vbscript", h);
  EXPECT_EQ(h.InArgs, (std::vector<std::string>{"first", "", "second"}));
  // A two-digit index keeps the fixed value offset: the value begins with
  // the separator.
  ScriptHeader two;
  parse("'^OutArg09: nine\n'^InArg05:x five\n", "vbscript", two);
  ASSERT_EQ(two.OutArgs.size(), 10u);
  EXPECT_EQ(two.OutArgs[9], " nine");
  ASSERT_EQ(two.InArgs.size(), 6u);
  EXPECT_EQ(two.InArgs[5], "x five");
}

TEST(ScriptHeader, IndexesOutsideTheRangeAndShortLinesAreBounded) {
  ScriptHeader h;
  parse("'^InArg6: seventh argument\n'^OutArg10: eleventh value\n'^InArg99999999: huge\n"
        "'^OutArg-1: negative\n'^InArgx: letter\n'^InArg: none\n'^OutArg3 no colon\n", "vbscript", h);
  EXPECT_TRUE(h.InArgs.empty());
  EXPECT_TRUE(h.OutArgs.empty());
  // A value offset past the line's end gives an empty value, not the next line.
  ScriptHeader shortLines;
  parse("'^InArg0:\nnext line\n'^OutArg1:", "vbscript", shortLines);
  EXPECT_EQ(shortLines.InArgs, std::vector<std::string>{""});
  EXPECT_EQ(shortLines.OutArgs, (std::vector<std::string>{"", ""}));
  ScriptHeader descr;
  parse("'^Descr:", "vbscript", descr);  // at the very end of the text
  EXPECT_EQ(descr.Description, "");
  // Values are cut at 1023 characters; a marker as the last character stops.
  ScriptHeader longValue;
  parse("'^Descr: " + std::string(2000, 'v') + "\n'", "vbscript", longValue);
  EXPECT_EQ(longValue.Description, std::string(1023, 'v'));
}

TEST(ScriptFiles, ReadsTextModeAndSizes) {
  kttest::TestRoot root;
  const std::string file = root.path() + "/s.vbs";
  writeFile(file, "'^Descr: CR LF file\r\nline two\r\nlast");
  std::string text = "old";
  EXPECT_EQ(console::ReadScriptFile(file, text), 0);
  EXPECT_EQ(text, "'^Descr: CR LF file\nline two\nlast\n");
  EXPECT_EQ(console::GetScriptFileSize(file), text.size());
  EXPECT_EQ(console::ReadScriptFile("", text), 1);
  EXPECT_EQ(console::ReadScriptFile(root.path() + "/missing.vbs", text), 2);
  EXPECT_EQ(text, "'^Descr: CR LF file\nline two\nlast\n");
  EXPECT_EQ(console::GetScriptFileSize(root.path() + "/missing.vbs"), 0u);
  EXPECT_EQ(console::GetScriptFileSize(""), 0u);

  ScriptHeader h;
  std::string whole;
  console::ParseScriptHeader(file, "vbscript", h, &whole);
  EXPECT_EQ(h.Description, "CR LF file");  // no carriage return left in the value
  EXPECT_EQ(whole, text);
  ScriptHeader none;
  EXPECT_EQ(console::ParseScriptHeader(root.path() + "/missing.vbs", "vbscript", none), 0x01u | 0x08u | 0x10u | 0x20u);
}

TEST(ScriptFiles, OutputComboOffersTheMarkedOutputs) {
  kttest::qtApp();
  QComboBox combo;
  combo.addItem("stale");
  const std::vector<std::string> outs = {"Graph Alarm, Free space", "Graph, Used", "Alarm only,", "Graph,   Padded",
                                         "Alarm state"};
  console::FillScriptOutputCombo(&combo, outs, false);
  ASSERT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.itemText(0).toStdString(), "0 - Free space");
  EXPECT_EQ(combo.itemText(1).toStdString(), "1 - Used");
  EXPECT_EQ(combo.itemText(2).toStdString(), "3 - Padded");
  EXPECT_EQ(combo.itemData(2).toInt(), 3);
  EXPECT_EQ(combo.currentIndex(), 0);
  console::FillScriptOutputCombo(&combo, outs, true);
  ASSERT_EQ(combo.count(), 2);
  EXPECT_EQ(combo.itemText(0).toStdString(), "0 - Free space");
  EXPECT_EQ(combo.itemText(1).toStdString(), "4 - Alarm state");
  console::FillScriptOutputCombo(&combo, {}, true);
  ASSERT_EQ(combo.count(), 8);
  EXPECT_EQ(combo.itemText(0).toStdString(), "0");
  EXPECT_EQ(combo.itemText(7).toStdString(), "7");
  console::FillScriptOutputCombo(&combo, {"Alarm only"}, false);
  EXPECT_EQ(combo.count(), 0);
  EXPECT_EQ(combo.currentIndex(), -1);
}

TEST(ScriptFiles, ScriptOfAnAquirerComesFromItsTargetList) {
  kttest::TestRoot root;
  auto store = [](int32_t id, uint8_t source, int32_t aquirer, const char *file, const char *language, bool listed) {
    config::TargetRecord r;
    r.SourceType = source;
    r.AquirerId = aquirer;
    config::SetText(r.ScriptFile, file);
    config::SetText(r.ScriptLanguage, language);
    config::WriteTargetRecord(id, r);
    if (listed) {
      ASSERT_TRUE(config::AddTargetToThread(aquirer, id));
    }
  };
  std::string file = "none", language = "none";
  EXPECT_EQ(console::FindScriptFilesOfThread(3, file, language), 1);  // no Current key yet
  store(0, config::kSourceSnmp, 3, "", "", true);
  store(17, config::kSourceScript, 3, "/s/disk.vbs", "VBScript", true);
  store(4242, config::kSourceScript, 3, "/s/mem.js", "JScript", true);  // far beyond the target count
  store(5, config::kSourceScript, 3, "/s/unlisted.pl", "PerlScript", false);
  store(6, config::kSourceScript, 4, "/s/other.pl", "PerlScript", true);
  EXPECT_EQ(console::FindScriptFilesOfThread(3, file, language), 0);
  EXPECT_EQ(file, "/s/mem.js");  // the last match of the list wins
  EXPECT_EQ(language, "JScript");
  file = language = "kept";
  EXPECT_EQ(console::FindScriptFilesOfThread(9, file, language), 0);
  EXPECT_EQ(file, "kept");
}

TEST(ScriptFiles, EnginesAndModules) {
  kttest::TestRoot root;
  std::vector<std::string> engines{"Existing"};
  console::ListScriptEngines(engines);
  EXPECT_EQ(engines, (std::vector<std::string>{"Existing", "JScript"}));  // appended; no VBScript here

  const std::filesystem::path home = root.path() + "/home";
  writeFile(home / "ScriptsTargets/Tracker/GPSnav.vbs", "x");
  writeFile(home / "ScriptsTargets/Tracker/gpsnav.vbs", "x");
  writeFile(home / "ScriptsTargets/Tracker/GPSdir/GPSinner.vbs", "x");
  writeFile(home / "ScriptsTargets/Alpha/GPS.pl", "x");
  writeFile(home / "ScriptsTargets/GPStop.vbs", "x");  // not in a sub-folder
  std::vector<std::string> modules;
  console::ListScriptTargetModules(home.string() + "/", modules);
  EXPECT_EQ(modules, (std::vector<std::string>{"GPS.pl (Alpha)", "GPSnav.vbs (Tracker)"}));
  std::vector<std::string> none;
  console::ListScriptTargetModules(root.path() + "/nowhere/", none);
  EXPECT_TRUE(none.empty());
}
