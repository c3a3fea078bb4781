// Joining and leaving the app table the way every program does, for the
// small test programs: own app-pipe server, Startup, the client pipe to the
// aquirer app's server pipe with the open-client-pipe request, then
// StartupComplete.
#pragma once

#include <cstdint>

#include "core/pipes.h"
#include "core/targets.h"

namespace kttest {

// Returns Startup's result (0 joined).
inline int JoinAsApp(int32_t window, uint8_t kind, ktcore::AppPipeServer &appPipe,
                     ktcore::AppPipeServer::Handler handler = [](const ktcore::AppMessage &) {}) {
  CTargets::CleanAppList();
  appPipe.start(window, std::move(handler));
  int started = CTargets::Startup(window, kind);
  if (started == 0) {
    ktcore::ServerPipeClient &client = ktcore::ServerPipeClient::instance();
    client.open(30);
    client.send(ktcore::buildRequest(ktcore::ReqOpenClientPipe, window));
    CTargets::StartupComplete();
  }
  return started;
}

// Leaves in the system's order: shutdown, the disconnect request, removal
// from the table, then the own pipe. Returns CloseApp's result.
inline int LeaveAsApp(int32_t window, ktcore::AppPipeServer &appPipe, bool keepLogger) {
  CTargets::Shutdown(window);
  ktcore::ServerPipeClient::instance().send(ktcore::buildRequest(ktcore::ReqRequestServerDisconnect, window));
  int closed = CTargets::CloseApp(window, keepLogger);
  appPipe.stop();
  return closed;
}

}  // namespace kttest
