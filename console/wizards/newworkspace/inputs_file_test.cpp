#include "console/wizards/newworkspace/inputs_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/layout.h"

namespace newws {
namespace {

namespace fs = std::filesystem;

class InputsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktnewws-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    home_ = dir_ + "/home dir/";
    fs::create_directories(home_ + "ScriptsTargets/JScript");
    fs::create_directories(home_ + "ScriptsTargets/My Lang");
    touch(home_ + "ScriptsTargets/JScript/ping check.js");
    touch(home_ + "ScriptsTargets/My Lang/disk.lua");
    touch(dir_ + "/outside.js");
  }
  void TearDown() override { fs::remove_all(dir_); }
  static void touch(const std::string &p) { std::ofstream(p) << "// x\n"; }

  WizardScanData sample() {
    WizardScanData d;
    d.Blocks.push_back(MakeBlock("10.1.0.0", "255.255.255.0"));
    d.Blocks.push_back(MakeBlock("10.2.0.0", "255.255.255.0"));
    d.Checks = {home_ + "ScriptsTargets/JScript/ping check.js", home_ + "ScriptsTargets/My Lang/disk.lua"};
    d.TestPerfMon = 1;
    WizardHostEntry h;
    h.Address = "10.1.0.5";
    h.Fqdn = "pc five.example";
    h.Hops = 1;
    h.Community = "public";
    h.SnmpAnswered = 1;
    h.PerfAnswered = 0;
    h.CheckPassed = {1, 0};
    d.Blocks[0].Hosts.push_back(h);
    h.Address = "10.2.0.9";
    h.Fqdn = "";
    h.Hops = 0;
    h.Community = "sec ret";
    h.SnmpAnswered = 0;
    h.CheckPassed = {0, 1};
    d.Blocks[1].Hosts.push_back(h);
    d.Blocks[1].ReachedThrough = "10.1.0.1";
    d.Blocks[1].EntersFrom = "10.2.0.9";
    d.Blocks[1].NetworkHops = 2;
    d.Blocks[0].NetworkHops = 1;
    return d;
  }

  std::string dir_, home_;
};

TEST_F(InputsFile, WrittenBytesFollowTheFormat) {
  const std::string expected =
      "[Blocks]\r\n0\t10.1.0.0\t255.255.255.0\r\n1\t10.2.0.0\t255.255.255.0\r\n"
      "[Checks]\r\n0\t\"{HomePath}ScriptsTargets/JScript/ping check.js\"\r\n"
      "1\t\"{HomePath}ScriptsTargets/My Lang/disk.lua\"\r\n"
      "[Options]\r\n\"Test PerfMon\"\t1\r\n"
      "[Hosts]\r\n0\t0\t10.1.0.5\t\"pc five.example\"\t1\t\"public\"\t1\t0\t\t1\t0\r\n"
      "1\t0\t10.2.0.9\t\"\"\t0\t\"sec ret\"\t0\t0\t\t0\t1\r\n"
      "[Routes]\r\n0\t\"\"\t\"\"\t1\r\n1\t\"10.1.0.1\"\t\"10.2.0.9\"\t2\r\n";
  EXPECT_EQ(InputsFileText(sample(), 3, home_), expected);
  const std::string phase1 = InputsFileText(sample(), 1, home_);
  EXPECT_EQ(phase1.find("[Hosts]"), std::string::npos);
  EXPECT_EQ(phase1.substr(phase1.size() - 18), "\"Test PerfMon\"\t1\r\n");

  // Communities are in the file: owner only, also when it existed before.
  const std::string path = dir_ + "/WorkspaceWizard.kti";
  touch(path);
  chmod(path.c_str(), 0644);
  ASSERT_TRUE(WriteInputsFile(sample(), 3, home_, path));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(InputsFile, RoundTripsEachPhase) {
  const std::string path = dir_ + "/WorkspaceWizard.kti";
  struct Case {
    int phases;
    Section highest;
    int page;
  };
  for (const Case c : {Case{1, Section::Options, 1}, Case{2, Section::Hosts, 2}, Case{3, Section::Routes, 3}}) {
    const WizardScanData d = sample();
    ASSERT_TRUE(WriteInputsFile(d, c.phases, home_, path));
    InputsReadResult r;
    ASSERT_EQ(ReadInputsFile(path, home_, r), ReadStatus::Read);
    EXPECT_EQ(r.Highest, c.highest);
    EXPECT_TRUE(r.Dropped.empty());
    EXPECT_EQ(r.Data.Checks, d.Checks);  // blanks in folder names, {HomePath} back to the home folder
    EXPECT_EQ(r.Data.TestPerfMon, 1);
    ASSERT_EQ(r.Data.Blocks.size(), 2u);
    EXPECT_EQ(r.Data.Blocks[1].NetworkText(), "10.2.0.0(255.255.255.0)");
    EXPECT_EQ(r.Data.Blocks[1].AddressValue(), 0x0A020000u);
    if (c.phases >= 2) {
      ASSERT_EQ(r.Data.Blocks[0].Hosts.size(), 1u);
      const WizardHostEntry &h = r.Data.Blocks[0].Hosts[0];
      EXPECT_EQ(h.Address, "10.1.0.5");
      EXPECT_EQ(h.Fqdn, "pc five.example");
      EXPECT_EQ(h.Community, "public");
      EXPECT_EQ(h.SnmpAnswered, 1);
      EXPECT_EQ(h.PerfAnswered, 0);
      EXPECT_EQ(h.CheckPassed, (std::vector<uint8_t>{1, 0}));
      EXPECT_EQ(r.Data.Blocks[1].Hosts[0].Community, "sec ret");
      EXPECT_EQ(r.Data.Blocks[1].Hosts[0].Hops, 0);
    } else {
      EXPECT_TRUE(r.Data.Blocks[0].Hosts.empty());
    }
    if (c.phases == 3) {
      EXPECT_EQ(r.Data.Blocks[1].ReachedThrough, "10.1.0.1");
      EXPECT_EQ(r.Data.Blocks[1].EntersFrom, "10.2.0.9");
      EXPECT_EQ(r.Data.Blocks[1].NetworkHops, 2);
    }
    WizardScanData applied = r.Data;
    EXPECT_EQ(ApplyHighestSection(applied, r.Highest), c.page);
    EXPECT_EQ(applied.Blocks[0].Stage, c.page - 1 == 0 ? 0 : c.page - 1);
    if (c.phases == 3) {
      EXPECT_EQ(applied.RoutesDone, 1);
      EXPECT_EQ(applied.Blocks[0].LowestHops, 1);
    }
  }
}

TEST_F(InputsFile, ReaderRulesAndBounds) {
  struct Case {
    const char *name;
    std::string text;
    std::function<void(const InputsReadResult &)> check;
  };
  const std::string blocks = "[blocks]\r\n0\t10.1.0.0\t255.255.255.0\r\n1\t10.2.0.0\t255.255.255.0\r\n";
  const Case cases[] = {
      {"routes line with hops 0 is ignored",
       blocks + "[Routes]\r\n1\t\"10.1.0.1\"\t\"10.2.0.9\"\t0\r\n0\t\"a\"\t\"b\"\t3\r\n",
       [](const InputsReadResult &r) {
         EXPECT_EQ(r.Data.Blocks[1].ReachedThrough, "");
         EXPECT_EQ(r.Data.Blocks[1].NetworkHops, 0);
         EXPECT_EQ(r.Data.Blocks[0].NetworkHops, 3);
       }},
      {"options value 0 clears, section names ignore case",
       blocks + "[OPTIONS]\r\n\"Test PerfMon\"\t0\r\n",
       [](const InputsReadResult &r) {
         EXPECT_EQ(r.Data.TestPerfMon, 0);
         EXPECT_EQ(r.Highest, Section::Options);
       }},
      {"block and host indexes out of range are left out",
       blocks + "7\t10.9.0.0\t255.255.255.0\r\n-1\t10.8.0.0\t255.255.255.0\r\n[Hosts]\r\n"
                "0\t0\t10.1.0.5\t\"a\"\t1\t\"p\"\t1\t0\t\r\n0\t5\t10.1.0.6\t\"b\"\t1\t\"p\"\t1\t0\t\r\n"
                "1024\t0\t10.1.0.7\t\"c\"\t1\t\"p\"\t1\t0\t\r\n9\t0\t10.1.0.8\t\"d\"\t1\t\"p\"\t1\t0\t\r\n",
       [](const InputsReadResult &r) {
         // Four block lines counted, two filled: the empty ones are no networks.
         ASSERT_EQ(r.Data.Blocks.size(), 2u);
         ASSERT_EQ(r.Data.Blocks[0].Hosts.size(), 1u);
         EXPECT_EQ(r.Data.Blocks[0].Hosts[0].Address, "10.1.0.5");
       }},
      {"over-long address, name and community drop their lines",
       blocks + "2\t10.3.0.0.................\t255.255.255.0\r\n[Hosts]\r\n0\t0\t10.1.0.5\t\"" +
           std::string(255, 'n') + "\"\t1\t\"p\"\t1\t0\t\r\n0\t1\t10.1.0.6\t\"ok\"\t1\t\"" + std::string(255, 'c') +
           "\"\t1\t0\t\r\n0\t2\t10.1.0.7\t\"" + std::string(254, 'n') + "\"\t1\t\"p\"\t1\t0\t\r\n",
       [](const InputsReadResult &r) {
         ASSERT_EQ(r.Data.Blocks.size(), 2u);
         ASSERT_EQ(r.Data.Blocks[0].Hosts.size(), 1u);
         EXPECT_EQ(r.Data.Blocks[0].Hosts[0].Fqdn.size(), 254u);
       }},
      {"a host address that is no dotted address drops its line",
       blocks + "[Hosts]\r\n0\t0\t10.1.0.7\t\"c\"\t1\t\"p\"\t1\t0\t\r\n0\t1\t\"10.1.0.5\t\"a\"\t1\t\"p\"\t1\t0\t\r\n"
                "0\t1\tgw\t\"b\"\t1\t\"p\"\t1\t0\t\r\n",
       [](const InputsReadResult &r) {
         ASSERT_EQ(r.Data.Blocks.size(), 2u);
         ASSERT_EQ(r.Data.Blocks[0].Hosts.size(), 1u);
         EXPECT_EQ(r.Data.Blocks[0].Hosts[0].Address, "10.1.0.7");
         // What was read is written back as it was read.
         EXPECT_EQ(ParseInputsText(InputsFileText(r.Data, 2, ""), "").Data.Blocks[0].Hosts.size(), 1u);
       }},
      {"short and unquoted check lines are skipped",
       blocks + "[Checks]\r\n0\t\"\r\n1\r\n2\tplain\r\n",
       [](const InputsReadResult &r) {
         EXPECT_TRUE(r.Data.Checks.empty());
         EXPECT_TRUE(r.Dropped.empty());
       }},
      {"blocks that are no networks are left out, the internet block stays",
       "[Blocks]\r\n0\t10.1.2.3\t255.255.255.0\r\n1\t10.0.0.0\t255.0.0.0\r\n2\t0.0.0.0\t0.0.0.0\r\n"
       "3\t10.4.0.0\t255.255.255.0\r\n",
       [](const InputsReadResult &r) {
         ASSERT_EQ(r.Data.Blocks.size(), 2u);
         EXPECT_TRUE(r.Data.Blocks[0].IsInternet());
         EXPECT_EQ(r.Data.Blocks[1].Address, "10.4.0.0");
       }},
      {"text after the last line end and lines before the first header",
       "junk\r\n[Blocks]\r\n0\t10.1.0.0\t255.255.255.0",
       [](const InputsReadResult &r) { ASSERT_EQ(r.Data.Blocks.size(), 1u); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.check(ParseInputsText(c.text, home_));
  }
}

TEST_F(InputsFile, CheckPathsOutsideTheScriptsFolderAreDroppedWithTheirResults) {
  fs::create_symlink(dir_ + "/outside.js", home_ + "ScriptsTargets/JScript/link.js");
  const std::string text =
      "[Blocks]\r\n0\t10.1.0.0\t255.255.255.0\r\n[Checks]\r\n"
      "0\t\"" + dir_ + "/outside.js\"\r\n"
      "1\t\"{HomePath}ScriptsTargets/JScript/../../../outside.js\"\r\n"
      "2\t\"{HomePath}ScriptsTargets/JScript/ping check.js\"\r\n"
      "3\t\"{HomePath}ScriptsTargets/JScript/link.js\"\r\n"
      "4\t\"{HomePath}ScriptsTargets/JScript/missing.js\"\r\n"
      "5\t\"{HomePath}ScriptsTargets/top.js\"\r\n"
      "[Hosts]\r\n0\t0\t10.1.0.5\t\"\"\t1\t\"p\"\t1\t0\t\t1\t1\t0\t1\t1\t1\r\n";
  const InputsReadResult r = ParseInputsText(text, home_);
  ASSERT_EQ(r.Data.Checks.size(), 1u);
  EXPECT_EQ(r.Data.Checks[0], home_ + "ScriptsTargets/JScript/ping check.js");
  EXPECT_EQ(r.Dropped.size(), 5u);
  ASSERT_EQ(r.Data.Blocks[0].Hosts.size(), 1u);
  EXPECT_EQ(r.Data.Blocks[0].Hosts[0].CheckPassed, std::vector<uint8_t>{0});
}

// The check scripts shipped with the programs are offered beside the home
// folder's and named by their place in the home folder: such a path is kept
// while the home folder lacks the file, as the shipped file stands in.
TEST_F(InputsFile, ShippedCheckScriptsAreKeptByTheirPlaceInTheHomeFolder) {
  EXPECT_TRUE(IsCheckScriptPath(home_ + "ScriptsTargets/JScript/clock_check.js", home_));
  EXPECT_TRUE(IsCheckScriptPath(platform::paths::shippedFolder() + "ScriptsTargets/JScript/PING.js", home_));
  EXPECT_FALSE(IsCheckScriptPath(home_ + "ScriptsTargets/JScript/none.js", home_));
  // Shipped, but no check script.
  EXPECT_FALSE(IsCheckScriptPath(home_ + "ScriptsActions/JScript/log_condition.js", home_));
  EXPECT_FALSE(IsCheckScriptPath(home_ + "Demo/Demo.ktd", home_));
  const InputsReadResult r = ParseInputsText(
      "[Blocks]\r\n0\t10.1.0.0\t255.255.255.0\r\n[Checks]\r\n"
      "0\t\"{HomePath}ScriptsTargets/JScript/clock_check.js\"\r\n"
      "1\t\"{HomePath}ScriptsTargets/JScript/ping check.js\"\r\n",
      home_);
  EXPECT_EQ(r.Data.Checks, (std::vector<std::string>{home_ + "ScriptsTargets/JScript/clock_check.js",
                                                     home_ + "ScriptsTargets/JScript/ping check.js"}));
  EXPECT_TRUE(r.Dropped.empty());
}

TEST_F(InputsFile, OverLongAndMissingFiles) {
  const std::string path = dir_ + "/big.kti";
  std::string text = "[Blocks]\r\n0\t10.1.0.0\t255.255.255.0\r\n";
  text.resize(102401, ' ');
  std::ofstream(path, std::ios::binary) << text;
  InputsReadResult r;
  EXPECT_EQ(ReadInputsFile(path, home_, r), ReadStatus::TooLong);
  text.resize(102400);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  EXPECT_EQ(ReadInputsFile(path, home_, r), ReadStatus::Read);
  EXPECT_EQ(r.Data.Blocks.size(), 1u);
  EXPECT_EQ(ReadInputsFile(dir_ + "/none/x.kti", home_, r), ReadStatus::CannotOpen);
}

}  // namespace
}  // namespace newws
