// The service's web model in this process, joined to the system as the
// service's app (window -1, kind 2) with its own app pipe, while a real
// polling app (tests/ktpollapp with the stand-in rounds of fake_aquirer.h)
// is the aquirer app: the alarm notifications it sends move a device's
// state lists Critical -> Warning -> OK.
#include <gtest/gtest.h>

#include <unistd.h>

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
#include "service/service_pipe_helper.h"
#include "service/service_state.h"
#include "service/web_model.h"
#include "tests/fake_aquirer.h"
#include "tests/fake_target.h"
#include "tests/log_reader.h"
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
  config::TargetRecord r = kttest::fakeSnmpTarget(4, "temp", true, true);
  r.GraphId = -1;
  ASSERT_EQ(config::WriteTargetRecord(42, r, &cur), reg::Status::Success);
  ASSERT_TRUE(config::AddTargetToThread(4, 42, &cur));
  kttest::setFakeValue(42, "10");

  auto aquirerApp = std::make_unique<Child>("ktpollapp", std::vector<std::string>{"a1", "1"});
  ASSERT_TRUE(aquirerApp->waitForLine("ready")) << aquirerApp->output();

  // Join as the service does: app pipe first, then the app table, the model,
  // and the aquirer app's connection to our pipe.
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

  CTargets::Shutdown(kServiceWindow);
  ServicePipeHelper::RequestServerDisconnect(kServiceWindow);
  CTargets::CloseApp(kServiceWindow, false);
  ServicePipeHelper::CloseCommPipe();
  ServicePipeHelper::JoinCommPipe();
  setServiceHooks({});
  EXPECT_TRUE(aquirerApp->writeLine("quit"));
  EXPECT_EQ(aquirerApp->wait(40000), 0) << aquirerApp->output();
}

}  // namespace
}  // namespace ktservice
