// Fuzz entry of the pipes between apps, below their framing: the requests an
// app writes on the aquirer app's server pipe (any code, fields cut short,
// several requests in one connection) and the messages the aquirer app writes
// on an app's pipe (sequence number, type, payload), each read by the real
// server of a joined app. The process is the aquirer app of a memory-backed
// root of its own with a stepped clock, so the waits of the requests' work
// cost nothing; its app pipe is the service's (with the service's web model
// over a stored definition), and a second app pipe is the library's own, as
// the console and the band have it. Every input is followed by web requests
// that apply the item-dirty queues, as the service's next web request does.
//
// Input: byte 0 even sends the rest to the server pipe; odd to an app pipe,
// the service's when bit 1 is clear, else the other app's.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <vector>

#include "console/config/layout_file.h"
#include "core/pipes.h"
#include "core/shared_app_table.h"
#include "core/targets.h"
#include "fuzz/fuzz_root.h"
#include "fuzz/raw_pipe.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "service/service_hooks.h"
#include "service/service_pipe_helper.h"
#include "service/service_state.h"
#include "service/web_handlers.h"
#include "service/web_model.h"
#include "service/web_model_fixture.h"

namespace {

constexpr int32_t kWindow = -1;     // the service
constexpr int32_t kOtherWindow = 7;  // an app of the library's own app pipe

// The service's alerter is not started here.
class NoAlerter : public ktservice::ServiceAlerter {
 public:
  void StateTracker(const uint8_t *) override {}
  void SeedStateTracker() override {}
  void StartupAlerter(bool) override {}
  void DisableAlerter() override {}
  void CloseListener() override {}
};

// The web requests answer without the core library's samples.
class NoCore : public ktservice::WebCore {
 public:
  int TargetIDtoSeq(int32_t) override { return -1; }
  int PullValue(SampleValueStruct &s, uint32_t &stamp, int, int) override {
    s = {};
    stamp = 0;
    return 1;
  }
  std::vector<ktservice::WebSampleRecord> SummarySamples(int32_t, uint8_t, int) override { return {}; }
  uint32_t AquirerMode(int32_t) override { return 2; }
  void AlarmInfo(int, uint32_t &word, int64_t &time) override { word = 0, time = 0; }
  void Uptime(int, uint32_t up[3]) override { up[0] = up[1] = up[2] = 0; }
  std::string InfoText(int) override { return "Aquirer Not Running"; }
  int DllCount() override { return 1; }
  int SignalImmediateCheck(int32_t) override { return 0; }
  int SignalThreadReload(int32_t) override { return 0; }
  void ApplyWorkspaceMode(int32_t, int32_t) override {}
  void Log(int, const char *) override {}
};

struct Setup {
  Setup() {
    const std::string &root = ktfuzz::UseFuzzRoot("ktfzpip");
    platform::clock::install(&clock);
    platform::registry::Key key;
    platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", key);
    key.writeString("HomePath", root + "/");  // no log writer to start
    config::LayoutSession session;
    session.HomePath = root + "/";
    if (config::StoreLayout(ktservice::fixture::richDefinition(), session) != 0) std::abort();
    model.Load();
    model.LoadServiceGraphsAndElements();
    model.AttachDevicesAndRefresh();
    ktservice::globals().WebActionsAllowed = false;
    ktservice::setServiceHooks({&model, &alerter, nullptr});
    ktservice::InitItemDirtyQueues();
    ktservice::ServicePipeHelper::StartCommPipe(kWindow);
    while (!ktservice::ServicePipeHelper::CommPipeReady()) usleep(1000);
    // What the programs do with a message's payload besides the library.
    if (app.start(kOtherWindow, [](const ktcore::AppMessage &m) {
          std::vector<ktcore::RemoteClientEntry> agents;
          if (m.type == ktcore::MsgRequestRemoteClientList) ktcore::parseRemoteClientList(m.payload, &agents);
        }) != 0)
      std::abort();
    CTargets::CleanAppList();
    if (CTargets::Startup(kWindow, 2) != 0 || CTargets::OpenClientPipe(kWindow) != 0) std::abort();
    CTargets::StartupComplete();
  }
  platform::clock::TestClock clock;
  ktservice::WebModel model;
  NoAlerter alerter;
  NoCore core;
  ktservice::WebHandlers handlers{model, core};
  ktcore::AppPipeServer app;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Setup *setup = new Setup;  // the pipes' threads outlive static destruction
  if (size == 0) return 0;
  const bool toApp = (data[0] & 1) != 0;
  const int32_t window = (data[0] & 2) != 0 ? kOtherWindow : kWindow;
  const auto name = [toApp, window] {
    return toApp ? ktcore::appPipeName(window) : ktcore::serverPipeName(CTargets::GetServerPipeCount());
  };
  if (!ktfuzz::SendRawToPipe(name, data + 1, size - 1)) std::abort();
  // The service's next web requests apply whatever the input queued, of
  // every item kind (graphs, elements, targets, workspaces, actions).
  for (uint8_t code : {uint8_t{3}, uint8_t{4}, uint8_t{14}}) {
    const uint8_t request[] = {code, 1, 0, 0, 0};
    ktservice::WebReply reply;
    setup->handlers.Dispatch(request, sizeof request, reply);
  }
  return 0;
}
