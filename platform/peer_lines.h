// The one gate for every line that a peer's input can cause: a log line or a
// stderr line written while a thread serves a peer (a passive agent's
// connection, a web pipe client, an alerter, a pipe client, the server an
// agent talks to) passes here. At most one line of a kind (its format
// string) and peer goes out an interval (60 s); the others are counted, and
// the next line of that kind and peer that goes out carries the count:
// "<line> (N more since 3:46:45 PM)". A peer that sends a million bad lines
// writes one line a minute, not a million. A caller that gives the gate a
// way to write its line later (a Flush) has its held lines said even when
// the peer goes quiet: once the interval is over, a thread of the gate writes
// the last line held back with the count of the others.
//
// A listener marks the thread that serves a peer with a Scope naming the
// peer (its address, or its uid for a local pipe client); LoggerV2 (every
// Log, ClientLog and LogBatch line) and printErr consult the scope, so no
// line of such a thread can miss the gate. Lines of threads without a scope
// (the system's own work) pass untouched.
//
// Threads: any; one lock guards the table. The table is bounded (kMaxPeers
// kinds and peers): when it is full of live entries, new peers share one
// entry per kind ("many peers").
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::peer_lines {

inline constexpr uint32_t kDefaultIntervalMs = 60000;
inline constexpr size_t kMaxEntries = 4096;

// While alive, lines of this thread come from `peer`. Scopes nest: the
// innermost names the peer, and its end restores the one before.
// `faultsOnly`: only the peer's faults (Error and Warning lines) are
// counted, for a pipe of the user's own programs whose every message is
// traced (its Info and Debug lines are the system's own trace).
class Scope {
 public:
  explicit Scope(std::string peer, bool faultsOnly = false);
  ~Scope();
  Scope(const Scope &) = delete;
  Scope &operator=(const Scope &) = delete;

 private:
  std::string peer_;
  const std::string *previous_;
  bool previousFaultsOnly_;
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

// Writes a held line when its interval is over and no later line of its
// kind and peer carried its count. It runs on the gate's own thread, so it
// must write where the line would have gone without needing the caller's
// stack, and must stay valid for the life of the process (or capture only
// what it owns).
using Flush = std::function<void(const std::string &text)>;

// Decides one line of `kind` from the current peer: true to write it (the
// text may have gained the count of the lines held back before it), false
// when it is held back and counted (with `flush`, it is said later if no
// later line carries the count). Always true without a scope.
bool admit(const void *kind, std::string &text, const Flush &flush = {});
// admit for a log line: `fault` when it is an Error or Warning line (a
// faults-only scope lets the others through untouched).
bool admitLine(const void *kind, bool fault, std::string &text, const Flush &flush = {});
// The same for a named peer (a thread that speaks of a peer it does not
// serve, such as a listener's accept loop).
bool admit(const void *kind, std::string_view peer, std::string &text, const Flush &flush = {});

// Writes, through their Flush, the held lines whose interval is over: the
// last line held of each kind and peer, with the count of the others. That
// line starts the next interval. The gate's thread calls it every second;
// tests call it to see it at once. Returns how many lines it wrote.
size_t flushDue();

// fprintf(stderr, format, ...) through the gate (kind: the format).
[[gnu::format(printf, 1, 2)]] void printErr(const char *format, ...);

// How many lines the gate held back since the process started (tests).
uint64_t heldBackCount();
// Tests: the interval (0 restores the default) and an empty table.
void setIntervalForTesting(uint32_t ms);
void resetForTesting();

}  // namespace platform::peer_lines
