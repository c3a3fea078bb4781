// Targets: the set-up exchange, script runs and their results, the module
// values, and the passes of the main loop over them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/md5.h"
#include "remote/agent_folders.h"
#include "remote/agent_output.h"
#include "remote/remote_agent.h"
#include "remote/script_text.h"
#include "remote/thread_messages.h"

namespace remote {

namespace {

bool isError(const std::string &reply) { return sameText(reply, "<<Error>>"); }

std::string scriptName(size_t index) { return AgentRunName(index, ".script"); }
std::string scriptPath(size_t index) { return AgentScriptFile(index, ".script"); }
std::string markerPath(size_t index) { return AgentScriptFile(index, ".active"); }

}  // namespace

std::string RemoteAgent::scriptDigest(const std::string &script) const {
  std::string first = cMD5::Hex(script);
  return cMD5::Hex(first + " " + salt_ + " " + settings_.sharedSecret.value_or(""));
}

int RemoteAgent::GetInfo(int32_t storeId, size_t index) {
  const std::string id = std::to_string(storeId);
  std::string language, aquirerId, arguments, moduleName, refresh, timeout;

  if (SendAgentLine("SendLang " + id) != 0) return 1;
  if (ReceiveAgentLine(language) != 0 || isError(language)) {
    say("GetInfo failed, SendLang\n");
    return 1;
  }
  const bool isModule = sameText(language, "Module");
  const CommandMapEntry *entry = isModule ? nullptr : FindCommandMapEntry(map_, language);
  if (!isModule && !entry) {
    say("GetInfo failed, Unable to locate map\n");
    return 1;
  }
  struct Step {
    const char *request;
    std::string *reply;
    const char *error;
  };
  const Step before[] = {
      {"SendID ", &aquirerId, "GetInfo failed, GetID returned error\n"},
      {"SendArgs ", &arguments, "GetInfo failed, Args returned error\n"},
      {"SendModuleName ", &moduleName, "GetInfo failed, ModuleName returned error\n"},
  };
  for (const Step &s : before) {
    if (SendAgentLine(s.request + id) != 0) {
      say("GetInfo failed, Send\n");
      return 1;
    }
    if (ReceiveAgentLine(*s.reply) != 0 || isError(*s.reply)) {
      say("%s", s.error);
      return 1;
    }
  }

  if (!isModule) {
    if (SendAgentLine("SendScript " + id) != 0) {
      say("GetInfo failed, Send\n");
      return 1;
    }
    std::string script;
    bool marked = false;
    int rc = conn_.receiveDownload(script, marked);
    if (rc != 0) connected_ = false;
    if (rc != 0 || !marked || isError(script)) {
      say("GetInfo failed, Script returned error\n");
      return 1;
    }
    std::string footer, why;
    if (!fillFooter(entry->targetFooter.value_or(""), targetPlaceholders(), splitArguments(arguments),
                    literalStyleFor(*entry), false, footer, &why)) {
      say("Error: %s script: %s\n", language.c_str(), why.c_str());
      say("GetInfo failed, an argument cannot be written safely into a %s script\n", language.c_str());
      return 1;
    }
    if (!ScriptsFolderUsable()) {
      say("GetInfo failed, the Scripts folder is refused\n");
      return 1;
    }
    if (!WriteScriptFile(scriptPath(index), entry->header.value_or("") + script + footer)) {
      // Whatever is at that place is not the script: it is not run.
      say("Error: cannot write %s (errno %i): the script is not run\n", scriptPath(index).c_str(), errno);
      say("GetInfo: cannot write %s\n", scriptName(index).c_str());
      return 1;
    }
    std::string digest = scriptDigest(script);
    std::string reply;
    if (SendAgentLine("SendMD5") != 0) {
      say("GetInfo failed, Send\n");
      return 1;
    }
    if (ReceiveAgentLine(reply) != 0 || isError(reply)) {
      say("GetInfo failed, GetMD5 returned error\n");
      return 1;
    }
    if (!sameText(reply, digest)) {
      say("GetInfo failed, MD5 compare failed, %s %s\n", reply.c_str(), digest.c_str());
      return 1;
    }
  }

  if (SendAgentLine("SendRefreshRate " + id) != 0) return 1;
  if (ReceiveAgentLine(refresh) != 0 || isError(refresh)) {
    say("GetInfo failed, RefreshRate returned error\n");
    return 1;
  }
  if (SendAgentLine("SendTimeout " + id) != 0) {
    say("GetInfo failed, Send\n");
    return 1;
  }
  if (ReceiveAgentLine(timeout) != 0 || isError(timeout)) {
    say("GetInfo failed, Timeout returned error\n");
    return 1;
  }

  AgentTarget &t = targets_[index];
  // A run of the record's previous set-up belongs to the old script: end it
  // rather than lose track of its process and pipe.
  if (t.child.pid != 0) {
    KillScriptChild(t.child);
    ReleaseScriptChild(t.child);
    RemoveScriptFile(markerPath(index));
  }
  t.language = language;
  t.moduleName = moduleName;
  t.arguments = arguments;
  t.aquirerId = std::atoi(aquirerId.c_str());
  t.timeout = uint32_t(std::strtoul(timeout.c_str(), nullptr, 10));
  t.refreshRate = uint32_t(std::strtoul(refresh.c_str(), nullptr, 10));
  if (t.refreshRate < 2) t.refreshRate = 2;
  t.currentPeriod = t.refreshRate;
  t.nextDueTime = 0;
  t.startTime = 0;
  t.active = true;
  return 0;
}

int RemoteAgent::OpenCommand(size_t index) {
  AgentTarget &t = targets_[index];
  if (t.language.empty() || t.currentPeriod == 0) {
    say("OpenCommand: Skipping, not all vars defined");
    return 1;
  }
  uint64_t now = nowMs();
  t.nextDueTime = now + uint64_t(t.currentPeriod) * 1000;
  t.startTime = now;
  const CommandMapEntry *entry = FindCommandMapEntry(map_, t.language);
  if (!entry) {
    say("Could not locate map\n");
    return 0;
  }
  // The folder is checked again before every run: the script runs from it.
  if (!ScriptsFolderUsable()) return 0;
  if (!CreateMarkerFile(markerPath(index))) {
    say("Error: cannot create %s (errno %i): the script is not run\n", markerPath(index).c_str(), errno);
    return 0;
  }
  if (!CreateScriptChild(entry->command.value_or(""), HeldAgentFolder(), scriptName(index),
                         AgentRunName(index, ".active"), t.child)) {
    say("CreateProcess failed\n");
    say("Create process failed with %i\n", errno);
  }
  return 0;
}

void RemoteAgent::FeedScriptResult(size_t index) {
  AgentTarget &t = targets_[index];
  std::string output = ReadScriptOutput(t.child);
  output.resize(std::min(output.size(), output.find('\0')));
  // The marker is gone, so the shell is ending: a script that failed (a
  // script error, a file that cannot be read, a non-zero exit) is reported
  // as a failure with its output, as the aquirer app reports a local
  // script's failure, not as values that are not numbers.
  const int status = WaitScriptExit(t.child, 2000);
  if (!output.empty() || status > 0) {
    if (t.active)
      SendAgentLine((status > 0 ? "Failure " : "Feed ") + std::to_string(t.storeId) + " " + output);
    else
      lastSend_ = nowMs();
  }
  ReleaseScriptChild(t.child);
}

void RemoteAgent::passScripts() {
  for (size_t i = 0; i < targets_.size(); ++i) {
    AgentTarget &t = targets_[i];
    if (t.startTime == 0 || sameText(t.language, "Module")) continue;
    DrainScriptOutput(t.child);
    if (!ScriptFileExists(markerPath(i))) {
      FeedScriptResult(i);
      t.startTime = 0;
      continue;
    }
    // Broken off one second after its time-out.
    if (t.startTime + (uint64_t(t.timeout) + 1) * 1000 < nowMs()) {
      say("Script Timeout %zu, Aquirer %i\n", i, t.aquirerId);
      if (t.child.pid != 0 && !KillScriptChild(t.child)) say("Timeout CTRL-BREAK failed, LastError %i\n", errno);
      std::string output = ReadScriptOutput(t.child);
      output.resize(std::min(output.size(), output.find('\0')));
      RemoveScriptFile(markerPath(i));
      ReleaseScriptChild(t.child);
      t.startTime = 0;
      SendAgentLine("LogInsert: Script processes killed, timeout of " + std::to_string(t.timeout) +
                    " seconds exceeded, AquirerID: " + std::to_string(t.aquirerId) + ", output: " + output + ".");
      SendAgentLine("Failure " + std::to_string(t.storeId) + " (Script Timeout exceeded, sent BREAK) \"" + output +
                    "\"");
    }
  }
}

void RemoteAgent::passDueTargets() {
  uint64_t now = nowMs();
  for (size_t i = 0; i < targets_.size(); ++i) {
    AgentTarget &t = targets_[i];
    if (!(t.nextDueTime < now && t.startTime == 0 && t.storeId != -1 && t.active && t.currentPeriod != 0)) continue;
    if (sameText(t.language, "Module")) {
      if (AddModule(kPluginFile, 0, queue_, i) == 0) {
        SendAgentLine(std::string("LogInsert loading module ") + kPluginFile);
        t.startTime = 1;
      } else {
        // Tried again after a pause, not on every pass.
        t.nextDueTime = now + 2000;
      }
    } else {
      OpenCommand(i);
    }
  }
}

void RemoteAgent::passMessages() {
  KtThreadMessage m;
  while (KtGetThreadMessage(queue_, &m, 0) == 1) {
    if (m.message == KT_MSG_MODULE_VALUE) {
      const auto *v = static_cast<const TavrenmodValue *>(m.lParam);
      if (v && connected_ && v->index >= 0 && size_t(v->index) < targets_.size() && targets_[size_t(v->index)].active) {
        char values[128];
        std::snprintf(values, sizeof values, "%f\t%f", v->first, v->second);
        SendAgentLine("Feed " + std::to_string(targets_[size_t(v->index)].storeId) + " " + values);
      }
      std::free(m.lParam);
    } else if (m.message == KT_MSG_MODULE_TEXT) {
      const char *text = static_cast<const char *>(m.lParam);
      if (!targets_.empty() && text) {
        std::string name = m.wParam < targets_.size() ? targets_[m.wParam].moduleName : std::string();
        SendAgentLine("LogInsert Module " + name + " reported: " + text);
      }
      std::free(m.lParam);
    }
  }
}

}  // namespace remote
