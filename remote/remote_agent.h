// The remote agent: its connection to the aquirer app's passive listeners,
// its targets (scripts and plug-in modules), its alarm actions and the main
// loop that drives them.
//
// One RemoteAgent lives in the agent's process; run() is its main-loop
// thread, which alone touches the sockets, the tables and the files. Plug-in
// threads only post thread messages (remote/tavrenmod.h). Every trace goes to
// standard output, as the system's operators know it; the server's log gets
// the "LogInsert" lines.
//
// Files: "Scripts/Script%i.script", "Scripts/Script%i.active",
// "Scripts/Action%i.script", "Scripts/Action%i.active" under the process's
// working directory.
//
// Times are milliseconds of a 64-bit monotonic clock (values 0 and 1 of a
// start time keep their meaning "not running" and "loaded module").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "remote/agent_connection.h"
#include "remote/agent_modules.h"
#include "remote/agent_settings.h"
#include "remote/script_child.h"
#include "platform/sync.h"

namespace remote {

struct AgentTarget {
  uint64_t startTime = 0;    // 0 not running, 1 loaded module or just reloaded, else ms
  uint64_t nextDueTime = 0;  // ms
  int32_t aquirerId = 0;
  int32_t storeId = -1;
  bool active = false;
  uint32_t refreshRate = 0;    // seconds, at least 2
  uint32_t currentPeriod = 0;  // seconds
  uint32_t timeout = 0;        // seconds
  std::string language;
  std::string arguments;
  std::string moduleName;
  std::unique_ptr<CModules> module;
  uint32_t moduleThreadId = 0;
  ScriptChild child;
};

struct AgentAction {
  uint64_t startTime = 0;
  int32_t fileNumber = 0;
  int32_t actionId = 0;
  std::string arguments;
  ScriptChild child;
};

// The fixed module description of the "ListModules" line.
extern const char *const kListModulesLine;

// The log-on's proofs beside the protocol's lines. The agent sends
// "SendSalt <nonce>" and logs on only when the reply is the salt, a blank
// and ServiceProofOf(nonce, salt, secret): the MD5 of "ServiceProof <nonce>
// <salt> <secret>". Its command connection's first line is "CommandLogOn
// <digest>" with CommandLogOnDigestOf(salt, secret): the MD5 of
// "CommandLogOn <salt> <secret>".
std::string ServiceProofOf(const std::string &nonce, const std::string &salt, const std::string &secret);
std::string CommandLogOnDigestOf(const std::string &salt, const std::string &secret);

class RemoteAgent {
 public:
  // `stop` ends run() and breaks every wait; it must outlive the agent.
  RemoteAgent(AgentSettings settings, CommandMap map, platform::sync::Event &stop);
  ~RemoteAgent();
  RemoteAgent(const RemoteAgent &) = delete;
  RemoteAgent &operator=(const RemoteAgent &) = delete;

  // AgentMainLoop: passes every 250 ms until the stop event is set; then
  // every running child is killed and the connections are closed.
  void run();

  // Connection (the agent's side of the protocol).
  int ConnectToServer();
  void EnsureConnected();
  int SendAgentLine(const std::string &text);
  int ReceiveAgentLine(std::string &text);
  int DispatchAgentCommands();

  // Targets and scripts.
  int GetInfo(int32_t storeId, size_t index);
  int OpenCommand(size_t index);
  void FeedScriptResult(size_t index);
  int FindAgentTarget(int32_t storeId) const;
  void FreeAgentTargets();

  // Actions.
  int FetchAndRunAction(size_t index);

  // Modules.
  int AddModule(const std::string &file, int zero, uint32_t agentQueue, size_t index);
  void ReloadTargetModule(size_t index);

  bool connected() const { return connected_; }
  const std::vector<AgentTarget> &targets() const { return targets_; }
  uint32_t messageQueue() const { return queue_; }

 private:
  static uint64_t nowMs();
  bool pause(int ms);  // false when the stop event ended it
  bool stopping();
  void handleCommand(const std::string &command);
  // A command word of the console and its handler, which gets the whole line.
  struct Command {
    const char *word;
    void (RemoteAgent::*handle)(const std::string &command);
  };
  void onReload(const std::string &command);
  void onStop(const std::string &command);
  void onStart(const std::string &command);
  void onConnect(const std::string &command);
  void onDoAction(const std::string &command);
  void onChangeMode(const std::string &command);
  void passActions();
  void passScripts();
  void passDueTargets();
  void keepAlive();
  void passMessages();
  void stopTargetRun(AgentTarget &t, size_t index);
  std::string scriptDigest(const std::string &script) const;
  void renewQueue();
  void shutdownRuns();

  AgentSettings settings_;
  CommandMap map_;
  platform::sync::Event &stop_;
  AgentConnection conn_;
  bool connected_ = false;
  std::string salt_;
  uint64_t lastSend_ = 0;
  uint64_t lastAttempt_ = 0;
  int32_t actionCounter_ = 0;
  uint32_t queue_ = 0;
  std::vector<AgentTarget> targets_;
  std::vector<AgentAction> actions_;
};

}  // namespace remote
