// Alarm actions: the exchange that fetches an action script, its run, and
// the pass of the main loop over the queue.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "remote/agent_folders.h"
#include "remote/agent_output.h"
#include "remote/remote_agent.h"
#include "remote/script_text.h"

namespace remote {

namespace {

std::string actionName(int32_t n) { return AgentActionRunName(n, ".script"); }
std::string actionScript(int32_t n) { return AgentActionFile(n, ".script"); }
std::string actionMarker(int32_t n) { return AgentActionFile(n, ".active"); }

}  // namespace

int RemoteAgent::FetchAndRunAction(size_t index) {
  AgentAction &a = actions_[index];
  const std::string id = std::to_string(a.actionId);
  std::string language;
  if (SendAgentLine("SendActionLang " + id) != 0 || ReceiveAgentLine(language) != 0) return 1;
  const CommandMapEntry *entry = FindCommandMapEntry(map_, language);
  if (!entry) return 1;
  if (SendAgentLine("SendActionScript " + id) != 0) return 1;
  std::string script;
  bool marked = false;
  if (conn_.receiveDownload(script, marked) != 0) {
    connected_ = false;
    return 1;
  }
  if (!marked || sameText(script, "<<Error>>")) return 1;
  std::string footer, why;
  if (!fillFooter(entry->actionFooter.value_or(""), actionPlaceholders(), splitArguments(a.arguments),
                  literalStyleFor(*entry), true, footer, &why)) {
    say("Error: %s action script: %s\n", language.c_str(), why.c_str());
    say("Action %i: a value cannot be written safely into a %s script\n", a.actionId, language.c_str());
    return 1;
  }
  if (!ScriptsFolderUsable()) return 1;
  const std::string path = actionScript(a.fileNumber);
  if (!WriteScriptFile(path, entry->header.value_or("") + script + footer)) {
    // Whatever is at that place is not the script: it is not run.
    say("Error: cannot write %s (errno %i): the action is not run\n", path.c_str(), errno);
    return 1;
  }
  std::string reply;
  if (SendAgentLine("SendMD5") != 0 || ReceiveAgentLine(reply) != 0) return 1;
  if (sameText(reply, "<<Error>>") || !sameText(reply, scriptDigest(script))) return 1;
  const std::string marker = actionMarker(a.fileNumber);
  if (!CreateMarkerFile(marker)) {
    say("Error: cannot create %s (errno %i): the action is not run\n", marker.c_str(), errno);
    return 1;
  }
  CreateScriptChild(entry->command.value_or(""), HeldAgentFolder(), actionName(a.fileNumber),
                    AgentActionRunName(a.fileNumber, ".active"), a.child);
  a.startTime = nowMs();
  return 0;
}

void RemoteAgent::passActions() {
  std::vector<bool> drop(actions_.size(), false);
  for (size_t i = 0; i < actions_.size() && connected_; ++i) {
    AgentAction &a = actions_[i];
    if (a.child.pid != 0) {
      DrainScriptOutput(a.child);
      const std::string marker = actionMarker(a.fileNumber);
      if (!ScriptFileExists(marker)) {
        say("Action Complete...\n");
        std::string output = ReadScriptOutput(a.child);
        SendAgentLine("LogInsert " + output);
        RemoveScriptFile(marker);
        ReleaseScriptChild(a.child);
        drop[i] = true;
      } else if (nowMs() - a.startTime > uint64_t(settings_.actionTimeout) * 1000) {
        say("Action Timeout\n");
        if (!KillScriptChild(a.child)) say("Timeout CTRL-BREAK failed\n");
        RemoveScriptFile(marker);
        RemoveScriptFile(actionScript(a.fileNumber));
        ReleaseScriptChild(a.child);
        SendAgentLine("LogInsert: Action processes killed, timeout of " + std::to_string(settings_.actionTimeout) +
                      " seconds exceeded, ActionID " + std::to_string(a.actionId) + ".");
        drop[i] = true;
      }
    } else if (FetchAndRunAction(i) != 0) {
      drop[i] = true;
    }
  }
  std::vector<AgentAction> kept;
  for (size_t i = 0; i < actions_.size(); ++i)
    if (!drop[i]) kept.push_back(std::move(actions_[i]));
  actions_ = std::move(kept);
}

}  // namespace remote
