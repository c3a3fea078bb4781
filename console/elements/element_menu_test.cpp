#include "console/elements/element_menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "console/config/aquirer_lists.h"
#include "console/config/config_test_fixture.h"
#include "console/config/graph_store.h"
#include "console/config/target_record.h"
#include "tests/fake_target_states.h"
#include "tests/test_root.h"

namespace {

using ::testing::ElementsAre;
using config::ElementRect;
using config::testing::Recorded;
using elements::ElementMenuEntry;
using elements::Point;
using Calls = std::vector<std::string>;

// The windows the element operations reach: nothing shown but the calls.
class QuietWindows : public elements::ElementWindows {
 public:
  Calls calls;
  bool editorOpen = false;
  Point ScrollPosition() override { return {0, 0}; }
  Point ScreenToClient(Point p) override { return p; }
  Point CursorPosition() override { return {0, 0}; }
  void InvalidateRect(uint32_t w, const ElementRect &) override { calls.push_back("invalidate " + std::to_string(w)); }
  int32_t FocusedElement() override { return -1; }
  void SetFocusedElement(int32_t e) override { calls.push_back("focus " + std::to_string(e)); }
  void RecordElementStep(int32_t e) override { calls.push_back("undo " + std::to_string(e)); }
  void DeselectElement(int32_t e) override { calls.push_back("deselect " + std::to_string(e)); }
  void GrowPageToInclude(CWorkspace *, const ElementRect &) override {}
  void SideBarSelectionChanged(int32_t e) override { calls.push_back("sidebar selected " + std::to_string(e)); }
  void SideBarElementDeleted(int32_t e) override { calls.push_back("sidebar deleted " + std::to_string(e)); }
  elements::AlarmQuestionAnswer AskQuestion(const std::string &, const std::string &, const std::string &) override {
    calls.push_back("ask alarms");
    return {};
  }
  void OpenTextEditor(const elements::TextEditorRequest &r) override {
    editorOpen = true;
    calls.push_back("editor " + std::to_string(r.Element));
  }
  bool TextEditorOpen() override { return editorOpen; }
  int32_t TextEditorElement() override { return -1; }
  void CloseTextEditor() override {
    editorOpen = false;
    calls.push_back("editor closed");
  }
  void MoveTextEditor(const ElementRect &) override {}
  void TextEditorSelection(int32_t &start, int32_t &end) override { start = end = 0; }
  bool GraphShowsTarget(int32_t, int32_t) override { return false; }
  void RebuildGraphTargets(int32_t) override {}
  void MoveGraphWindow(int32_t, const ElementRect &) override {}
  void TargetRemoved(int32_t t) override { calls.push_back("target removed " + std::to_string(t)); }
};

class RecordingHost : public elements::ElementMenuHost {
 public:
  Calls calls;
  bool answer = true;
  void PostSelectItem(int32_t e) override { calls.push_back("select item " + std::to_string(e)); }
  void ScrollToItem(int32_t e) override { calls.push_back("scroll to " + std::to_string(e)); }
  void PostFocusElement(int32_t e) override { calls.push_back("focus element " + std::to_string(e)); }
  void InvalidateCanvas() override { calls.push_back("invalidate canvas"); }
  void ShowProperties() override { calls.push_back("properties"); }
  void OpenToolForElement(int32_t tool, int32_t e) override {
    calls.push_back("tool " + std::to_string(tool) + " " + std::to_string(e));
  }
  void TargetListChanged(int32_t t) override { calls.push_back("target list changed " + std::to_string(t)); }
  void RunTrackerWizard(const std::string &host, int32_t w, int32_t e) override {
    calls.push_back("tracker wizard " + host + " " + std::to_string(w) + " " + std::to_string(e));
  }
  void RunAddAlarmWizard(const std::string &host, int32_t w) override {
    calls.push_back("alarm wizard " + host + " " + std::to_string(w));
  }
  bool Confirm(const std::string &name, const std::string &text) override {
    calls.push_back("confirm " + name + ": " + text);
    return answer;
  }
  void TextEditorCommand(int32_t c) override { calls.push_back("editor command " + std::to_string(c)); }
  void UptimeReset(int32_t t) override { calls.push_back("uptime reset " + std::to_string(t)); }
  void ProgramStarted(pid_t pid) override { started.push_back(pid); }
  std::vector<pid_t> started;
};

constexpr uint32_t kCanvasWindow = 41;
constexpr int32_t kWorkspace = 2;

class ElementMenuTest : public config::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    config::WorkspaceEntry shown;
    shown.Number = kWorkspace;
    model_.Workspaces.Entries.push_back(shown);
    model_.Workspaces.ShownNumber = kWorkspace;
    model_.Workspaces.ShownCanvasWindow = kCanvasWindow;
    ops_.InstallElementTableHooks();
    config::InstallElementStoreHooks(model_.Elements);
  }

  int32_t add(uint8_t kind, const char *ip = nullptr, const char *fqdn = nullptr, const char *mask = nullptr,
              int32_t shape = 0) {
    config::NewElementTexts texts;
    texts.IP = ip;
    texts.FQDN = fqdn;
    texts.Mask = mask;
    config::ElementDefaults d;
    d.Workspace = kWorkspace;
    const int32_t i = model_.Elements.AddElement(kind, {10, 10, 50, 50}, texts, shape, d);
    model_.Elements.CommitElement(i, 1);
    return i;
  }
  config::ElementSlot &slot(int32_t i) { return *model_.Elements.Slot(i); }

  // An alarm target on `host` with the given action entries, in the store.
  void storeAlarm(int32_t id, int32_t aquirer, const char *host, std::vector<config::TargetNotificationEntry> actions) {
    config::TargetRecord r;
    r.MasterId = -1;
    r.Workspace = kWorkspace;
    r.Role = elements::kRoleAlarm;
    r.AquirerId = aquirer;
    config::SetText(r.Host, host);
    r.Actions = std::move(actions);
    ASSERT_EQ(config::WriteTargetRecord(id, r), platform::registry::Status::Success);
    ASSERT_TRUE(config::AddTargetToThread(aquirer, id));
  }
  // Loads the stored targets and attaches them to the devices.
  void loadTargets() {
    config::LoadTargetTable(model_.Targets);
    for (int32_t i = 0; i < model_.Elements.UsedBound(); ++i) {
      if (slot(i).Type == config::kElementDevice) ops_.BuildDeviceRuntime(i);
    }
    fake.log.clear();
  }

  std::vector<ElementMenuEntry> menu(int32_t element) { return elements::ElementMenuEntries(model_, element, ctx_); }
  // "Text" for an enabled entry, "Text (gray)" for a grayed one, "[x]"/"[ ]"
  // after a checkable one, "--" for a separator.
  static std::vector<std::string> shown(const std::vector<ElementMenuEntry> &entries) {
    std::vector<std::string> out;
    for (const ElementMenuEntry &e : entries) {
      if (e.IsSeparator()) {
        out.push_back("--");
        continue;
      }
      std::string s = e.Text;
      if (!e.Enabled) s += " (gray)";
      if (e.Checkable) s += e.Checked ? " [x]" : " [ ]";
      out.push_back(s);
    }
    return out;
  }
  bool enabled(int32_t element, int32_t command) {
    for (const ElementMenuEntry &e : menu(element)) {
      if (e.Command == command) return e.Enabled;
    }
    ADD_FAILURE() << "no entry " << command;
    return false;
  }
  void run(int32_t element, int32_t command) {
    elements::RunElementMenuCommand(model_, ops_, host_, element, command, ctx_.Shortcuts);
  }

  config::ConsoleModel model_;
  QuietWindows windows_;
  kttest::FakeTargetStates states_;
  elements::ElementOps ops_{model_, windows_, states_};
  RecordingHost host_;
  elements::ElementMenuContext ctx_;
};

TEST_F(ElementMenuTest, EntriesByKindWithTheirGrayingAndChecks) {
  const int32_t bareLine = add(config::kElementLine, "10.0.0.0");
  const int32_t network = add(config::kElementLine, "10.0.0.0", nullptr, "255.0.0.0");
  const int32_t cloud = add(config::kElementCloud);
  const int32_t text = add(config::kElementText);
  slot(text).SubType = 1 | 4;  // left, border
  const int32_t bare = add(config::kElementDevice);
  const int32_t host = add(config::kElementDevice, nullptr, "db.example");
  storeAlarm(1, 5, "db.example", {{0, 1, 1}});
  loadTargets();
  slot(host).Tracker = std::make_unique<config::TrackerBinding>();
  // The device without address still follows an attached alarm.
  slot(bare).Runtime->TargetIds = {1};

  const std::vector<std::string> common = {"Toggle Select", "--"};
  const std::vector<std::string> tail = {"Delete", "Properties"};
  auto with = [&](std::vector<std::string> middle) {
    std::vector<std::string> all = common;
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  ctx_.Shortcuts = {{"Web", "/usr/bin/true", "<IP>"}, {"Shell", "/usr/bin/true", ""}};
  const struct Case {
    int32_t element;
    std::vector<std::string> want;
  } cases[] = {
      {bareLine, with({})},
      {network, with({"Scan Network", "--"})},
      {cloud, with({})},
      {text, with({"&Copy Text (gray)", "Cut Text (gray)", "Paste Text (gray)", "Select All Text (gray)", "--",
                   "Align Left [x]", "Align Right [ ]", "Align Center [ ]", "Border [x]", "--"})},
      {bare, with({"Web (gray)", "Shell (gray)", "--", "Add Tracker (gray)", "Edit Tracker (gray)",
                   "Delete Tracker (gray)", "--", "Add Alarm (gray)", "Add Energizer (gray)",
                   "Check All Alarms Now", "Enable All Actions (gray)", "Disable All Actions", "Reset State Counters", "--", "Ping (gray)",
                   "Trace Route (gray)", "SNMP Browse (gray)", "--"})},
      {host, with({"Web", "Shell", "--", "Add Tracker (gray)", "Edit Tracker", "Delete Tracker", "--", "Add Alarm",
                   "Add Energizer", "Check All Alarms Now", "Enable All Actions (gray)", "Disable All Actions",
                   "Reset State Counters", "--", "Ping", "Trace Route", "SNMP Browse", "--"})},
  };
  for (const Case &c : cases) EXPECT_EQ(shown(menu(c.element)), c.want) << "element " << c.element;

  // The side bar's menu has Goto; a user who may not edit gets the E entries grayed.
  ctx_.GotoFlag = true;
  ctx_.EditAllowed = false;
  EXPECT_EQ(shown(menu(cloud)), (std::vector<std::string>{"Toggle Select (gray)", "Goto", "--", "Delete (gray)",
                                                          "Properties"}));
  EXPECT_EQ(shown(menu(host)),
            (std::vector<std::string>{"Toggle Select (gray)", "Goto", "--", "Web", "Shell", "--",
                                      "Add Tracker (gray)", "Edit Tracker (gray)", "Delete Tracker (gray)", "--",
                                      "Add Alarm (gray)", "Add Energizer (gray)", "Check All Alarms Now",
                                      "Enable All Actions (gray)",
                                      "Disable All Actions (gray)", "Reset State Counters (gray)", "--", "Ping",
                                      "Trace Route", "SNMP Browse", "--", "Delete (gray)", "Properties"}));

  // Without shortcuts, one grayed placeholder; an open editor with a
  // selection and text on the clipboard enables the text commands; an
  // alignment of 3 checks none.
  ctx_ = {};
  ctx_.TextEditorOpen = true;
  ctx_.TextSelectionStart = 2;
  ctx_.TextSelectionEnd = 6;
  ctx_.ClipboardHasText = true;
  slot(text).SubType = 3;
  EXPECT_EQ(shown(menu(text)), with({"&Copy Text", "Cut Text", "Paste Text", "Select All Text", "--",
                                     "Align Left [ ]", "Align Right [ ]", "Align Center [ ]", "Border [ ]", "--"}));
  const std::vector<ElementMenuEntry> device = menu(bare);
  EXPECT_EQ(device[2], (ElementMenuEntry{"<No Shortcuts Found>", elements::kCmdShortcutFirst, false, false, false, -1}));
  EXPECT_EQ(device[3].Command, 0);
  EXPECT_TRUE(menu(99).empty());
  EXPECT_TRUE(menu(-1).empty());
}

TEST_F(ElementMenuTest, EnableAndDisableAllActionsWriteOnlyChangedTargets) {
  const int32_t dev = add(config::kElementDevice, "10.1.1.1");
  storeAlarm(1, 7, "10.1.1.1", {{3, 0, 1}});
  storeAlarm(2, 7, "10.1.1.1", {{4, 1, 1}});
  storeAlarm(3, 8, "10.1.1.1", {{3, 0, 1}});
  loadTargets();
  EXPECT_FALSE(enabled(dev, elements::kCmdEnableAllActions));
  EXPECT_TRUE(enabled(dev, elements::kCmdDisableAllActions));

  run(dev, elements::kCmdDisableAllActions);
  for (int32_t id : {1, 2, 3}) {
    int32_t i = -1;
    ASSERT_TRUE(config::TargetIdToIndex(model_.Targets, id, i));
    EXPECT_EQ(model_.Targets.Records[size_t(i)].Actions[0].Enabled, 0) << id;
  }
  // Stored: 8 bytes an entry, the enabled byte at offset 5.
  EXPECT_EQ(Raw("Target2Notifications"), (std::vector<uint8_t>{4, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_THAT(host_.calls,
              ElementsAre("target list changed 1", "target list changed 2", "target list changed 3"));
  EXPECT_EQ(fake.log, (std::vector<Recorded>{{"dirty", 1, 0},
                                             {"dirty", 2, 0},
                                             {"dirty", 3, 0},
                                             {"reload", 7, 0},
                                             {"reload", 8, 0}}));
  EXPECT_TRUE(enabled(dev, elements::kCmdEnableAllActions));
  EXPECT_FALSE(enabled(dev, elements::kCmdDisableAllActions));

  // Only the target that has a disabled entry is written again.
  int32_t i = -1;
  config::TargetIdToIndex(model_.Targets, 3, i);
  model_.Targets.Records[size_t(i)].Actions[0].Enabled = 1;
  host_.calls.clear();
  fake.log.clear();
  run(dev, elements::kCmdEnableAllActions);
  EXPECT_THAT(host_.calls, ElementsAre("target list changed 1", "target list changed 2"));
  EXPECT_EQ(fake.log, (std::vector<Recorded>{{"dirty", 1, 0}, {"dirty", 2, 0}, {"reload", 7, 0}}));
}

TEST_F(ElementMenuTest, CheckAllAlarmsAsksEachAquirerOnceAndChangesNoAction) {
  const int32_t dev = add(config::kElementDevice, "10.2.2.2");
  for (int32_t id = 1; id <= 5; ++id) storeAlarm(id, id <= 3 ? 4 : 9, "10.2.2.2", {{1, 0, 1}});
  loadTargets();
  const std::vector<config::TargetRecord> before = model_.Targets.Records;
  run(dev, elements::kCmdCheckAllAlarms);
  EXPECT_EQ(fake.log, (std::vector<Recorded>{{"check", 4, 0}, {"check", 9, 0}}));
  EXPECT_EQ(model_.Targets.Records, before);
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(ElementMenuTest, CommandsReachTheirWindowsAndTheStore) {
  const int32_t dev = add(config::kElementDevice, "", "gw.example");
  const int32_t text = add(config::kElementText);
  const int32_t net = add(config::kElementLine, "10.0.0.0", nullptr, "255.0.0.0");
  storeAlarm(1, 3, "gw.example", {});
  storeAlarm(2, 3, "gw.example", {});
  loadTargets();
  struct Case {
    int32_t element, command;
    Calls want;
  } cases[] = {
      {dev, elements::kCmdPing, {"tool 0 " + std::to_string(dev)}},
      {dev, elements::kCmdTraceRoute, {"tool 1 " + std::to_string(dev)}},
      {dev, elements::kCmdSnmpBrowse, {"tool 2 " + std::to_string(dev)}},
      {net, elements::kCmdScanNetwork, {"tool 3 " + std::to_string(net)}},
      {dev, elements::kCmdAddAlarm, {"alarm wizard gw.example 2"}},
      {dev, elements::kCmdAddTracker, {"tracker wizard gw.example 2 " + std::to_string(dev)}},
      {dev, elements::kCmdProperties, {"scroll to " + std::to_string(dev), "properties"}},
      {dev, elements::kCmdResetStateCounters,
       {std::string("confirm MsgBoxUptimeCounters: ") + elements::kResetCountersText, "uptime reset 1",
        "uptime reset 2"}},
      {dev, elements::kCmdAlignLeft, {}},  // not a device's command
      {net, elements::kCmdPing, {}},       // not a line's command
      {text, elements::kCmdBorder, {"focus element " + std::to_string(text)}},
  };
  for (const Case &c : cases) {
    host_.calls.clear();
    run(c.element, c.command);
    EXPECT_EQ(host_.calls, c.want) << c.command;
  }
  EXPECT_EQ(slot(text).SubType & 4, 4);

  // Alignment: the two low bits, stored and announced.
  fake.log.clear();
  run(text, elements::kCmdAlignRight);
  EXPECT_EQ(slot(text).SubType, 4 | 2);
  run(text, elements::kCmdAlignCenter);
  EXPECT_EQ(slot(text).SubType, 4);
  EXPECT_EQ(fake.log, (std::vector<Recorded>{{"dirty", text, 0}, {"dirty", text, 0}}));
  config::ElementTable stored;
  ASSERT_EQ(config::ReadElementRecord(Current(), text, stored, 0), 0);
  EXPECT_EQ(stored.Slot(0)->SubType, 4);

  // Cancelled reset clears nothing.
  host_.answer = false;
  host_.calls.clear();
  run(dev, elements::kCmdResetStateCounters);
  EXPECT_EQ(host_.calls.size(), 1u);
}

TEST_F(ElementMenuTest, DeleteAsksFirstAndTheTrackerIsDroppedOnlyOnOk) {
  const int32_t dev = add(config::kElementDevice, "10.3.3.3");
  slot(dev).Tracker = std::make_unique<config::TrackerBinding>();
  slot(dev).Tracker->TrackerTargetId = 6;
  host_.answer = false;
  run(dev, elements::kCmdDeleteTracker);
  EXPECT_TRUE(slot(dev).Tracker);
  run(dev, elements::kCmdDelete);
  EXPECT_FALSE(slot(dev).IsFree());
  EXPECT_EQ(host_.calls.back(), std::string("confirm MsgBoxDelItems: ") + elements::kDeleteItemsText);

  host_.answer = true;
  run(dev, elements::kCmdDeleteTracker);
  EXPECT_FALSE(slot(dev).Tracker);
  host_.calls.clear();
  run(dev, elements::kCmdDelete);
  EXPECT_TRUE(slot(dev).IsFree());
  EXPECT_EQ(host_.calls.back(), "invalidate canvas");
  EXPECT_THAT(windows_.calls, ::testing::Contains("sidebar deleted " + std::to_string(dev)));
}

TEST(ShortcutArgv, SplitsBeforeSubstituting) {
  struct Case {
    std::string args, ip, fqdn;
    elements::ShortcutArgvResult result;
    std::vector<std::string> argv;
  } cases[] = {
      {"-c 3 <IP>", "10.0.0.1", "", elements::ShortcutArgvResult::Ok, {"ping", "-c", "3", "10.0.0.1"}},
      {"--host=<FQDN> '<IP> x'", "1.2.3.4", "a.b", elements::ShortcutArgvResult::Ok,
       {"ping", "--host=a.b", "1.2.3.4 x"}},
      {"<FQDN> <IP>", "1.2.3.4", "", elements::ShortcutArgvResult::Ok, {"ping", "1.2.3.4"}},  // absent: no argument
      {"\"\" <IP>", "1.2.3.4", "", elements::ShortcutArgvResult::Ok, {"ping", "", "1.2.3.4"}},
      {"<FQDN>", "", "a;b|c&&d>e$(f)`g`", elements::ShortcutArgvResult::Ok, {"ping", "a;b|c&&d>e$(f)`g`"}},
      {"<FQDN>", "", "a b", elements::ShortcutArgvResult::UnsafeAddress, {}},
      {"<IP>", "1.2.3.4\n-x", "", elements::ShortcutArgvResult::UnsafeAddress, {}},
      {"<IP>", "1.2\t", "", elements::ShortcutArgvResult::UnsafeAddress, {}},
      // A name or address that begins with "-" would be an option of the program.
      {"<FQDN>", "", "-oProxyCommand=touch /tmp/x", elements::ShortcutArgvResult::UnsafeAddress, {}},
      {"<FQDN>", "", "-oProxyCommand=x", elements::ShortcutArgvResult::UnsafeAddress, {}},
      {"-p 22 <IP>", "--help", "", elements::ShortcutArgvResult::UnsafeAddress, {}},
      {"<FQDN>", "", "a-b.example", elements::ShortcutArgvResult::Ok, {"ping", "a-b.example"}},
      {"-v", "bad host", "", elements::ShortcutArgvResult::Ok, {"ping", "-v"}},  // not used: not refused
      {"'<IP>", "1.2.3.4", "", elements::ShortcutArgvResult::Unbalanced, {}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> argv;
    EXPECT_EQ(elements::BuildShortcutArgv("ping", c.args, c.ip, c.fqdn, argv), c.result) << c.args;
    EXPECT_EQ(argv, c.argv) << c.args;
  }
  std::vector<std::string> argv;
  EXPECT_EQ(elements::BuildShortcutArgv("", "x", "", "", argv), elements::ShortcutArgvResult::NoProgram);
}

// Reads the recorder's file: the arguments, NUL-separated.
std::vector<std::string> recordedArgs(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  std::vector<std::string> out;
  std::string s = all.str(), item;
  for (char ch : s) {
    if (ch == 0) {
      out.push_back(item);
      item.clear();
    } else {
      item += ch;
    }
  }
  return out;
}

// Waits (bounded) for our child to end; its exit status or -1.
// The exit status of `pid`, started by the program under test. The program's
// own reaper (platform/process) may take the child first: then it has ended
// once its pid is gone, and what it did is read from what it recorded.
int waitChild(pid_t pid) {
  for (int i = 0; i < 2000; ++i) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0 && errno != ECHILD) return -1;
    if (r < 0 && kill(pid, 0) != 0 && errno == ESRCH) return 0;
    usleep(5000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

TEST_F(ElementMenuTest, ShortcutRunsOnlyTheProgramWithItsArguments) {
  const std::string dir = root.path();
  const std::string file = dir + "/argv";
  ASSERT_EQ(setenv("KT_ARGV_FILE", file.c_str(), 1), 0);
  const std::string hostile = "x;touch${IFS}" + dir + "/pwned|tee>" + dir + "/out&&$(id)`id`";
  const elements::MenuShortcut shortcut{"Rec", kttest::binPath("ktargvrecord"), "-n \"<FQDN> <IP>\" --to=<FQDN>"};

  const pid_t pid = elements::LaunchShortcut(shortcut, "10.9.9.9", hostile);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(waitChild(pid), 0);
  EXPECT_EQ(recordedArgs(file), (std::vector<std::string>{"-n", hostile + " 10.9.9.9", "--to=" + hostile}));
  EXPECT_NE(access((dir + "/pwned").c_str(), F_OK), 0);
  EXPECT_NE(access((dir + "/out").c_str(), F_OK), 0);

  // A name with white space is refused: nothing starts.
  std::remove(file.c_str());
  EXPECT_EQ(elements::LaunchShortcut(shortcut, "10.9.9.9", "x y"), -1);
  EXPECT_EQ(elements::LaunchShortcut({"Missing", dir + "/no-such-program", ""}, "", ""), -1);

  // Through the menu: the shortcut's command starts it for the element.
  const int32_t dev = add(config::kElementDevice, "10.8.8.8", "x;y");
  ctx_.Shortcuts = {{"Other", "/bin/false", ""}, shortcut};
  run(dev, elements::kCmdShortcutFirst + 1);
  ASSERT_EQ(host_.started.size(), 1u);
  ASSERT_EQ(waitChild(host_.started[0]), 0);
  EXPECT_EQ(recordedArgs(file), (std::vector<std::string>{"-n", "x;y 10.8.8.8", "--to=x;y"}));
  unsetenv("KT_ARGV_FILE");
}

}  // namespace
