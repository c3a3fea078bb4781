#include "platform/peer_lines.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace platform::peer_lines {

namespace {

thread_local const std::string *t_peer = nullptr;
thread_local bool t_faultsOnly = false;

// One kind and peer: when its interval began, and what was held back since.
struct Entry {
  uint64_t shownAt = 0;   // tick of the line that went out last
  int64_t shownWall = 0;  // its wall-clock seconds (the count's "since")
  uint64_t held = 0;      // lines held back since
  std::string heldText;   // the last of them, and how to write it later
  Flush flush;
};

// The count a line that goes out carries: the lines held back before it.
std::string countText(uint64_t held, int64_t since) {
  return " (" + std::to_string(held) + " more since " + platform::clock::timeText(since) + ")";
}

const std::string kManyPeers = "\x01many peers";

struct Gate {
  std::mutex lock;
  std::map<std::pair<const void *, std::string>, Entry> entries;
  std::atomic<uint32_t> intervalMs{kDefaultIntervalMs};
  std::atomic<uint64_t> heldBack{0};

  // Forgets entries whose interval ended with nothing held back: they would
  // let the next line through anyway. Caller holds lock.
  void pruneLocked(uint64_t now) {
    const uint64_t interval = intervalMs.load();
    for (auto it = entries.begin(); it != entries.end();) {
      if (it->second.held == 0 && now - it->second.shownAt >= interval)
        it = entries.erase(it);
      else
        ++it;
    }
  }

  bool admit(const void *kind, std::string_view peer, std::string &text, const Flush &flush) {
    const uint64_t now = platform::clock::tickCount64();
    std::lock_guard<std::mutex> guard(lock);
    auto key = std::make_pair(kind, std::string(peer));
    auto it = entries.find(key);
    if (it == entries.end()) {
      if (entries.size() >= kMaxEntries) pruneLocked(now);
      if (entries.size() >= kMaxEntries) {
        key.second = kManyPeers;
        it = entries.find(key);
      }
    }
    if (it == entries.end()) {
      entries.emplace(std::move(key), Entry{now, platform::clock::wallTime(), 0, {}, {}});
      return true;
    }
    Entry &e = it->second;
    if (now - e.shownAt < intervalMs.load()) {
      ++e.held;
      heldBack.fetch_add(1);
      if (flush) {
        e.heldText = text;
        e.flush = flush;
        startFlusherLocked();
      } else {
        // A line that cannot be written later: an earlier one's text would
        // go out in its place with a count that misses it.
        e.heldText.clear();
        e.flush = nullptr;
      }
      return false;
    }
    if (e.held > 0) text += countText(e.held, e.shownWall);
    e = Entry{now, platform::clock::wallTime(), 0, {}, {}};
    return true;
  }

  size_t flushDue() {
    std::vector<std::pair<Flush, std::string>> due;
    {
      const uint64_t now = platform::clock::tickCount64();
      std::lock_guard<std::mutex> guard(lock);
      for (auto &[key, e] : entries) {
        if (e.held == 0 || !e.flush || now - e.shownAt < intervalMs.load()) continue;
        // The last line held back goes out for all of them; the others
        // before it are its count.
        std::string text = std::move(e.heldText);
        if (e.held > 1) text += countText(e.held - 1, e.shownWall);
        due.emplace_back(std::move(e.flush), std::move(text));
        e = Entry{now, platform::clock::wallTime(), 0, {}, {}};
      }
    }
    // Written outside the lock: a flush writes a log line, which may pass
    // the gate again.
    for (auto &[flush, text] : due) flush(text);
    return due.size();
  }

  // The thread that says what quiet peers left held, started with the first
  // line that can be said later. Caller holds lock.
  void startFlusherLocked() {
    if (flusherStarted) return;
    flusherStarted = true;
    std::thread([this] {
      for (;;) {
        // wait-ok: the gate's own thread, never an aquirer's; a second's
        // nap between looks at the table.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // Under a clock a test installed, the test says when time is over
        // (it calls flushDue itself).
        if (platform::clock::g_systemClockInstalled.load()) flushDue();
      }
    }).detach();
  }
  bool flusherStarted = false;
};

Gate &gate() {
  static Gate *g = new Gate;  // never destroyed: threads may log at exit
  return *g;
}

}  // namespace

Scope::Scope(std::string peer, bool faultsOnly)
    : peer_(std::move(peer)), previous_(t_peer), previousFaultsOnly_(t_faultsOnly) {
  t_peer = &peer_;
  t_faultsOnly = faultsOnly;
}
Scope::~Scope() {
  t_peer = previous_;
  t_faultsOnly = previousFaultsOnly_;
}

Unscoped::Unscoped() : previous_(t_peer) { t_peer = nullptr; }
Unscoped::~Unscoped() { t_peer = previous_; }

const std::string *currentPeer() { return t_peer; }

bool admit(const void *kind, std::string &text, const Flush &flush) {
  if (t_peer == nullptr) return true;
  return gate().admit(kind, *t_peer, text, flush);
}

bool admitLine(const void *kind, bool fault, std::string &text, const Flush &flush) {
  if (t_faultsOnly && !fault) return true;
  return admit(kind, text, flush);
}

bool admit(const void *kind, std::string_view peer, std::string &text, const Flush &flush) {
  return gate().admit(kind, peer, text, flush);
}

size_t flushDue() { return gate().flushDue(); }

void printErr(const char *format, ...) {
  char buf[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  std::string text(buf);
  // The count goes before the line feed that ends the line.
  const bool lineEnd = !text.empty() && text.back() == '\n';
  if (lineEnd) text.pop_back();
  const Flush later = [lineEnd](const std::string &held) {
    std::fputs(lineEnd ? (held + "\n").c_str() : held.c_str(), stderr);
  };
  if (!admit(format, text, later)) return;
  if (lineEnd) text.push_back('\n');
  std::fputs(text.c_str(), stderr);
}

uint64_t heldBackCount() { return gate().heldBack.load(); }

void setIntervalForTesting(uint32_t ms) { gate().intervalMs = ms == 0 ? kDefaultIntervalMs : ms; }

void resetForTesting() {
  std::lock_guard<std::mutex> guard(gate().lock);
  gate().entries.clear();
}

}  // namespace platform::peer_lines
