#include "remote/agent_service.h"

#include <cctype>
#include <cstdio>
#include <sys/stat.h>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/store_check.h"
#include "platform/service.h"
#include "remote/agent_folders.h"
#include "remote/agent_output.h"
#include "remote/agent_settings.h"
#include "remote/remote_agent.h"

namespace remote {

namespace svc = platform::service;

namespace {

int runService() {
  svc::Error e = svc::Error::None;
  svc::ServiceInstance inst = svc::ServiceInstance::claim(kServiceName, &e);
  if (!inst.valid()) {
    std::fprintf(stderr, "Remote: cannot run the service: %s\n", svc::toString(e));
    return 1;
  }
  platform::sync::Event stop = platform::sync::Event::create(platform::sync::Event::Reset::manual);
  if (!stop.valid() || !svc::catchStopSignals(stop)) return 1;
  inst.reportState(svc::ServiceState::startPending);
  inst.reportState(svc::ServiceState::running);
  RunAgentWorker(stop);
  inst.reportState(svc::ServiceState::stopPending);
  svc::releaseStopSignals();
  inst.reportState(svc::ServiceState::stopped);
  inst.release();
  return 0;
}

}  // namespace

int RunAgentWorker(platform::sync::Event &stop) {
  AgentSettings settings;
  CommandMap map;
  SetAgentDefaults(settings);
  if (ReadAgentSettings(settings) == 1) {
    settings.server = "127.0.0.1";
    settings.identifier = "";
    settings.sharedSecret = "";
  }
  ReadCommandMap(map);
  // Logging on with an empty secret would authenticate against any server
  // that has none: without one the agent is not configured.
  if (!settings.server || settings.server->empty()) {
    say("No server configured (KeltraneServer), the agent stays idle\n");
    // wait-ok: the agent's own program, no aquirer runs in it
    stop.wait(platform::sync::kInfinite);
    return 0;
  }
  if (!settings.sharedSecret || settings.sharedSecret->empty()) {
    say("No shared secret configured (SharedSecret), the agent stays idle\n");
    // wait-ok: the agent's own program, no aquirer runs in it
    stop.wait(platform::sync::kInfinite);
    return 0;
  }
  // Scripts live in the agent's own folder, whatever folder it was started in.
  if (const std::string why = PrepareAgentFolders(); !why.empty())
    say("Error: %s: the agent's folders are not made\n", why.c_str());
  RemoteAgent agent(std::move(settings), std::move(map), stop);
  agent.run();
  return 0;
}

int AgentMain(const std::vector<std::string> &arguments) {
  if (arguments.size() == 1) {
    std::string arg = arguments[0];
    if (sameText(arg, "/install"))
      return svc::installThisProgram(kServiceName, kServiceDisplayName, kServiceDescription);
    if (sameText(arg, "/uninstall")) return svc::uninstallThisProgram(kServiceName);
  }
  // The agent's settings are in the operator's store: one it cannot read
  // stops it before anything reads or writes the file.
  const std::string unreadable = platform::registry::unreadableUserStore("Remote", "the agent stops");
  if (!unreadable.empty()) {
    std::fprintf(stderr, "%s\n", unreadable.c_str());
    return 1;
  }
  if (arguments.size() == 1) {
    std::string arg = arguments[0];
    if (sameText(arg, "/debug")) {
      svc::Error e = svc::Error::None;
      int rc = svc::runForeground(kServiceName, RunAgentWorker, &e);
      if (e != svc::Error::None) std::fprintf(stderr, "Remote: cannot run: %s\n", svc::toString(e));
      return rc;
    }
  }
  return runService();
}

}  // namespace remote
