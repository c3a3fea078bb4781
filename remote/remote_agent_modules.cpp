// "Module" targets: loading the plug-in and handing it the target's settings.
#include <algorithm>
#include <string>

#include "remote/agent_folders.h"
#include "remote/agent_output.h"
#include "remote/remote_agent.h"

namespace remote {

namespace {

// The arguments as a plug-in gets them: without double quotes, at most 255
// characters.
std::string moduleArguments(const std::string &arguments) {
  std::string out;
  for (char c : arguments)
    if (c != '"') out += c;
  if (out.size() > 255) out.resize(255);
  return out;
}

}  // namespace

int RemoteAgent::AddModule(const std::string &file, int zero, uint32_t agentQueue, size_t index) {
  AgentTarget &t = targets_[index];
  const std::string args = moduleArguments(t.arguments);
  std::string refusal;
  const std::string path = t.moduleName == "GPS" ? FindPluginFile(file, refusal) : std::string();
  if (!refusal.empty()) say("Error: %s: the plug-in is not loaded\n", refusal.c_str());
  if (path.empty() || !TrialLoad(path)) {
    SendAgentLine("LogInsert AddModule failed, Unable to locate dll for " + t.moduleName);
    return 1;
  }
  auto module = std::make_unique<CModules>();
  if (!module->Load(path)) {
    SendAgentLine("LogInsert AddModule failed, Module Failed at Init call");
    return 1;
  }
  if (!module->GetModule || !module->StartModule || !module->ReloadModule) {
    SendAgentLine("LogInsert AddModule failed, Module Failed verifing functions");
    return 1;
  }
  char name[260] = {};
  char text[260] = {};
  unsigned char flag = 0;
  module->GetModule(name, text, &flag);
  t.moduleThreadId =
      module->StartModule(args.c_str(), zero, agentQueue, int32_t(index), t.refreshRate, t.timeout);
  t.module = std::move(module);
  return 0;
}

void RemoteAgent::ReloadTargetModule(size_t index) {
  AgentTarget &t = targets_[index];
  if (!t.module || !t.module->ReloadModule) return;
  t.module->ReloadModule(t.moduleThreadId, moduleArguments(t.arguments).c_str(), t.refreshRate, t.timeout);
}

}  // namespace remote
