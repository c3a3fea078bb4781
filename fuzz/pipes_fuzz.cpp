// Fuzz entry of the pipes between apps, below their framing: the requests an
// app writes on the aquirer app's server pipe (any code, fields cut short,
// several requests in one connection) and the messages the aquirer app writes
// on an app's pipe (sequence number, type, payload), each read by the real
// server of a joined app. The app is the service of a memory-backed root of
// its own with a stepped clock, so the waits of the requests' work cost
// nothing.
//
// Input: byte 0 even sends the rest to the server pipe, odd to the app pipe.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/pipes.h"
#include "core/shared_app_table.h"
#include "core/targets.h"
#include "fuzz/fuzz_root.h"
#include "fuzz/raw_pipe.h"
#include "platform/clock.h"
#include "platform/registry.h"

namespace {

constexpr int32_t kWindow = -1;  // the service

struct Setup {
  Setup() {
    const std::string &root = ktfuzz::UseFuzzRoot("ktfzpip");
    platform::clock::install(&clock);
    platform::registry::Key key;
    platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", key);
    key.writeString("HomePath", root + "/");  // no log writer to start
    // What the programs do with a message's payload besides the library.
    if (app.start(kWindow, [](const ktcore::AppMessage &m) {
          std::vector<ktcore::RemoteClientEntry> agents;
          if (m.type == ktcore::MsgRequestRemoteClientList) ktcore::parseRemoteClientList(m.payload, &agents);
        }) != 0)
      std::abort();
    CTargets::CleanAppList();
    if (CTargets::Startup(kWindow, 2) != 0 || CTargets::OpenClientPipe(kWindow) != 0) std::abort();
    CTargets::StartupComplete();
  }
  platform::clock::TestClock clock;
  ktcore::AppPipeServer app;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Setup *setup = new Setup;  // the pipes' threads outlive static destruction
  (void)setup;
  if (size == 0) return 0;
  const bool toApp = (data[0] & 1) != 0;
  const auto name = [toApp] {
    return toApp ? ktcore::appPipeName(kWindow) : ktcore::serverPipeName(CTargets::GetServerPipeCount());
  };
  if (!ktfuzz::SendRawToPipe(name, data + 1, size - 1)) std::abort();
  return 0;
}
