// The one gate for every line that a peer's input can cause: a log line or a
// stderr line written while a thread serves a peer (a passive agent's
// connection, a web pipe client, an alerter, a pipe client, the server an
// agent talks to), or a line another thread (a listener, a closer) says of
// a peer, passes here. Nothing else in the system counts or holds back a
// peer's lines.
//
// It admits a burst and then counts, as a system journal's interval and
// burst do: each peer may write `burst` lines an interval (60 s), all of
// them as they are, so a person who turns on Debug sees every request of an
// admitted peer. Past its burst a peer floods: its further lines of that
// interval are held back and counted, and when the interval is over, one
// line goes out for all of them: the last line held, with the count of the
// others ("<line> (N more from <peer> since 3:46:45 PM)"). The gate's
// own thread writes it, so a peer that floods and then goes quiet still has
// its count said. All peers together may write kDefaultTotalBurst lines an
// interval; past that, the lines of every peer are held under one entry
// ("many peers") and said in one such line.
//
// A listener marks the thread that serves a peer with a Scope naming the
// peer (its address, or its uid for a local pipe client); LoggerV2 (every
// Log, ClientLog and LogBatch line) and printErr consult the scope, so no
// line of such a thread can miss the gate. A thread that speaks of a peer it
// does not serve (a listener refusing one, a closer ending one) opens a
// Scope around that line. Lines of threads without a scope (the system's
// own work) pass untouched.
//
// Threads: any; one lock guards the table. The table is bounded (kMaxPeers
// peers): when it is full of peers that wrote this interval, new peers share
// the "many peers" entry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::peer_lines {

inline constexpr uint32_t kDefaultIntervalMs = 60000;
// Lines one peer may write an interval before it floods.
inline constexpr uint32_t kDefaultBurst = 100;
// Lines all peers together may write an interval.
inline constexpr uint32_t kDefaultTotalBurst = 1000;
inline constexpr size_t kMaxPeers = 1024;

// While alive, lines of this thread come from `peer`. Scopes nest: the
// innermost names the peer, and its end restores the one before.
// `faultsOnly`: only the peer's faults (Error and Warning lines) pass the
// gate, for a pipe of the user's own programs whose every message is traced
// (its Info and Debug lines are the system's own trace). `burst`: the lines
// this peer may write an interval (0: the gate's burst); 1 for a line said
// of all peers together (a shared limit that refuses them), which is said
// once an interval with the count of the rest.
class Scope {
 public:
  explicit Scope(std::string peer, bool faultsOnly = false, uint32_t burst = 0);
  ~Scope();
  Scope(const Scope &) = delete;
  Scope &operator=(const Scope &) = delete;

 private:
  std::string peer_;
  const std::string *previous_;
  bool previousFaultsOnly_;
  uint32_t previousBurst_;
};

// While alive, this thread's lines pass the gate untouched: for the lines a
// peer that proved itself asks to have logged (an agent's LogInsert), which
// are its own work and must all reach the log.
class Unscoped {
 public:
  Unscoped();
  ~Unscoped();
  Unscoped(const Unscoped &) = delete;
  Unscoped &operator=(const Unscoped &) = delete;

 private:
  const std::string *previous_;
};

// The peer this thread serves, nullptr when none.
const std::string *currentPeer();

// Writes a line the gate held back (the count line at an interval's end).
// It runs on the gate's own thread or on the thread of a later line, so it
// must write where the line would have gone without needing the caller's
// stack, and must stay valid for the life of the process (or capture only
// what it owns).
using Flush = std::function<void(const std::string &text)>;

// Decides one line of the current peer: true to write it, false when it is
// held back and counted (said through `flush` when the interval is over).
// Always true without a scope. `fault`: an Error or Warning line (a
// faults-only scope lets the others through untouched).
bool admitLine(bool fault, const std::string &text, const Flush &flush);

// Writes, through their Flush, the count lines of the peers whose interval
// is over. The gate's thread calls it every second; tests call it to see it
// at once. Returns how many lines it wrote.
size_t flushDue();

// fprintf(stderr, format, ...) through the gate.
[[gnu::format(printf, 1, 2)]] void printErr(const char *format, ...);

// How many lines the gate held back since the process started (tests).
uint64_t heldBackCount();
// Tests: the interval and bursts (0 restores each default) and an empty
// table.
void setForTesting(uint32_t intervalMs, uint32_t burst = 0, uint32_t totalBurst = 0);
void resetForTesting();

}  // namespace platform::peer_lines
