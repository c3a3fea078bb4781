// "Module" targets: loading the plug-in and handing it the target's settings.
#include <algorithm>
#include <string>
#include <unistd.h>

#include "platform/held_folder.h"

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
  // The plug-in is loaded through its descriptor, opened from the folder
  // that was checked: what was checked is what is loaded.
  const int fd = t.moduleName == "GPS" ? OpenPluginFile(file, refusal) : -1;
  if (!refusal.empty()) say("Error: %s: the plug-in is not loaded\n", refusal.c_str());
  const std::string path = fd >= 0 ? platform::held::descriptorPath(fd) : std::string();
  auto module = std::make_unique<CModules>();
  const bool tried = !path.empty() && TrialLoad(path);
  const bool loaded = tried && module->Load(path);
  if (fd >= 0) close(fd);
  if (!tried) {
    SendAgentLine("LogInsert AddModule failed, Unable to locate dll for " + t.moduleName);
    return 1;
  }
  if (!loaded) {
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
