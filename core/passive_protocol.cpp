// The passive-agent protocol: line framing, the receiver of one agent's data
// connection with its log-on, requests and results, and the commands sent on
// the agents' command connections.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <poll.h>
#include <span>
#include <strings.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/app_state.h"
#include "core/map_state.h"
#include "core/notification_struct.h"
#include "core/notifications.h"
#include "core/passive_internal.h"
#include "core/pipes.h"
#include "core/script_host.h"
#include "platform/clock.h"
#include "platform/peer_lines.h"

using platform::sync::Event;

namespace ktcore::passive {

namespace {

constexpr int kReceiveWaitMs = 360000;
// A round of an agent's aquirer comes this much after its refresh rate and
// time-out at the latest (the agent's own pass and the network).
constexpr int kSilenceMarginMs = 5000;
constexpr int kFiveMinutesMs = 300000;
constexpr uint32_t kAuthFailureMs = 5000;
constexpr uint32_t kReadyWaitMs = 1000;
constexpr uint32_t kRegisterRetryMs = 2000;
constexpr int kRegisterTries = 5;

// Real time for the log-on deadline, as poll counts it.
int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::atomic_ref<int32_t> receivers(SharedAppTable *t) { return std::atomic_ref<int32_t>(t->ReceiverCount); }

bool wordIs(std::string_view line, const char *word) {
  const size_t n = std::strlen(word);
  return line.size() >= n && strncasecmp(line.data(), word, n) == 0;
}

// The argument of a word: from one character after it to the end.
std::string_view argumentOf(std::string_view line, const char *word) {
  const size_t n = std::strlen(word) + 1;
  return line.size() > n ? line.substr(n) : std::string_view();
}

// Without the last two characters (the CR LF).
std::string_view withoutLineEnd(std::string_view text) {
  return text.substr(0, text.size() >= 2 ? text.size() - 2 : 0);
}

// The number a decimal text starts with (atoi's reading, bounded to int32).
int32_t leadingNumber(std::string_view text) {
  std::string s(text.substr(0, 32));
  long long v = std::strtoll(s.c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

std::string secondsText(int32_t ms) {
  // Agents count refresh rates and time-outs in whole seconds.
  const int64_t v = ms <= 0 ? 0 : (static_cast<int64_t>(ms) + 999) / 1000;
  return std::to_string(v);
}

const std::string kEnd("\r\n\0", 3);

}  // namespace

// --- Framing ------------------------------------------------------------------

size_t LineSplitter::Append(const char *data, size_t size, const std::function<bool(std::string_view)> &line) {
  size_t dropped = 0;
  for (size_t i = 0; i < size; ++i) {
    const char b = data[i];
    if (dropping_) {
      if (b == '\0' && lastLf_) {
        dropping_ = false;
        ++dropped;
      }
      lastLf_ = b == '\n';
      continue;
    }
    if (b == '\0' && !carry_.empty() && carry_.back() == '\n') {
      std::string text;
      text.swap(carry_);
      if (!line(text)) return dropped;
      continue;
    }
    if (carry_.size() + 1 >= kMaxLineBytes) {
      // With its NUL the line would exceed the limit: skip to its end.
      dropping_ = true;
      carry_.clear();
      lastLf_ = b == '\n';
      continue;
    }
    carry_.push_back(b);
  }
  return dropped;
}

// --- Helpers ----------------------------------------------------------------

std::string MakeSalt() {
  unsigned char random[64];
  size_t got = 0;
  while (got < sizeof random) {
    ssize_t n = getrandom(random + got, sizeof random - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    got += static_cast<size_t>(n);
  }
  char text[65];
  for (size_t i = 0; i < 64; ++i) text[i] = static_cast<char>(32 + random[i] % 65);
  text[64] = 0;
  return cMD5::Hex(std::string_view(text, 64));
}

bool DigestMatches(std::string_view digest, std::string_view salt, std::string_view secret) {
  if (secret.empty() || digest.size() != 32) return false;
  std::string expected = cMD5::Hex(std::string(salt) + std::string(secret));
  return strncasecmp(expected.c_str(), std::string(digest).c_str(), 32) == 0;
}

std::string ServiceProof(std::string_view nonce, std::string_view salt, std::string_view secret) {
  return cMD5::Hex("ServiceProof " + std::string(nonce) + " " + std::string(salt) + " " + std::string(secret));
}

std::string CommandLogOnDigest(std::string_view salt, std::string_view secret) {
  return cMD5::Hex("CommandLogOn " + std::string(salt) + " " + std::string(secret));
}

void ParseFeedValues(std::string_view text, AllSampleValueStruct (&values)[kScriptValueSlots]) {
  for (AllSampleValueStruct &v : values) v = AllSampleValueStruct{};
  size_t start = 0;
  for (int slot = 0; slot < kScriptValueSlots; ++slot) {
    const size_t tab = text.find('\t', start);
    const std::string field(text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    AllSampleValueStruct &v = values[slot];
    if (ktcore::IsNumericField(field)) {
      v.DoubleValue = std::strtod(field.c_str(), nullptr);
      v.Int64Value = std::strtoll(field.c_str(), nullptr, 10);
      v.Kind = 0xC0;
    } else {
      v.Kind = kSampleKindNoValue;
    }
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
}

int32_t StoreIdArgument(std::string_view argument) {
  if (argument.size() > 9) return -1;
  return leadingNumber(withoutLineEnd(argument));
}

// --- Session ----------------------------------------------------------------

PassiveSession::PassiveSession(int dataSocket, uint32_t address, std::string secret, std::string salt,
                               std::function<void(const std::string &)> sender)
    : dataSocket_(dataSocket),
      address_(address),
      addressText_(ktcore::passive::AddressText(address)),
      secret_(std::move(secret)),
      salt_(std::move(salt)),
      sender_(std::move(sender)),
      closeEvent_(std::make_shared<Event>(Event::create(Event::Reset::manual))) {}

PassiveSession::~PassiveSession() = default;

void PassiveSession::answer(const std::string &bytes) {
  if (sender_) sender_(bytes);
}
void PassiveSession::answerError() { answer("<<Error>>" + kEnd); }
void PassiveSession::answerValue(const std::string &text) { answer(text + std::string(1, '\0') + kEnd); }

bool PassiveSession::Receive(const char *data, size_t size) {
  dropped_ += splitter_.Append(data, size, [this](std::string_view line) {
    // Lines hold text: whatever follows a NUL inside one is not read.
    HandleLine(line.substr(0, std::min(line.size(), line.find('\0'))));
    return running_;
  });
  return running_;
}

bool PassiveSession::ownedStore(int32_t storeId) {
  PassiveStoreEntry *e = StoreEntry(storeId);
  return e != nullptr && registered_ && strcasecmp(e->ClientAddress.c_str(), addressText_.c_str()) == 0;
}

void PassiveSession::authenticate(std::string_view argument) {
  const std::string_view digest = withoutLineEnd(argument);
  if (!DigestMatches(digest, salt_, secret_)) {
    platform::sync::sleepOrStop(kAuthFailureMs);
    running_ = false;
    Log(LogError, "PassivePortRecv %s (Authenticate) Client %s authentication failed", addressText_.c_str(),
        addressText_.c_str());
    answerError();
    return;
  }
  for (int attempt = 1;; ++attempt) {
    if (CTargets::PassiveAddClientIP(address_, dataSocket_, addressText_.c_str(), closeEvent_) == 0) break;
    if (attempt == kRegisterTries) {
      Log(LogError, "PassivePortRecv: bailing, Duplicate client IP found %s", addressText_.c_str());
      running_ = false;
      answerError();
      return;
    }
    platform::sync::sleepOrStop(kRegisterRetryMs);
  }
  {
    // The command connection of this log-on proves itself with the salt.
    std::lock_guard<std::mutex> lock(server().clientLock);
    for (PassiveClientInfo &c : server().clients)
      if (c.DataSocket == dataSocket_ && c.Address == address_) c.Salt = salt_;
  }
  registered_ = true;
  authenticated_ = true;
  // Logged on again: a leave in order noted before is over.
  ktcore::NoteAgentLeftInOrder(address_, false);
  if (hasIdentifier_) CTargets::PassiveAddClientHostInfo(address_, (identifier_ + "\r\n").c_str(), 1);
  answer("OK" + kEnd);
}

void PassiveSession::sendFile(const char *what, int32_t id, bool action) {
  std::string name;
  int status;
  if (action) {
    status = CTargets::ReadActionFile(id, name);
  } else {
    std::lock_guard<std::recursive_mutex> lock(TargetInfoLock());
    PassiveStoreEntry *e = StoreEntry(id);
    if (e == nullptr) {
      Log(LogError, "PassivePortRecv %s (%s) get request for StoreID: %i, but its out of bounds", addressText_.c_str(),
          what, id);
      return answerError();
    }
    status = e->Targets.empty() ? 1 : CTargets::ReadTargetScriptName(e->Targets[0].TargetId, name);
  }
  if (status != 0 || name.empty()) {
    if (action)
      Log(LogError, "PassivePortRecv %s (SendActionScript) Could not locate the filename for ActionID: %i",
          addressText_.c_str(), id);
    else
      Log(LogError, "PassivePortRecv %s (SendScript) get request for StoreID: %i, but filename could not be located",
          addressText_.c_str(), id);
    return answerError();
  }
  // Found as the local aquirers and actions find it: the home folder, then
  // the shipped files, and a path of an earlier home folder by its tail.
  name = action ? ktcore::ActionScriptPath(name) : ktcore::TargetScriptPath(name);
  std::string text;
  int length = 0;
  if (CTargets::ReadTextFile(name, text, length) != 0) {
    if (action) {
      Log(LogError, "PassivePortRecv %s (SendActionScript) Could not locate the script for ActionID: %i",
          addressText_.c_str(), id);
      return answer("<<Error>>\x01" + kEnd);
    }
    Log(LogError, "PassivePortRecv %s (SendScript) get request for StoreID: %i, but file could not be located",
        addressText_.c_str(), id);
    return answerError();
  }
  fileDigest_ = fileMd5_.DigestBytes(text.data(), text.size());
  answer(text + "\x01" + kEnd);
}

void PassiveSession::HandleLine(std::string_view line) {
  // Words are matched case-blind on the line's start, first entry first.
  static constexpr Command kBeforeAuthentication[] = {
      {"HostIdent", &PassiveSession::onHostIdent},
      {"SendSalt", &PassiveSession::onSendSalt},
      {"Authenticate", &PassiveSession::onAuthenticate},
  };
  static constexpr Command kAfterAuthentication[] = {
      {"ListModules", &PassiveSession::onListModules},
      {"Capability", &PassiveSession::onCapability},
      {"Ready", &PassiveSession::onReady},
      {"Stopped", &PassiveSession::onStopped},
      {"SendID", &PassiveSession::onSendId},
      {"SendScript", &PassiveSession::onSendScript},
      {"SendMD5", &PassiveSession::onSendMd5},
      {"SendLang", &PassiveSession::onSendLang},
      {"SendModuleName", &PassiveSession::onSendModuleName},
      {"SendArgs", &PassiveSession::onSendArgs},
      {"SendRefreshRate", &PassiveSession::onSendRefreshRate},
      {"SendTimeout", &PassiveSession::onSendTimeout},
      {"Failure", &PassiveSession::onFailure},
      {"Feed", &PassiveSession::onFeed},
      {"ChangeMode", &PassiveSession::onChangeMode},
      {"SendActionScript", &PassiveSession::onSendActionScript},
      {"SendActionLang", &PassiveSession::onSendActionLang},
      {"LogInsert", &PassiveSession::onLogInsert},
      {"close", &PassiveSession::onClose},
  };
  const std::span<const Command> commands =
      authenticated_ ? std::span<const Command>(kAfterAuthentication) : std::span<const Command>(kBeforeAuthentication);
  for (const Command &c : commands) {
    if (wordIs(line, c.word)) return (this->*c.handle)(argumentOf(line, c.word));
  }
  // "noop" and anything else: nothing.
}

// The agent's last line as it leaves in order (its service stopped): its
// connection ends next, and its leave is no outage. An agent that says
// nothing of the kind (killed, hung, its computer or the network gone, or
// one of before this word meant its leave) has gone.
void PassiveSession::onClose(std::string_view) { leftInOrder_ = true; }

void PassiveSession::outOfBounds(const char *what, int32_t storeId) {
  Log(LogError, "PassivePortRecv %s (%s) get request for StoreID: %i, but its out of bounds", addressText_.c_str(), what,
      storeId);
  answerError();
}

void PassiveSession::onHostIdent(std::string_view argument) {
  identifier_ = std::string(withoutLineEnd(argument));
  hasIdentifier_ = true;
}

namespace {

// Proofs answered to all addresses together: a bucket of kProofBurst that
// refills one every kProofRefillMs. An agent asks once a connection; asks
// that come faster collect digests to test guesses of the secret with, and
// many addresses share the bound as one does.
struct ProofBucket {
  double tokens = kProofBurst;
  uint64_t at = 0;
  bool started = false;
};
std::mutex g_proofLock;
ProofBucket g_proofs;

bool takeProof() {
  const uint64_t now = platform::clock::tickCount64();
  std::lock_guard<std::mutex> lock(g_proofLock);
  ProofBucket &b = g_proofs;
  if (!b.started) {
    b = {double(kProofBurst), now, true};
  } else {
    b.tokens = std::min<double>(kProofBurst, b.tokens + double(now - b.at) / kProofRefillMs);
    b.at = now;
  }
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

}  // namespace

void ResetProofBucketsForTesting() {
  std::lock_guard<std::mutex> lock(g_proofLock);
  g_proofs = {};
}

// An agent that sends a nonce of its own gets the proof that this service
// knows the secret beside the salt, and logs on only when the proof holds.
// The proof is a digest of the secret for a nonce the asker chose: an
// address the access list admits can test guesses of the secret against it
// offline, so all addresses together get a bounded number of them
// (ProofBucket); past that the connection ends. That is said once an
// interval for all of them, with the count of the rest (one scope of the
// peer gate for every asker).
void PassiveSession::onSendSalt(std::string_view argument) {
  const std::string_view nonce = withoutLineEnd(argument);
  if (nonce.empty() || nonce.size() > 64) return answer(salt_ + kEnd);
  if (!takeProof()) {
    const platform::peer_lines::Scope everyAsker("every address asking for proofs of the secret", false, 1);
    Log(LogError,
        "PassivePortRecv %s (SendSalt): proofs of the secret are asked for faster than agents log on (more than %d "
        "at once, then one every %u ms, from all addresses together), closing.",
        addressText_.c_str(), kProofBurst, kProofRefillMs);
    running_ = false;
    return;
  }
  answer(salt_ + " " + ServiceProof(nonce, salt_, secret_) + kEnd);
}

void PassiveSession::onAuthenticate(std::string_view argument) { authenticate(argument); }

void PassiveSession::onListModules(std::string_view argument) {
  CTargets::PassiveAddClientHostInfo(address_, std::string(argument).c_str(), 3);
}

void PassiveSession::onCapability(std::string_view argument) {
  CTargets::PassiveAddClientHostInfo(address_, std::string(argument).c_str(), 2);
}

void PassiveSession::onReady(std::string_view) {
  platform::sync::sleepOrStop(kReadyWaitMs);
  CTargets::PipeRequestStartupRemote(address_, hasIdentifier_ ? identifier_.c_str() : nullptr);
}

void PassiveSession::onStopped(std::string_view argument) { handleStopped(StoreIdArgument(argument)); }

void PassiveSession::onSendId(std::string_view argument) {
  const int32_t id = StoreIdArgument(argument);
  std::lock_guard<std::recursive_mutex> lock(TargetInfoLock());
  PassiveStoreEntry *e = StoreEntry(id);
  if (e == nullptr) return outOfBounds("SendID", id);
  answer(std::to_string(e->AquirerId) + kEnd);
}

void PassiveSession::onSendScript(std::string_view argument) {
  sendFile("SendScript", StoreIdArgument(argument), false);
}

void PassiveSession::onSendMd5(std::string_view) {
  if (fileDigest_.empty()) {
    Log(LogError, "PassivePortRecv %s (SendScriptMD5) get request for Scripts MD5, but file not sent.",
        addressText_.c_str());
    return answerError();
  }
  answerValue(cMD5::Hex(fileDigest_ + " " + salt_ + " " + secret_));
}

void PassiveSession::onSendLang(std::string_view argument) {
  const int32_t id = StoreIdArgument(argument);
  std::lock_guard<std::recursive_mutex> lock(TargetInfoLock());
  if (!ownedStore(id)) return outOfBounds("SendLang", id);
  PassiveStoreEntry *e = StoreEntry(id);
  std::string language;
  if (!e->Targets.empty()) CTargets::ReadTargetScriptLanguage(e->Targets[0].TargetId, language);
  answerValue(language);
}

void PassiveSession::onSendModuleName(std::string_view argument) {
  const int32_t id = StoreIdArgument(argument);
  std::lock_guard<std::recursive_mutex> lock(TargetInfoLock());
  if (!ownedStore(id)) return outOfBounds("SendModuleName", id);
  PassiveStoreEntry *e = StoreEntry(id);
  std::string name;
  if (e->Targets.empty() || CTargets::ReadTargetScriptName(e->Targets[0].TargetId, name) != 0) {
    Log(LogError, "PassivePortRecv %s (SendModuleName) failed, error getting name", addressText_.c_str());
    return answerError();
  }
  answerValue(name);
}

void PassiveSession::onSendArgs(std::string_view argument) {
  const int32_t id = StoreIdArgument(argument);
  std::lock_guard<std::recursive_mutex> lock(TargetInfoLock());
  PassiveStoreEntry *e = StoreEntry(id);
  if (e == nullptr) return outOfBounds("SendArgs", id);
  std::string args;
  if (e->Targets.empty() || CTargets::ReadTargetScriptArgs(e->Targets[0].TargetId, args, e->Host, e->Timeout) != 0)
    return answerValue("Failure");
  answerValue(args);
}

void PassiveSession::onSendRefreshRate(std::string_view argument) {
  const int32_t id = StoreIdArgument(argument);
  std::lock_guard<std::recursive_mutex> lock(TargetInfoLock());
  PassiveStoreEntry *e = StoreEntry(id);
  if (e == nullptr) return outOfBounds("SendRefreshRate", id);
  answerValue(secondsText(e->RefreshRate));
}

void PassiveSession::onSendTimeout(std::string_view argument) {
  const int32_t id = StoreIdArgument(argument);
  std::lock_guard<std::recursive_mutex> lock(TargetInfoLock());
  PassiveStoreEntry *e = StoreEntry(id);
  if (e == nullptr) return outOfBounds("SendTimeout", id);
  answerValue(secondsText(e->Timeout));
}

void PassiveSession::onFailure(std::string_view argument) { handleResult("Failure", argument, false); }

void PassiveSession::onFeed(std::string_view argument) { handleResult("Feed", argument, true); }

void PassiveSession::onChangeMode(std::string_view argument) { handleChangeMode(argument); }

void PassiveSession::onSendActionScript(std::string_view argument) {
  sendFile("SendActionScript", StoreIdArgument(argument), true);
}

void PassiveSession::onSendActionLang(std::string_view argument) {
  const int32_t id = StoreIdArgument(argument);
  std::string language;
  if (CTargets::ReadActionLanguage(id, language) != 0) {
    Log(LogError, "PassivePortRecv %s (SendActionLang) Could not locate the Language for ActionID: %i",
        addressText_.c_str(), id);
    return answerError();
  }
  answerValue(language);
}

void PassiveSession::onLogInsert(std::string_view argument) {
  std::string text = "Remote Aquirer (" + addressText_ + ") reported: " + std::string(argument);
  // The agent proved itself: every line it asks for reaches the log.
  const platform::peer_lines::Unscoped own;
  Log(LogInfo, "%s", std::string(withoutLineEnd(text)).c_str());
}

void PassiveSession::handleResult(std::string_view word, std::string_view argument, bool feed) {
  const char *who = addressText_.c_str();
  const std::string w(word);
  const size_t blank = argument.find(' ');
  if (blank == std::string_view::npos) return;
  if (blank >= 10) {
    Log(LogError, "PassivePortRecv %s (%s) sent StoredID that is too large", who, w.c_str());
    return;
  }
  const int32_t id = leadingNumber(argument.substr(0, blank));
  const std::string stop = "Stop " + std::to_string(id);
  std::string result(withoutLineEnd(argument.substr(blank + 1)));

  std::lock_guard<std::recursive_mutex> lock(TargetInfoLock());
  int32_t threads;
  {
    const ktcore::MapsHeld held;
    threads = held.threadCount();
  }
  if (!feed && threads == 0) {
    Log(LogError, "PassivePortRecv %s (Failure) PassivePortRecv (Failure) Thread==NULL, app should be closing.", who);
    return;
  }
  PassiveStoreEntry *e = StoreEntry(id);
  if (threads == 0 || !ownedStore(id)) {
    if (feed)
      Log(LogError, "PassivePortRecv %s (Feed) get request for StoreID: %i, but its out of bounds", who, id);
    else
      Log(LogError,
          "PassivePortRecv %s (Failure) PassivePortRecv (Failure) get request for StoreID: %i, but its out of bounds "
          "(0-%i), requesting stop",
          who, id, StoreCount());
    CTargets::PassiveUDPSend(stop.c_str(), who);
    return;
  }
  const int32_t seq = e->AquirerSeqId;
  if (seq < 0 || seq >= CTargets::GetMaxAvailThreads()) {
    Log(LogError, "PassivePortRecv %s (%s) Rejecting Passive %s %i, TargetSeqID could not be located", who, w.c_str(),
        feed ? "feed" : "Failure", id);
    CTargets::PassiveUDPSend(stop.c_str(), who);
    return;
  }
  int32_t signal = 0;
  {
    const ktcore::MapsHeld held;
    ThreadMapSlot *th = held.threadSlot(seq);
    signal = th != nullptr ? th->Signal : 0;
    if (signal != 0 && th != nullptr) th->AgentSocket = dataSocket_;
  }
  if (signal == 0) {
    Log(LogError, "PassivePortRecv %s (%s) Rejecting Passive failure %i, Aquirer %i should be stopped, (continue: %i, SeqID %i)",
        who, w.c_str(), id, e->AquirerId, signal, seq);
    CTargets::PassiveUDPSend(stop.c_str(), who);
    return;
  }
  if (feed) std::replace_if(result.begin(), result.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  else if (result.size() > 1023) result.resize(1023);
  AllSampleValueStruct values[kScriptValueSlots];
  if (feed) ParseFeedValues(result, values);

  const bool startPending = e->StartPending != 0;
  if (startPending) AnnounceCondition(*e, 4, result, false, !feed, 1, nullptr);
  const int64_t now = platform::clock::wallTime();
  if (!feed) {
    for (TargetStoreStruct &t : e->Targets) {
      {
        const ktcore::MapsHeld held;
        GlobalMapSlot *g = held.globalSlot(t.TargetSeqId);
        if (g != nullptr) {
          snprintf(g->InfoText, sizeof g->InfoText, "Failure: %s", result.c_str());
          g->LastRoundTime = now;
        }
      }
      CTargets::HandleFailure(startPending, t.Name, t.TargetSeqId, e->Host.c_str(), t.UsageKind, t.Warning,
                              t.Critical, static_cast<uint8_t>(t.Operator), result.c_str(), t.HostCheck != 0,
                              t.Actions, t.WorkspaceId, t.RateFlag != 0, t.Consolidation, t.ValueMask);
    }
  } else {
    {
      const ktcore::MapsHeld held;
      for (TargetStoreStruct &t : e->Targets) {
        GlobalMapSlot *g = held.globalSlot(t.TargetSeqId);
        if (g != nullptr) g->LastRoundTime = now;
      }
    }
    CTargets::DoRemote(static_cast<int>(e->Targets.size()), e->Targets.data(), e->Host, startPending, values, result,
                       0);
  }
  e->StartPending = 0;
}

int PassiveSession::SilenceLimitMs() {
  std::lock_guard<std::recursive_mutex> lock(TargetInfoLock());
  int64_t longest = 0;
  for (int32_t id = 0; id < StoreCount(); ++id) {
    if (!ownedStore(id)) continue;
    PassiveStoreEntry *e = StoreEntry(id);
    if (e->AquirerSeqId < 0) continue;
    int32_t mode = 0;
    {
      const ktcore::MapsHeld held;
      const ThreadMapSlot *th = held.threadSlot(e->AquirerSeqId);
      if (th == nullptr || th->ThreadHandle != kThreadPassive) continue;
      mode = th->Mode;
    }
    if (mode == 2) continue;  // off: it reports nothing
    const int64_t round = mode == 1 ? kFiveMinutesMs : std::max<int32_t>(e->RefreshRate, 0);
    longest = std::max<int64_t>(longest, round + std::max<int32_t>(e->Timeout, 0));
  }
  return longest == 0 ? 0 : static_cast<int>(std::min<int64_t>(longest + kSilenceMarginMs, kReceiveWaitMs));
}

void PassiveSession::FailEveryStore(const std::string &text) {
  std::lock_guard<std::recursive_mutex> lock(TargetInfoLock());
  for (int32_t id = 0; id < StoreCount(); ++id) {
    if (!ownedStore(id) || StoreEntry(id)->AquirerSeqId < 0) continue;
    const std::string argument = std::to_string(id) + " " + text;
    handleResult("Failure", argument, false);
  }
}

void PassiveSession::handleStopped(int32_t id) {
  const char *who = addressText_.c_str();
  std::lock_guard<std::recursive_mutex> lock(TargetInfoLock());
  if (!ownedStore(id)) {
    Log(LogError, "PassivePortRecv %s (Stopped) get request for StoreID: %i, but its out of bounds", who, id);
    return;
  }
  PassiveStoreEntry *e = StoreEntry(id);
  {
    const ktcore::MapsHeld held;
    ThreadMapSlot *th = held.threadSlot(e->AquirerSeqId);
    if (e->AquirerSeqId < 0 || th == nullptr) {
      Log(LogError, "PassivePortRecv %s (Stopped) Passive client requested stop, but ThreadSeqID not located, StoreID %i",
          who, id);
      return;
    }
    if (th->ThreadHandle != kThreadPassive) {
      Log(LogError,
          "PassivePortRecv %s (Stopped) Passive client requested stop, but Aquirer not running or not passive, "
          "StoreID: %i",
          who, id);
      return;
    }
  }
  Log(LogDebug, "PassivePortRecv %s (Stop) is stopping Aquirer %i, Store %i", who, e->AquirerId, id);
  std::vector<int32_t> seqIds;
  AnnounceCondition(*e, 3, "", true, false, -1, &seqIds);
  CTargets::CleanupThreadData(e->AquirerSeqId, static_cast<int>(seqIds.size()), seqIds.data());
  ReleaseEntry(*e);
}

void PassiveSession::handleChangeMode(std::string_view argument) {
  const char *who = addressText_.c_str();
  const size_t blank = argument.find(' ');
  if (blank == std::string_view::npos || blank >= 100 || argument.size() - blank > 100) return;
  const int32_t id = leadingNumber(argument.substr(0, blank));
  const int32_t mode = leadingNumber(argument.substr(blank + 1));
  std::lock_guard<std::recursive_mutex> lock(TargetInfoLock());
  if (!ownedStore(id)) {
    Log(LogError, "PassivePortRecv %s (ChangeMode) get request for StoreID: %i, but its out of bounds", who, id);
    return;
  }
  PassiveStoreEntry *e = StoreEntry(id);
  if (mode < 0 || mode > 2) {
    Log(LogError, "PassivePortRecv %s(ChangeMode) mode outside of range StoreID %i, Mode %i", who, id, mode);
    return;
  }
  const int32_t seq = e->AquirerSeqId;
  if (seq < 0 || seq >= CTargets::GetMaxAvailThreads()) {
    Log(LogError, "PassivePortRecv %s (ChangeMode) mode outside of range StoreID %i, Mode %i", who, id, mode);
    return;
  }
  const ktcore::MapsHeld held;
  ThreadMapSlot *th = held.threadSlot(seq);
  if (th == nullptr || th->Signal == 0) {
    Log(LogError, "PassivePortRecv %s (ChangeMode) ThreadSeqID outside of range, ThreadSeqID %i, StoreID %i, ", who, seq,
        id);
    return;
  }
  if (th->ThreadHandle == kThreadStartRequested) {
    Log(LogError, "PassivePortRecv %s (ChangeMode) Aquirer not running, StoreID %i", who, id);
    return;
  }
  if (th->ThreadHandle != kThreadPassive) {
    Log(LogError, "PassivePortRecv %s (ChangeMode) Aquirer not passive, StoreID %i", who, id);
    return;
  }
  th->Mode = mode;
  Log(LogDebug, "PassivePortRecv %s (ChangeMode) on Aquirer %i (AquirerSeqID %i) to %i, 0x%x", who, e->AquirerId, seq,
      mode, static_cast<unsigned>(th->ThreadHandle));
}

void PassiveSession::End() {
  if (ended_) return;
  ended_ = true;
  if (!registered_) return;
  {
    std::lock_guard<std::recursive_mutex> lock(TargetInfoLock());
    for (auto &entry : server().store) {
      PassiveStoreEntry &e = *entry;
      if (e.AquirerId == -1 || e.AquirerSeqId == -1 || strcasecmp(e.ClientAddress.c_str(), addressText_.c_str()) != 0)
        continue;
      {
        const ktcore::MapsHeld held;
        if (held.threadCount() == 0) break;
      }
      std::vector<int32_t> seqIds;
      AnnounceCondition(e, 4, "", true, false, -1, &seqIds);
      CTargets::CleanupThreadData(e.AquirerSeqId, static_cast<int>(seqIds.size()), seqIds.data());
      ReleaseEntry(e);
    }
  }
  CTargets::PassiveUDPClose(addressText_.c_str());
  CTargets::PassiveDelClientIP(dataSocket_);
}

}  // namespace ktcore::passive

using namespace ktcore::passive;

int CTargets::PassivePortRecv(int dataSocket, uint32_t address) {
  SharedAppTable *t = ktcore::table();
  if (t != nullptr) receivers(t).fetch_add(1);
  const std::string text = AddressText(address);
  // The faults this thread logs are the agent's doing: the peer gate
  // bounds them for this address (platform/peer_lines.h). Its other lines (a
  // target's status changes from the agent's values) are the system's own.
  const platform::peer_lines::Scope peerLines(text, true);
  Log(LogDebug, "PassivePortRecv: starting for host %s", text.c_str());
  std::shared_ptr<Event> stop;
  std::shared_ptr<platform::sync::StopToken> receiverStop;
  {
    std::lock_guard<std::mutex> lock(server().eventLock);
    stop = server().stopEvent;
    receiverStop = server().receiverStop;
  }
  // The receivers' stop is this thread's: its sends and pauses end at it.
  const platform::sync::ThreadStopScope stopScope(receiverStop);
  PassiveSession session(dataSocket, address, CurrentSecret(), MakeSalt(), [dataSocket](const std::string &bytes) {
    SendAll(dataSocket, bytes);
  });
  linger l{1, 5};
  if (setsockopt(dataSocket, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0)
    Log(LogError, "PassivePortRecv %s, setsockopt failed for SO_LINGER", text.c_str());

  // Until it logs on, the connection counts against the cap of waiting ones
  // and must log on before its deadline.
  const int deadlineMs = LogOnDeadlineMs();
  const int64_t logOnBy = steadyMs() + deadlineMs;
  bool pending = true;

  char buffer[4096];
  bool endCommand = false;
  // The agent's last bytes, and since when it says nothing (0: it answers).
  int64_t heardMs = steadyMs();
  int64_t silentSinceWall = 0;
  // "agent-7 (127.0.0.1)", or the address alone before it named itself.
  const auto agentName = [&] {
    return session.Identifier().empty() ? text : session.Identifier() + " (" + text + ")";
  };
  while (session.Running() && stop && session.CloseEvent()->valid()) {
    if (pending && session.Authenticated()) {
      RemovePending(dataSocket);
      pending = false;
    }
    int waitMs = kReceiveWaitMs;
    bool silenceDue = false;  // the wait ends when the agent's silence is due
    if (pending) {
      const int64_t left = logOnBy - steadyMs();
      if (left <= 0) {
        Log(LogError, "PassivePortRecv %s, did not log on within %i ms, closing.", text.c_str(), deadlineMs);
        break;
      }
      waitMs = static_cast<int>(std::min<int64_t>(left, waitMs));
    } else if (silentSinceWall == 0) {
      // An agent that hangs (stopped, its computer frozen) keeps its
      // connection: once it said nothing for longer than its aquirers' rounds
      // and time-outs, their targets fail, said once.
      if (const int limit = session.SilenceLimitMs(); limit > 0) {
        const int64_t left = heardMs + limit - steadyMs();
        if (left <= 0) {
          silentSinceWall = platform::clock::wallTime() - (steadyMs() - heardMs) / 1000;
          const std::string why =
              "Remote agent " + agentName() + " does not answer since " + platform::clock::timeText(silentSinceWall);
          Log(LogError, "%s: its targets fail after their time-out.", why.c_str());
          session.FailEveryStore(why);
          continue;
        }
        silenceDue = left < waitMs;
        waitMs = static_cast<int>(std::min<int64_t>(left, waitMs));
      }
    }
    pollfd p[3] = {{dataSocket, POLLIN, 0}, {stop->fd(), POLLIN, 0}, {session.CloseEvent()->fd(), POLLIN, 0}};
    int r = poll(p, 3, waitMs);  // wait-ok: an agent's receiver thread, its stop and close polled
    if (r < 0) {
      if (errno == EINTR) continue;
      Log(LogError, "PassivePortRecv WaitForMultipleObjects returned -1, error %i", errno);
      continue;
    }
    if (r == 0) {
      if (pending || silenceDue) continue;  // the deadline or the silence, said above
      Log(LogError, "PassivePortRecv %s, Timed-out, closing.", text.c_str());
      break;
    }
    if ((p[1].revents | p[2].revents) & POLLIN) {
      endCommand = true;
      break;
    }
    ssize_t n = recv(dataSocket, buffer, sizeof buffer, 0);  // wait-ok: polled ready
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (errno == ECONNRESET) Log(LogDebug, "PassivePortRecv %s, remote host has closed connection", text.c_str());
      else Log(LogError, "PassivePortRecv %s, WSAGetOverlappedResult failed, WSAError: %i", text.c_str(), errno);
      break;
    }
    if (n == 0) break;
    heardMs = steadyMs();
    if (silentSinceWall != 0) {
      Log(LogInfo, "Remote agent %s answers again at %s (silent since %s): its targets get values.", agentName().c_str(),
          platform::clock::timeText(platform::clock::wallTime()).c_str(), platform::clock::timeText(silentSinceWall).c_str());
      silentSinceWall = 0;
    }
    const size_t droppedBefore = session.DroppedLines();
    session.Receive(buffer, static_cast<size_t>(n));
    if (session.DroppedLines() != droppedBefore)
      Log(LogError, "PassivePortRecv %s, dropped a line longer than %i bytes", text.c_str(),
          static_cast<int>(kMaxLineBytes));
  }
  if (endCommand && session.Registered()) {
    PassiveUDPLinger(true, text.c_str());
    PassiveUDPSend("EndConnection", text.c_str());
  }
  if (pending) RemovePending(dataSocket);
  const bool agentLeft = !endCommand && session.Registered();
  // Noted before the agent leaves the client list, so that every app that
  // finds it missing finds how it left.
  if (agentLeft) ktcore::NoteAgentLeftInOrder(session.Address(), session.LeftInOrder());
  session.End();
  if (agentLeft && session.LeftInOrder()) {
    // The agent said it leaves (its service stopped by order): no outage.
    // Its aquirers wait for its next log-on; the apps hear the client list
    // without it and find its leave noted as orderly.
    Log(LogInfo,
        "PassivePortRecv %s: the remote agent%s%s was stopped in order, its aquirers start again when it logs on",
        text.c_str(), session.Identifier().empty() ? "" : " ", session.Identifier().c_str());
    CTargets::PipeRequestRemoteClientList();
  } else if (agentLeft) {
    // The agent went away by itself (killed, its computer or the network
    // gone): its aquirers stopped with it. Every app hears the client list
    // without it, so a console can say that the agent's targets get no
    // values until it logs on again.
    Log(LogWarning, "PassivePortRecv %s: the remote agent%s%s has gone, its aquirers stop until it logs on again",
        text.c_str(), session.Identifier().empty() ? "" : " ", session.Identifier().c_str());
    CTargets::PipeRequestRemoteClientList();
  }
  shutdown(dataSocket, SHUT_RDWR);
  close(dataSocket);
  const int left = t != nullptr ? receivers(t).fetch_sub(1) - 1 : 0;
  Log(LogDebug, "PassivePortRecv %s, closing client, no remaining passives %i", text.c_str(), left);
  return 0;
}

// --- Commands --------------------------------------------------------------------

namespace {

// Runs `work` on the command socket of the client that `agent` names (as
// identifier or address), under the client lock; -1 when none.
template <typename F>
int withCommandSocket(const char *agent, F &&work) {
  ServerState &s = server();
  std::lock_guard<std::mutex> lock(s.clientLock);
  const int index = FindClientLocked(agent, agent);
  if (index < 0) return -1;
  return work(s.clients[static_cast<size_t>(index)]);
}

// The store id of the aquirer, -1 when no entry has it.
int storeOf(int32_t aquirerId) {
  std::lock_guard<std::recursive_mutex> lock(TargetInfoLock());
  for (int32_t i = 0; i < StoreCount(); ++i)
    if (StoreEntry(i)->AquirerId == aquirerId) return i;
  return -1;
}

int sendToStore(int32_t aquirerId, const char *command, bool zeroSignal, const std::string &extra = "") {
  const int id = storeOf(aquirerId);
  if (id == -1) return 1;
  if (zeroSignal) CTargets::PassiveZeroThreadCont(aquirerId);
  std::string address;
  {
    std::lock_guard<std::recursive_mutex> lock(TargetInfoLock());
    address = StoreEntry(id)->ClientAddress;
  }
  const std::string line = std::string(command) + " " + std::to_string(id) + extra;
  return CTargets::PassiveUDPSend(line.c_str(), address.c_str());
}

}  // namespace

int CTargets::PassiveUDPSend(const char *line, const char *agent) {
  return ktcore::passive::SendCommandLine(line, agent, nullptr);
}

int ktcore::passive::SendCommandLine(const char *line, const char *agent, std::string *failure) {
  const std::string bytes = std::string(line ? line : "") + kEnd;
  int err = 0;
  int r = withCommandSocket(agent, [&](PassiveClientInfo &c) {
    if (c.CommandSocket <= 0) return -1;
    // One send per line; a client that does not read its commands is not
    // waited for.
    ssize_t n = send(c.CommandSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n == static_cast<ssize_t>(bytes.size())) return 0;
    err = n < 0 ? errno : EAGAIN;
    return 1;
  });
  if (r == -1) {
    const char *text = "Error sending message to passive client, unable to locate connection";
    // The agent is away (it restarts, or has not connected again since a
    // take-over): not an error of the service; a caller that needed the
    // answer says its failure itself.
    Log(LogInfo, "Message to remote agent %s not sent: the agent is not connected; it is sent its aquirers when it connects.",
        agent != nullptr && agent[0] != '\0' ? agent : "(none)");
    if (failure != nullptr) *failure = text;
    return 1;
  }
  if (r != 0) {
    Log(LogError, "Error sending message to passive client, error: %i", err);
    if (failure != nullptr) *failure = "Error sending message to passive client, error: " + std::to_string(err);
    return 1;
  }
  return 0;
}

int CTargets::PassiveUDPClose(const char *agent) {
  withCommandSocket(agent, [](PassiveClientInfo &c) {
    if (c.CommandSocket > 0) close(c.CommandSocket);
    c.CommandSocket = 0;
    return 0;
  });
  return 0;
}

int CTargets::PassiveUDPLinger(bool on, const char *agent) {
  return withCommandSocket(agent, [on](PassiveClientInfo &c) {
    if (c.CommandSocket <= 0) return -1;
    linger l{on ? 1 : 0, on ? 5 : 0};
    return setsockopt(c.CommandSocket, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  });
}

int CTargets::PassiveUDPStopThread(int32_t aquirerId) { return sendToStore(aquirerId, "Stop", true); }

int CTargets::PassiveUDPImmediateCheckThread(int32_t aquirerId) { return sendToStore(aquirerId, "Reload", false); }

int CTargets::PassiveUDPReloadThread(int32_t aquirerId) {
  const int id = storeOf(aquirerId);
  if (id == -1) return 1;
  int32_t seq;
  {
    std::lock_guard<std::recursive_mutex> lock(TargetInfoLock());
    seq = StoreEntry(id)->AquirerSeqId;
  }
  PassiveUpdateTargetInfo(id, aquirerId, seq);
  return sendToStore(aquirerId, "Reload", false);
}

int CTargets::PassiveUDPRestartThread(int32_t aquirerId) { return sendToStore(aquirerId, "Restart", true); }

int CTargets::PassiveUDPChangeMode(int32_t aquirerId, uint32_t mode) {
  return sendToStore(aquirerId, "ChangeMode", false, " " + std::to_string(mode));
}

int CTargets::PassiveUDPStartAction(uint32_t actionId, const char *onHost, const NotificationStruct &n,
                                    int32_t hostState) {
  return ktcore::passive::StartRemoteAction(actionId, onHost, n, hostState, nullptr);
}

int ktcore::passive::StartRemoteAction(uint32_t actionId, const char *onHost, const NotificationStruct &n,
                                       int32_t hostState, std::string *failure) {
  char text[4096];
  snprintf(text, sizeof text, "DoAction %i \"%s\"^,\"%s\"^,\"%i\"^,\"%i\"^,\"%i\"^,\"%s\"^,\"%i\"^,\"%i\"^,\"%i\"^,\"%i\"",
           static_cast<int>(actionId), n.Title, n.Host, n.TargetId, n.Condition, n.PreviousCondition, n.Extras, n.Count,
           n.HostTest, hostState, n.HostChanged);
  std::string destination = onHost ? onHost : "";
  if (strcasecmp(destination.c_str(), "<Host>") == 0 || strcasecmp(destination.c_str(), "<Remote>") == 0)
    destination = n.Host;
  std::string address;
  if (CTargets::HostResolver(destination.c_str(), address) != 0 || address.empty()) {
    Log(LogError, "PassiveUDPStartAction could not obtain an IP for Host:%s", destination.c_str());
    if (failure != nullptr) *failure = "PassiveUDPStartAction could not obtain an IP for Host:" + destination;
    return 1;
  }
  return SendCommandLine(text, address.c_str(), failure);
}

int CTargets::PassiveUDPRequestClientConnect(int32_t aquirerId) {
  std::string host, address;
  ReadAquirerHost(aquirerId, host);
  if (HostResolver(host.c_str(), address) != 0) return 0;
  return PassiveUDPSend("Connect All", address.c_str());
}
