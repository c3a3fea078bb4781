#include "platform/sync.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace platform::sync {

size_t sharingThreads(size_t count, size_t perThread, size_t most) {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::max<size_t>(1, std::min({most, cores, perThread == 0 ? count : count / perThread}));
}

void shareOut(size_t count, size_t threads, const std::function<void(size_t from, size_t to)> &work) {
  if (count == 0) return;
  threads = std::clamp<size_t>(threads, 1, count);
  const size_t share = (count + threads - 1) / threads;
  std::vector<std::thread> helpers;
  size_t next = share;  // the first share no thread took
  try {
    for (; next < count; next += share) helpers.emplace_back(work, next, std::min(count, next + share));
  } catch (const std::system_error &) {
    // No thread to spare: this thread does the rest after its own share.
  }
  work(0, std::min(count, share));
  for (; next < count; next += share) work(next, std::min(count, next + share));
  // wait-ok: the named mutex's timed wait and the helpers of a start, never an aquirer's
  for (std::thread &h : helpers) h.join();
}

const char *toString(Error e) {
  switch (e) {
    case Error::None: return "none";
    case Error::BadName: return "bad name";
    case Error::NoFolder: return "runtime folder unavailable";
    case Error::OpenFailed: return "cannot open lock file";
    case Error::LockFailed: return "lock failed";
    case Error::NotOwner: return "not the owner";
    case Error::EventFailed: return "event failed";
    case Error::WaitFailed: return "wait failed";
  }
  return "unknown";
}

const char *toString(WaitResult r) {
  switch (r) {
    case WaitResult::acquired: return "acquired";
    case WaitResult::timedOut: return "timed out";
    case WaitResult::failed: return "failed";
  }
  return "unknown";
}

bool NamedMutex::validName(std::string_view name) {
  if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

WaitResult NamedMutex::tryLock() { return lockOnce(); }

WaitResult NamedMutex::wait(int timeoutMs) {
  // flock() has no timed form: poll with a sleep that grows to 10 ms, so a
  // free mutex is taken at once and a released one within about 10 ms.
  const uint32_t start = clock::tickCount();
  uint32_t pause = 1;
  for (;;) {
    WaitResult r = lockOnce();
    if (r != WaitResult::timedOut) return r;
    if (timeoutMs >= 0) {
      uint32_t spent = clock::tickCount() - start;
      if (spent >= static_cast<uint32_t>(timeoutMs)) return WaitResult::timedOut;
      // wait-ok: the named mutex's timed wait and the helpers of a start, never an aquirer's
      clock::sleepMs(std::min(pause, static_cast<uint32_t>(timeoutMs) - spent));
    } else {
      // wait-ok: the named mutex's timed wait and the helpers of a start, never an aquirer's
      clock::sleepMs(pause);
    }
    pause = std::min<uint32_t>(pause * 2, 10);
  }
}

bool NamedMutex::release() {
  if (!valid() || depth_ == 0) {
    error_ = Error::NotOwner;
    errno_ = 0;
    return false;
  }
  if (--depth_ == 0) unlockFile();
  return true;
}

}  // namespace platform::sync
