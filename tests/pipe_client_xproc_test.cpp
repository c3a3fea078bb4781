// The console's pipe helper against a real aquirer app in another process
// (tests/ktapp): every request arrives with its code and fields (the aquirer
// app logs each), and every message type the aquirer app sends reaches the
// console's handler, which delivers to test windows through platform/ui.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QObject>

#include "console/config/console_model.h"
#include "console/config/pipe_helper.h"
#include "console/config/store_services.h"
#include "console/services/target_ops.h"
#include "core/shared_app_table.h"
#include "core/targets.h"
#include "platform/peer_lines.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "tests/child_lines.h"
#include "tests/console_join.h"
#include "tests/log_reader.h"
#include "tests/qt_app.h"
#include "tests/test_root.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
constexpr int32_t kConsoleWindow = 0x500;

// The console's windows as the view would implement them with platform/ui.
class UiWindows : public PipeHelper::PipeWindows {
 public:
  platform::ui::WindowHandle workspace = 0, targetList = 0, view = 0;
  bool SendWorkspaceAlarm(const uint8_t *n) override {
    if (!platform::ui::IsWindow(workspace)) return false;
    platform::ui::SendMsg(workspace, PipeHelper::kMsgAlarmNotification, 0, reinterpret_cast<intptr_t>(n));
    return true;
  }
  bool PostTargetListAlarm(int32_t targetId) override {
    return platform::ui::PostMsg(targetList, PipeHelper::kMsgAlarmNotification, 0, targetId);
  }
  void StartThreadWithViewMode(int32_t aquirerId) override { PipeHelper::SignalThreadStart(aquirerId, 0); }
  // The model's work and an agent's aquirers run on the window's thread.
  void RunOnUiThread(std::function<void()> work) override {
    platform::ui::PostMsg(view, kMsgRun, 0, 0, std::move(work));
  }
  void RemoteAgentOnline(uint32_t address, std::optional<std::string> name) override {
    RunOnUiThread([this, address, name] {
      for (int32_t a : console::AquirersOfAgent(config::Model().Targets, address, name)) StartThreadWithViewMode(a);
    });
  }
  static constexpr uint32_t kMsgRun = 0x7F02;
};

class PipeClientXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    kttest::qtApp();
    windows_.workspace = platform::ui::registerWindow(&workspace_, [this](platform::ui::WindowMessage &m) {
      if (m.number() == PipeHelper::kMsgAlarmNotification) {
        const auto *n = reinterpret_cast<const uint8_t *>(m.lParam());
        int32_t id = 0;
        double condition = 0;
        std::memcpy(&id, n, 4);
        std::memcpy(&condition, n + 8, 8);
        alarms_.push_back({id, condition, reinterpret_cast<const char *>(n + 16)});
      }
      return intptr_t{0};
    });
    windows_.targetList = platform::ui::registerWindow(&targetList_, [this](platform::ui::WindowMessage &m) {
      if (m.number() == PipeHelper::kMsgAlarmNotification) listed_.push_back(static_cast<int32_t>(m.lParam()));
      return intptr_t{0};
    });
    windows_.view = platform::ui::registerWindow(&view_, [](platform::ui::WindowMessage &m) {
      if (auto *work = std::any_cast<std::function<void()>>(&m.payload()); m.number() == UiWindows::kMsgRun && work)
        (*work)();
      return intptr_t{0};
    });
    PipeHelper::SetPipeWindows(&windows_);
    config::setStoreServices({&PipeHelper::Signals(), nullptr, nullptr});
  }
  void TearDown() override {
    PipeHelper::SetPipeWindows(nullptr);
    config::setStoreServices({});
    XprocTest::TearDown();
  }

  // Runs the test's event loop until `done` (bounded).
  static bool pump(const std::function<bool()> &done, int ms = 20000) {
    for (int waited = 0; waited <= ms; waited += 10) {
      kttest::qtApp().processEvents();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  static bool seen(Child &c, const std::string &line, int ms = 20000) { return kttest::SeenLine(c, line, ms); }
  static bool ask(Child &c, const std::string &cmd, const std::string &answer) {
    return c.writeLine(cmd) && c.waitForLine(answer, 20000);
  }
  // A log line of the aquirer app or of this console, its text ending so.
  bool logged(const std::string &text, int ms = 10000) {
    bool found = false;
    pump([&] { return found = log_->waitFor(text, 10); }, ms);
    return found;
  }

  // Joins as the console does (its order at start).
  void join() {
    ASSERT_EQ(kttest::JoinAsConsole(kConsoleWindow, [](const std::function<bool()> &done) { return pump(done); }), 0);
  }
  // Leaves as the console does (its order at exit).
  void leave() { kttest::LeaveAsConsole(kConsoleWindow); }
  static void addTarget(int32_t id, int32_t aquirer, const char *remoteHost) {
    config::TargetTable &t = config::Model().Targets;
    config::TargetRecord r;
    r.AquirerId = aquirer;
    std::strncpy(r.RemoteHost.data(), remoteHost, r.RemoteHost.size() - 1);
    t.Records.push_back(r);
    if (t.IdMapSize() <= id) t.IdMap.resize(static_cast<size_t>(id) + 1, -1);
    t.IdMap[static_cast<size_t>(id)] = t.Count() - 1;
  }

  struct Alarm {
    int32_t id;
    double condition;
    std::string host;
  };
  QObject workspace_, targetList_, view_;
  UiWindows windows_;
  std::vector<Alarm> alarms_;
  std::vector<int32_t> listed_;
};

TEST_F(PipeClientXproc, RequestsArriveWithTheirFieldsAndEveryMessageReachesTheConsole) {
  // The aquirer app is a desk band, so the console has the lowest app kind
  // and receives the agent-online message.
  Child aquirer("ktapp", {"100", "3"});
  ASSERT_TRUE(aquirer.waitForLine("ready")) << aquirer.output();
  join();
  ASSERT_EQ(CTargets::GetAppID(kConsoleWindow), 1);
  addTarget(9, 11, "");
  addTarget(4, 12, "agent-a");

  struct Request {
    std::function<int()> send;
    const char *text;  // the aquirer app's log line
  } requests[] = {
      {[] { return PipeHelper::SignalThreadStop(7); }, "Pipe received: SignalAquirerStop, Aquirer 7"},
      {[] { return PipeHelper::SignalThreadStart(7, 1); }, "Pipe received: SignalAquirerStart, Aquirer 7, Mode: 1"},
      // No thread slot: the view's start in the workspaces' mode instead.
      {[] { return PipeHelper::SignalThreadReload(8); }, "Pipe received: SignalAquirerStart, Aquirer 8, Mode: 0"},
      {[] { return PipeHelper::SignalThreadRestart(7); }, "Pipe received: SignalThreadRestart, Aquirer 7"},
      {[] { return PipeHelper::SignalAllThreadStop(); }, "Pipe received: SignalAllAquirersStop"},
      {[] { return PipeHelper::StopAllThreads(); }, "Pipe received: StopAllAquirers (Abandon)"},
      {[] { return PipeHelper::RequestServerDisconnect(0); }, "Pipe received: CloseClientPipe for 0x0"},
      {[] { return PipeHelper::SignalImmediateCheck(7); }, "Pipe received: AquirerImmediateCheck, Aquirer 7"},
      {[] { return PipeHelper::SignalModeChange(7, 2); }, "Pipe received: SignalChangeMode, Aquirer 7 Mode: 2"},
      {[] { return PipeHelper::SignalPassiveRestart(); }, "Pipe received: Restart Passives Aquirers"},
      {[] { return PipeHelper::SignalLogSettingsChanged(); }, "Pipe received: SignalLogSettingsChanged"},
      {[] { return PipeHelper::SignalDumpPassiveList(); }, "Pipe received: Dump passive ClientIPs"},
      {[] { return PipeHelper::SignalItemDirty({.WorkspaceNumber = 3, .Change = 1}); }, "Pipe received: ItemDirty"},
      {[] { return PipeHelper::SignalAlerterRestart(); }, "Pipe received: Alerter Restart"},
      {[] { return PipeHelper::SignalHistoryClear(42); }, "Pipe received: HistoryClear"},
      {[] { return PipeHelper::RequestOpenClientPipe(kConsoleWindow); }, "Pipe received: OpenClientPipe for 0x500"},
  };
  for (const Request &r : requests) {
    EXPECT_EQ(r.send(), 0) << r.text;
    EXPECT_TRUE(logged(std::string("\t") + r.text + "\n")) << r.text;
  }
  // The item-dirty request came back to every app with its kind, id and change.
  EXPECT_TRUE(seen(aquirer, "dirty kind=3 id=3 change=1")) << aquirer.output();
  EXPECT_TRUE(pump([this] {
    for (const std::string &l : log_->matching("PipingReceived "))
      if (l.ends_with(": ItemDirty\n")) return true;
    return false;
  }));
  EXPECT_TRUE(logged(": Remote ClientIP list\n"));

  // Messages written by the aquirer app's own senders.
  ASSERT_TRUE(ask(aquirer, "notify 9 2", "notified"));
  ASSERT_TRUE(pump([&] { return !alarms_.empty(); }));
  EXPECT_EQ(alarms_[0].id, 9);
  EXPECT_EQ(alarms_[0].condition, 2.0);
  EXPECT_EQ(alarms_[0].host, "host-9");
  int32_t index = -1;
  ASSERT_TRUE(config::TargetIdToIndex(config::Model().Targets, 9, index));
  EXPECT_EQ(config::Model().Targets.Records[static_cast<size_t>(index)].AlarmCondition, 2);

  ASSERT_TRUE(ask(aquirer, "graph 42 1", "graphed"));
  ASSERT_TRUE(pump([&] { return !listed_.empty(); }));
  EXPECT_EQ(listed_, std::vector<int32_t>{42});
  EXPECT_TRUE(logged("GraphStartStop for TargetID 42, State 1, by App 1\n"));

  ASSERT_TRUE(ask(aquirer, "history open 3", "historied"));
  EXPECT_TRUE(logged("Open History Map for TargetSeq 3, by App 1\n"));
  ASSERT_TRUE(ask(aquirer, "history close 3", "historied"));
  EXPECT_TRUE(logged("Close History Map for TargetSeqID 3, by App 1\n"));

  // An agent online starts its targets' aquirer (on the windows' thread) and asks for the list.
  // Counted before the agent comes online: the answer may arrive before
  // the restart's line does.
  const int dumps = log_->count("\tPipe received: Dump passive ClientIPs\n");
  const int lists = log_->count(": Remote ClientIP list\n");
  ASSERT_TRUE(ask(aquirer, "remote 0100007f agent-a", "remoted"));
  EXPECT_TRUE(logged(": RemoteClient online\n"));
  EXPECT_TRUE(logged("\tPipe received: SignalAquirerStart, Aquirer 12, Mode: 0\n"));
  EXPECT_TRUE(pump([&] { return log_->count("\tPipe received: Dump passive ClientIPs\n") >= dumps + 1; }));
  // The aquirer app's answer (its own, empty list) must be in before the
  // list written below, or it would replace that one.
  EXPECT_TRUE(pump([&] { return log_->count(": Remote ClientIP list\n") >= lists + 1; }));

  // Messages written byte for byte: an agent list, types the console does
  // not know, and a notification cut short.
  ASSERT_TRUE(ask(aquirer, "message 1 0a010000007f000001" "6167656e742d6200" "02" "6d6f6400", "piped=0"));
  ASSERT_TRUE(pump([] { return PipeHelper::RemoteClientList().size() == 1; }));
  PipeHelper::RemoteClient agent = PipeHelper::RemoteClientList()[0];
  EXPECT_EQ(agent.Address, 0x0100007Fu);
  EXPECT_EQ(agent.Identifier, std::optional<std::string>("agent-b"));
  EXPECT_EQ(agent.Capability, 2);
  EXPECT_EQ(agent.Modules, std::optional<std::string>("mod"));
  // A type the console does not know is the peer's fault: it passes the
  // gate of lines a peer causes, and within the peer's burst each is said.
  const int unknown = log_->count(": Unknown\n");
  const uint64_t held = platform::peer_lines::heldBackCount();
  for (const char *m : {"message 1 0c00000000", "message 1 1200", "message 1 1100"})
    ASSERT_TRUE(ask(aquirer, m, "piped=0")) << m;
  EXPECT_TRUE(pump([&] { return log_->count(": Unknown\n") == unknown + 3; }));
  EXPECT_EQ(platform::peer_lines::heldBackCount(), held);
  ASSERT_TRUE(ask(aquirer, "message 1 040200000041" "00", "piped=0"));
  ASSERT_TRUE(ask(aquirer, "message 1 0309000000", "piped=0"));
  EXPECT_TRUE(logged("type 3 of 9 bytes dropped, too short\n"));
  EXPECT_EQ(alarms_.size(), 1u);

  // The aquirer app asks the console to drop its client pipe and to connect
  // again; requests then reach it through the new connection.
  ASSERT_TRUE(ask(aquirer, "message 1 05", "piped=0"));
  EXPECT_TRUE(logged(": RequestClientDisconnect by App 1\n"));
  EXPECT_TRUE(pump([] { return !PipeHelper::ClientPipeOpen(); }));
  ASSERT_TRUE(ask(aquirer, "message 1 06", "piped=0"));
  EXPECT_TRUE(logged(": RequestClientConnect by App 1\n"));
  EXPECT_TRUE(pump([] { return PipeHelper::ClientPipeOpen(); }));
  EXPECT_EQ(PipeHelper::SignalImmediateCheck(31), 0);
  EXPECT_TRUE(logged("\tPipe received: AquirerImmediateCheck, Aquirer 31\n"));

  // Every request written was handled, every message written was read.
  EXPECT_TRUE(pump([] {
    SharedAppTable *t = GetSharedAppTable();
    return t->PipesSent == t->PipesRec && t->PostsSent == t->PostsRec;
  }));
  leave();
  ASSERT_TRUE(ask(aquirer, "quit", "closed=0"));
  EXPECT_EQ(aquirer.wait(), 0);
}

// The aquirer app leaves while the console remains: the console is told to
// drop its client pipe, to open the server pipe and to reconnect every app,
// and then serves the next app that joins.
TEST_F(PipeClientXproc, ConsoleHandlesTheHandOverMessagesWhenPromoted) {
  auto aquirer = std::make_unique<Child>("ktapp", std::vector<std::string>{"100", "3"});
  ASSERT_TRUE(aquirer->waitForLine("ready")) << aquirer->output();
  join();
  aquirer->writeLine("quit");
  ASSERT_TRUE(pump([&] { return aquirer->waitForLine("closed=0", 10); }, 40000)) << aquirer->output();
  EXPECT_TRUE(logged(": RequestClientDisconnect by App 1\n"));
  EXPECT_TRUE(logged(": OpenServerPipe by App 1\n", 20000));
  EXPECT_TRUE(logged(": PipeRequestAquirerReconnectAllClients by App 1\n", 20000));
  EXPECT_TRUE(pump([] { return CTargets::IsAppAquirer(); }));

  Child band("ktapp", {"200", "3"});
  ASSERT_TRUE(pump([&] { return band.waitForLine("ready", 10); }, 40000)) << band.output();
  EXPECT_NE(band.output().find("complete=0\n"), std::string::npos) << band.output();
  // The console's own requests now reach its own server pipe.
  EXPECT_EQ(PipeHelper::OpenClientPipe(30), 0);
  EXPECT_EQ(PipeHelper::SignalImmediateCheck(5), 0);
  EXPECT_TRUE(logged("\tPipe received: AquirerImmediateCheck, Aquirer 5\n"));
  // The band's item-dirty request goes through the console's server pipe to
  // both apps.
  auto consoleDirty = [this] {
    int n = 0;
    for (const std::string &l : log_->matching("PipingReceived "))
      if (l.ends_with(": ItemDirty\n")) ++n;
    return n;
  };
  const int dirty = consoleDirty();
  ASSERT_TRUE(ask(band, "dirty 1 2 0", "sent=0"));
  EXPECT_TRUE(seen(band, "dirty kind=1 id=2 change=0")) << band.output();
  EXPECT_TRUE(pump([&] { return consoleDirty() == dirty + 1; }));
  band.writeLine("quit");
  ASSERT_TRUE(pump([&] { return band.waitForLine("closed=0", 10); }, 40000)) << band.output();
  leave();
}

}  // namespace
