// The console's decisions without widgets: the fan-out table of the view's
// window messages, the path and title rules, the idle pulse, the aquirer
// start plans, the single-instance hand-off and the recent-file list.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "console/shell/console_messages.h"
#include "console/shell/recent_files.h"
#include "console/shell/single_instance.h"
#include "console/services/thread_modes.h"
#include "console/shell/view_logic.h"
#include "platform/process.h"
#include "tests/test_root.h"

namespace console {
namespace {

using enum Pane;

TEST(ShellFanOut, EachReceivedMessageGoesToItsWindowsInOrder) {
  struct Row {
    uint32_t number;
    Delivery how;
    std::vector<Pane> to;
    uintptr_t w;  // for wParam 77, lParam 42
    intptr_t l;
  };
  const uintptr_t minus1 = static_cast<uintptr_t>(-1);
  const Row rows[] = {
      {5094, Delivery::Post, {BottomBar, AlarmList, TargetList}, 0, 42},
      {6087, Delivery::Post, {SideBar}, 77, 42},
      {6088, Delivery::Post, {BottomBar, SideBar, AlarmList, TargetList}, 0, 42},
      {6092, Delivery::Send, {BottomBar, SideBar, AlarmList}, 77, 42},
      {6093, Delivery::Send, {AlarmList, SideBar, BottomBar}, 77, 42},
      {6094, Delivery::Post, {BottomBar, SideBar, AlarmList, TargetList}, 0, 42},
      {6095, Delivery::Post, {BottomBar, SideBar, AlarmList, TargetList, Logs}, 77, 42},
      {6100, Delivery::Post, {SideBar}, minus1, 42},
      {6105, Delivery::Post, {BottomBar, SideBar, TargetList, AlarmList, Logs}, 0, 0},
      {6107, Delivery::Post, {AlarmList, SideBar, BottomBar}, 77, 42},
      {6108, Delivery::Post, {SideBar, AlarmList}, 77, 42},
  };
  for (const Row &r : rows) {
    const FanOut *fan = FanOutFor(r.number);
    ASSERT_NE(fan, nullptr) << r.number;
    EXPECT_EQ(fan->How, r.how) << r.number;
    EXPECT_EQ(fan->To, r.to) << r.number;
    EXPECT_EQ(FanOutParams(*fan, 77, 42), std::make_pair(r.w, r.l)) << r.number;
    EXPECT_EQ(fan->SkipSender, r.number == 6105) << r.number;
  }
  for (uint32_t own : {4000u, 4984u, 6767u, 7170u, 8898u, 30840u}) EXPECT_EQ(FanOutFor(own), nullptr) << own;
}

TEST(ShellPaths, ExtensionDecidesCaseSensitively) {
  struct Row {
    const char *path;
    PathAction action;
  } rows[] = {
      {"/home/op/net.ktd", PathAction::OpenLayout},
      {"/home/op/net.KTD", PathAction::None},
      {"/home/op/ws.kte", PathAction::ImportWorkspace},
      {"/home/op/a.ktd.bak", PathAction::None},
      {".ktd", PathAction::OpenLayout},
      {"ktd", PathAction::None},
      {"", PathAction::None},
  };
  for (const Row &r : rows) EXPECT_EQ(ActionForPath(r.path), r.action) << r.path;
}

TEST(ShellTitles, HostAndTitleRules) {
  EXPECT_EQ(ToolHostText("10.0.0.1", "a.example"), "10.0.0.1");
  EXPECT_EQ(ToolHostText("", "a.example"), "a.example");
  EXPECT_EQ(ToolHostText("", ""), "");
  EXPECT_EQ(TabTitle("", 0), "Untitled 0");
  EXPECT_EQ(TabTitle("Core routers", 7), "Core routers");
  std::string forty(40, 'x');
  forty[28] = 'y';
  EXPECT_EQ(StoredTitle(forty), std::string(28, 'x') + "y");
  EXPECT_EQ(StoredTitle("short"), "short");
}

TEST(ShellIdlePulse, CursorOnTheTenthCallListsOnTheNextBottomBarHiddenStandsStill) {
  IdlePulse pulse;
  IdlePulse::Windows all{true, true, true, true, true};
  for (int call = 1; call <= 9; ++call) {
    IdlePulse::Posts p = pulse.Step(all);
    EXPECT_TRUE(p.RefreshLists.empty()) << call;
    EXPECT_FALSE(p.CursorPosition) << call;
  }
  IdlePulse::Posts tenth = pulse.Step(all);
  EXPECT_TRUE(tenth.RefreshLists.empty());
  EXPECT_TRUE(tenth.CursorPosition);
  IdlePulse::Posts eleventh = pulse.Step(all);
  EXPECT_EQ(eleventh.RefreshLists, (std::vector<Pane>{AlarmList, TargetList, SideBar, BottomBar}));
  EXPECT_FALSE(eleventh.CursorPosition);
  EXPECT_EQ(pulse.Counter(), 0);

  IdlePulse hidden;
  IdlePulse::Windows noBottom{true, true, true, false, true};
  for (int call = 0; call < 50; ++call) {
    IdlePulse::Posts p = hidden.Step(noBottom);
    EXPECT_TRUE(p.RefreshLists.empty());
    EXPECT_FALSE(p.CursorPosition);
  }
}

// Workspaces 3 (shown), 5 and 7; targets: aquirer 10 on 3 and 5, aquirer 11
// on 5, aquirer 12 on 7, aquirer 13 on 7 in the band graph 9.
config::ConsoleModel planModel() {
  config::ConsoleModel m;
  for (int32_t n : {3, 5, 7}) {
    config::WorkspaceEntry e;
    e.Number = n;
    m.Workspaces.Entries.push_back(e);
  }
  m.Workspaces.ShownNumber = 3;
  auto target = [&m](int32_t aquirer, int32_t workspace, int32_t graph) {
    config::TargetRecord t{};
    t.AquirerId = aquirer;
    t.Workspace = workspace;
    t.GraphId = graph;
    m.Targets.Records.push_back(t);
  };
  target(10, 5, -1);
  target(10, 3, -1);
  target(11, 5, -1);
  target(12, 7, -1);
  target(13, 7, 9);
  return m;
}

TEST(ShellThreadModes, StartAllThreadsShownHiddenClosingAndBand) {
  config::ConsoleModel m = planModel();
  std::vector<WorkspaceModes> modes = {{1, 2}, {2, 1}, {1, 2}};
  // Shown workspace 3 gives mode 0 to aquirer 10 although it was collected
  // on hidden 5 (off: 2); aquirer 11 has only hidden 5 (2: not started).
  EXPECT_EQ(StartAllThreadsPlan(m, modes, 9, false),
            (std::vector<ThreadStart>{{10, 0}, {12, 1}, {13, 0}}));
  // Without the band graph, 13 takes its workspace's mode.
  EXPECT_EQ(StartAllThreadsPlan(m, modes, -1, false),
            (std::vector<ThreadStart>{{10, 0}, {12, 1}, {13, 1}}));
  // Closing: every workspace's no-viewer mode; aquirer 10 keeps the mode of
  // the workspace it was first collected on (3: off), as only a mode 0 of a
  // later workspace changes it.
  EXPECT_EQ(StartAllThreadsPlan(m, modes, -1, true), (std::vector<ThreadStart>{{11, 1}}));
  m.Workspaces.ShownNumber = -1;
  EXPECT_EQ(StartAllThreadsPlan(m, modes, -1, false), (std::vector<ThreadStart>{{11, 1}}));
  modes[1].ModeOffViewers = 0;
  EXPECT_EQ(StartAllThreadsPlan(m, modes, -1, true), (std::vector<ThreadStart>{{10, 0}, {11, 0}}));
}

TEST(ShellThreadModes, ASwitchChangesTheModesOfBothWorkspacesAquirers) {
  config::ConsoleModel m = planModel();
  // From 5 (off mode 1) to 7: aquirer 10 (first met on 5) and 11 take 1,
  // 12 on 7 takes 0, the band graph's 13 keeps 0; mode 2 is sent too.
  EXPECT_EQ(WorkspaceSwitchPlan(m, 9, 5, 7, 1, 0), (std::vector<ThreadStart>{{10, 1}, {11, 1}, {12, 0}, {13, 0}}));
  EXPECT_EQ(WorkspaceSwitchPlan(m, 9, 5, 7, 2, 0), (std::vector<ThreadStart>{{10, 2}, {11, 2}, {12, 0}, {13, 0}}));
  // From 5 to 3: aquirer 10 is on both; the new workspace's mode wins.
  EXPECT_EQ(WorkspaceSwitchPlan(m, -1, 5, 3, 2, 0), (std::vector<ThreadStart>{{10, 0}, {11, 2}}));
  // The same workspace again (old -1): only its own aquirers.
  EXPECT_EQ(WorkspaceSwitchPlan(m, -1, -1, 3, 2, 0), (std::vector<ThreadStart>{{10, 0}}));
}

TEST(ShellWorkspaceNumbers, TheLowestFreeNumber) {
  EXPECT_EQ(LowestFreeNumber({}), 0);
  EXPECT_EQ(LowestFreeNumber({0, 1, 3}), 2);
  EXPECT_EQ(LowestFreeNumber({3, 1, 0, 2}), 4);
  EXPECT_EQ(LowestFreeNumber({5, 2}), 0);
}

TEST(ShellThreadModes, ViewModeTakesTheLowestOffWorkspaceMode) {
  config::ConsoleModel m = planModel();
  m.Targets.Records[1].Workspace = 7;  // aquirer 10 now on 5 and 7, neither shown
  std::vector<WorkspaceModes> modes = {{0, 0}, {3, 0}, {1, 0}};
  EXPECT_EQ(ViewModeForAquirer(m, modes, -1, 10), 1);
  EXPECT_EQ(ViewModeForAquirer(m, modes, 9, 13), 0);
  m.Workspaces.ShownNumber = 5;
  EXPECT_EQ(ViewModeForAquirer(m, modes, -1, 11), 0);
  EXPECT_EQ(ViewModeForAquirer(m, modes, -1, 99), 3);  // no targets
}

TEST(ShellChangedTarget, UnknownIdGraphTargetAndHostMatch) {
  config::ConsoleModel m;
  m.Workspaces.ShownNumber = 2;
  config::TargetRecord t{};
  t.TargetId = 4;
  t.GraphId = -1;
  config::SetText(t.Host, "Router.Example");
  m.Targets.Records.push_back(t);
  m.Targets.IdMap = {-1, -1, -1, -1, 0};
  auto device = [&m](int32_t workspace, const char *ip, const char *fqdn) {
    int32_t i = m.Elements.AllocElementSlot();
    config::ElementSlot *s = m.Elements.Slot(i);
    s->Type = config::kElementDevice;
    s->Workspace = workspace;
    s->IP = ip;
    s->FQDN = fqdn;
    m.Elements.CommitElement(i, 0);
    return i;
  };
  device(1, "", "router.example");                    // another workspace
  device(2, "10.1.1.1", "switch.example");            // another host
  int32_t match = device(2, "", "ROUTER.example");    // FQDN, case ignored
  int32_t found = -2;
  EXPECT_FALSE(DeviceForChangedTarget(m, 3, found));  // unknown id: not passed on
  EXPECT_FALSE(DeviceForChangedTarget(m, 99, found));
  ASSERT_TRUE(DeviceForChangedTarget(m, 4, found));
  EXPECT_EQ(found, match);
  m.Targets.Records[0].GraphId = 1;
  ASSERT_TRUE(DeviceForChangedTarget(m, 4, found));
  EXPECT_EQ(found, -1);
}

// The running console receives each whole path and each request to come to
// the front, in the order they were sent, and tells them apart.
TEST(ShellSingleInstance, SecondClaimFailsAndTheFirstReceivesTheWholePath) {
  kttest::TestRoot root;
  std::string user = platform::process::userName();
  EXPECT_FALSE(HandOffPath(user, "/x.ktd", 100));  // nobody serves
  EXPECT_FALSE(AskToActivate(user, 100));
  ConsoleInstance first;
  ASSERT_TRUE(first.Claim(user));
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> got;
  auto note = [&](std::string what) {
    std::lock_guard<std::mutex> lock(mu);
    got.push_back(std::move(what));
    cv.notify_all();
  };
  ASSERT_TRUE(first.Serve(user, note, [&] { note("(to the front)"); }));
  ConsoleInstance second;
  EXPECT_FALSE(second.Claim(user));
  std::string longPath = "/" + std::string(300, 'd') + "/layout.ktd";
  ASSERT_TRUE(HandOffPath(user, longPath));
  ASSERT_TRUE(AskToActivate(user));
  ASSERT_TRUE(HandOffPath(user, "/tmp/b.kte"));
  ASSERT_TRUE(AskToActivate(user));
  std::unique_lock<std::mutex> lock(mu);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return got.size() == 4; }));
  EXPECT_EQ(got, (std::vector<std::string>{longPath, "(to the front)", "/tmp/b.kte", "(to the front)"}));
}

TEST(ShellRecentFiles, FourNewestPerLockDownUser) {
  kttest::TestRoot root;
  RecentFileList anna;
  anna.Load(ProfileKey("anna"));
  for (const char *p : {"/a.ktd", "/b.ktd", "/c.ktd", "/d.ktd", "/e.ktd", "/c.ktd"}) anna.Add(p);
  EXPECT_EQ(anna.Entries(), (std::vector<std::string>{"/c.ktd", "/e.ktd", "/d.ktd", "/b.ktd"}));
  RecentFileList again;
  again.Load(ProfileKey("anna"));
  EXPECT_EQ(again.Entries(), anna.Entries());
  RecentFileList bob;
  bob.Load(ProfileKey("bob"));
  EXPECT_TRUE(bob.Entries().empty());
  EXPECT_EQ(ProfileKey(""), "Keltrane");
}

}  // namespace
}  // namespace console
