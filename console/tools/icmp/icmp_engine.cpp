#include "console/tools/icmp/icmp_engine.h"

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <span>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/net.h"

namespace tools::icmp {

namespace {

thread_local uint32_t t_lastError = 0;

using Clock = std::chrono::steady_clock;

// The process's engine: one ICMP socket, the echoes under way keyed by
// their sequence number, and the receiver thread that completes them.
//
// One thread at a time reads the socket (the reader). While asynchronous
// echoes are under way the receiver thread reads it; a synchronous echo
// reads it on its own caller's thread when no other thread does, so that
// its reply reaches it without a hand-over between threads. Answers a
// synchronous reader meets for asynchronous echoes go to the receiver
// thread, which runs every completion of a caller.
class Engine {
 public:
  static Engine &instance() {
    // Made on first use and never destroyed, so that echoes completing while
    // the process exits find it.
    static Engine *engine = new Engine;
    return *engine;
  }

  bool loaded() const { return loaded_; }
  int openError() const { return openError_; }
  int helperError() const { return helperError_; }
  unsigned helperGroup() const { return helperGroup_; }

  IcmpHandle open() {
    if (!loaded_) return 0;
    std::lock_guard lock(m_);
    IcmpHandle h = nextHandle_++;
    if (h == 0) h = nextHandle_++;
    handles_[h];
    return h;
  }

  void close(IcmpHandle h) {
    std::unique_lock lock(m_);
    auto it = handles_.find(h);
    if (it == handles_.end()) return;
    const std::unordered_set<EchoId> ids = std::move(it->second);
    handles_.erase(it);
    for (EchoId id : ids) dropLocked(id);
    // wait-ok: the console's window and tool threads, never an aquirer's
    if (std::this_thread::get_id() != receiverId_) cv_.wait(lock, [&] { return runningHandle_ != h; });
  }

  bool cancel(EchoId id) {
    if (id == 0) return false;
    std::unique_lock lock(m_);
    if (dropLocked(id)) return true;
    // wait-ok: the console's window and tool threads, never an aquirer's
    if (std::this_thread::get_id() != receiverId_) cv_.wait(lock, [&] { return runningId_ != id; });
    return false;
  }

  uint32_t send(IcmpHandle h, EchoCompletion done, uint32_t address, const platform::net::EchoOptions &options,
                uint32_t size, EchoId *idOut) {
    if (!loaded_) return SetLastError(kErrorFileNotFound), 1;
    EchoId id = 0;
    uint16_t seq = 0;
    {
      std::lock_guard lock(m_);
      auto hit = handles_.find(h);
      if (h == 0 || hit == handles_.end()) return SetLastError(kErrorInvalidHandle), 1;
      if (requests_.size() >= 65536) return SetLastError(kIpNoResources), 1;
      Request &r = addLocked(h, size, options.timeoutMs, seq);
      id = r.Id;
      r.Done = std::move(done);
      ++asyncCount_;
      hit->second.insert(id);
    }
    if (idOut != nullptr) *idOut = id;
    const uint32_t immediate = transmit(address, seq, size, options);
    {
      std::lock_guard lock(m_);
      auto it = requests_.find(seq);
      if (it != requests_.end() && it->second.Id == id) {
        if (immediate != 0) {
          it->second.Immediate = immediate;
          deadlines_.erase({it->second.Deadline, seq});
          it->second.Deadline = Clock::now();
          deadlines_.emplace(it->second.Deadline, seq);
        }
        // The receiver reads the socket only while asynchronous echoes are
        // under way: it may need telling that this one is.
        if (!receiverReads_ || (!deadlines_.empty() && deadlines_.begin()->first < sleepingUntil_)) wakeReceiver();
      }
    }
    SetLastError(kErrorIoPending);
    return kErrorIoPending;
  }

  // One echo on the caller's thread: returns once it completed. The same
  // requests, deadlines and answers as an asynchronous echo, with the
  // caller as the reader while no other thread reads.
  uint32_t echo(uint32_t address, const platform::net::EchoOptions &options, uint32_t size, EchoResult &result) {
    if (!loaded_) return SetLastError(kErrorFileNotFound), 1;
    Waiter waiter;
    uint16_t seq = 0;
    Clock::time_point deadline;
    {
      std::lock_guard lock(m_);
      if (requests_.size() >= 65536) return SetLastError(kIpNoResources), 1;
      Request &r = addLocked(0, size, options.timeoutMs, seq);
      r.Sync = &waiter;
      deadline = r.Deadline;
    }
    const uint32_t immediate = transmit(address, seq, size, options);
    std::unique_lock lock(m_);
    if (immediate != 0 && !waiter.Done) {
      EchoResult failed;
      failed.Status = immediate;
      complete(lock, seq, failed);
    }
    while (!waiter.Done) {
      if (reading_) {
        // Another thread reads: it (or the receiver, at the deadline)
        // completes this echo, or hands the reading over.
        ++syncWaiting_;
        // wait-ok: the console's window and tool threads, never an aquirer's
        readerCv_.wait(lock, [&] { return waiter.Done || !reading_; });
        --syncWaiting_;
        continue;
      }
      reading_ = true;
      for (;;) {
        readAnswers(lock, false, &waiter);
        if (waiter.Done) break;
        const auto now = Clock::now();
        if (now >= deadline) {
          EchoResult late;
          late.Status = kIpRequestTimedOut;
          complete(lock, seq, late);
          break;
        }
        const int timeout =
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        lock.unlock();
        socket_.waitForAnswer(timeout);
        lock.lock();
      }
      reading_ = false;
      // Answers may still be queued: the next reader takes them.
      if (syncWaiting_ > 0) readerCv_.notify_all();
      if (asyncCount_ > 0) wakeReceiver();
    }
    result = waiter.Result;
    return kErrorIoPending;
  }

  size_t pending() {
    std::lock_guard lock(m_);
    return requests_.size();
  }

 private:
  // The caller of a synchronous echo, on its stack.
  struct Waiter {
    bool Done = false;
    EchoResult Result;
  };

  struct Request {
    EchoId Id = 0;
    IcmpHandle Handle = 0;
    Clock::time_point Start, Deadline;
    uint32_t Size = 0;
    uint64_t Digest = 0;     // of the data sent (Size bytes of 'E')
    uint32_t Immediate = 0;  // a status known at sending (the send failed)
    EchoCompletion Done;     // an asynchronous echo's completion
    Waiter *Sync = nullptr;  // a synchronous echo's caller
  };

  Engine() {
    loaded_ = socket_.open();
    openError_ = loaded_ ? 0 : errno;
    helperError_ = socket_.helperError();
    helperGroup_ = socket_.helperGroup();
    std::random_device random;
    rawId_ = static_cast<uint16_t>(random());
    nextSeq_ = static_cast<uint16_t>(random());
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }

  // A new request under a free sequence number, its deadline booked; the
  // receiver thread started with the first one.
  Request &addLocked(IcmpHandle h, uint32_t size, uint32_t timeoutMs, uint16_t &seq) {
    const auto start = Clock::now();
    do seq = nextSeq_++;
    while (requests_.count(seq) != 0);
    Request &r = requests_[seq];
    r.Id = (++generation_ << 16) | seq;
    r.Handle = h;
    r.Start = start;
    r.Deadline = start + std::chrono::milliseconds(timeoutMs);
    r.Size = size;
    if (size > platform::net::kMaxEchoData) {
      r.Immediate = kIpBadReq;
      r.Deadline = start;
    } else {
      r.Digest = platform::net::echoDataDigest(pattern().first(size));
    }
    deadlines_.emplace(r.Deadline, seq);
    if (!receiver_.joinable()) receiver_ = std::thread([this] { run(); });
    return r;
  }

  // The data of every echo: as many 'E' bytes as its size.
  static std::span<const uint8_t> pattern() {
    static const std::vector<uint8_t> bytes(platform::net::kMaxEchoData, 'E');
    return bytes;
  }

  // Sends the echo request; the status of a failed send, else 0.
  uint32_t transmit(uint32_t address, uint16_t seq, uint32_t size, const platform::net::EchoOptions &options) {
    if (size > platform::net::kMaxEchoData) return kIpBadReq;
    if (const int err = socket_.send(address, rawId_, seq, pattern().first(size), options); err != 0)
      return StatusOfSendError(err);
    return 0;
  }

  void wakeReceiver() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
  }

  // Takes the request out of every book.
  Request takeLocked(std::unordered_map<uint16_t, Request>::iterator it) {
    Request r = std::move(it->second);
    deadlines_.erase({r.Deadline, it->first});
    if (auto h = handles_.find(r.Handle); h != handles_.end()) h->second.erase(r.Id);
    if (r.Sync == nullptr) --asyncCount_;
    requests_.erase(it);
    return r;
  }

  bool dropLocked(EchoId id) {
    auto it = requests_.find(static_cast<uint16_t>(id & 0xFFFF));
    if (it == requests_.end() || it->second.Id != id || it->second.Sync != nullptr) return false;
    takeLocked(it);
    return true;
  }

  // Takes the request out and completes it. A synchronous caller is handed
  // its result; a completion runs outside the lock, marked as running so
  // that a cancel waits for it.
  void complete(std::unique_lock<std::mutex> &lock, uint16_t seq, const EchoResult &result) {
    Request r = takeLocked(requests_.find(seq));
    if (r.Sync != nullptr) {
      r.Sync->Result = result;
      r.Sync->Done = true;
      if (syncWaiting_ > 0) readerCv_.notify_all();
      return;
    }
    runningId_ = r.Id;
    runningHandle_ = r.Handle;
    lock.unlock();
    if (r.Done) r.Done(result);
    r.Done = nullptr;  // what the completion holds goes before the cancel returns
    lock.lock();
    runningId_ = 0;
    runningHandle_ = 0;
    cv_.notify_all();
  }

  // Reads the queued answers (the caller is the reader) and completes the
  // echoes they answer. Only the receiver thread (`receiver`) runs an
  // asynchronous echo's completion: any other reader hands the answer over.
  // A synchronous reader stops once its own echo (`own`) is done.
  void readAnswers(std::unique_lock<std::mutex> &lock, bool receiver, const Waiter *own) {
    platform::net::IcmpSocket::Answer answer;
    while (own == nullptr || !own->Done) {
      lock.unlock();
      const bool got = socket_.receive(answer);
      const auto at = Clock::now();
      lock.lock();
      if (!got) break;
      if (socket_.viaHelper() && answer.id != rawId_) continue;
      auto it = requests_.find(answer.sequence);
      if (it == requests_.end() || it->second.Immediate != 0) continue;
      const Request &r = it->second;
      EchoResult result;
      if (answer.sendError != 0) {
        // The helper could not send it.
        result.Status = StatusOfSendError(answer.sendError);
      } else {
        result.Address = answer.from;
        result.RoundTripTime =
            answer.roundTripUs >= 0
                ? static_cast<uint32_t>(answer.roundTripUs / 1000)
                : static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(at - r.Start).count());
        result.Ttl = answer.ttl;
        result.Tos = answer.tos;
        if (answer.error) {
          result.Status = StatusOfIcmp(answer.type, answer.code);
        } else {
          result.Status = kIpSuccess;
          result.DataSize = static_cast<uint16_t>(answer.dataSize);
          result.DataIntact = answer.dataSize == r.Size && answer.dataDigest == r.Digest;
        }
      }
      if (receiver || r.Sync != nullptr) {
        complete(lock, answer.sequence, result);
      } else {
        handedOver_.push_back({r.Id, result});
        wakeReceiver();
      }
    }
  }

  void run() {
    receiverId_ = std::this_thread::get_id();
    std::unique_lock lock(m_);
    for (;;) {
      // Answers a synchronous reader met, then expired echoes.
      while (!handedOver_.empty()) {
        const auto [id, result] = handedOver_.front();
        handedOver_.pop_front();
        auto it = requests_.find(static_cast<uint16_t>(id & 0xFFFF));
        if (it != requests_.end() && it->second.Id == id) complete(lock, it->first, result);
      }
      const auto now = Clock::now();
      while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
        const uint16_t seq = deadlines_.begin()->second;
        EchoResult result;
        result.Status = requests_[seq].Immediate != 0 ? requests_[seq].Immediate : kIpRequestTimedOut;
        complete(lock, seq, result);
      }
      // An idle receiver still looks round every 100 ms, so that a new echo
      // whose time-out ends later needs no wake-up of its own.
      sleepingUntil_ = Clock::now() + std::chrono::milliseconds(100);
      if (!deadlines_.empty() && deadlines_.begin()->first < sleepingUntil_) sleepingUntil_ = deadlines_.begin()->first;
      int timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(sleepingUntil_ - Clock::now()).count());
      if (timeout < 0) timeout = 0;
      receiverReads_ = asyncCount_ > 0 && !reading_;
      if (receiverReads_) reading_ = true;
      lock.unlock();
      if (receiverReads_) {
        socket_.waitForAnswer(timeout, wakeFd_);
      } else {
        pollfd fd{wakeFd_, POLLIN, 0};
        // wait-ok: the console's window and tool threads, never an aquirer's
        poll(&fd, 1, timeout);
      }
      uint64_t count = 0;
      [[maybe_unused]] ssize_t n = read(wakeFd_, &count, sizeof count);
      lock.lock();
      if (receiverReads_) {
        readAnswers(lock, true, nullptr);
        reading_ = false;
        receiverReads_ = false;
        if (syncWaiting_ > 0) readerCv_.notify_all();
      }
    }
  }

  bool loaded_ = false;
  platform::net::IcmpSocket socket_;
  uint16_t rawId_ = 0;   // the identifier of every echo (a ping socket puts its own)
  int openError_ = 0;    // errno of the refused ping socket, 0 when loaded
  int helperError_ = 0;  // why the helper did not serve instead
  unsigned helperGroup_ = 0;  // the group it serves, when it refused this user (EACCES)
  int wakeFd_ = -1;

  std::mutex m_;
  std::condition_variable cv_;        // a completion ended
  std::condition_variable readerCv_;  // a synchronous echo completed, or the reader let go
  uint16_t nextSeq_ = 0;
  uint64_t generation_ = 0;
  IcmpHandle nextHandle_ = 1;
  std::unordered_map<uint16_t, Request> requests_;
  std::set<std::pair<Clock::time_point, uint16_t>> deadlines_;
  std::unordered_map<IcmpHandle, std::unordered_set<EchoId>> handles_;
  size_t asyncCount_ = 0;    // asynchronous echoes under way
  bool reading_ = false;     // a thread reads the socket
  bool receiverReads_ = false;
  int syncWaiting_ = 0;      // synchronous callers waiting for the reader
  std::deque<std::pair<EchoId, EchoResult>> handedOver_;
  Clock::time_point sleepingUntil_ = Clock::time_point::min();
  EchoId runningId_ = 0;
  IcmpHandle runningHandle_ = 0;
  std::thread receiver_;
  std::thread::id receiverId_;
};

platform::net::EchoOptions optionsOf(uint8_t ttl, uint32_t timeoutMs, uint8_t tos, bool dontFragment) {
  platform::net::EchoOptions o;
  o.ttl = ttl;
  o.tos = tos;
  o.dontFragment = dontFragment;
  o.timeoutMs = timeoutMs;
  return o;
}

}  // namespace

uint32_t LastError() { return t_lastError; }
void SetLastError(uint32_t error) { t_lastError = error; }

uint32_t StatusOfIcmp(uint8_t type, uint8_t code) {
  switch (type) {
    case 0: return kIpSuccess;
    case 3:
      switch (code) {
        case 0: case 6: case 9: case 11: return kIpDestNetUnreachable;
        case 2: return kIpDestProtUnreachable;
        case 3: return kIpDestPortUnreachable;
        case 4: return kIpPacketTooBig;
        case 5: return kIpBadRoute;  // source route failed
        default: return kIpDestHostUnreachable;  // 1, 7, 10, 12, and 13 (filtered, "prohibit" routes)
      }
    case 4: return kIpSourceQuench;
    case 5: return kIpBadRoute;  // redirect
    case 11: return code == 1 ? kIpTtlExpiredReassem : kIpTtlExpiredTransit;
    case 12: return kIpParamProblem;
    default: return kIpBadDestination;
  }
}

uint32_t StatusOfSendError(int err) {
  switch (err) {
    case ENETUNREACH: return kIpDestNetUnreachable;
    case EHOSTUNREACH: case EACCES: case EPERM: return kIpDestHostUnreachable;
    case EMSGSIZE: return kIpPacketTooBig;
    case ENOBUFS: case ENOMEM: case EAGAIN: return kIpNoResources;
    default: return kIpBadReq;
  }
}

int IcmpStatusText(uint32_t status, std::string &text) {
  static const char *const names[] = {"Buffer too small", "Net Unreachable", "Host unreachable",
                                      "Protocol unreachable", "Port Unreachable", "No resources",
                                      "Bad options", "Hardware error", "Packet too big", "Request timed out",
                                      "bad request", "Bad route", "TTL Expired", "TTL expired reassembly",
                                      "Param problem", "Source quench", "Option too big", "Bad destination"};
  if (status == 0) text = "Success";
  else if (status >= 11001 && status <= 11018) text = names[status - 11001];
  else text = "Unknown error";
  return 0;
}

std::string IcmpStatusText(uint32_t status) {
  std::string text;
  IcmpStatusText(status, text);
  return text;
}

bool IcmpLoaded() { return Engine::instance().loaded(); }

std::string IcmpUnavailableText() {
  const Engine &engine = Engine::instance();
  if (engine.loaded()) return {};
  const int err = engine.openError();
  if (err != EPERM && err != EACCES)
    return "ICMP echoes cannot be sent: no ICMP socket could be opened (error " + std::to_string(err) + ").";
  // The groups that may open ping sockets, "low high" (empty when low > high).
  long low = 1, high = 0;
  std::ifstream("/proc/sys/net/ipv4/ping_group_range") >> low >> high;
  const long group = static_cast<long>(getegid());
  const std::string range = std::to_string(low) + " " + std::to_string(high);
  const std::string wider = low > high ? std::to_string(group) + " " + std::to_string(group)
                                       : std::to_string(std::min(low, group)) + " " + std::to_string(std::max(high, group));
  const std::string helper = platform::net::IcmpSocket::helperPath();
  const int helperError = engine.helperError();
  if (helperError == EACCES) {
    // The helper serves root and its group only.
    const unsigned gid = engine.helperGroup();
    const struct group *g = getgrgid(gid);
    const std::string groupName = g != nullptr ? g->gr_name : std::to_string(gid);
    const passwd *pw = getpwuid(getuid());
    const std::string user = pw != nullptr ? pw->pw_name : std::to_string(getuid());
    return "ICMP echoes cannot be sent: this program's group " + std::to_string(group) +
           " is outside net.ipv4.ping_group_range (\"" + range + "\"), the groups that may open ping sockets, and the "
           "ICMP helper " + helper + " serves only root and the members of its group " + groupName + ", which user " +
           user + " is not in. Add the user to the group with \"sudo usermod -aG " + groupName + " " + user +
           "\" and log in again, or widen the range to take in the group with \"sudo sysctl -w "
           "net.ipv4.ping_group_range='" + wider + "'\".";
  }
  const std::string helperState =
      helperError == ENOENT ? "the ICMP helper " + helper + " is missing"
      : helperError == EPERM
          ? "the ICMP helper " + helper + " has no right to a raw socket (CAP_NET_RAW)"
          : "the ICMP helper " + helper + " could not be started (error " + std::to_string(helperError) + ")";
  return "ICMP echoes cannot be sent: this program's group " + std::to_string(group) +
         " is outside net.ipv4.ping_group_range (\"" + range + "\"), the groups that may open ping sockets, and " +
         helperState + ". Widen the range to take in the group with \"sudo sysctl -w net.ipv4.ping_group_range='" +
         wider + "'\", or grant the helper the right once with \"sudo setcap cap_net_raw+ep " + helper + "\".";
}

bool ResolveHost(const std::string &host, uint32_t &address) {
  if (auto a = platform::net::parseDottedQuad(host)) {
    address = *a;
    return true;
  }
  if (auto a = platform::net::resolveIPv4(host)) {
    address = *a;
    return true;
  }
  SetLastError(kErrorHostNotFound);
  return false;
}

size_t PendingEchoes() { return Engine::instance().pending(); }

bool CIcmpPing::Echo(const std::string &host, EchoResult &result, uint8_t ttl, uint32_t timeoutMs, uint32_t size,
                     uint8_t tos, bool dontFragment) {
  Engine &engine = Engine::instance();
  if (!engine.loaded()) return SetLastError(kErrorFileNotFound), false;
  uint32_t address = 0;
  if (!ResolveHost(host, address)) return false;
  EchoResult answer;
  if (engine.echo(address, optionsOf(ttl, timeoutMs, tos, dontFragment), size, answer) != kErrorIoPending) return false;
  if (answer.Status == kIpRequestTimedOut) return SetLastError(kIpRequestTimedOut), false;
  result = answer;
  return true;
}

bool CIcmpPing::Ping(const std::string &host, IcmpPingResult &result, uint8_t ttl, uint32_t timeoutMs, uint32_t size,
                     uint8_t tos, bool dontFragment) {
  EchoResult answer;
  if (!Echo(host, answer, ttl, timeoutMs, size, tos, dontFragment)) return false;
  // Only a reply counts: an unreachable or TTL-expired answer is a failure.
  if (answer.Status != kIpSuccess) return SetLastError(answer.Status), false;
  if (!answer.DataIntact) return SetLastError(kErrorUnexpNetErr), false;
  result.Address = answer.Address;
  result.RoundTripTime = answer.RoundTripTime;
  result.Status = answer.Status;
  return true;
}

IcmpHandle CIcmpPing::OpenIcmpHandle() { return Engine::instance().open(); }

void CIcmpPing::CloseIcmpHandle(IcmpHandle handle) {
  if (handle != 0) Engine::instance().close(handle);
}

uint32_t CIcmpPing::SendEchoAsync(IcmpHandle handle, EchoCompletion done, const std::string &host, uint8_t ttl,
                                  uint32_t timeoutMs, uint32_t size, uint8_t tos, bool dontFragment, EchoId *id) {
  Engine &engine = Engine::instance();
  if (!engine.loaded()) return SetLastError(kErrorFileNotFound), 1;
  uint32_t address = 0;
  if (!ResolveHost(host, address)) return 1;
  return engine.send(handle, std::move(done), address, optionsOf(ttl, timeoutMs, tos, dontFragment), size, id);
}

uint32_t CIcmpPing::SendEchoAsync(IcmpHandle handle, EchoCompletion done, uint32_t address, uint8_t ttl,
                                  uint32_t timeoutMs, uint32_t size, uint8_t tos, bool dontFragment, EchoId *id) {
  return Engine::instance().send(handle, std::move(done), address, optionsOf(ttl, timeoutMs, tos, dontFragment),
                                 size, id);
}

bool CIcmpPing::CancelEcho(EchoId id) { return Engine::instance().cancel(id); }

}  // namespace tools::icmp
