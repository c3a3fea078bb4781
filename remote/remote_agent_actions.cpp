// Alarm actions: the exchange that fetches an action script, its run, and
// the pass of the main loop over the queue.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "remote/agent_output.h"
#include "remote/remote_agent.h"
#include "remote/script_text.h"

namespace remote {

namespace {

std::string actionScript(int32_t n) { return "Scripts/Action" + std::to_string(n) + ".script"; }
std::string actionMarker(int32_t n) { return "Scripts/Action" + std::to_string(n) + ".active"; }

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
  std::string footer;
  if (!fillFooter(entry->actionFooter.value_or(""), actionPlaceholders(), splitArguments(a.arguments),
                  literalStyleFor(*entry), true, footer)) {
    say("Action %i: a value cannot be written safely into a %s script\n", a.actionId, language.c_str());
    return 1;
  }
  const std::string path = actionScript(a.fileNumber);
  if (FILE *f = std::fopen(path.c_str(), "wb")) {
    std::string text = entry->header.value_or("") + script + footer;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  std::string reply;
  if (SendAgentLine("SendMD5") != 0 || ReceiveAgentLine(reply) != 0) return 1;
  if (sameText(reply, "<<Error>>") || !sameText(reply, scriptDigest(script))) return 1;
  const std::string marker = actionMarker(a.fileNumber);
  int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
  CreateScriptChild(entry->command.value_or(""), path, marker, a.child);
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
      struct stat st;
      if (stat(marker.c_str(), &st) != 0) {
        say("Action Complete...\n");
        std::string output = ReadScriptOutput(a.child);
        SendAgentLine("LogInsert " + output);
        unlink(marker.c_str());
        ReleaseScriptChild(a.child);
        drop[i] = true;
      } else if (nowMs() - a.startTime > uint64_t(settings_.actionTimeout) * 1000) {
        say("Action Timeout\n");
        if (!KillScriptChild(a.child)) say("Timeout CTRL-BREAK failed\n");
        unlink(marker.c_str());
        unlink(actionScript(a.fileNumber).c_str());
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
