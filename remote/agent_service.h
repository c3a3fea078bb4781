// The program Remote: command line, service shell and worker.
//
//   Remote /install    records the service "KeltraneRemote" (platform/service)
//   Remote /uninstall  removes it
//   Remote /debug      runs the agent in the foreground until SIGTERM/SIGINT
//   Remote             the service process itself (as the service manager
//                      starts it): claims the service, reports its states and
//                      runs the agent until SIGTERM
// The arguments are compared without regard to case.
#pragma once

#include <string>
#include <vector>

#include "platform/sync.h"

namespace remote {

inline constexpr const char *kServiceName = "KeltraneRemote";
inline constexpr const char *kServiceDisplayName = "Keltrane Remote";
inline constexpr const char *kServiceDescription = "Remote Monitoring and Alarming for Keltrane";

// Program entry: the process exit code.
int AgentMain(const std::vector<std::string> &arguments);

// The worker: reads the settings and the command map and runs the agent's
// main loop on the calling thread until `stop` is set. Without a server or
// a shared secret the agent is not configured: it says so and stays idle
// until `stop`. Returns 0.
int RunAgentWorker(platform::sync::Event &stop);

}  // namespace remote
