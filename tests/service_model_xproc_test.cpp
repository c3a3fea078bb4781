// The service's web model in this process, joined to the system as the
// service's app (window -1, kind 2) with its own app pipe, while a real
// polling app (tests/ktpollapp with the stand-in rounds of fake_aquirer.h)
// is the aquirer app: the alarm notifications it sends move a device's
// state lists Critical -> Warning -> OK.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <functional>

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "console/config/aquirer_lists.h"
#include "console/config/graph_store.h"
#include "console/config/target_record.h"
#include "console/config/workspace_store.h"
#include "core/shared_app_table.h"
#include "core/targets.h"
#include "platform/registry.h"
#include "service/aquirer_plans.h"
#include "service/service_pipe_helper.h"
#include "service/service_state.h"
#include "service/web_model.h"
#include "tests/fake_aquirer.h"
#include "tests/log_reader.h"
#include "tests/polled_target.h"
#include "tests/test_root.h"

namespace ktservice {
namespace {

using kttest::Child;
namespace reg = platform::registry;

class ServiceModelXproc : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedAppTableForTesting();
    reg::Key key;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", key), reg::Status::Success);
    key.writeString("HomePath", root_.path() + "/home/");
    key.writeDword("LogSettingsDebugEnabled", 1);
    reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Notifications", key);
    log_ = std::make_unique<kttest::LogReader>();
    ASSERT_TRUE(log_->valid());
  }

  // The device's lists, read under the model lock.
  std::vector<std::vector<int32_t>> lists() {
    std::shared_lock<std::shared_mutex> lock(globals().ModelLock);
    const config::ElementSlot *s = model_.elements().Slot(0);
    if (s == nullptr || !s->Runtime) return {};
    return {s->Runtime->CriticalIds, s->Runtime->WarningIds, s->Runtime->UnknownIds};
  }
  bool listsBecome(const std::vector<std::vector<int32_t>> &want, int ms = 20000) {
    for (int waited = 0; waited < ms; waited += 20) {
      if (lists() == want) return true;
      usleep(20000);
    }
    return lists() == want;
  }

  // Joins as the service does: app pipe first, then the app table, the
  // model, and the aquirer app's connection to our pipe.
  void join() {
    setServiceHooks({&model_, nullptr, nullptr});
    LoadPipeUserName();
    ServicePipeHelper::StartCommPipe(kServiceWindow);
    for (int i = 0; i < 100 && !ServicePipeHelper::CommPipeReady(); ++i) usleep(20000);
    ASSERT_TRUE(ServicePipeHelper::CommPipeReady());
    ASSERT_EQ(CTargets::Startup(kServiceWindow, kServiceAppKind), 0);
    {
      std::lock_guard<std::shared_mutex> lock(globals().ModelLock);
      InitItemDirtyQueues();
      model_.Load();
      model_.LoadServiceGraphsAndElements();
      model_.AttachDevicesAndRefresh();
    }
    ASSERT_EQ(ServicePipeHelper::OpenClientPipe(), 0);
    ServicePipeHelper::RequestServerConnect(kServiceWindow);
    ASSERT_TRUE(log_->waitFor("Pipe received: OpenClientPipe for 0xffffffff", 10000));
  }
  void leave(Child &aquirerApp) {
    CTargets::Shutdown(kServiceWindow);
    ServicePipeHelper::RequestServerDisconnect(kServiceWindow);
    CTargets::CloseApp(kServiceWindow, false);
    ServicePipeHelper::CloseCommPipe();
    ServicePipeHelper::JoinCommPipe();
    setServiceHooks({});
    globals().ServiceBandGraphId = -1;
    EXPECT_TRUE(aquirerApp.writeLine("quit"));
    EXPECT_EQ(aquirerApp.wait(40000), 0) << aquirerApp.output();
  }
  // Waits (bounded) until `text` stands in `n` log lines.
  bool loggedTimes(const std::string &text, int n, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 20) {
      if (log_->count(text) >= n) return true;
      usleep(20000);
    }
    return log_->count(text) >= n;
  }

  kttest::TestRoot root_;
  std::unique_ptr<kttest::LogReader> log_;
  WebModel model_;
};

TEST_F(ServiceModelXproc, AlarmNotificationsFromAPollingAppMoveADevicesStateLists) {
  // Workspace 3 with device 0 (127.0.0.1) and alarm target 42 of aquirer 4:
  // Warning above 80, Critical above 90.
  reg::Key cur;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur), reg::Status::Success);
  config::WriteWorkspaceList({3}, &cur);
  config::ElementStoreRecord device;
  device.Type = config::kElementDevice;
  device.Workspace = 3;
  device.IP = "127.0.0.1";
  device.FQDN = "localhost";
  ASSERT_EQ(config::WriteElementRecord(0, device, &cur), reg::Status::Success);
  config::TargetRecord r = kttest::PolledTargetRecord(4, "temp", true, true);
  r.GraphId = -1;
  ASSERT_EQ(config::WriteTargetRecord(42, r, &cur), reg::Status::Success);
  ASSERT_TRUE(config::AddTargetToThread(4, 42, &cur));
  kttest::setFakeValue(42, "10");

  auto aquirerApp = std::make_unique<Child>("ktpollapp", std::vector<std::string>{"a1", "1"});
  ASSERT_TRUE(aquirerApp->waitForLine("ready")) << aquirerApp->output();

  ASSERT_NO_FATAL_FAILURE(join());
  ASSERT_EQ(lists(), (std::vector<std::vector<int32_t>>{{}, {}, {42}}));  // not running: Unknown

  ServicePipeHelper::SignalThreadStart(4, 0);
  EXPECT_TRUE(listsBecome({{}, {}, {}}));  // OK
  kttest::setFakeValue(42, "95");
  EXPECT_TRUE(listsBecome({{42}, {}, {}}));  // Critical
  {
    std::shared_lock<std::shared_mutex> lock(globals().ModelLock);
    EXPECT_EQ(model_.elements().Slot(0)->Runtime->AlarmActive, 1);
    EXPECT_EQ(model_.targets().Records[0].AlarmCondition, 1);
  }
  kttest::setFakeValue(42, "85");
  EXPECT_TRUE(listsBecome({{}, {42}, {}}));  // Warning
  kttest::setFakeValue(42, "10");
  EXPECT_TRUE(listsBecome({{}, {}, {}}));  // OK
  {
    std::shared_lock<std::shared_mutex> lock(globals().ModelLock);
    EXPECT_EQ(model_.elements().Slot(0)->Runtime->AlarmActive, 0);
    EXPECT_EQ(model_.targets().Records[0].AlarmCondition, 0);
  }

  leave(*aquirerApp);
}

TEST_F(ServiceModelXproc, StartAndModePlansReachTheAquirerApp) {
  // Workspaces 1 (viewers' mode 1), 2 (0) and 5 (3); the desk band shows
  // graph 9. Targets as (id, workspace, aquirer, owning graph, remote host).
  reg::Key cur;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur), reg::Status::Success);
  config::WriteWorkspaceList({1, 2, 5}, &cur);
  cur.writeDword("Workspace1SettingModeOffViewers", 1);
  cur.writeDword("Workspace2SettingModeOffViewers", 0);
  cur.writeDword("Workspace5SettingModeOffViewers", 3);
  struct Target {
    int32_t id, workspace, aquirer, graph;
    const char *remote;
  } targets[] = {
      {0, 1, 3, -1, ""}, {1, 2, 3, -1, ""}, {2, 1, 4, -1, "agent.example"},
      {3, 5, 6, -1, "192.168.1.20"}, {4, -1, 7, -1, ""}, {5, 1, 8, 9, ""},
  };
  for (const Target &t : targets) {
    config::TargetRecord r = kttest::PolledTargetRecord(t.aquirer, "plan", false, true, t.workspace);
    r.GraphId = t.graph;
    r.RefreshRate = 60000;
    config::SetText(r.RemoteHost, t.remote);
    ASSERT_EQ(config::WriteTargetRecord(t.id, r, &cur), reg::Status::Success);
    ASSERT_TRUE(config::AddTargetToThread(t.aquirer, t.id, &cur));
  }
  auto aquirerApp = std::make_unique<Child>("ktpollapp", std::vector<std::string>{"a1", "1"});
  ASSERT_TRUE(aquirerApp->waitForLine("ready")) << aquirerApp->output();
  ASSERT_NO_FATAL_FAILURE(join());
  globals().ServiceBandGraphId = 9;

  const std::string start = "Pipe received: SignalAquirerStart, Aquirer ";
  const std::string mode = "Pipe received: SignalChangeMode, Aquirer ";
  struct Step {
    const char *what;
    std::function<void()> plan;
    std::vector<std::string> requests;  // the aquirer app's log lines, each new once
  } steps[] = {
      {"a web page sets workspace 1 off",
       [] {
         std::shared_lock<std::shared_mutex> lock(globals().ModelLock);
         ApplyWorkspaceMode(-1, 1, -1, 2);
       },
       {mode + "3 Mode: 2", mode + "4 Mode: 2", mode + "8 Mode: 0"}},
      {"the remote host 192.168.1.20 comes online without a name",
       [] {
         uint32_t address = 0;
         inet_pton(AF_INET, "192.168.1.20", &address);
         std::shared_lock<std::shared_mutex> lock(globals().ModelLock);
         StartRemoteHostAquirers(address, nullptr);
       },
       {start + "6, Mode: 3"}},
      {"the remote host AGENT.example comes online",
       [] {
         std::shared_lock<std::shared_mutex> lock(globals().ModelLock);
         StartRemoteHostAquirers(0, "AGENT.example");
       },
       {start + "4, Mode: 1"}},
      {"the aquirer app asks for every thread",
       [] {
         std::shared_lock<std::shared_mutex> lock(globals().ModelLock);
         StartWorkspaceAquirers();
       },
       {start + "3, Mode: 0", start + "4, Mode: 1", start + "8, Mode: 0", start + "6, Mode: 3"}},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    std::vector<int> before;
    for (const std::string &r : s.requests) before.push_back(log_->count(r));
    s.plan();
    for (size_t i = 0; i < s.requests.size(); ++i)
      EXPECT_TRUE(loggedTimes(s.requests[i], before[i] + 1)) << s.requests[i];
  }
  // Nothing for the target without a workspace (no mode -1), nothing else.
  EXPECT_EQ(log_->count(mode + "7 "), 0);
  EXPECT_EQ(log_->count("Pipe received: SignalChangeMode"), 3);
  EXPECT_EQ(log_->count("Pipe received: SignalAquirerStart"), 6);
  leave(*aquirerApp);
}

}  // namespace
}  // namespace ktservice
