#include "platform/peer_lines.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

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
};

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

  bool admit(const void *kind, std::string_view peer, std::string &text) {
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
      entries.emplace(std::move(key), Entry{now, platform::clock::wallTime(), 0});
      return true;
    }
    Entry &e = it->second;
    if (now - e.shownAt < intervalMs.load()) {
      ++e.held;
      heldBack.fetch_add(1);
      return false;
    }
    if (e.held > 0)
      text += " (" + std::to_string(e.held) + " more since " + platform::clock::timeText(e.shownWall) + ")";
    e = Entry{now, platform::clock::wallTime(), 0};
    return true;
  }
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

bool admit(const void *kind, std::string &text) {
  if (t_peer == nullptr) return true;
  return gate().admit(kind, *t_peer, text);
}

bool admitLine(const void *kind, bool fault, std::string &text) {
  if (t_faultsOnly && !fault) return true;
  return admit(kind, text);
}

bool admit(const void *kind, std::string_view peer, std::string &text) { return gate().admit(kind, peer, text); }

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
  if (!admit(format, text)) return;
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
