// Joining and leaving the app table in the console's own order (the pipe
// helper's app pipe and client pipe, see console/config/pipe_helper.h), for
// tests that act as a console in their own process.
#pragma once

#include <cstdint>
#include <functional>

#include "console/config/pipe_helper.h"
#include "core/targets.h"

namespace kttest {

// `wait` runs the test's event loop until its condition holds (bounded),
// telling whether it did. 0 joined; else the number of the step that failed
// (1 app pipe, 2 Startup, 3 client pipe, 4 open request, 5 no aquirer app
// connected, 6 StartupComplete).
inline int JoinAsConsole(int32_t window, const std::function<bool(const std::function<bool()> &)> &wait) {
  CTargets::CleanAppList();
  PipeHelper::InitPipeHelperLock();
  if (PipeHelper::OpenCommPipe(window) != 0) return 1;
  if (CTargets::Startup(window, 1) != 0) return 2;
  if (PipeHelper::OpenClientPipe(30) != 0) return 3;
  if (PipeHelper::RequestOpenClientPipe(window) != 0) return 4;
  if (!wait([] { return PipeHelper::CommPipeInstanceThreads() > 0; })) return 5;
  return CTargets::StartupComplete() == 0 ? 0 : 6;
}

inline void LeaveAsConsole(int32_t window) {
  CTargets::Shutdown(window);
  PipeHelper::RequestServerDisconnect(window);
  CTargets::CloseApp(window, true);
  PipeHelper::CloseCommPipe();
}

}  // namespace kttest
