// The shipped default definition, read back with the layout reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/config/layout_file.h"

namespace {

TEST(DefaultLayout, EveryTargetHasTheOperatorItsRoleNeeds) {
  std::vector<uint8_t> image;
  ASSERT_TRUE(config::ReadWholeFile(KT_DEFAULT_LAYOUT, image));
  config::LayoutContents c;
  std::string failure;
  ASSERT_EQ(config::ParseLayoutImage(image.data(), image.size(), "/home/", c, failure), config::ParseResult::Ok)
      << failure;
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

}  // namespace
