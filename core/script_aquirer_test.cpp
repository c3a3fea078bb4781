// The script aquirer with real JScript check scripts, real threads, maps and
// rings, and back-end actions whose "DoAction" scripts record their
// arguments through an object of a class the test registers.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <strings.h>

#include "core/aquirer_test_fixture.h"
#include "core/notification_struct.h"
#include "core/notifications.h"
#include "platform/com.h"
#include "platform/text.h"

namespace {

using namespace kttest;
namespace com = platform::com;
using com::Variant;

// Records every call's arguments as one tab-separated line in a file.
class Recorder : public com::Dispatch {
 public:
  explicit Recorder(std::string path) : path_(std::move(path)) {}
  com::HResult getIdOfName(std::string_view name, com::DispId &id) override {
    if (strcasecmp(std::string(name).c_str(), "Write") != 0) return com::kDispEUnknownName;
    id = 1;
    return com::kSOk;
  }
  com::HResult invoke(com::DispId, com::InvokeKind kind, std::span<Variant> args, Variant *result) override {
    if (kind != com::InvokeKind::Method) return com::kDispEMemberNotFound;
    std::ofstream out(path_, std::ios::app);
    for (size_t k = 0; k < args.size(); ++k) out << (k ? "\t" : "") << args[k].toText().value_or("?");
    out << "\n";
    if (result) *result = Variant();
    return com::kSOk;
  }

 private:
  std::string path_;
};

class ScriptAquirerTest : public AquirerFixture {
 protected:
  void SetUp() override {
    AquirerFixture::SetUp();
    ktcore::OverrideAquirerKind(2, nullptr);
    recordFile_ = root_ + "/actions.txt";
    std::string path = recordFile_;
    com::registerClass("KtTest.Recorder", [path] { return std::make_shared<Recorder>(path); });
  }
  void TearDown() override {
    AquirerFixture::TearDown();
    com::unregisterClass("KtTest.Recorder");
  }

  void writeFile(const std::string &folder, const std::string &name, const std::string &text) {
    (void)std::system(("mkdir -p '" + root_ + "/" + folder + "'").c_str());
    std::ofstream(root_ + "/" + folder + "/" + name) << text;
  }

  std::vector<std::string> recorded() {
    std::ifstream in(recordFile_);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  std::string info(int32_t targetId) { return globalSlot(CTargets::TargetIDtoSeq(targetId)).InfoText; }

  std::string recordFile_;
  platform::clock::TestClock clock_;  // outlives TearDown's uninstall
};

// A DoAction that writes its ten arguments and returns a text.
const char *kRecordingAction =
    "function DoAction(a, b, c, d, e, f, g, h, i, j) {\n"
    "  new ActiveXObject('KtTest.Recorder').Write(a, b, c, d, e, f, g, h, i, j);\n"
    "  return 'done ' + a;\n}\n";

TEST_F(ScriptAquirerTest, EachTargetReadsItsSlotAndPlaceholdersAreWholeArguments) {
  writeFile("ScriptsTargets", "check.js",
            "var rounds = 0;\n"
            "function TargetFunction(host, timeout, inner, a4, a5, a6) {\n"
            "  rounds++;\n"
            "  return '7\\t' + timeout + '\\t' + (host == '127.0.0.1' ? 1 : 0) + '\\t' +\n"
            "         (inner == 'x<host>' ? 1 : 0) + '\\t' + rounds;\n}\n");
  writeScriptAquirer(3, {{.id = 31, .refresh = 100}, {.id = 32}, {.id = 33}, {.id = 34}, {.id = 35}, {.id = 36}, {.id = 37}},
                     {0, 1, 2, 3, 4, 12, 1}, {.args = {"<HOST>", "<Timeout>", "x<host>"}, .timeout = 1500});
  join();
  CTargets::SignalThreadStart(3, 0);
  ASSERT_TRUE(eventually([&] { return newest(31) == 7 && newest(35) >= 3; })) << info(31);
  EXPECT_EQ(newest(32), 1500);
  EXPECT_EQ(newest(37), 1500);  // two targets on one slot
  EXPECT_EQ(newest(33), 1);
  EXPECT_EQ(newest(34), 1);
  EXPECT_EQ(newest(36), -1);  // slot 12: never a sample
  EXPECT_EQ(info(36), "Starting");
  EXPECT_EQ(info(31).rfind("7\t1500\t1\t1\t", 0), 0u) << info(31);
  EXPECT_EQ(info(31).substr(info(31).size() - 4, 2), " <") << info(31);
  // Polled at its refresh rate (100 ms): rounds keep coming.
  int64_t rounds = newest(35);
  EXPECT_TRUE(eventually([&] { return newest(35) >= rounds + 3; }));
  CTargets::SignalThreadStop(3);
  ASSERT_TRUE(eventually([&] { return stopped(3); }));
  EXPECT_TRUE(log_->waitFor("Exiting Scripting for Aquirer 3"));
}

TEST_F(ScriptAquirerTest, ArraysFillSlotsAndAFieldNoLongerReturnedHasNoValue) {
  writeFile("ScriptsTargets", "check.js",
            "var n = 0;\n"
            "function TargetFunction() { n++; return n < 3 ? [3, 4, 'x'] : [5]; }\n");
  writeScriptAquirer(4, {{.id = 41, .refresh = 100}, {.id = 42, .role = 1, .title = "second", .warning = 80, .critical = 90}},
                     {0, 1}, {});
  join();
  CTargets::SignalThreadStart(4, 0);
  ASSERT_TRUE(eventually([&] { return newest(41) == 5; }));
  // Slot 1 was 4 in the first rounds; once the script stops returning it,
  // the alarm target gets no value (Warning), not the old 4 (OK).
  EXPECT_TRUE(log_->waitFor("Target 'second' on host '127.0.0.1' status changed from 'OK' to 'Warning'"));
  EXPECT_TRUE(eventually([&] { return info(42) == "5\t <UNDEF>"; })) << info(42);
  EXPECT_EQ(newest(42), kConditionWarning);
}

// A script whose text is longer than a target's status text (1023 bytes):
// the text is cut at a character boundary wherever the limit falls in a
// three-byte character (one script per byte of it), and the value after it
// is dropped whole.
TEST_F(ScriptAquirerTest, ALongMultibyteTextIsStoredAsWholeCharacters) {
  constexpr int kScripts = 3;
  const std::string euro = "\xE2\x82\xAC";
  for (int k = 0; k < kScripts; ++k) {
    const std::string file = "long" + std::to_string(k) + ".js";
    writeFile("ScriptsTargets", file,
              "function TargetFunction() {\n"
              "  var s = '1234567\\t' + 'xx'.substr(0, " + std::to_string(k) + ");\n"
              "  while (s.length < 1500) s += '\\u20AC';\n"
              "  return s;\n}\n");
    writeScriptAquirer(6 + k, {{.id = 60 + k, .refresh = 100}}, {0}, {.file = file});
  }
  join();
  for (int k = 0; k < kScripts; ++k) CTargets::SignalThreadStart(6 + k, 0);
  for (int k = 0; k < kScripts; ++k) {
    SCOPED_TRACE("script " + std::to_string(k));
    ASSERT_TRUE(eventually([&] { return newest(60 + k) == 1234567; })) << info(60 + k);
    const std::string text = info(60 + k);
    EXPECT_EQ(text.rfind("1234567\t" + std::string(static_cast<size_t>(k), 'x') + euro, 0), 0u);
    EXPECT_TRUE(platform::text::validUtf8(text)) << "..." << text.substr(text.size() - std::min<size_t>(text.size(), 12));
    EXPECT_GT(text.size(), 1020u);
    EXPECT_LE(text.size(), 1023u);
  }
  for (int k = 0; k < kScripts; ++k) CTargets::SignalThreadStop(6 + k);
  for (int k = 0; k < kScripts; ++k) ASSERT_TRUE(eventually([&] { return stopped(6 + k); }));
}

TEST_F(ScriptAquirerTest, ATimedOutRoundIsAFailureAndTheNextRoundRuns) {
  writeFile("ScriptsTargets", "check.js",
            "var n = 0;\n"
            "function TargetFunction() { n++; if (n == 2) { for (;;) {} } return '1'; }\n");
  writeScriptAquirer(5, {{.id = 51, .role = 1, .refresh = 100, .title = "slow", .warning = 80, .critical = 90}}, {0},
                     {.timeout = 300});
  join();
  CTargets::SignalThreadStart(5, 0);
  EXPECT_TRUE(log_->waitFor(
      "Target 'slow' on host '127.0.0.1' status changed from 'OK' to 'Failure', info 'Script has Timed Out', TargetID {51}"));
  EXPECT_TRUE(log_->waitFor("Target 'slow' on host '127.0.0.1' status changed from 'Failure' to 'OK', info '1 <1>'"));
  EXPECT_TRUE(running(5));
}

TEST_F(ScriptAquirerTest, ASyntaxErrorEndsTheAquirerWithLineSourceAndDescription) {
  writeFile("ScriptsTargets", "check.js", "function TargetFunction() {\n  return 1 +* 2;\n}\n");
  writeScriptAquirer(6, {{.id = 61, .role = 1, .title = "bad"}}, {0}, {});
  join();
  CTargets::SignalThreadStart(6, 0);
  ASSERT_TRUE(log_->waitFor("AquirerProcScript, Aquirer 6 failed: "));
  std::vector<std::string> lines = log_->matching("AquirerProcScript, Aquirer 6 failed: ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[Line: 2]"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("return 1 +* 2;"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("SyntaxError"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("during 'Setting ParseScriptTest'"), std::string::npos) << lines[0];
  EXPECT_TRUE(eventually([&] { return stopped(6); }));
  // One alarm line for the start that cannot poll: its target's "Stopped"
  // with why, no "Starting" before it.
  const std::string changed = "Target 'bad' on host '127.0.0.1' status changed from ";
  EXPECT_TRUE(log_->waitFor(changed));
  const std::vector<std::string> changes = log_->matching(changed);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_NE(changes[0].find(" to 'Stopped', info '"), std::string::npos) << changes[0];
  EXPECT_NE(changes[0].find("SyntaxError"), std::string::npos) << changes[0];
}

TEST_F(ScriptAquirerTest, AStopInterruptsARunningScriptAndAReloadWithoutTheFileEnds) {
  writeFile("ScriptsTargets", "check.js",
            "var n = 0;\nfunction TargetFunction() { n++; if (n >= 3) { for (;;) {} } return '2'; }\n");
  writeScriptAquirer(7, {{.id = 71, .refresh = 100}}, {0}, {.timeout = 0});
  join();
  CTargets::SignalThreadStart(7, 0);
  ASSERT_TRUE(eventually([&] { return newest(71) == 2; }));
  usleep(300000);  // the third round loops with no time-out
  CTargets::SignalThreadStop(7);
  EXPECT_TRUE(eventually([&] { return stopped(7); }, 5000));

  writeFile("ScriptsTargets", "probe.js",
            "function TargetFunction(host) { return new ActiveXObject('KtTest.Recorder').Write(host) === undefined ? '9' : '0'; }\n");
  writeScriptAquirer(8, {{.id = 81, .role = 1, .refresh = 100, .title = "probe", .warning = 80, .critical = 90}}, {0},
                     {.file = "probe.js", .args = {"<host>"}});
  CTargets::SignalThreadStart(8, 0);
  ASSERT_TRUE(eventually([&] { return info(81).rfind("9 <9>", 0) == 0; })) << info(81);
  EXPECT_EQ(recorded().front(), "127.0.0.1");  // the object worked, with the host as argument
  std::remove((root_ + "/ScriptsTargets/probe.js").c_str());
  CTargets::SignalThreadReload(8);
  EXPECT_TRUE(log_->waitFor("AquirerProcScript, Priming failed during Reload, Aquirer quiting, error info (Script Prime "
                            "Error: Unable to locate file probe.js), Aquirer 8"));
  EXPECT_TRUE(log_->waitFor("Target 'probe' on host '127.0.0.1' status changed from 'OK' to 'Stopped'"));
  EXPECT_TRUE(eventually([&] { return stopped(8); }));
}

TEST_F(ScriptAquirerTest, AConditionChangeRunsTheAttachedActionOnceWithItsTenArguments) {
  writeFile("ScriptsTargets", "check.js", "var n = 0;\nfunction TargetFunction() { n++; return n < 3 ? '10' : '95'; }\n");
  writeFile("ScriptsActions", "record.js", kRecordingAction);
  writeAction(9, "record.js", 1, 180);
  {
    reg::Key key;
    reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Notifications", key);
    key.writeString("Notification9Language", "JScript");
    key.writeString("Notification9Extras", "page ops");
    key.writeString("Notification9OnHost", "<local>");
  }
  writeScriptAquirer(
      9, {{.id = 91, .role = 1, .refresh = 100, .title = "disk", .warning = 80, .critical = 90, .actions = {{9, 1, 1}}}},
      {0}, {});
  join();
  CTargets::SignalThreadStart(9, 0);
  // Starting -> OK runs it once; OK -> Critical (first attempt) once more.
  ASSERT_TRUE(eventually([&] { return recorded().size() >= 2; })) << recorded().size();
  EXPECT_TRUE(log_->waitFor("Notification Result: done disk"));
  CTargets::SignalThreadStop(9);
  ASSERT_TRUE(eventually([&] { return stopped(9); }));
  std::vector<std::string> lines = recorded();
  ASSERT_EQ(lines.size(), 2u);
  // title, host, target id, condition, previous, extras, count, host test,
  // host state (-4: no wait asked), host changed.
  EXPECT_EQ(lines[0], "disk\t127.0.0.1\t91\t0\t4\tpage ops\t0\t0\t-4\t0");
  EXPECT_EQ(lines[1], "disk\t127.0.0.1\t91\t1\t0\tpage ops\t1\t0\t-4\t0");
  EXPECT_TRUE(log_->waitFor("Starting Notification Script for Target 'disk' on host '127.0.0.1', status 'Critical'"));
}

// The attempt and re-notify rules with the real action thread, under a test
// clock: a run per rule, none between.
TEST_F(ScriptAquirerTest, ReNotifyAndAttemptRulesRunTheScriptUnderATestClock) {
  platform::clock::TestClock &clock = clock_;
  platform::clock::install(&clock);
  writeFile("ScriptsActions", "record.js", kRecordingAction);
  join();
  int seq = CTargets::FindNextTargetSeqID();
  {
    std::lock_guard lock(ktcore::state().mapLock);
    GlobalMapSlot *g = ktcore::maps::globalSlot(seq);
    ktcore::maps::setSlotTarget(seq, 77);
    g->AquirerId = 1;
  }
  CTargets::AddTargetToHistoryList(seq);
  CTargets::PushValueV2(intSample(kConditionStarting), seq);
  ktcore::ActionStoreStruct actions;
  actions.Actions.resize(1);
  actions.Actions[0] = {.ActionId = 3, .File = "record.js", .Language = "JScript", .OnAttempt = 2, .ReNotifyMins = 10,
                        .Enabled = 1};
  size_t expected = 0;
  auto eval = [&](uint64_t v, bool runs, bool first = false) {
    clock.advanceMs(1);
    CTargets::HandleAlarm(first, "fan", seq, intSample(v), "h1", intSample(80), intSample(90), '>', "i", false, actions,
                          7, false, 0, 0, kConditionEvaluate);
    if (runs) ++expected;
    EXPECT_TRUE(eventually([&] { return recorded().size() == expected; }, 5000)) << v;
  };
  eval(10, true, true);  // Starting -> OK
  eval(95, false);       // attempt 1
  eval(95, true);        // attempt 2
  eval(95, false);
  clock.advanceMs(9 * 60000);
  eval(95, false);
  clock.advanceMs(60000);
  eval(95, true);  // 10 minutes after the last run
  eval(10, true);  // back to OK
  EXPECT_TRUE(eventually([&] { return log_->count("Notification Result: done fan") == static_cast<int>(expected); }));
  EXPECT_EQ(recorded().size(), expected);
}

TEST_F(ScriptAquirerTest, ActionRunsLocallyAndTheirFailures) {
  writeFile("ScriptsActions", "record.js", kRecordingAction);
  writeFile("ScriptsActions", "empty.js", "function DoAction() {}\n");
  writeFile("ScriptsActions", "slow.js", "function DoAction() { for (;;) {} }\n");
  join();
  char text[1024] = "unchanged";
  ASSERT_EQ(CTargets::TestNotification("record.js", "JScript", "t", 5, "h", 1, 0, text, "", 3, "", 1, 7, true, -3,
                                       true),
            0);
  EXPECT_STREQ(text, "done t");
  ASSERT_EQ(recorded().size(), 1u);
  EXPECT_EQ(recorded().back(), "t\th\t5\t1\t0\t\t3\t1\t-3\t1");
  EXPECT_EQ(CTargets::TestNotification("empty.js", "JScript", "t", 5, "h", 1, 0, text, "", 3, "<LOCAL>", 1, 7, false,
                                       -4, false),
            0);
  EXPECT_STREQ(text, "Empty Response");
  std::strcpy(text, "unchanged");
  EXPECT_EQ(CTargets::TestNotification("missing.js", "JScript", "t", 5, "h", 1, 0, text, "", 3, "", 1, 7, false, -4,
                                       false),
            1);
  EXPECT_STREQ(text, "unchanged");
  EXPECT_EQ(CTargets::TestNotification("record.js", "VBScript", "t", 5, "h", 1, 0, text, "", 3, "", 1, 7, false, -4,
                                       false),
            1);
  EXPECT_NE(std::string(text).find("during 'ID for Script Language'"), std::string::npos) << text;
  EXPECT_EQ(ktcore::RunActionScript("slow.js", "JScript", "t", 5, "h", 1, 0, text, "", 3, false, -4, false, 300), 1);
  EXPECT_NE(std::string(text).find("during 'Executing Function'"), std::string::npos) << text;
}

// A host object whose Sleep waits as a long call does (through
// com::sleepOrStop); `sleeping` is set once a call waits.
std::atomic<bool> g_sleeping{false};
class Sleeper : public com::Dispatch {
 public:
  com::HResult getIdOfName(std::string_view name, com::DispId &id) override {
    if (strcasecmp(std::string(name).c_str(), "Sleep") != 0) return com::kDispEUnknownName;
    id = 1;
    return com::kSOk;
  }
  com::HResult invoke(com::DispId, com::InvokeKind kind, std::span<Variant> args, Variant *result) override {
    if (kind != com::InvokeKind::Method || args.empty()) return com::kDispEMemberNotFound;
    g_sleeping = true;
    com::sleepOrStop(static_cast<uint32_t>(std::stoul(args[0].toText().value_or("0"))));
    if (result) *result = Variant();
    return com::kSOk;
  }
};

// An orderly stop while the check script is in a two-minute call of a host
// object: the call ends at once, the aquirer stops within the stop's time,
// and no aquirer is left behind.
TEST_F(ScriptAquirerTest, AnOrderlyStopEndsAScriptInALongCall) {
  com::registerClass("KtTest.Sleeper", [] { return std::make_shared<Sleeper>(); });
  writeFile("ScriptsTargets", "slow.js",
            "function TargetFunction() { new ActiveXObject('KtTest.Sleeper').Sleep(120000); return '1'; }\n");
  writeScriptAquirer(6, {{.id = 61, .refresh = 5000}}, {0}, {.file = "slow.js", .timeout = 100000});
  join();
  g_sleeping = false;
  CTargets::SignalThreadStart(6, 0);
  ASSERT_TRUE(eventually([&] { return g_sleeping.load(); }));
  const auto from = std::chrono::steady_clock::now();
  CTargets::StopAllThreads(0);
  const auto took = std::chrono::steady_clock::now() - from;
  EXPECT_TRUE(stopped(6));
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_EQ(log_->count("StopAllAquirers failed to stop all Aquirers"), 0);
  com::unregisterClass("KtTest.Sleeper");
}

// The script's time-out (Script Timeout, here 500 ms) ends its host
// object's call as well: a two-minute sleep ends at it, the round fails
// with "Script has Timed Out" and the next round comes on time. The engine
// alone would have waited the sleep out.
TEST_F(ScriptAquirerTest, TheScriptTimeOutEndsAHostCall) {
  com::registerClass("KtTest.Sleeper", [] { return std::make_shared<Sleeper>(); });
  writeFile("ScriptsTargets", "slow.js",
            "function TargetFunction() { new ActiveXObject('KtTest.Sleeper').Sleep(120000); return '1'; }\n");
  writeScriptAquirer(6, {{.id = 61, .refresh = 1000}}, {0}, {.file = "slow.js", .timeout = 500});
  join();
  g_sleeping = false;
  const auto from = std::chrono::steady_clock::now();
  CTargets::SignalThreadStart(6, 0);
  ASSERT_TRUE(eventually([&] { return g_sleeping.load(); }));
  std::string info;
  EXPECT_TRUE(eventually(
      [&] {
        const int seq = CTargets::TargetIDtoSeq(61);
        info = seq == -1 ? "" : globalSlot(seq).InfoText;
        return info.find("Script has Timed Out") != std::string::npos;
      },
      20000))
      << info;
  EXPECT_LT(std::chrono::steady_clock::now() - from, std::chrono::seconds(20));
  // The next round's call comes and ends alike.
  g_sleeping = false;
  EXPECT_TRUE(eventually([&] { return g_sleeping.load(); }, 10000));
  EXPECT_EQ(log_->count(" is stuck: its round began at "), 0);
  CTargets::SignalThreadStop(6);
  EXPECT_TRUE(eventually([&] { return stopped(6); }));
  com::unregisterClass("KtTest.Sleeper");
}

}  // namespace
