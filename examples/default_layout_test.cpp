// The shipped default definition, read back with the layout reader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/config/layout_file.h"
#include "console/config/workspace_store.h"

namespace {

// The shipped definition read with the layout reader, its home folder "/home/".
void readShipped(config::LayoutContents &c) {
  std::vector<uint8_t> image;
  ASSERT_TRUE(config::ReadWholeFile(KT_DEFAULT_LAYOUT, image));
  std::string failure;
  ASSERT_EQ(config::ParseLayoutImage(image.data(), image.size(), "/home/", c, failure), config::ParseResult::Ok)
      << failure;
}

TEST(DefaultLayout, EveryTargetHasTheOperatorItsRoleNeeds) {
  config::LayoutContents c;
  ASSERT_NO_FATAL_FAILURE(readShipped(c));
  // Graph targets carry a new target's '='; alarm targets their comparison.
  struct Case {
    const char *title;
    uint8_t role;
    char op;
  };
  const Case cases[] = {
      {"Processor time", 0, '='},   {"Available memory", 0, '='}, {"Clock check script", 0, '='},
      {"snmpd uptime", 0, '='},     {"Processor load", 1, '>'},   {"Clock check", 1, '>'},
      {"snmpd answers", 1, '<'},
  };
  ASSERT_EQ(c.Targets.size(), std::size(cases));
  for (size_t i = 0; i < c.Targets.size(); ++i) {
    EXPECT_EQ(config::TextOf(c.Targets[i].Title), cases[i].title);
    EXPECT_EQ(c.Targets[i].Role, cases[i].role) << cases[i].title;
    EXPECT_EQ(c.Targets[i].AlarmOperator, cases[i].op) << cases[i].title;
  }
}

// The workspace carries what a new workspace of the console starts with:
// graphs inserted there get a size, a history, colours and a title; devices
// and texts a font.
TEST(DefaultLayout, TheWorkspaceHoldsTheDefaultsOfANewWorkspace) {
  config::LayoutContents c;
  ASSERT_NO_FATAL_FAILURE(readShipped(c));
  ASSERT_EQ(c.Workspaces.size(), 1u);
  const auto b = config::SerializeWorkspaceRecord(c.Workspaces[0].Record);
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  auto text = [&](size_t at) { return std::string(reinterpret_cast<const char *>(b.data() + at)); };
  EXPECT_EQ(text(0), "This computer");
  // (offset, value) of the record's dword fields, from the record's table.
  const std::pair<size_t, uint32_t> dwords[] = {
      {32, 0xFFFFFF},  {44, 1000},      {48, 500},       {52, 0x00FF00},  {56, 0xFFFFFF},  {60, 0},
      {64, 0},         {324, 0},        {584, 0},        {848, 0},        {852, 0},        {856, 0xFFFFFF},
      {860, 0},        {868, 360},      {872, 200},      {876, 80},       {880, 0xD9B0B0}, {884, 0xE6E6E6},
      {888, 2},        {892, 0x0000FF}, {896, 0},        {900, 0xC07B7B}, {904, 0x0000FF}, {908, 0xFFFFFF},
      {928, 2},        {948, 1},
  };
  for (const auto &[at, value] : dwords) EXPECT_EQ(u32(at), value) << "offset " << at;
  const std::pair<size_t, uint8_t> bytes[] = {{328, 11}, {588, 11}, {844, 11}, {845, 0}, {864, 1}, {865, 1}};
  for (const auto &[at, value] : bytes) EXPECT_EQ(b[at], value) << "offset " << at;
  for (size_t at : {68u, 329u, 589u}) EXPECT_EQ(text(at), "Tahoma") << "offset " << at;
  double scale, old;
  std::memcpy(&scale, b.data() + 920, 8);
  std::memcpy(&old, b.data() + 936, 8);
  EXPECT_EQ(scale, 1.0);
  EXPECT_EQ(old, 1.0);
}

// The check script the definition names is the shipped one, where the
// script pages look for it (ScriptsTargets/<language>/).
TEST(DefaultLayout, TheCheckScriptIsTheShippedExample) {
  config::LayoutContents c;
  ASSERT_NO_FATAL_FAILURE(readShipped(c));
  ASSERT_GE(c.Targets.size(), 3u);
  const config::TargetRecord &script = c.Targets[2];
  EXPECT_EQ(config::TextOf(script.ScriptFile), "/home/ScriptsTargets/JScript/clock_check.js");
  EXPECT_EQ(config::TextOf(script.ScriptLanguage), "JScript");
  EXPECT_TRUE(std::filesystem::exists(std::string(KT_EXAMPLES_DIR) + "/ScriptsTargets/JScript/clock_check.js"));
}

// The SNMP targets name their objects from the root (a leading dot): a
// numeric name without it counts from mib-2 on and asks the agent for an
// object that does not exist ("1.3.6.1.2.1.1.3.0" would be sent as
// 1.3.6.1.2.1.1.3.6.1.2.1.1.3.0).
TEST(DefaultLayout, SnmpObjectsAreNamedFromTheRoot) {
  config::LayoutContents c;
  ASSERT_NO_FATAL_FAILURE(readShipped(c));
  int snmp = 0;
  for (const config::TargetRecord &t : c.Targets) {
    if (t.SourceType != config::kSourceSnmp) continue;
    ++snmp;
    EXPECT_EQ(config::TextOf(t.ObjectId), ".1.3.6.1.2.1.1.3.0") << config::TextOf(t.Title);
  }
  EXPECT_GE(snmp, 1);
}

}  // namespace
