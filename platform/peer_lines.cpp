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
thread_local uint32_t t_burst = 0;

// The entry the lines of every peer share once the table is full, or once
// all peers together wrote their lines of the interval.
const std::string kManyPeers = "many peers";

// One peer's interval: what it wrote, and what was held back since it
// flooded.
struct Entry {
  uint64_t start = 0;      // tick the interval began
  uint32_t written = 0;    // lines written in it
  uint64_t held = 0;       // lines held back in it
  int64_t heldSince = 0;   // wall-clock seconds of the first held back
  std::string heldText;    // the last of them, and how to write it
  Flush flush;
};

// A count line due: said outside the lock (writing it may log again).
struct Due {
  Flush flush;
  std::string text;
};

Due countLine(const std::string &peer, Entry &e) {
  std::string text = std::move(e.heldText);
  if (e.held > 1)
    text += " (" + std::to_string(e.held - 1) + " more from " + peer + " since " +
            platform::clock::timeText(e.heldSince) + ")";
  return {std::move(e.flush), std::move(text)};
}

struct Gate {
  std::mutex lock;
  std::map<std::string, Entry, std::less<>> entries;
  uint64_t totalStart = 0;
  uint32_t totalWritten = 0;
  bool totalOpen = false;
  std::atomic<uint32_t> intervalMs{kDefaultIntervalMs};
  std::atomic<uint32_t> burst{kDefaultBurst};
  std::atomic<uint32_t> totalBurst{kDefaultTotalBurst};
  std::atomic<uint64_t> heldBack{0};
  bool flusherStarted = false;

  // Ends the intervals that are over by `now`: their count lines go into
  // `due`, and the entries go (the peer's next line starts a new one).
  // Caller holds lock.
  void endIntervalsLocked(uint64_t now, std::vector<Due> &due) {
    const uint64_t interval = intervalMs.load();
    for (auto it = entries.begin(); it != entries.end();) {
      if (now - it->second.start < interval) {
        ++it;
        continue;
      }
      if (it->second.held > 0 && it->second.flush) due.push_back(countLine(it->first, it->second));
      it = entries.erase(it);
    }
  }

  // The entry of `peer` in the interval that runs at `now`. Caller holds
  // lock.
  Entry &entryLocked(std::string_view peer, uint64_t now, std::vector<Due> &due) {
    auto it = entries.find(peer);
    if (it != entries.end() && now - it->second.start >= intervalMs.load()) {
      if (it->second.held > 0 && it->second.flush) due.push_back(countLine(it->first, it->second));
      entries.erase(it);
      it = entries.end();
    }
    if (it == entries.end()) {
      if (entries.size() >= kMaxPeers) endIntervalsLocked(now, due);
      if (entries.size() >= kMaxPeers) peer = kManyPeers;
      it = entries.find(peer);
      if (it == entries.end()) it = entries.emplace(std::string(peer), Entry{now, 0, 0, 0, {}, {}}).first;
    }
    return it->second;
  }

  static void hold(Entry &e, const std::string &text, const Flush &flush) {
    if (e.held++ == 0) e.heldSince = platform::clock::wallTime();
    e.heldText = text;
    e.flush = flush;
  }

  bool admit(std::string_view peer, uint32_t peerBurst, const std::string &text, const Flush &flush) {
    const uint64_t now = platform::clock::tickCount64();
    std::vector<Due> due;
    bool admitted;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (!totalOpen || now - totalStart >= intervalMs.load()) {
        totalOpen = true;
        totalStart = now;
        totalWritten = 0;
      }
      Entry &e = entryLocked(peer, now, due);
      const uint32_t allowed = peerBurst != 0 ? peerBurst : burst.load();
      admitted = e.written < allowed && e.held == 0;
      if (admitted && totalWritten >= totalBurst.load()) {
        // All peers together wrote their lines: the rest are held in one.
        hold(entryLocked(kManyPeers, now, due), text, flush);
        admitted = false;
      } else if (admitted) {
        ++e.written;
        ++totalWritten;
      } else {
        hold(e, text, flush);
      }
      if (!admitted) {
        heldBack.fetch_add(1);
        startFlusherLocked();
      }
    }
    // Written outside the lock: a flush writes a log line, which may pass
    // the gate again.
    for (Due &d : due) d.flush(d.text);
    return admitted;
  }

  size_t flushDue() {
    std::vector<Due> due;
    {
      std::lock_guard<std::mutex> guard(lock);
      endIntervalsLocked(platform::clock::tickCount64(), due);
    }
    for (Due &d : due) d.flush(d.text);
    return due.size();
  }

  // The thread that says the counts of peers that went quiet, started with
  // the first line held back. Caller holds lock.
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
};

Gate &gate() {
  static Gate *g = new Gate;  // never destroyed: threads may log at exit
  return *g;
}

}  // namespace

Scope::Scope(std::string peer, bool faultsOnly, uint32_t burst)
    : peer_(std::move(peer)), previous_(t_peer), previousFaultsOnly_(t_faultsOnly), previousBurst_(t_burst) {
  t_peer = &peer_;
  t_faultsOnly = faultsOnly;
  t_burst = burst;
}
Scope::~Scope() {
  t_peer = previous_;
  t_faultsOnly = previousFaultsOnly_;
  t_burst = previousBurst_;
}

Unscoped::Unscoped() : previous_(t_peer) { t_peer = nullptr; }
Unscoped::~Unscoped() { t_peer = previous_; }

const std::string *currentPeer() { return t_peer; }

bool admitLine(bool fault, const std::string &text, const Flush &flush) {
  if (t_peer == nullptr || (t_faultsOnly && !fault)) return true;
  return gate().admit(*t_peer, t_burst, text, flush);
}

size_t flushDue() { return gate().flushDue(); }

void printErr(const char *format, ...) {
  char buf[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  std::string text(buf);
  // A count goes before the line feed that ends the line.
  const bool lineEnd = !text.empty() && text.back() == '\n';
  if (lineEnd) text.pop_back();
  const Flush later = [lineEnd](const std::string &held) {
    std::fputs(lineEnd ? (held + "\n").c_str() : held.c_str(), stderr);
  };
  if (!admitLine(true, text, later)) return;
  if (lineEnd) text.push_back('\n');
  std::fputs(text.c_str(), stderr);
}

uint64_t heldBackCount() { return gate().heldBack.load(); }

void setForTesting(uint32_t intervalMs, uint32_t burst, uint32_t totalBurst) {
  gate().intervalMs = intervalMs == 0 ? kDefaultIntervalMs : intervalMs;
  gate().burst = burst == 0 ? kDefaultBurst : burst;
  gate().totalBurst = totalBurst == 0 ? kDefaultTotalBurst : totalBurst;
}

void resetForTesting() {
  std::lock_guard<std::mutex> guard(gate().lock);
  gate().entries.clear();
  gate().totalOpen = false;
}

}  // namespace platform::peer_lines
