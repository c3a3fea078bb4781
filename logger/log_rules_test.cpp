// The rules the log readers share: the cut of a long line, the fields and
// the masks, the target filter and the state marks.
#include <gtest/gtest.h>

#include <string>

#include "logger/log_rules.h"

namespace ktlog {
namespace {

TEST(LogRules, CutsLongLinesOnACharacterBoundary) {
  struct Case {
    std::string line, expect;
  };
  const std::string a1021(1021, 'a');
  const std::vector<Case> cases = {
      {"short\r\n", "short"},
      {std::string(1021, 'a') + "\r\n", std::string(1021, 'a')},  // 1023 bytes: kept
      {std::string(1022, 'a') + "\r\n", std::string(1022, 'a')},  // 1024: cut to 1022, all text
      {std::string(1100, 'a') + "\r\n", std::string(1022, 'a')},
      {a1021 + "\xC3\xA9" + std::string(10, 'b'), a1021},             // é across 1022: left out whole
      {a1021 + "b\xE2\x82\xAC" + std::string(10, 'b'), a1021 + "b"},  // € starting at 1022
  };
  for (const Case &c : cases) EXPECT_EQ(CutLogLine(c.line), c.expect) << c.line.size();
}

TEST(LogRules, FieldsMasksAndTargets) {
  std::string_view f[5];
  EXPECT_EQ(SplitLogFields("a\t\t\tb\tc\td", f), 4);
  EXPECT_EQ(f[1], "b");
  EXPECT_EQ(SplitLogFields("a\tb\tc\t", f), 3);
  EXPECT_EQ(SplitLogFields("a\tb\tc\td\te\tf", f), 5);
  EXPECT_FALSE(LogLevelPasses("warning", ~2));
  EXPECT_TRUE(LogLevelPasses("Unknown", 0));
  EXPECT_FALSE(LogSourcePasses("ALARM", 5));
  EXPECT_TRUE(LogSourcePasses("Other", 0));
  EXPECT_EQ(LogLevelOf("Debug"), 4);
  EXPECT_EQ(LogLevelOf("debug"), -1);

  LogTargetFilter filter;
  EXPECT_TRUE(LogTargetPasses("no id at all", filter));
  filter.Workspace = 3;
  filter.Lookup = [](int32_t id, int32_t &ws, std::string &host) {
    ws = id == 5 ? 3 : 4;
    host = "Host";
    return id == 5 || id == 6;
  };
  EXPECT_TRUE(LogTargetPasses("x TargetID {5}", filter));
  EXPECT_FALSE(LogTargetPasses("x TargetID {6}", filter));
  EXPECT_FALSE(LogTargetPasses("x TargetID {-5}", filter));
  EXPECT_FALSE(LogTargetPasses("x TargetID {abc}", filter));
  EXPECT_FALSE(LogTargetPasses("x TargetID {9}", filter));
  filter.Hosts = SplitHostList("\\other\\HOST\\");
  EXPECT_EQ(filter.Hosts.size(), 2u);
  EXPECT_TRUE(LogTargetPasses("{5}", filter));
}

TEST(LogRules, StateMarks) {
  EXPECT_EQ(LogStateMark("Alarm", "T 'a' on host 'b' status changed from 'Warning' to 'OK', info '', TargetID {1}"), 8);
  EXPECT_EQ(LogStateMark("Alarm", "status changed from 'OK' to 'Critical'"), 16);
  EXPECT_EQ(LogStateMark("Alarm", "status changed to 'Unknown'"), 64);
  EXPECT_EQ(LogStateMark("Alarm", "status changed from 'OK' to 'Pending'"), 0);
  EXPECT_EQ(LogStateMark("Client", "status changed to 'OK'"), 0);
}

}  // namespace
}  // namespace ktlog
