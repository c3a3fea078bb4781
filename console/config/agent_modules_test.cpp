#include "console/config/agent_modules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/config/pipe_helper.h"
#include "core/pipes.h"

namespace {

using config::BracketList;

// The description the project's own agent sends with "ListModules".
constexpr const char *kAgentModules =
    "gps{Com Port[COM1:,COM2:,COM3:]:COM3:^,Speed[4800,9600]:9600^,Number Bits [6,7,8]:8},"
    "mod1{Param1[1,2,3]^,Param2[]:test},mod2{Test[]:}";

TEST(AgentModuleTag, FindsEntriesByNameWithoutCase) {
  struct Case {
    const char *description;
    const char *tag;
    const char *value;
  } cases[] = {
      {"LAT{5130.5}", "lat", "5130.5"},
      {kAgentModules, "GPS",
       "Com Port[COM1:,COM2:,COM3:]:COM3:^,Speed[4800,9600]:9600^,Number Bits [6,7,8]:8"},
      {kAgentModules, "mod1", "Param1[1,2,3]^,Param2[]:test"},
      {kAgentModules, "Mod2", "Test[]:"},
      {"a{1}, b{2}", "b", "2"},
      {kAgentModules, "mod", ""},       // a name's beginning is no match
      {kAgentModules, "Com Port", ""},  // nor is text inside a value
      {"", "gps", ""},
      {"gps{open", "gps", "open"},  // no closing brace: the rest
      {"x{1", "gps", ""},
      {"gps{}", "gps", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(config::GetAgentModuleTag(c.description, c.tag), c.value) << c.description << " / " << c.tag;
}

TEST(AgentModuleTag, SplitsValueListsAtTheTwoCharacterSeparator) {
  struct Case {
    const char *text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a^,b^,c", {"a", "b", "c"}},
      {"a^,^,b", {"a", "", "b"}},
      {"a^,", {"a"}},
      {"^,a", {"", "a"}},
      {"", {}},
      {"a^b,c", {"a^b,c"}},
      {"Port[1,2]:1^,Name[]:x", {"Port[1,2]:1", "Name[]:x"}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> out{"kept"};
    config::SplitAgentValueList(out, c.text);
    std::vector<std::string> want{"kept"};
    want.insert(want.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(out, want) << c.text;
  }
}

TEST(AgentModuleTag, ParameterLinesTakenApart) {
  struct Case {
    const char *text;
    BracketList want;
  } cases[] = {
      {"temp*[a,b,c] x", {"temp*", "x", {"a", "b", "c"}, true}},
      {"Port*[80,443] 443", {"Port*", "443", {"80", "443"}, true}},
      {"Name[*,a,b] x", {"Name", "x", {"*", "a", "b"}, false}},
      {"Com Port[COM1:,COM2:]:COM2:", {"Com Port", "COM2:", {"COM1:", "COM2:"}, false}},
      {"Param2[]:test", {"Param2", "test", {}, false}},
      {"Test[]:", {"Test", "", {}, false}},
      {"Param1[1,2,3]", {"Param1", "", {"1", "2", "3"}, false}},
      {"Latitude*", {"Latitude*", "", {}, true}},
      {"List[a,,b]", {"List", "", {"a", "", "b"}, false}},
      {"List[a,]", {"List", "", {"a"}, false}},
      {"List[,a]", {"List", "", {"", "a"}, false}},
      {"Open[a,b", {"Open", "", {"a", "b"}, false}},
      {"*", {"*", "", {}, true}},
      {"", {"", "", {}, false}},
  };
  for (const Case &c : cases) {
    BracketList out;
    out.Items = {"stale"};
    EXPECT_EQ(config::ParseBracketList(c.text, out), 0);
    EXPECT_EQ(out, c.want) << c.text;
  }
}

// The forms by client index read the agents list the aquirer app sent last.
TEST(AgentModuleTag, ClientIndexReadsTheReceivedAgentsList) {
  std::vector<ktcore::RemoteClientEntry> agents(2);
  agents[0].address = 0x0100007F;
  agents[0].identifier = "with-modules";
  agents[0].capability = 3;
  agents[0].modules = kAgentModules;
  agents[1].address = 0x0200007F;
  agents[1].capability = 1;
  size_t left = 0;
  const std::vector<uint8_t> message = ktcore::buildRemoteClientList(agents, &left);
  ASSERT_EQ(left, 0u);
  PipeHelper::DispatchPipeMessage(1, message[0], std::span<const uint8_t>(message).subspan(1));
  ASSERT_EQ(PipeHelper::RemoteClientList().size(), 2u);

  EXPECT_EQ(config::GetAgentModuleTag("mod1", 0), "Param1[1,2,3]^,Param2[]:test");
  EXPECT_EQ(config::GetAgentModuleTag("mod1", 1), "");  // no description
  EXPECT_EQ(config::GetAgentModuleTag("mod1", 2), "");
  EXPECT_EQ(config::GetAgentModuleTag("mod1", -1), "");

  std::vector<std::string> out;
  config::SplitAgentValueList(out, std::optional<std::string>("a^,b"), 0);
  EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));
  out.clear();
  config::SplitAgentValueList(out, std::optional<std::string>("a^,b"), 1);
  config::SplitAgentValueList(out, std::nullopt, 0);
  EXPECT_TRUE(out.empty());
}

}  // namespace
