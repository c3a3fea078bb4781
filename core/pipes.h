// The pipes between apps: the aquirer app's server pipe that every app sends
// its requests to, and the app pipe that every app serves for the messages of
// the aquirer app.
//
//   request  (app -> aquirer app)  "\\.\pipe\KTRnamedpipe%s%i"  AquirerRequest
//   message  (aquirer app -> app)  "\\.\pipe\CKtr%s%X"          AppPipeMessage
//
// The aquirer app's side (CTargets::StartupServerPipe, the client pipes and
// the senders) is declared in core/targets.h. This header holds the byte
// layouts and what every app runs for itself: its client pipe to the server
// pipe (ServerPipeClient) and its app-pipe server (AppPipeServer).
//
// How this differs from Windows:
// - The pipes are platform::pipe sockets in the user's private runtime
//   folder; every server (the server pipe and each app pipe) refuses a peer
//   of another uid, where Windows gives them a null access list.
// - A message shorter than its code or type needs is dropped with an Error
//   log line and never read past its end; it still counts as handled, so the
//   message counters balance.
// - The message counters are raised only for messages actually written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ktcore {

// --- Requests to the aquirer app (AquirerRequest) -------------------------

// Request codes 0-18: byte 0 of every request.
enum RequestCode : uint8_t {
  ReqNone = 0,
  ReqSignalAquirerHelper = 1,        // target id, signal
  ReqSignalThreadStop = 2,           // aquirer id
  ReqSignalThreadStart = 3,          // aquirer id, mode
  ReqSignalThreadReload = 4,         // aquirer id
  ReqSignalThreadRestart = 5,        // aquirer id
  ReqSignalAllThreadStop = 6,
  ReqStopAllThreads = 7,
  ReqOpenClientPipe = 8,             // window handle
  ReqAquirerStartAll = 9,
  ReqRequestServerDisconnect = 10,   // window handle
  ReqSignalImmediateCheck = 11,      // aquirer id
  ReqSignalModeChange = 12,          // aquirer id, mode
  ReqSignalPassiveRestart = 13,
  ReqSignalLogSettingsChanged = 14,
  ReqSignalDumpPassiveList = 15,
  ReqSignalItemDirty = 16,           // ItemDirtyNotice
  ReqSignalAlerterRestart = 17,
  ReqSignalHistoryClear = 18,        // target id
};

// Length a request of `code` must have at least: 1, 5, 7 or 9 bytes (1 for
// codes outside 0-18).
size_t requestLength(uint8_t code);

// What an ItemDirty notice names (its Kind byte).
enum ItemDirtyKind : uint8_t {
  DirtyGraph = 0,
  DirtyElement = 1,
  DirtyTarget = 2,
  DirtyWorkspace = 3,
  DirtyAction = 4,
  DirtyAll = 5,
  DirtyBandGraph = 6,
  DirtyNone = 255,
};

// Request 16 from its code byte on: 7 bytes, little-endian, packed.
#pragma pack(push, 1)
struct ItemDirtyNotice {
  uint8_t Code;    // 16
  uint8_t Kind;    // 0 graph, 1 element, 2 target, 3 workspace, 4 action, 5 all, 6 band graph, 255 none
  int32_t Id;
  uint8_t Change;
};
#pragma pack(pop)
static_assert(sizeof(ItemDirtyNotice) == 7);

// The bytes of a request: the code and its 32-bit fields, little-endian.
std::vector<uint8_t> buildRequest(uint8_t code);
std::vector<uint8_t> buildRequest(uint8_t code, int32_t first);
std::vector<uint8_t> buildRequest(uint8_t code, int32_t first, int32_t second);
std::vector<uint8_t> buildItemDirty(uint8_t kind, int32_t id, uint8_t change);

// --- Messages to the apps (AppPipeMessage) ---------------------------------

enum MessageType : uint8_t {
  MsgCloseHistoryMaps = 1,
  MsgOpenHistoryMaps = 2,
  MsgNotification = 3,
  MsgLog = 4,
  MsgRequestClientDisconnect = 5,
  MsgRequestClientConnect = 6,
  MsgOpenServer = 7,
  MsgStartAllThreads = 8,
  MsgRequestAquirerReconnectAllClients = 9,
  MsgRequestRemoteClientList = 10,
  MsgRequestStartupRemote = 11,
  MsgItemDirty = 16,
  MsgAlerterRestart = 17,
  MsgGraphStartStop = 19,
};

// Size of the alarm notification a Notification message carries.
inline constexpr size_t kAlarmNotificationSize = 1320;
// Every pipe message of the system fits this read buffer.
inline constexpr size_t kPipeBufferSize = 2048;

// A message: 32-bit sequence number, type byte, payload.
std::vector<uint8_t> buildAppMessage(uint32_t seq, std::span<const uint8_t> typeAndPayload);

// Messages for the apps' pipes, each kept as it travels: a 32-bit sequence
// word (set as it is sent to an app) and the message (type byte and
// payload). They lie side by side in blocks of 32 KiB, not in a buffer each:
// a thousand aquirers announcing a hundred targets each at once otherwise
// made and freed two hundred thousand small buffers in the allocator's few
// shared arenas, whose locks and fresh pages cost the start more than the
// writes did. A block stays below the size the allocator maps on its own.
class AppMessages {
 public:
  // Room for a message of `size` bytes after its sequence word, for the
  // caller to fill.
  uint8_t *add(size_t size);
  void add(std::span<const uint8_t> typeAndPayload);
  size_t size() const { return framed_.size(); }
  bool empty() const { return framed_.empty(); }
  // Message i with its sequence word in front.
  std::span<uint8_t> framed(size_t i) const { return framed_[i]; }
  // Message i: type byte and payload.
  std::span<const uint8_t> message(size_t i) const { return framed_[i].subspan(4); }

 private:
  static constexpr size_t kBlockSize = 32 * 1024;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  size_t used_ = kBlockSize;  // of the last block
  std::vector<std::span<uint8_t>> framed_;
};

// CTargets::PipeNotification in two steps, for many notifications at once:
// the message of one notification (its "PipingBroadcast: Notification" line
// logged), and messages so made sent to every app in their order, to each
// app with PipeMessages (a thousand aquirers announcing their targets at once
// otherwise queued on each app's send lock once a notification).
std::vector<uint8_t> NotificationMessage(const void *notification);
void AddNotificationMessage(AppMessages &messages, const void *notification);
void PipeToApps(AppMessages &messages);
// CTargets::PipeMessage for several messages (type byte and payload each)
// to app `slot`, in their order, under one hold of its send lock. 0 when all
// were written; a message that fails is logged as PipeMessage logs it, and
// the ones after it are sent one by one. The sequence words of `messages`
// are overwritten.
int PipeMessages(int slot, AppMessages &messages);
int PipeMessages(int slot, std::span<const std::vector<uint8_t>> messages);

// One connected agent of the RequestRemoteClientList message.
struct RemoteClientEntry {
  uint32_t address = 0;      // network byte order, as it travels
  std::string identifier;    // empty: none
  uint8_t capability = 0;
  std::string modules;       // empty: none
};

// Type byte and payload of RequestRemoteClientList: count, then per agent the
// address, identifier and NUL, capability byte, module list and NUL. Only as
// many agents as fit a 2048-byte message (sequence number included) are
// listed; `*left` receives how many were left off.
std::vector<uint8_t> buildRemoteClientList(const std::vector<RemoteClientEntry> &agents, size_t *left);
// Reads the payload back; false (and `out` empty) when it is cut short.
bool parseRemoteClientList(std::span<const uint8_t> payload, std::vector<RemoteClientEntry> *out);

// Whether a remote target's agent text (its record's RemoteHost: the name a
// person typed, or the address the wizard resolved that name to) names the
// agent that announced itself (RequestStartupRemote) from `address`
// (network byte order) with the identifier `name` (null when it sent none).
// Either names it, as the aquirer app finds a connected agent by either
// (PassiveFindClient): every app that starts an agent's aquirers when it
// connects asks this one rule, so none misses an aquirer that a person's
// Start would find.
bool RemoteHostIsAgent(std::string_view remoteHost, uint32_t address, const char *name);

// Length the payload of `type` must have at least (0 for types without one or
// unknown types). Log and RequestStartupRemote also carry a length field
// whose text must fit: see appMessageComplete.
size_t payloadMinimum(uint8_t type);
// True when `payload` is long enough for `type`, its length fields included.
bool appMessageComplete(uint8_t type, std::span<const uint8_t> payload);

// --- An app's client pipe to the server pipe ---------------------------------

// The client pipe of this process to the aquirer app's server pipe (one per
// process, like the console's pipe helper). Every function may be called
// from any thread; writes are whole messages.
class ServerPipeClient {
 public:
  static ServerPipeClient &instance();

  // Closes any old connection and connects to "KTRnamedpipe<user><count>",
  // the name taken from CTargets::GetServerPipeCount just before each try.
  // While the pipe is busy or absent, sleeps 1000 ms and tries again: without
  // limit when `maxTries` is -1, else at most `maxTries` times. Blocks. 0
  // connected, 1 gave up.
  int open(int maxTries = -1);
  // Closes the connection (waits up to 2 s for the aquirer app to read what
  // was written). 0 closed, 1 there was none.
  int close();
  bool isOpen() const;
  // Name of the pipe of the last successful open ("" before).
  std::string pipeName() const;

  // True while a request can reach an aquirer app: connected, and a server
  // pipe is up. After this app's own Shutdown stopped the server pipe (it
  // was the last app), or a hand-over closed its connection, nobody would
  // read a request.
  bool hasReceiver() const;

  // Writes one request. PipesSent is raised once the request is written.
  // 0 written, 1 not (no connection, or the write failed; logged as
  // "Client failed to pipe message, Error: %i.", or `failureText`, a format
  // with one %i for the error).
  int send(std::span<const uint8_t> request);
  int send(std::span<const uint8_t> request, const char *failureText);
  int send(const std::vector<uint8_t> &request) { return send(std::span<const uint8_t>(request)); }

 private:
  ServerPipeClient() = default;
  struct State;
  std::shared_ptr<State> state_;
};

// --- An app's own app-pipe server ---------------------------------------------

// One message an app received on its app pipe.
struct AppMessage {
  uint32_t seq = 0;
  uint8_t type = 0;
  std::span<const uint8_t> payload;
};

// Serves this app's pipe "CKtr<user><WINDOW in upper-case hex>" with one
// thread per connection (the aquirer app uses one). Each message is checked
// (a short one is dropped with an Error log line), counted in PostsRec, and
// then acted on: the library's own part first, as every app must
//   1 CloseHistoryMaps  CTargets::RemoveTargetFromHistoryList(id, 0)
//   2 OpenHistoryMaps   CTargets::AddTargetToHistoryList(id)
//   5 RequestClientDisconnect   ServerPipeClient::close
//   6 RequestClientConnect      ServerPipeClient::open
//   7 OpenServer                CTargets::StartupServerPipe
//   8 StartAllThreads           CTargets::ThreadStartAll
//   9 RequestAquirerReconnectAllClients  CTargets::ReOpenAllClientPipes,
//       CTargets::StartupPassive(false), CTargets::ThreadStartAll
// and then the app's handler, for every message (the program's own log line
// and its own work for 3, 10, 11, 16, 17, 19). The handler runs on the
// instance thread; it must not block for long.
class AppPipeServer {
 public:
  using Handler = std::function<void(const AppMessage &)>;

  AppPipeServer() = default;
  ~AppPipeServer();  // stops
  AppPipeServer(const AppPipeServer &) = delete;
  AppPipeServer &operator=(const AppPipeServer &) = delete;

  // Starts serving the app pipe of `window`. Returns once the first instance
  // waits for a client: 0, or 1 when the pipe cannot be created (logged).
  int start(int32_t window, Handler handler);
  // Stops the server and its instance threads. Messages already written to
  // the pipe are read first (for at most 2 s), counted in PostsRec and given
  // to the handler, without the library's own part (a leaving app changes
  // no pipes, role or rings); then the connected pipes are disconnected.
  // Blocks until the threads have ended.
  void stop();
  // Running instance threads (connected aquirer apps).
  int instanceThreads() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// Name of an app pipe and of a server pipe instance (bare names).
std::string appPipeName(int32_t window);
std::string serverPipeName(int32_t count);

// An app of the table: its slot, window and kind (1 console, 2 service, 3
// desk band); slot -1 none.
struct AppInfo {
  int slot = -1;
  int32_t window = 0;
  uint8_t kind = 0;
  bool valid() const { return slot >= 0; }
};

// What CheckAquirerApp found.
struct AquirerCheck {
  bool lost = false;      // no live aquirer app
  AppInfo ended;          // the aquirer app found dead (invalid when the role was free)
  bool tookOver = false;  // this app became the aquirer app
};

// For an app's periodic check (the service's loop, the console's and the
// band's AquirerWatch): when the system has lost its aquirer app
// (AquirerApp -1, or the aquirer app's process gone), marks the dead app's
// aquirer threads not running in the thread map, runs CTargets::CleanAppList
// and, when the role is still free, CTargets::Startup again with `window`
// and `kind`, so this app takes the role through the recovery path (it opens
// the pipes to every app and asks them to reconnect). True when this app
// took the role; `report`, when given, says what was found. Blocks while it
// waits for the start-up barrier and starts the server pipe.
bool CheckAquirerApp(int32_t window, uint8_t kind, AquirerCheck *report = nullptr);

// The aquirer app as the table names it now (invalid when the role is free).
// Reads the table without a lock.
AppInfo AquirerAppInfo();
// True while `app`'s process lives (its liveness mutex is held; this app's
// own slot without a probe). Does not block.
bool AppAlive(const AppInfo &app);

// --- The aquirer app's heartbeat (core/aquirer_progress.cpp) ---------------
//
// A live process is not enough: a stopped or deadlocked aquirer app keeps its
// liveness mutex while nothing polls. What it polls is no measure either: a
// host that never answers holds its aquirer for its time-outs and a check
// script may run for minutes, and both are healthy. So the aquirer app ticks
// from a thread of its own (the heartbeat) into the progress map
// (AquirerProgress) that every joined app reads; a process whose heartbeat
// stops is hung. The same thread looks at the process's aquirer threads:
// each marks when its round began and the longest that round may take, and
// one whose round overruns it is said stuck in the log (that aquirer, not
// the process; its own time-outs end the round).

// Defaults of the stall thresholds: an aquirer app whose heartbeat is silent
// for kStallMinMs is stalled; one stalled for kStallKillMs more is ended.
inline constexpr uint32_t kStallMinMs = 15000;
inline constexpr uint32_t kStallKillMs = 60000;
// The thresholds in force: the defaults, or KELTRANE_STALL_MS and
// KELTRANE_STALL_KILL_MS (milliseconds, for tests that cannot wait a
// minute) when set to a positive number.
uint32_t StallMinMs();
uint32_t StallKillMs();
// The heartbeat's period: a second, less when the stall threshold is short.
uint32_t HeartbeatMs();
// What a round may take beyond its requests' time-outs and tries (the
// delivery of its values, alarm actions, the store): 30 s.
inline constexpr uint32_t kRoundMarginMs = 30000;

// Starts this process's heartbeat thread (once; CTargets::Startup does) and
// ends it (the app's close, and tests that switch roots). Between them it
// ticks every HeartbeatMs() while this process is the aquirer app.
void StartHeartbeat();
void StopHeartbeat();
// One tick of the heartbeat, as its thread runs it: the aquirers' rounds
// are looked at, then the heartbeat is marked when this process is the
// aquirer app. For tests that step an installed clock.
void HeartbeatOnce();

// A round is charged the time its process ran, not the time it stood
// still (stopped, frozen): a gap between two heartbeat ticks longer than
// HeartbeatMs() + kStandstillSlackMs is taken off every round under way,
// less one period. A round blocked in a call while its process runs keeps
// the heartbeat ticking and is charged in full.
inline constexpr uint32_t kStandstillSlackMs = 2000;

// An aquirer thread's round: begun (with the longest it may take, in ms) and
// ended. `seq` is its thread slot.
void NoteRoundBegin(int seq, int32_t aquirerId, uint32_t budgetMs);
void NoteRoundEnd(int seq);
// The aquirers (their ids) whose round now overruns what it may take.
std::vector<int32_t> StuckAquirers();

// An aquirer stopped by a person stays stopped (whichever app holds the role,
// a take-over included) until a person starts it: the console notes the
// person's "Stop Aquirer" and "Start Aquirer" here before it sends them, and
// CTargets::SignalThreadStart starts no aquirer so noted. All are forgotten
// when the last app of a run is gone.
void NoteStoppedByPerson(int32_t aquirerId, bool stopped);
bool StoppedByPerson(int32_t aquirerId);
void ForgetStoppedByPerson();

// The role passed to the app in `slot` (its take-over counts as its first
// heartbeat, so the watchers give it the full time before its first).
void NoteRoleTaken(int slot);
// Notes the process id of the app in `slot` (0 when the slot is freed).
void NoteAppPid(int slot, int32_t pid);
// The service left the table in order at `wall` (seconds); ServiceLeftAt
// answers the last such time, 0 when none.
void NoteServiceLeft(int64_t wall);
int64_t ServiceLeftAt();
// The remote agent at `address` (network byte order) left in order (`left`:
// it said so as its connection ended), or not (it logged on again, or went
// without a word). AgentLeftInOrder answers whether the last leave of the
// agent was in order; false for one still connected since.
void NoteAgentLeftInOrder(uint32_t address, bool left);
bool AgentLeftInOrder(uint32_t address);
// The process id of the app in `slot`, 0 when unknown.
int32_t AppPid(int slot);
// False once another process holds the aquirer role: a process that was
// stopped while the others took over finds it so when it runs again and
// neither samples nor stores another value. True without a table, with the
// role free, or for an app whose process id is not known.
bool HoldsAquirerRole();

// What the progress map says of the aquirer app `holder`.
struct ProgressCheck {
  bool judged = false;     // there is something to judge (the holder's pid is known)
  bool stalled = false;    // its heartbeat silent for longer than `limitMs`
  int32_t pid = 0;         // the holder's process
  int64_t lastBeatWall = 0;  // wall-clock seconds of its last heartbeat (or take-over)
  int64_t silentMs = 0;    // since then
  int64_t limitMs = 0;     // StallMinMs()
};
ProgressCheck JudgeProgress(const AppInfo &holder);

// The program of an app kind as a person reads it: 1 "the console
// (Keltrane)", 2 "the service (KeltraneService)", 3 "the desk band
// (Bandrow)", else "an unknown program".
std::string AppKindName(uint8_t kind);
// "Polling stalled since <time of its last beat>: the aquirer app, <program>
// (pid <n>), does not answer; nothing polls."
std::string PollingStalledLine(uint8_t kind, int32_t pid, int64_t lastRound);
// The lines of a watch's other findings, for a program that leaves them to
// the watch (AquirerWatch::Events without the event). `self`: the app is
// the one that writes the line ("this program, ...").
// "Polling resumed at <time>: the aquirer app, <program> (pid <n>), answers
// again." (a stall is over)
std::string PollingAnswersAgainLine(uint8_t kind, int32_t pid, int64_t at);
// "Polling stopped at <time>: the aquirer app, <program> (pid <n>), ended."
// (pid 0 leaves it out; kind 0: "the aquirer app ended")
std::string PollingEndedLine(uint8_t kind, int32_t pid, int64_t since);
// "Polling resumed at <time>: <program> (pid <n>) polls now." or "...: this
// program, <program> (pid <n>), polls now."
std::string PollingResumedLine(uint8_t kind, int32_t pid, bool self, int64_t at);
// "The aquirer app is now <program> (pid <n>); <program> handed it over in
// order." (self: "this program, <program> (pid <n>),")
std::string PollingHandedOverLine(uint8_t kind, int32_t pid, bool self, uint8_t beforeKind);
// "Polling stopped at <time>: the aquirer app, <program> (pid <n>), ended and
// no program took over; nothing polls." (an Error: the take-over failed)
std::string PollingNotTakenOverLine(uint8_t kind, int32_t pid, int64_t since);

// Takes every app whose process has ended (its liveness mutex is gone and
// it is not joining) out of the app table, its client pipe with it, except
// the aquirer app (CheckAquirerApp's work) and this app. The number removed.
int RemoveEndedApps(int32_t window);

// What this process's watch last found of the aquirer app, for the lists
// that show aquirer states: the aquirer threads of a stalled or lost
// aquirer app are not running whatever the thread map still says.
enum class PollingHealth : int { ok = 0, stalled = 1, lost = 2 };
void SetPollingHealth(PollingHealth health);
PollingHealth GetPollingHealth();

}  // namespace ktcore
