#include "core/script_host.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <strings.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "core/app_state.h"
#include "core/targets.h"
#include "platform/registry.h"

namespace com = platform::com;
using com::Variant;

namespace {

// Every case gets its own KELTRANE_ROOT whose home folder holds
// ScriptsTargets/JScript.
class ScriptHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktsh.XXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
    home_ = root_ + "/home/";
    std::filesystem::create_directories(home_ + "ScriptsTargets/JScript");
    platform::registry::Key key;
    ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", key),
              platform::registry::Status::Success);
    ASSERT_EQ(key.writeString("HomePath", home_), platform::registry::Status::Success);
    ASSERT_EQ(ktcore::InitHomePath(), 0);
  }
  void TearDown() override {
    ktcore::state().homePath.clear();
    std::filesystem::remove_all(root_);
    unsetenv("KELTRANE_ROOT");
  }

  // Writes a script into ScriptsTargets/JScript and returns its full path.
  std::string writeScript(const std::string &name, const std::string &text) {
    std::string path = home_ + "ScriptsTargets/JScript/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // A check script whose TargetFunction returns `expression`.
  std::string returning(const std::string &expression) {
    return writeScript("check.js", "function TargetFunction(a1, a2, a3, a4, a5, a6) {\n  return " + expression +
                                       ";\n}\n");
  }

  int prime(const std::string &file, const char *language = "JScript", uint32_t timeoutMs = 2000) {
    return ktcore::ScriptPrime(file.c_str(), language, {"host1", "2000", "", "", "", ""}, timeoutMs, text_, context_);
  }

  std::string root_, home_;
  char text_[kScriptTextSize] = {};
  ScriptHostStruct context_;
  AllSampleValueStruct values_[kScriptValueSlots]{};

 public:
  ~ScriptHostTest() override { ktcore::ScriptRelease(context_); }
};

TEST(AllSampleValueStructLayout, BytesSitWhereTheRecordSays) {
  AllSampleValueStruct v{};
  v.Int64Value = 0x0102030405060708;
  v.DoubleValue = 1.5;
  v.Kind = 0xC0;
  unsigned char bytes[40];
  static_assert(sizeof v == sizeof bytes);
  std::memcpy(bytes, &v, sizeof bytes);
  const unsigned char expected[40] = {
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // offset 0: integer, little-endian
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F,  // offset 8: 1.5 as IEEE 754 double
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // offset 16: not used
      0xC0,                                            // offset 32: kind
      0, 0, 0, 0, 0, 0, 0};                            // offset 33: not used
  EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
}

TEST(ScriptHostFields, NumericFieldsAreTheFourteenCharactersThenBlanks) {
  const struct {
    const char *field;
    bool numeric;
  } cases[] = {{"12", true},    {"12 ", true},  {"12  ", true}, {"12x", false}, {"12 x", false},
               {"", true},      {"1e3", true},  {"-1.5", true}, {"+.5e-2", true}, {"1E3", false},
               {" 12", false},  {"abc", false}, {"1,5", false}, {"e", true}};
  for (const auto &c : cases) EXPECT_EQ(ktcore::IsNumericField(c.field), c.numeric) << '"' << c.field << '"';
}

TEST_F(ScriptHostTest, StringResultsFillOneSlotPerTabSeparatedField) {
  const struct {
    const char *script;  // the expression TargetFunction returns
    int fields;          // slots written
    double doubles[3];
    int64_t ints[3];
    uint8_t kinds[3];
    const char *text;
  } cases[] = {
      {"'1\\t2\\t3'", 3, {1, 2, 3}, {1, 2, 3}, {0xC0, 0xC0, 0xC0}, "1\t2\t3"},
      {"'12.5\\tup'", 2, {12.5, 0, 0}, {12, 0, 0}, {0xC0, 0x02, 0}, "12.5\tup"},
      {"'abc'", 1, {0, 0, 0}, {0, 0, 0}, {0x02, 0, 0}, "abc"},
      {"'1e3\\t12 \\t12x'", 3, {1000, 12, 0}, {1, 12, 0}, {0xC0, 0xC0, 0x02}, "1e3\t12 \t12x"},
      {"'5\\t'", 1, {5, 0, 0}, {5, 0, 0}, {0xC0, 0, 0}, "5\t"},  // a trailing tab opens no field
      {"'-7\\t\\t9'", 3, {-7, 0, 9}, {-7, 0, 9}, {0xC0, 0xC0, 0xC0}, "-7\t\t9"},
      {"'4\\r\\nnext'", 1, {0, 0, 0}, {0, 0, 0}, {0x02, 0, 0}, "4  next"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.script);
    ktcore::ScriptRelease(context_);
    ASSERT_EQ(prime(returning(c.script)), 0) << text_;
    AllSampleValueStruct values[kScriptValueSlots]{};
    ASSERT_EQ(ktcore::ScriptRun(context_, values, text_), 0) << text_;
    EXPECT_STREQ(text_, c.text);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(values[i].Kind, c.kinds[i]);
      EXPECT_EQ(values[i].DoubleValue, c.doubles[i]);
      EXPECT_EQ(values[i].Int64Value, c.ints[i]);
    }
    for (int i = c.fields; i < kScriptValueSlots; ++i) EXPECT_EQ(values[i].Kind, 0) << "slot " << i;
  }
}

TEST_F(ScriptHostTest, ElevenFieldsFillTenSlotsAndARunWritesOnlyWhatItFills) {
  ASSERT_EQ(prime(returning("'0\\t1\\t2\\t3\\t4\\t5\\t6\\t7\\t8\\t9\\t10'")), 0) << text_;
  ASSERT_EQ(ktcore::ScriptRun(context_, values_, text_), 0);
  for (int i = 0; i < kScriptValueSlots; ++i) {
    EXPECT_EQ(values_[i].Int64Value, i);
    EXPECT_EQ(values_[i].Kind, 0xC0);
  }
  ktcore::ScriptRelease(context_);
  ASSERT_EQ(prime(returning("'41'")), 0);
  ASSERT_EQ(ktcore::ScriptRun(context_, values_, text_), 0);
  EXPECT_EQ(values_[0].Int64Value, 41);
  EXPECT_EQ(values_[9].Int64Value, 9);  // left from the earlier run
}

TEST_F(ScriptHostTest, NumberAndArrayResultsConvert) {
  const struct {
    const char *script;
    int64_t ints[3];
    double doubles[3];
    uint8_t kinds[3];
    const char *text;
  } cases[] = {
      {"42", {42, 0, 0}, {42, 0, 0}, {0xC0, 0, 0}, "42"},
      {"12.5", {12, 0, 0}, {12.5, 0, 0}, {0xC0, 0, 0}, "12.5"},
      {"13.5", {14, 0, 0}, {13.5, 0, 0}, {0xC0, 0, 0}, "13.5"},
      {"3000000000", {3000000000, 0, 0}, {3e9, 0, 0}, {0xC0, 0, 0}, "3000000000"},
      {"-0.25", {0, 0, 0}, {-0.25, 0, 0}, {0xC0, 0, 0}, "-0.25"},
      {"1e300", {0, 0, 0}, {1e300, 0, 0}, {0x40, 0, 0}, "1E+300"},  // no 64-bit integer form
      {"[1, '2.5', 'x']", {1, 2, 0}, {1, 2.5, 0}, {0xC0, 0xC0, 0x02}, "1\t2.5\tx\t"},
      {"[7, [1], null]", {7, 0, 0}, {7, 0, 0}, {0xC0, 0x02, 0x02}, "7\t\t\t"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.script);
    ktcore::ScriptRelease(context_);
    ASSERT_EQ(prime(returning(c.script)), 0) << text_;
    AllSampleValueStruct values[kScriptValueSlots]{};
    ASSERT_EQ(ktcore::ScriptRun(context_, values, text_), 0) << text_;
    EXPECT_STREQ(text_, c.text);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(values[i].Kind, c.kinds[i]);
      EXPECT_EQ(values[i].Int64Value, c.ints[i]);
      EXPECT_EQ(values[i].DoubleValue, c.doubles[i]);
    }
  }
}

TEST_F(ScriptHostTest, ResultsWithoutValuesFail) {
  const struct {
    const char *script;
    const char *text;
  } cases[] = {
      {"''", "Error: Empty response."},
      {"true", "Return value of wrong type!"},
      {"new Date(2024, 0, 1)", "Return value of wrong type!"},
      {"undefined", "Return value of wrong type!"},
      {"null", "Return value of wrong type!"},
      {"({a: 1})", "Return value of wrong type!"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.script);
    ktcore::ScriptRelease(context_);
    ASSERT_EQ(prime(returning(c.script)), 0) << text_;
    AllSampleValueStruct values[kScriptValueSlots]{};
    EXPECT_EQ(ktcore::ScriptRun(context_, values, text_), 1);
    EXPECT_STREQ(text_, c.text);
    for (const auto &v : values) EXPECT_EQ(v.Kind, 0);
  }
}

TEST_F(ScriptHostTest, PrimingFailuresNameTheirStep) {
  // No engine: the first step fails, before the site exists.
  EXPECT_EQ(prime(returning("1"), "VBScript"), 1);
  EXPECT_STREQ(text_, "800401F3 ( Invalid class string) during 'Setting script language'");
  ktcore::ScriptRelease(context_);

  EXPECT_EQ(prime(home_ + "ScriptsTargets/JScript/none.js"), 1);
  EXPECT_EQ(std::string(text_), "Script Prime Error: Unable to locate file " + home_ + "ScriptsTargets/JScript/none.js");
  ktcore::ScriptRelease(context_);

  EXPECT_EQ(prime(writeScript("nofunction.js", "function Other() { return 1; }\n")), 1);
  EXPECT_STREQ(text_, "80020006 ( Unknown name.) () during 'Obtaining dispatch interface for TargetFunction'");
  ktcore::ScriptRelease(context_);

  EXPECT_EQ(prime(writeScript("throws.js", "var a = 1;\nnotDefined();\nfunction TargetFunction() {}\n")), 1);
  EXPECT_STREQ(text_,
               "80020101 (JScript runtime error [Line: 2] ReferenceError: identifier 'notDefined' undefined "
               "notDefined();) during 'Setting ParseScriptTest'");
}

TEST_F(ScriptHostTest, ASyntaxErrorGivesLineSourceTextAndDescription) {
  // Written on Windows: CR LF line ends read the same as LF.
  std::string file = writeScript("syntax.js", "function TargetFunction() {\r\n  var a = 1;\r\n  var b = (a + ;\r\n}\r\n");
  EXPECT_EQ(prime(file), 1);
  const std::string text = text_;
  EXPECT_EQ(text.rfind("80020101 (JScript compilation error [Line: 3] SyntaxError: ", 0), 0u) << text;
  EXPECT_NE(text.find("  var b = (a + ;) during 'Setting ParseScriptTest'"), std::string::npos) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(ScriptHostTest, ARunErrorCarriesTheSiteTextOnce) {
  ASSERT_EQ(prime(writeScript("runerror.js", "var n = 0;\nfunction TargetFunction() {\n  n++;\n"
                                             "  if (n == 1) return missing.value;\n  return 'ok ' + n;\n}\n")),
            0)
      << text_;
  EXPECT_EQ(ktcore::ScriptRun(context_, values_, text_), 1);
  EXPECT_STREQ(text_,
               "Error: 0x80020101 (JScript runtime error [Line: 4] ReferenceError: identifier 'missing' undefined "
               "  if (n == 1) return missing.value;)");
  EXPECT_EQ(context_.site->m_ErrorText, "");
  EXPECT_EQ(ktcore::ScriptRun(context_, values_, text_), 0);
  EXPECT_STREQ(text_, "ok 2");
}

TEST_F(ScriptHostTest, ALoopingScriptStopsAtItsTimeOut) {
  ASSERT_EQ(prime(writeScript("loop.js", "var n = 0;\nfunction TargetFunction() {\n  n++;\n"
                                         "  if (n == 1) { while (true) { try { for (;;) {} } catch (e) {} } }\n"
                                         "  return '7';\n}\n"),
                  "JScript", 300),
            0)
      << text_;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ktcore::ScriptRun(context_, values_, text_), 1);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_STREQ(text_, "Script has Timed Out");
  EXPECT_GE(took, std::chrono::milliseconds(300));
  EXPECT_LT(took, std::chrono::seconds(10));
  // The next round starts a new time-out.
  EXPECT_EQ(ktcore::ScriptRun(context_, values_, text_), 0);
  EXPECT_STREQ(text_, "7");
}

TEST_F(ScriptHostTest, AStopRequestFromAnotherThreadInterruptsARunWithoutTimeOut) {
  ASSERT_EQ(prime(returning("(function () { for (;;) {} })()"), "JScript", 0), 0) << text_;
  CActiveScriptSite *site = context_.site.get();
  std::thread stopper([site] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    site->RequestStop();
  });
  const auto start = std::chrono::steady_clock::now();
  const int result = ktcore::ScriptRun(context_, values_, text_);
  stopper.join();
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(text_, "Error: 0x80004004 ( Operation aborted) ()");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(ScriptHostTest, TestScriptPassRunsOnceWithTheHostAndReturnsSlotZero) {
  std::string file = writeScript(
      "pass.js", "function TargetFunction(a, b, c, d, e, f) {\n  return '42\\t' + a + '\\t' + b + '\\t[' + c + f + ']';\n}\n");
  char text[kScriptTextSize] = {};
  AllSampleValueStruct value{};
  char language[] = "JScript", host[] = "myhost";
  EXPECT_EQ(CTargets::TestScriptPass(file.data(), language, text, host, value), 0);
  EXPECT_STREQ(text, "42\tmyhost\t2000\t[]");
  EXPECT_EQ(value.Int64Value, 42);
  EXPECT_EQ(value.DoubleValue, 42.0);
  EXPECT_EQ(value.Kind, 0xC0);

  // A name without a folder is looked up in ScriptsTargets.
  std::string relative = "JScript/pass.js";
  value = AllSampleValueStruct{};
  EXPECT_EQ(CTargets::TestScriptPass(relative.data(), language, text, host, value), 0);
  EXPECT_EQ(value.Int64Value, 42);

  char vbscript[] = "VBScript";
  EXPECT_EQ(CTargets::TestScriptPass(file.data(), vbscript, text, host, value), 1);
  EXPECT_STREQ(text, "800401F3 ( Invalid class string) during 'Setting script language'");
}

TEST_F(ScriptHostTest, TestScriptBasicLoadsWithoutCallingTargetFunction) {
  std::string good = writeScript("basic.js", "var loaded = true;\nfunction TargetFunction() { for (;;) {} }\n");
  char text[kScriptTextSize] = "untouched";
  char language[] = "JScript";
  EXPECT_EQ(CTargets::TestScriptBasic(good.data(), language, text), 0);

  // Global code that never ends is stopped by the 2000 ms time-out.
  std::string looping = writeScript("looping.js", "for (;;) {}\nfunction TargetFunction() {}\n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CTargets::TestScriptBasic(looping.data(), language, text), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_STREQ(text, "80004004 ( Operation aborted) () during 'Setting ParseScriptTest'");
}

// A class the check script creates by program identifier.
class Probe : public com::Dispatch {
 public:
  com::HResult getIdOfName(std::string_view name, com::DispId &id) override {
    if (strcasecmp(std::string(name).c_str(), "Reading") != 0) return com::kDispEUnknownName;
    id = 1;
    return com::kSOk;
  }
  com::HResult invoke(com::DispId, com::InvokeKind kind, std::span<Variant> args, Variant *result) override {
    if (kind != com::InvokeKind::Method) return com::kDispEMemberNotFound;
    if (result) *result = Variant::fromString("17\t" + (args.empty() ? std::string() : args[0].toText().value_or("")));
    return com::kSOk;
  }
};

TEST_F(ScriptHostTest, ACheckScriptUsesAnObjectOfARegisteredClass) {
  com::registerClass("KtTest.Probe", [] { return std::make_shared<Probe>(); });
  ASSERT_EQ(prime(writeScript("probe.js", "function TargetFunction(host) {\n"
                                          "  var probe = new ActiveXObject('KtTest.Probe');\n"
                                          "  return probe.Reading(host);\n}\n")),
            0)
      << text_;
  ASSERT_EQ(ktcore::ScriptRun(context_, values_, text_), 0) << text_;
  EXPECT_STREQ(text_, "17\thost1");
  EXPECT_EQ(values_[0].Int64Value, 17);
  EXPECT_EQ(values_[1].Kind, 0x02);
  com::unregisterClass("KtTest.Probe");
}

}  // namespace

namespace {

// Runs `act` in a child process as another user (nobody, 65534): true when
// it returned true there.
bool asOtherUser(const std::function<bool()> &act) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(act() ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// A home folder others may write (1777): a script another user put there,
// or one in a folder of theirs, or in a folder others may write, is never
// run (a root service would run it as root); the target's text says which
// file and why. The user's own folders run the user's script.
TEST_F(ScriptHostTest, AScriptAnotherUserCouldHaveWrittenIsNotRun) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user (nobody)";
  ASSERT_EQ(chmod(root_.c_str(), 0711), 0);
  ASSERT_EQ(chmod((root_ + "/home").c_str(), 01777), 0);
  const std::string check = "function TargetFunction() { return 4242; }\n";
  ASSERT_TRUE(asOtherUser([&] {
    std::filesystem::create_directories(home_ + "Theirs");
    std::ofstream(home_ + "Theirs/clock_check.js") << check;
    std::ofstream(home_ + "clock_check.js") << check;
    return std::filesystem::exists(home_ + "clock_check.js");
  }));
  const std::string open = home_ + "ScriptsTargets/Open";
  std::filesystem::create_directories(open);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  std::ofstream(open + "/clock_check.js") << check;
  // The other user's link in the sticky home folder to a folder of the
  // user's own (0755) that holds a script: reached through their link, it is
  // not run (they choose what it names).
  const std::string mine = home_ + "ScriptsTargets/Mine";
  std::filesystem::create_directories(mine);
  ASSERT_EQ(chmod(mine.c_str(), 0755), 0);
  std::ofstream(mine + "/clock_check.js") << check;
  ASSERT_TRUE(asOtherUser([&] { return symlink(mine.c_str(), (home_ + "TheirLink").c_str()) == 0; }));

  struct Case {
    std::string file, why;
  } cases[] = {
      {home_ + "Theirs/clock_check.js", home_ + "Theirs belongs to user 65534, not to this program's user (0) or root: "
                                                "give it to this program's user (chown 0 " + home_ + "Theirs)"},
      {home_ + "clock_check.js", home_ + "clock_check.js belongs to user 65534, not to this program's user (0) or "
                                         "root: give it to this program's user (chown 0 " + home_ + "clock_check.js)"},
      {open + "/clock_check.js",
       open + " can be written by other users (mode 0777): take their right to write it away (chmod go-w " + open +
           ")"},
      {home_ + "TheirLink/clock_check.js",
       home_ + "TheirLink is a link of user 65534, not of this program's user (0) or root: remove the link (rm " +
           home_ + "TheirLink) and give the path of the folder itself"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(prime(c.file), 1) << c.file;
    EXPECT_EQ(std::string(text_), "Script Prime Error: the script is not run: " + c.why);
    ktcore::ScriptRelease(context_);
  }
  // The same script in the user's own folder runs.
  ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  EXPECT_EQ(prime(open + "/clock_check.js"), 0) << text_;
  ktcore::ScriptRelease(context_);
  EXPECT_EQ(prime(mine + "/clock_check.js"), 0) << text_;
}
