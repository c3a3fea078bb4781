// The passive-agent server of the aquirer app: the two TCP listeners that
// remote agents connect to, the access rule, the client list of connected
// agents, the line protocol spoken on each data connection, and the passive
// store of remote aquirers with their targets. Internal to the library; the
// CTargets members in core/targets.h are the entry points.
//
// How it differs from Windows:
// - Listeners and receivers wait with poll() on their socket and on events
//   (platform::sync::Event), so a restart or a shutdown stops them through
//   their stop event; no thread ever closes a socket another thread waits on.
//   A restart stops the command listener too and waits for it.
// - The listeners do not start while the shared secret is empty (an empty
//   secret would let anyone log on).
// - The salt of a connection comes from getrandom(), not from the clock.
// - A connection enters the client list, may name itself ("HostIdent") and
//   may open its command connection only after it authenticated.
// - A listener whose port another program holds does not listen anywhere
//   else: it says so once, tries again every 30 s, and marks the app
//   table's ListenBlocked meanwhile (the console shows it).
// - The service proves that it knows the secret before an agent hands over
//   its digest: "SendSalt" with a nonce of the agent's is answered with the
//   salt, a blank and ServiceProof (an agent that sends no nonce gets the
//   salt alone). That proof lets an address the access list admits test
//   guesses of the secret offline: all addresses together get at most
//   kProofBurst proofs at once, then one every kProofRefillMs; past that the
//   asker's connection is closed, said once an interval with a count. A command connection is taken only when its first line is
//   "CommandLogOn" with the digest of its agent's log-on (CommandLogOnDigest);
//   else it is closed with one line. Nothing is read from it afterwards.
// - Refused connections are held 5 s by the listener's own thread (at most
//   kMaxHeldConnections at once; past that the oldest is closed at once),
//   never by a thread each; each refusal's line is that peer's line for the
//   peer gate (platform/peer_lines.h): its burst, then a count.
// - The access rule compares masked addresses: (A & mask) == (N & mask).
// - Lines are reassembled over any number of reads; only a line longer than
//   kMaxLineBytes is dropped.
// - "SendLang", "SendModuleName", "Feed", "Failure", "Stopped" and
//   "ChangeMode" act only on stores bound to the sending agent's address.
// - Store entries are held by pointer and never removed, so they do not move
//   while a sender reads them; every read or write of an entry holds the
//   target-information lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/all_sample_value.h"
#include "core/aquirer_data.h"
#include "platform/md5.h"
#include "core/sample_value.h"
#include "platform/sync.h"

namespace ktcore::passive {

// --- Settings --------------------------------------------------------------

// One allowed network: address and netmask in network byte order.
struct AccessEntry {
  uint32_t Address = 0;
  uint32_t Netmask = 0;
};

// The passive settings of "SOFTWARE\Keltrane\App" as the core reads them.
struct Settings {
  uint8_t Enabled = 0;        // "PassiveEnabled" (1 byte)
  std::string SharedSecret;   // "PassiveSharedSecret" (at most 49 characters)
  int32_t TcpPort = 1234;     // "PassiveTCP": data port; the command port is the next
  int32_t UdpPort = 1235;     // "PassiveUDP": kept, no socket uses it
  std::vector<AccessEntry> AccessList;
};

// Reads the settings into `settings`. A missing App key leaves them as they
// are (false); missing values take their defaults; an access list whose
// stored size is not count x 8 bytes reads as empty.
bool ReadSettings(Settings &settings);

// The access rule: true when some entry's masked network equals the masked
// address. An empty list admits nobody. `address` in network byte order.
bool AccessAllowed(uint32_t address, const std::vector<AccessEntry> &list);

// --- Framing ---------------------------------------------------------------

// The longest line accepted, in bytes: 1023 characters of text (what an
// agent sends at most), CR, LF and the NUL.
inline constexpr size_t kMaxLineBytes = 1026;
// Proofs of the secret ("SendSalt <nonce>") answered to all addresses
// together: a burst, then one every kProofRefillMs.
inline constexpr int kProofBurst = 20;
inline constexpr uint32_t kProofRefillMs = 1000;

// Cuts a byte stream into lines that end with a LF directly followed by NUL,
// whatever way the reads split or join them. A line is handed on with its
// CR LF and without the NUL. A line longer than kMaxLineBytes (NUL included)
// is dropped whole, and the stream goes on at the next line. Not thread-safe.
class LineSplitter {
 public:
  // Calls `line` for every line completed by `data`; stops early (keeping
  // the rest) when `line` returns false. Returns the number of lines dropped
  // for their length by this call.
  size_t Append(const char *data, size_t size, const std::function<bool(std::string_view)> &line);
  // Bytes of an unfinished line held.
  size_t Pending() const { return carry_.size(); }

 private:
  std::string carry_;
  bool dropping_ = false;  // inside an over-long line: skip to its end
  bool lastLf_ = false;    // while dropping: the last byte was a LF
};

// --- Protocol helpers --------------------------------------------------------

// A fresh salt: the MD5 (32 upper-case hex digits) of 64 characters with
// codes 32 to 96 drawn from getrandom().
std::string MakeSalt();

// True when `digest` has exactly 32 characters and equals, ignoring case,
// the MD5 of the salt immediately followed by the secret. An empty secret
// never matches.
bool DigestMatches(std::string_view digest, std::string_view salt, std::string_view secret);

// Splits a feed's result text at TABs into at most 10 values (the array is
// cleared first): a numeric field (an empty one too) gives its double and
// 64-bit integer with kind 0xC0, any other field kind 2.
void ParseFeedValues(std::string_view text, AllSampleValueStruct (&values)[kScriptValueSlots]);

// The text of a store-id argument (from the argument's start to the end of
// the line without its last two characters) as a number; -1 when it holds
// more than 9 characters, so it is out of bounds.
int32_t StoreIdArgument(std::string_view argument);

// What the service answers to an agent's nonce beside the salt: the MD5 of
// "ServiceProof <nonce> <salt> <secret>" (32 upper-case hex digits).
std::string ServiceProof(std::string_view nonce, std::string_view salt, std::string_view secret);
// The digest an agent sends on its command connection ("CommandLogOn
// <digest>"): the MD5 of "CommandLogOn <salt> <secret>", the salt being its
// data connection's.
std::string CommandLogOnDigest(std::string_view salt, std::string_view secret);
// Tests: every address's proofs of the secret full again.
void ResetProofBucketsForTesting();

// "%i.%i.%i.%i" of an address in network byte order.
std::string AddressText(uint32_t address);

// --- Client list ---------------------------------------------------------------

struct PassiveClientInfo {
  int DataSocket = -1;
  int CommandSocket = 0;  // 0 until the command connection is accepted
  uint32_t Address = 0;   // network byte order
  bool HasIdentifier = false;
  std::string Identifier;
  uint8_t Capability = 0;
  bool HasModuleList = false;
  std::string ModuleList;
  std::shared_ptr<platform::sync::Event> CloseEvent;
  std::string Salt;           // the data connection's salt, for its command log-on
  bool CommandTaken = false;  // a command connection proved this log-on
};

// A copy of the client list (for the console's agent list and for tests).
std::vector<PassiveClientInfo> ClientListSnapshot();

// --- Passive store ---------------------------------------------------------------

// One target of a remote aquirer, filled from its TargetRecord.
struct TargetStoreStruct {
  int32_t TargetId = 0;
  int32_t TargetSeqId = -1;
  std::string Name;  // the record's title
  SampleValueStruct Warning{};
  SampleValueStruct Critical{};
  char Operator = 0;
  int32_t ValueMask = 0;
  // The enabled back-end actions of "Target%iNotifications", each with the
  // time it last ran (cleared whenever the target is rebuilt).
  ActionStoreStruct Actions;
  uint8_t UsageKind = 0;  // 0 graph, 1 alarm, 2 coordinate pair
  uint32_t WorkspaceId = 0;
  int32_t OutputIndex = 0;
  uint8_t ValueKind = 0;  // 0x80 integer, 0x40 double
  uint8_t RateFlag = 1;   // 1 unless the record says gauge
  uint8_t Consolidation = 0;
  uint8_t HostCheck = 0;
};

// One remote aquirer (an entry of the passive store; its index is the store
// id on the wire). Entries are never removed: a freed one has aquirer id -1.
struct PassiveStoreEntry {
  int32_t AquirerId = -1;
  int32_t AquirerSeqId = -1;
  int32_t TargetCount = 0;
  uint8_t SourceType = 0;
  std::string Host;
  int32_t Timeout = 0;      // ms, as the record holds it
  int32_t RefreshRate = 0;  // ms, as the record holds it
  std::vector<TargetStoreStruct> Targets;
  uint8_t StartPending = 1;
  std::string ClientAddress;  // dotted address of the agent that serves it
};

// The lock of the store and of every entry's fields (re-entrant). Taken
// after the UDP start lock and the thread set-up lock, before the map lock.
std::recursive_mutex &TargetInfoLock();
// The entry of store id `id`, or null when out of bounds. Hold the
// target-information lock while using it.
PassiveStoreEntry *StoreEntry(int32_t id);
int32_t StoreCount();
// A copy of entry `id` (for tests); false when out of bounds.
bool StoreEntryCopy(int32_t id, PassiveStoreEntry &out);

// --- Stopping (the library's shutdown and tests) ----------------------------------

// Tells both listeners to stop (they close their own sockets).
void StopListeners();
// Sets the passive stop event: every receiver ends its connection.
void SignalStop();
// Waits (21 x 500 ms, real time) until no receiver and no listener runs.
// True when they all ended.
bool WaitStopped();
// Frees the access list, the client list and the passive store.
void FreeLists();

// --- Connections before log-on ----------------------------------------------------

// A data connection must log on within `deadlineMs` of its accept (real
// time); at most `maxPending` connections wait for their log-on at once, and
// one more drops the oldest of them. Defaults: 20 s and 64. Tests shorten
// them.
// The same deadline and cap hold for command connections waiting for their
// "CommandLogOn" line.
void SetLogOnLimits(int deadlineMs, int maxPending);

// --- Listeners' timing --------------------------------------------------------------

// Refused connections held open at once by one listener.
inline constexpr size_t kMaxHeldConnections = 64;
// A listener whose port is taken tries again every `retryMs` (30 s). Tests
// shorten it; set before the listeners start.
void SetListenerRetryMs(int retryMs);

// --- The receiver's protocol -------------------------------------------------------

// One data connection's protocol state: reassembles the received bytes into
// lines, answers them and acts on them. The socket work stays with the
// receiver thread, so the protocol can be driven without a network (tests,
// fuzzing). Not thread-safe: the receiver thread owns it.
class PassiveSession {
 public:
  // `dataSocket` is the connection's socket (for the client list and the
  // thread-map slots); `sender` receives every answer's bytes in order.
  PassiveSession(int dataSocket, uint32_t address, std::string secret, std::string salt,
                 std::function<void(const std::string &)> sender);
  ~PassiveSession();
  PassiveSession(const PassiveSession &) = delete;
  PassiveSession &operator=(const PassiveSession &) = delete;

  // Handles the received bytes. False when the connection must end (failed
  // authentication, failed registration); the rest of the bytes is ignored.
  bool Receive(const char *data, size_t size);
  // Handles one line (with its CR LF, without the NUL).
  void HandleLine(std::string_view line);

  bool Running() const { return running_; }
  bool Authenticated() const { return authenticated_; }
  bool Registered() const { return registered_; }
  // The agent said "close" before its connection ended: it left in order
  // (its service stopped), not gone away.
  bool LeftInOrder() const { return leftInOrder_; }
  // The agent's address, network byte order.
  uint32_t Address() const { return address_; }
  // The name the agent gave itself ("HostIdent"); empty when none.
  const std::string &Identifier() const { return identifier_; }
  const std::string &AddressText() const { return addressText_; }
  const std::string &Salt() const { return salt_; }
  // The close event registered in the client list.
  const std::shared_ptr<platform::sync::Event> &CloseEvent() const { return closeEvent_; }
  // Lines dropped for their length so far.
  size_t DroppedLines() const { return dropped_; }

  // How long the agent may say nothing before its aquirers' targets fail:
  // the longest round of its aquirers (refresh rate, five minutes in the
  // five-minute mode) and their time-out, and a margin; 0 while it serves
  // none.
  int SilenceLimitMs();
  // The agent said nothing for longer than SilenceLimitMs (it hangs: stopped,
  // its computer frozen): every target of its aquirers fails with `text`.
  void FailEveryStore(const std::string &text);

  // The end of the connection: announces "Starting" for the stores of this
  // agent, frees them, closes the command socket and leaves the client list.
  // Does not close the data socket.
  void End();

 private:
  void answer(const std::string &bytes);
  void answerError();
  void answerValue(const std::string &text);
  void authenticate(std::string_view argument);
  void handleResult(std::string_view word, std::string_view argument, bool feed);
  void handleStopped(int32_t storeId);
  void handleChangeMode(std::string_view argument);
  void sendFile(const char *what, int32_t id, bool action);
  bool ownedStore(int32_t storeId);
  void outOfBounds(const char *what, int32_t storeId);

  // A word of the protocol and its handler, which gets the rest of the line
  // from one character after the word (the CR LF included).
  struct Command {
    const char *word;
    void (PassiveSession::*handle)(std::string_view argument);
  };
  // Before authentication.
  void onHostIdent(std::string_view argument);
  void onSendSalt(std::string_view argument);
  void onAuthenticate(std::string_view argument);
  // After it.
  void onListModules(std::string_view argument);
  void onCapability(std::string_view argument);
  void onReady(std::string_view argument);
  void onStopped(std::string_view argument);
  void onSendId(std::string_view argument);
  void onSendScript(std::string_view argument);
  void onSendMd5(std::string_view argument);
  void onSendLang(std::string_view argument);
  void onSendModuleName(std::string_view argument);
  void onSendArgs(std::string_view argument);
  void onSendRefreshRate(std::string_view argument);
  void onSendTimeout(std::string_view argument);
  void onFailure(std::string_view argument);
  void onFeed(std::string_view argument);
  void onChangeMode(std::string_view argument);
  void onSendActionScript(std::string_view argument);
  void onSendActionLang(std::string_view argument);
  void onLogInsert(std::string_view argument);
  void onClose(std::string_view argument);

  int dataSocket_;
  uint32_t address_;
  std::string addressText_;
  std::string secret_;
  std::string salt_;
  std::string identifier_;
  bool hasIdentifier_ = false;
  std::function<void(const std::string &)> sender_;
  LineSplitter splitter_;
  size_t dropped_ = 0;
  bool running_ = true;
  bool authenticated_ = false;
  bool registered_ = false;
  bool ended_ = false;
  bool leftInOrder_ = false;
  std::string fileDigest_;
  cMD5 authDigest_;
  cMD5 fileMd5_;
  std::shared_ptr<platform::sync::Event> closeEvent_;
};

}  // namespace ktcore::passive
