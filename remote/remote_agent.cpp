#include "remote/remote_agent.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sys/random.h>
#include <unistd.h>

#include "platform/md5.h"
#include "remote/agent_folders.h"
#include "remote/agent_output.h"
#include "remote/thread_messages.h"

namespace remote {

const char *const kListModulesLine =
    "ListModules gps{Com Port[COM1:,COM2:,COM3:,COM4:,COM5:,COM6:,COM7:,COM8:]:COM7:^,Speed[4800,9600,19200,38400,"
    "57600,115200]:57600^,Number Bits [6,7,8]:8^,Parity[NO PARITY,ODD PARITY,EVEN PARITY,MARK PARITY,SPACE "
    "PARITY]:NO PARITY^,Stop Bits[ONE STOP BIT,ONE 5STOP BITS,TWO STOP BITS]:ONE STOP BIT^,NMEA0183 Sentence to "
    "Use[RMC,GGA,Demo]:RMC},mod1{Param1[1,2,3]^,Param2[]:test},mod2{Test[]:}";

namespace {

constexpr int kRetryMs = 2000;
constexpr int kAuthFailMs = 5000;
constexpr int kPassMs = 250;

std::string upper(std::string s) {
  for (char &c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A nonce for the server's proof: 32 upper-case hex digits from getrandom().
std::string makeNonce() {
  unsigned char random[16] = {};
  size_t got = 0;
  while (got < sizeof random) {
    ssize_t n = getrandom(random + got, sizeof random - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += size_t(n);
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char b : random) {
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 15]);
  }
  return text;
}

bool startsWith(const std::string &s, const char *word) { return s.rfind(word, 0) == 0; }

// The decimal number after the word and one character, as atoi reads it.
int32_t numberAfter(const std::string &command, const char *word) {
  size_t at = std::char_traits<char>::length(word) + 1;
  return at <= command.size() ? int32_t(std::atoi(command.c_str() + at)) : 0;
}

// The number after the command's last blank.
int32_t lastNumber(const std::string &command) {
  size_t blank = command.find_last_of(' ');
  return blank == std::string::npos ? 0 : int32_t(std::atoi(command.c_str() + blank + 1));
}

}  // namespace

std::string ServiceProofOf(const std::string &nonce, const std::string &salt, const std::string &secret) {
  return cMD5::Hex("ServiceProof " + nonce + " " + salt + " " + secret);
}

std::string CommandLogOnDigestOf(const std::string &salt, const std::string &secret) {
  return cMD5::Hex("CommandLogOn " + salt + " " + secret);
}

RemoteAgent::RemoteAgent(AgentSettings settings, CommandMap map, platform::sync::Event &stop)
    : settings_(std::move(settings)), map_(std::move(map)), stop_(stop), conn_(&stop) {
  queue_ = KtCreateThreadQueue();
}

RemoteAgent::~RemoteAgent() {
  shutdownRuns();
  for (KtThreadMessage &m : closeThreadQueue(queue_))
    if (m.message == KT_MSG_MODULE_VALUE || m.message == KT_MSG_MODULE_TEXT) std::free(m.lParam);
}

uint64_t RemoteAgent::nowMs() {
  using namespace std::chrono;
  // Offset so a time is never one of the start-time markers 0 and 1.
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) + 2;
}

bool RemoteAgent::stopping() {
  platform::sync::Waitable items[] = {stop_};
  return platform::sync::waitAny(items, 0).result == platform::sync::WaitResult::acquired;
}

// wait-ok: the agent's own program, no aquirer runs in it
bool RemoteAgent::pause(int ms) { return stop_.wait(ms) != platform::sync::WaitResult::acquired; }

int RemoteAgent::SendAgentLine(const std::string &text) {
  std::string line;
  bool ok = conn_.sendLine(text, &line);
  say("%s", line.c_str());
  lastSend_ = nowMs();
  if (!ok) {
    connected_ = false;
    return 1;
  }
  return 0;
}

int RemoteAgent::ReceiveAgentLine(std::string &text) {
  if (conn_.receiveLine(text) != 0) {
    if (conn_.timedOut())
      say("Server did not answer within %i s, closing the connection\n", conn_.replyLimit() / 1000);
    connected_ = false;
    return 1;
  }
  return 0;
}

void RemoteAgent::renewQueue() {
  for (KtThreadMessage &m : closeThreadQueue(queue_))
    if (m.message == KT_MSG_MODULE_VALUE || m.message == KT_MSG_MODULE_TEXT) std::free(m.lParam);
  queue_ = KtCreateThreadQueue();
}

void RemoteAgent::stopTargetRun(AgentTarget &t, size_t index) {
  if (t.child.pid != 0 && !KillScriptChild(t.child)) say("Timeout CTRL-BREAK failed, LastError %i\n", errno);
  ReleaseScriptChild(t.child);
  RemoveScriptFile(AgentScriptFile(index, ".script"));
  RemoveScriptFile(AgentScriptFile(index, ".active"));
  if (t.startTime != 0 && sameText(t.language, "Module") && t.moduleThreadId != 0)
    KtPostThreadMessage(t.moduleThreadId, KT_MSG_MODULE_STOP, 0, nullptr);
}

void RemoteAgent::FreeAgentTargets() {
  for (AgentAction &a : actions_) ReleaseScriptChild(a.child);
  targets_.clear();
  actions_.clear();
}

void RemoteAgent::shutdownRuns() {
  for (size_t i = 0; i < targets_.size(); ++i) stopTargetRun(targets_[i], i);
  for (AgentAction &a : actions_) {
    KillScriptChild(a.child);
    ReleaseScriptChild(a.child);
  }
  FreeAgentTargets();
  conn_.close();
  connected_ = false;
  ReapScriptChildren();
}

int RemoteAgent::ConnectToServer() {
  for (size_t i = 0; i < targets_.size(); ++i) stopTargetRun(targets_[i], i);
  FreeAgentTargets();
  actionCounter_ = 0;
  // Values still queued by measuring threads of the last connection name
  // targets of the old table: they are dropped with the old queue.
  renewQueue();
  lastAttempt_ = nowMs();

  const std::string server = settings_.server.value_or("");
  std::string address;
  for (;;) {
    address = AgentConnection::resolveHost(server);
    if (!address.empty() && conn_.connectData(address, uint16_t(settings_.dataPort))) break;
    if (stopping()) return 0;
    say("Connect failed, Sleeping\n");
    if (!pause(kRetryMs)) return 0;
  }
  say("Connected\n");
  connected_ = true;

  const std::string identifier = settings_.identifier.value_or("");
  if (!identifier.empty()) SendAgentLine("HostIdent " + identifier);
  // The server proves first that it knows the secret, on a nonce of ours:
  // a program that holds the server's port without the secret gets no
  // digest it could search the secret with. The log-on digest follows only
  // when the proof holds.
  const std::string secret = settings_.sharedSecret.value_or("");
  const std::string nonce = makeNonce();
  std::string salt;
  SendAgentLine("SendSalt " + nonce);
  ReceiveAgentLine(salt);
  if (salt.empty()) {
    // A listener that holds the connection without a word is given up on
    // (ReceiveAgentLine said so); one that closed it refused this address.
    if (!conn_.timedOut()) say("Server did not send Salt, is this IP in the Access List?\n");
    conn_.close();
    connected_ = false;
    pause(kRetryMs);
    return 0;
  }
  salt_ = salt.substr(0, 32);
  const std::string proof = salt.size() > 33 && salt[32] == ' ' ? salt.substr(33) : "";
  if (!sameText(proof, ServiceProofOf(nonce, salt_, secret))) {
    say("Server did not prove that it knows the shared secret, not logging on\n");
    conn_.close();
    connected_ = false;
    pause(kAuthFailMs);
    return 0;
  }
  std::string digest = cMD5::Hex(upper(salt_) + secret);
  SendAgentLine("Authenticate " + digest);
  std::string reply;
  ReceiveAgentLine(reply);
  if (!sameText(reply, "OK")) {
    say("Authenticate failed\n");
    conn_.close();
    connected_ = false;
    pause(kAuthFailMs);
    return 0;
  }
  say("Authenticated\n");
  // The command connection proves that it belongs to this log-on before
  // the server sends it any command.
  if (!conn_.connectCommand(address, uint16_t(settings_.commandPort)) ||
      !conn_.sendCommandLine("CommandLogOn " + CommandLogOnDigestOf(upper(salt_), secret))) {
    say("Com Connect failed, Sleeping\n");
    conn_.close();
    connected_ = false;
    pause(kRetryMs);
    return 0;
  }
  SendAgentLine("Capability 3");
  SendAgentLine(kListModulesLine);
  SendAgentLine("Ready");
  return connected_ ? 1 : 0;
}

void RemoteAgent::EnsureConnected() {
  while (!connected_ && !stopping()) {
    // A connection that is lost as soon as it was made must not turn into a
    // tight reconnect loop: attempts start at least 2 s apart.
    uint64_t now = nowMs();
    if (lastAttempt_ != 0 && now - lastAttempt_ < uint64_t(kRetryMs) && !pause(int(kRetryMs - (now - lastAttempt_))))
      return;
    if (ConnectToServer() == 1) return;
  }
}

int RemoteAgent::DispatchAgentCommands() {
  if (!connected_) return 0;
  std::vector<std::string> commands;
  int rc = conn_.readCommands(commands);
  for (const std::string &c : commands) {
    if (!connected_) break;
    handleCommand(c);
  }
  return rc;
}

void RemoteAgent::handleCommand(const std::string &command) {
  // Words are matched on the line's start, first entry first.
  static constexpr Command kCommands[] = {
      {"Reload", &RemoteAgent::onReload},       {"Stop", &RemoteAgent::onStop},
      {"Start", &RemoteAgent::onStart},         {"Connect", &RemoteAgent::onConnect},
      {"DoAction", &RemoteAgent::onDoAction},   {"ChangeMode", &RemoteAgent::onChangeMode},
  };
  say("TCP processing command: %s", command.c_str());
  if (command.empty() || command.back() != '\n') say("\n");
  for (const Command &c : kCommands) {
    if (startsWith(command, c.word)) return (this->*c.handle)(command);
  }
}

void RemoteAgent::onReload(const std::string &command) {
  int idx = FindAgentTarget(numberAfter(command, "Reload"));
  if (idx >= 0 && GetInfo(targets_[size_t(idx)].storeId, size_t(idx)) == 0) {
    targets_[size_t(idx)].startTime = 1;
    if (targets_[size_t(idx)].language == "Module") ReloadTargetModule(size_t(idx));
  }
}

void RemoteAgent::onStop(const std::string &command) {
  int32_t store = numberAfter(command, "Stop");
  int idx = FindAgentTarget(store);
  if (idx >= 0) {
    AgentTarget &t = targets_[size_t(idx)];
    t.active = false;
    if (t.language == "Module" && t.moduleThreadId != 0)
      KtPostThreadMessage(t.moduleThreadId, KT_MSG_MODULE_STOP, 0, nullptr);
  }
  SendAgentLine("Stopped " + std::to_string(store));
}

void RemoteAgent::onStart(const std::string &command) {
  int32_t store = numberAfter(command, "Start");
  int32_t mode = lastNumber(command);
  int idx = FindAgentTarget(store);
  if (idx >= 0) {
    // A new start of a loaded module target loads a new measuring thread:
    // the old one stops.
    AgentTarget &old = targets_[size_t(idx)];
    if (old.startTime != 0 && sameText(old.language, "Module") && old.moduleThreadId != 0)
      KtPostThreadMessage(old.moduleThreadId, KT_MSG_MODULE_STOP, 0, nullptr);
  } else {
    targets_.emplace_back();
    targets_.back().storeId = store;
    idx = int(targets_.size() - 1);
  }
  if (GetInfo(store, size_t(idx)) != 0) {
    SendAgentLine("Stopped " + std::to_string(store));
    // Only the last record leaves the table: removing another would move
    // the indexes that name later targets' files and module values.
    if (size_t(idx) + 1 == targets_.size()) {
      targets_.pop_back();
    } else {
      targets_[size_t(idx)].storeId = -1;
      targets_[size_t(idx)].active = false;
    }
    return;
  }
  AgentTarget &t = targets_[size_t(idx)];
  t.active = mode != 2;
  if (mode == 0) t.currentPeriod = t.refreshRate;
  if (mode == 1) t.currentPeriod = 360;
}

void RemoteAgent::onConnect(const std::string &) {
  if (connected_)
    say("Socket connected, ignoring\n");
  else
    EnsureConnected();
}

void RemoteAgent::onDoAction(const std::string &command) {
  AgentAction a;
  a.actionId = numberAfter(command, "DoAction");
  size_t at = 9;  // after "DoAction "
  while (at < command.size() && (std::isdigit(static_cast<unsigned char>(command[at])) || command[at] == '-')) ++at;
  a.arguments = at < command.size() ? command.substr(at) : "";
  a.fileNumber = actionCounter_++;
  actions_.push_back(std::move(a));
}

void RemoteAgent::onChangeMode(const std::string &command) {
  int32_t store = numberAfter(command, "ChangeMode");
  int32_t mode = lastNumber(command);
  int idx = FindAgentTarget(store);
  if (idx < 0) return;
  AgentTarget &t = targets_[size_t(idx)];
  auto shift = [&t](uint32_t period) {
    int64_t delta = (int64_t(period) - int64_t(t.currentPeriod)) * 1000;
    t.nextDueTime = uint64_t(int64_t(t.nextDueTime) + delta);
    t.currentPeriod = period;
  };
  if (mode == 0) shift(t.refreshRate);
  if (mode == 1) shift(300);
  if (mode == 2) t.active = false;
  SendAgentLine("ChangeMode " + std::to_string(store) + " " + std::to_string(mode));
}

int RemoteAgent::FindAgentTarget(int32_t storeId) const {
  if (storeId < 0) return -1;
  for (size_t i = 0; i < targets_.size(); ++i)
    if (targets_[i].storeId == storeId) return int(i);
  return -1;
}

void RemoteAgent::keepAlive() {
  uint64_t now = nowMs();
  if (connected_ && lastSend_ / 1000 + 3 < now / 1000) SendAgentLine("noop");
}

void RemoteAgent::run() {
  while (!stopping()) {
    EnsureConnected();
    if (stopping()) break;
    if (DispatchAgentCommands() == 1) connected_ = false;
    passActions();
    passScripts();
    passDueTargets();
    keepAlive();
    passMessages();
    if (conn_.peerClosed()) connected_ = false;
    ReapScriptChildren();
    std::vector<ScriptChild *> children;
    for (AgentTarget &t : targets_) children.push_back(&t.child);
    for (AgentAction &a : actions_) children.push_back(&a.child);
    WaitDrainingOutput(children, stop_.fd(), kPassMs);
  }
  // Leaving in order (the service stopped): the protocol's "close" as the
  // last line tells the server that this is no outage. A server that knows
  // no such leave passes over the word, as it always did.
  if (connected_) {
    say("close\r\n");
    conn_.sendLastLine("close");
  }
  shutdownRuns();
}

}  // namespace remote
