#include "remote/agent_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "platform/registry.h"

namespace {

namespace reg = platform::registry;

class AgentSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktrsXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KELTRANE_ROOT");
    (void)std::system(("rm -rf '" + root_ + "'").c_str());
  }
  std::string root_;
};

TEST_F(AgentSettingsTest, MissingKeyKeepsTheDefaults) {
  remote::AgentSettings s;
  remote::SetAgentDefaults(s);
  EXPECT_EQ(remote::ReadAgentSettings(s), 1);
  EXPECT_EQ(s.dataPort, 1234u);
  EXPECT_EQ(s.commandPort, 1234u);
  EXPECT_EQ(s.actionTimeout, 16u);
  EXPECT_FALSE(s.server);
  EXPECT_FALSE(s.sharedSecret);
}

TEST_F(AgentSettingsTest, WrittenSettingsReadBackAndStayPrivate) {
  remote::AgentSettings w;
  remote::SetAgentDefaults(w);
  w.server = "mon.example";
  w.sharedSecret = "s3cret";
  w.commandPort = 1235;
  w.actionTimeout = 30;
  ASSERT_TRUE(remote::WriteAgentSettings(w));

  remote::AgentSettings r;
  remote::SetAgentDefaults(r);
  ASSERT_EQ(remote::ReadAgentSettings(r), 0);
  EXPECT_EQ(r.server, "mon.example");
  EXPECT_EQ(r.sharedSecret, "s3cret");
  EXPECT_EQ(r.identifier, "");  // written as the empty string
  EXPECT_EQ(r.dataPort, 1234u);
  EXPECT_EQ(r.commandPort, 1235u);
  EXPECT_EQ(r.actionTimeout, 30u);

  // The store holds the secret: nobody but its owner may read it.
  struct stat st;
  ASSERT_EQ(stat(reg::hiveFile(reg::Hive::User).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
  reg::Key key;
  ASSERT_EQ(reg::openKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Remote", key), reg::Status::Success);
  uint32_t bind = 7;
  EXPECT_EQ(key.readDword("BindAddress", bind), reg::Status::NotFound);
}

TEST_F(AgentSettingsTest, CommandMapRoundTripAndSizeZero) {
  remote::CommandMap map(2);
  map[0].scriptName = "Shell";
  map[0].command = "/bin/sh";
  map[0].targetFooter = "main $a";
  map[1].scriptName = "JScript";
  map[1].command = "ktscript";
  map[1].header = std::string(5000, 'h');  // longer than a fixed buffer
  ASSERT_TRUE(remote::WriteCommandMap(map));

  remote::CommandMap read;
  remote::ReadCommandMap(read);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].command, "/bin/sh");
  EXPECT_EQ(read[0].header, "");
  EXPECT_EQ(read[1].header, std::string(5000, 'h'));
  ASSERT_NE(remote::FindCommandMapEntry(read, "jscript"), nullptr);
  EXPECT_EQ(remote::FindCommandMapEntry(read, "jscript")->command, "ktscript");
  EXPECT_EQ(remote::FindCommandMapEntry(read, "Perl"), nullptr);

  ASSERT_TRUE(remote::WriteCommandMap({}));
  remote::ReadCommandMap(read);
  EXPECT_EQ(read.size(), 2u);  // size 0 keeps what the map held
}

}  // namespace
