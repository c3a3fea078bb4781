// ICMP echo over ping sockets (SOCK_DGRAM, IPPROTO_ICMP) or through the ICMP
// helper (KeltraneIcmp), which holds the raw socket.
#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/icmp_helper_protocol.h"
#include "platform/layout.h"
#include "platform/net.h"
#include "platform/sync.h"

namespace platform::net {

namespace {

namespace helper = icmphelper;
static_assert(helper::kRequestSize == 20, "IcmpSocket's outbox holds requests of 20 bytes (platform/net.h)");

uint16_t be16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// One datagram of a ping socket read into a buffer with its sender and its
// control messages (the socket's error record, or the packet's TTL and TOS).
struct Datagram {
  alignas(cmsghdr) char control[512];
  iovec iov{};
  sockaddr_in from{};
  msghdr message{};

  ssize_t receive(int fd, std::vector<uint8_t> &buffer, int flags) {
    iov = {buffer.data(), buffer.size()};
    message = msghdr{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    return recvmsg(fd, &message, flags);  // wait-ok: every caller passes MSG_DONTWAIT
  }
};

std::atomic<uint16_t> nextSequence{1};

// How long a starting helper may take to say it is ready.
constexpr int kHelperReadyMs = 10000;

int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Whether this process may run on more than one processor: a wait that
// looks without sleeping only helps where the helper runs meanwhile.
bool severalProcessors() {
  static const bool several = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
  }();
  return several;
}

}  // namespace

uint64_t echoDataDigest(std::span<const uint8_t> data) { return helper::digest(data.data(), data.size()); }

IcmpSocket::~IcmpSocket() {
  if (ring_ != nullptr) munmap(ring_, helper::kRingSize);
  if (ringFd_ >= 0) close(ringFd_);
  if (fd_ < 0) return;
  close(fd_);
  if (quietPeer_ >= 0) close(quietPeer_);
  // The helper has nothing left to do once its socket is closed: ended
  // at once, it is reaped within moments.
  if (helper_ > 0) {
    kill(helper_, SIGKILL);
    waitpid(helper_, nullptr, 0);  // wait-ok: a killed child, reaped within moments
  }
}

std::string IcmpSocket::helperPath() { return platform::paths::libraryFolder() + helper::kProgramName; }

bool IcmpSocket::open() {
  if (fd_ >= 0) return true;
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
  if (fd_ < 0) {
    // No ping socket for this group: the helper, which holds the raw socket.
    const int refused = errno;
    if (refused != EACCES && refused != EPERM) return false;
    // The ring each helper is handed: without it, everything crosses the
    // socket.
    ringFd_ = memfd_create("keltrane-icmp-ring", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (ringFd_ >= 0 &&
        (ftruncate(ringFd_, static_cast<off_t>(helper::kRingSize)) != 0 ||
         fcntl(ringFd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0 ||
         (ring_ = static_cast<uint8_t *>(
              mmap(nullptr, helper::kRingSize, PROT_READ | PROT_WRITE, MAP_SHARED, ringFd_, 0))) == MAP_FAILED)) {
      ring_ = nullptr;
      close(ringFd_);
      ringFd_ = -1;
    }
    const bool started = startHelper();
    errno = refused;
    return started;
  }
  const int on = 1;
  setsockopt(fd_, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
  setsockopt(fd_, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
  setsockopt(fd_, IPPROTO_IP, IP_RECVTOS, &on, sizeof on);
  const int bufferSize = 1 << 20;
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
  buffer_.resize(65536);
  return true;
}

// Starts the helper on a socket pair (its standard input and output), with
// no environment and no descriptor of ours beyond that socket and the
// standard error, and waits for it to say it is ready. The socket goes to
// fd_ (in place of the one there, whose helper ended). Sends to it block
// while it is busy; reads never wait (MSG_DONTWAIT).
bool IcmpSocket::startHelper() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return helperError_ = errno, false;
  const std::string path = helperPath();
  char *const argv[] = {const_cast<char *>(path.c_str()), nullptr};
  char *const envp[] = {nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&fa, pair[1], 0);
  posix_spawn_file_actions_adddup2(&fa, pair[1], 1);
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, path.c_str(), &fa, &attr, argv, envp);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  close(pair[1]);
  if (spawned != 0) {
    close(pair[0]);
    // EACCES: the helper is given to a group this user is not in.
    struct stat st {};
    if (spawned == EACCES && stat(path.c_str(), &st) == 0) helperGroup_ = st.st_gid;
    return helperError_ = spawned, false;
  }
  // Its first word: ready, or the error of its raw socket.
  uint8_t record[helper::kAnswerSize];
  helper::Answer ready;
  pollfd p{pair[0], POLLIN, 0};
  const bool answered = platform::sync::pollOrStop(&p, 1, kHelperReadyMs) == 1 &&
                        recv(pair[0], record, sizeof record, MSG_DONTWAIT) == static_cast<ssize_t>(sizeof record);
  if (answered) helper::decode(record, ready);
  if (answered && ready.kind == helper::kReady) helperGroup_ = ready.group;
  if (!answered || ready.kind != helper::kReady || ready.error != 0) {
    close(pair[0]);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);  // wait-ok: a killed child, reaped within moments
    helperError_ = !answered ? ETIMEDOUT : ready.kind != helper::kReady ? EPROTO : static_cast<int>(ready.error);
    return false;
  }
  // Handed over before the socket goes to fd_, where another thread may
  // read: the helper's word on it comes here.
  ringServed_ = handOverRing(pair[0]);
  if (fd_ < 0) {
    fd_ = pair[0];
  } else {
    dup2(pair[0], fd_);
    close(pair[0]);
  }
  if (quietPeer_ >= 0) close(quietPeer_);
  quietPeer_ = -1;
  if (helper_ > 0) {
    // The helper before, which ended (or is ended now): reaped.
    kill(helper_, SIGKILL);
    waitpid(helper_, nullptr, 0);  // wait-ok: a killed child, reaped within moments
  }
  helper_ = pid;
  helperError_ = 0;
  helperEnded_ = false;
  viaHelper_ = true;
  ++helperGeneration_;
  return true;
}

// Hands the ring to a helper that just said it is ready on `socket`; true
// when it took it. The requests a helper before left in it are the new
// one's.
bool IcmpSocket::handOverRing(int socket) {
  if (ring_ == nullptr) return false;
  // The helper before may have ended awake.
  helper::ringWord(ring_, helper::kRingHelperAwake).store(0);
  uint8_t record[helper::kRequestSize] = {helper::kMapRing};
  iovec iov{record, sizeof record};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr m{};
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  cmsghdr *c = CMSG_FIRSTHDR(&m);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &ringFd_, sizeof(int));
  if (sendmsg(socket, &m, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof record)) return false;
  uint8_t answer[helper::kAnswerSize];
  helper::Answer mapped;
  pollfd p{socket, POLLIN, 0};
  if (platform::sync::pollOrStop(&p, 1, kHelperReadyMs) != 1 ||
      recv(socket, answer, sizeof answer, MSG_DONTWAIT) != static_cast<ssize_t>(sizeof answer))
    return false;
  helper::decode(answer, mapped);
  return mapped.kind == helper::kRingMapped;
}

// The helper of `generation` ended (it was killed): the next send starts
// another. Meanwhile fd_ holds a socket nobody writes to, so that a thread
// that polls it waits instead of seeing the end again and again.
void IcmpSocket::helperEndedLocked(unsigned generation) {
  if (generation != helperGeneration_ || helperEnded_) return;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) == 0) {
    dup2(pair[0], fd_);
    close(pair[0]);
    quietPeer_ = pair[1];
  }
  helperEnded_ = true;
}

int IcmpSocket::sendToHelper(uint32_t address, uint16_t id, uint16_t sequence, std::span<const uint8_t> data,
                             const EchoOptions &options) {
  // The helper makes the data itself, of one byte.
  for (uint8_t b : data)
    if (b != data[0]) return EINVAL;
  if (options.ttl == 0) return EINVAL;
  helper::Request r;
  r.flags = options.dontFragment ? helper::kDontFragment : 0;
  r.ttl = options.ttl;
  r.tos = options.tos;
  r.destination = address;
  r.id = id;
  r.sequence = sequence;
  r.dataSize = static_cast<uint16_t>(data.size());
  r.fill = data.empty() ? 0 : data[0];
  // The helper waits no longer than the longest time-out the tools offer;
  // the caller keeps its own.
  r.timeoutMs = std::min(options.timeoutMs, helper::kMaxTimeoutMs);
  std::array<uint8_t, helper::kRequestSize> record;
  helper::encode(r, record.data());
  lastUseUs_.store(nowUs(), std::memory_order_relaxed);
  {
    // While a thread writes to the helper, the requests of others gather
    // here, and it sends them after its own, many a datagram.
    std::lock_guard lock(outboxLock_);
    outbox_.push_back(record);
    if (writing_) return 0;
    writing_ = true;
  }
  std::lock_guard lock(sendLock_);
  int result = 0;
  std::vector<std::array<uint8_t, helper::kRequestSize>> batch;
  for (;;) {
    {
      std::lock_guard outbox(outboxLock_);
      if (outbox_.empty()) {
        writing_ = false;
        return result;
      }
      const size_t count = std::min(outbox_.size(), helper::kMaxBatch);
      batch.assign(outbox_.begin(), outbox_.begin() + static_cast<long>(count));
      outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<long>(count));
    }
    if (const int err = writeToHelper(batch); err != 0 && result == 0) result = err;
  }
}

// Puts the requests in the ring while the helper looks at it awake and it
// has room for them all: 1 then, else 0 (nothing put); -1 when they went in
// but the helper, asleep meanwhile, could not be woken (it ended).
int IcmpSocket::putInRing(const std::vector<std::array<uint8_t, helper::kRequestSize>> &records) {
  if (!ringServed_ || helper::ringWord(ring_, helper::kRingHelperAwake).load() == 0) return 0;
  const uint32_t used = ringHead_ - helper::ringWord(ring_, helper::kRingRequestTail).load(std::memory_order_acquire);
  if (used > helper::kRingSlots || helper::kRingSlots - used < records.size()) return 0;
  for (const auto &record : records) {
    std::memcpy(ring_ + helper::kRingRequests + (ringHead_ % helper::kRingSlots) * helper::kRequestSize,
                record.data(), helper::kRequestSize);
    ++ringHead_;
  }
  // Sequentially consistent, as the helper's going to sleep: either it sees
  // these requests before it sleeps or this sees it asleep.
  helper::ringWord(ring_, helper::kRingRequestHead).store(ringHead_);
  if (helper::ringWord(ring_, helper::kRingHelperAwake).load() != 0) return 1;
  const uint8_t wake[helper::kRequestSize] = {helper::kWake};
  ssize_t n;
  do n = ::send(fd_, wake, sizeof wake, MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof wake) ? 1 : -1;
}

// Writes the requests, through the ring or in one datagram; a helper that
// ended is started again once for them.
int IcmpSocket::writeToHelper(const std::vector<std::array<uint8_t, helper::kRequestSize>> &records) {
  const size_t size = records.size() * helper::kRequestSize;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (helperEnded_ && !startHelper()) return helperError_;
    if (const int put = putInRing(records); put > 0) {
      return 0;
    } else if (put < 0) {
      // The next helper takes them from the ring.
      helperEndedLocked(helperGeneration_);
      return startHelper() ? 0 : helperError_;
    }
    ssize_t n;
    do n = ::send(fd_, records.data(), size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(size)) return 0;
    if (n >= 0 || (errno != EPIPE && errno != ECONNRESET)) return n < 0 ? errno : EIO;
    helperEndedLocked(helperGeneration_);
  }
  return EPIPE;
}

// The next answer the helper put in the ring, copied to `record`.
bool IcmpSocket::takeFromRing(uint8_t *record) {
  if (ring_ == nullptr) return false;
  const uint32_t head = helper::ringWord(ring_, helper::kRingAnswerHead).load(std::memory_order_acquire);
  if (head == ringTail_) return false;
  if (head - ringTail_ > helper::kRingSlots) {
    // Not a head the helper keeps: what it points past is skipped.
    ringTail_ = head;
    helper::ringWord(ring_, helper::kRingAnswerTail).store(ringTail_, std::memory_order_release);
    return false;
  }
  std::memcpy(record, ring_ + helper::kRingAnswers + (ringTail_ % helper::kRingSlots) * helper::kAnswerSize,
              helper::kAnswerSize);
  ++ringTail_;
  helper::ringWord(ring_, helper::kRingAnswerTail).store(ringTail_, std::memory_order_release);
  return true;
}

bool IcmpSocket::receiveFromHelper(Answer &answer) {
  for (;;) {
    unsigned generation;
    {
      std::lock_guard lock(sendLock_);
      generation = helperGeneration_;
    }
    uint8_t fromRing[helper::kAnswerSize];
    const uint8_t *record = nullptr;
    if (takeFromRing(fromRing)) {
      record = fromRing;
    } else if (inboxAt_ < inbox_.size()) {
      // The answers of one datagram are handed out one a call.
      record = inbox_.data() + inboxAt_;
      inboxAt_ += helper::kAnswerSize;
    } else {
      inbox_.resize(helper::kMaxBatch * helper::kAnswerSize);
      const ssize_t n = recv(fd_, inbox_.data(), inbox_.size(), MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      inboxAt_ = 0;
      if (n == 0) {
        inbox_.clear();
        std::lock_guard lock(sendLock_);
        helperEndedLocked(generation);
        return false;
      }
      if (n < 0) {
        inbox_.clear();
        return false;
      }
      inbox_.resize(static_cast<size_t>(n) - static_cast<size_t>(n) % helper::kAnswerSize);
      continue;
    }
    helper::Answer a;
    helper::decode(record, a);
    if (a.kind != helper::kWake) lastUseUs_.store(nowUs(), std::memory_order_relaxed);
    answer = Answer{};
    answer.id = a.id;
    answer.sequence = a.sequence;
    switch (a.kind) {
      case helper::kReply:
      case helper::kIcmpError:
        answer.error = a.kind == helper::kIcmpError;
        answer.from = a.from;
        answer.type = a.type;
        answer.code = a.code;
        answer.ttl = a.ttl;
        answer.tos = a.tos;
        answer.dataSize = a.dataSize;
        answer.dataDigest = a.dataDigest;
        answer.roundTripUs = a.roundTripUs;
        return true;
      case helper::kSendFailed:
        answer.sendError = a.error != 0 ? static_cast<int>(a.error) : EIO;
        return true;
      case helper::kRefused:
        answer.sendError = EINVAL;
        return true;
      default:
        continue;
    }
  }
}

void IcmpSocket::waitForAnswer(int timeoutMs, int alsoFd) {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {alsoFd, POLLIN, 0}};
  const nfds_t count = alsoFd >= 0 ? 2 : 1;
  // Shortly after a request went or an answer came, the next answer is
  // likely moments away: looked for awake, the helper puts it in the ring
  // instead of waking this thread through the socket.
  const int64_t until = lastUseUs_.load(std::memory_order_relaxed) + helper::kSpinUs;
  if (ringServed_ && timeoutMs != 0 && severalProcessors() && nowUs() < until) {
    auto awake = helper::ringWord(ring_, helper::kRingProgramAwake);
    auto head = helper::ringWord(ring_, helper::kRingAnswerHead);
    awake.fetch_add(1);
    bool ready = false;
    for (unsigned turn = 1; !ready; ++turn) {
      if (head.load(std::memory_order_acquire) != ringTail_) {
        ready = true;
      } else if (turn % 8 == 0) {
        ready = poll(fds, count, 0) != 0;
        if (!ready && nowUs() >= until) break;
      } else {
        // The helper may wait for this processor: it runs now.
        sched_yield();
      }
    }
    // Asleep from here: the helper hands over through the socket, and what
    // it put in the ring before is seen now.
    awake.fetch_sub(1);
    if (ready || head.load() != ringTail_) return;
  }
  // wait-ok: the echo engine's reader, on the console's window and tool
  // threads (never an aquirer's), for the time-out of its echo
  poll(fds, count, timeoutMs);
}

int IcmpSocket::send(uint32_t address, uint16_t id, uint16_t sequence, std::span<const uint8_t> data,
                     const EchoOptions &options) {
  if (fd_ < 0) return EBADF;
  if (data.size() > kMaxEchoData) return EMSGSIZE;
  if (viaHelper_) return sendToHelper(address, id, sequence, data, options);
  std::lock_guard lock(sendLock_);
  const int ttl = options.ttl, tos = options.tos;
  const int pmtu = options.dontFragment ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT;
  if (ttl != ttl_) {
    if (setsockopt(fd_, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) return ttl_ = -1, errno;
    ttl_ = ttl;
  }
  if (tos != tos_) {
    if (setsockopt(fd_, IPPROTO_IP, IP_TOS, &tos, sizeof tos) != 0) return tos_ = -1, errno;
    tos_ = tos;
  }
  if (pmtu != pmtu_) {
    if (setsockopt(fd_, IPPROTO_IP, IP_MTU_DISCOVER, &pmtu, sizeof pmtu) != 0) return pmtu_ = -1, errno;
    pmtu_ = pmtu;
  }
  // The kernel sets the checksum (and the identifier: the socket's port).
  packet_.assign(8 + data.size(), 0);
  packet_[0] = 8;  // echo request
  packet_[4] = static_cast<uint8_t>(id >> 8);
  packet_[5] = static_cast<uint8_t>(id);
  packet_[6] = static_cast<uint8_t>(sequence >> 8);
  packet_[7] = static_cast<uint8_t>(sequence);
  if (!data.empty()) std::memcpy(packet_.data() + 8, data.data(), data.size());
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  for (;;) {
    const ssize_t n = sendto(fd_, packet_.data(), packet_.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    if (n == static_cast<ssize_t>(packet_.size())) return 0;
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? errno : EIO;
  }
}

bool IcmpSocket::readError(Answer &answer) {
  // A ping socket's ICMP errors: the quoted request is the payload, the
  // error's type, code and sender come in the extended error record.
  for (;;) {
    Datagram d;
    const ssize_t n = d.receive(fd_, buffer_, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    const sock_extended_err *ee = nullptr;
    for (cmsghdr *c = CMSG_FIRSTHDR(&d.message); c != nullptr; c = CMSG_NXTHDR(&d.message, c))
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR)
        ee = reinterpret_cast<const sock_extended_err *>(CMSG_DATA(c));
    if (ee == nullptr || ee->ee_origin != SO_EE_ORIGIN_ICMP || n < 8) continue;
    const auto *offender = reinterpret_cast<const sockaddr_in *>(SO_EE_OFFENDER(ee));
    answer = Answer{};
    answer.error = true;
    answer.type = ee->ee_type;
    answer.code = ee->ee_code;
    answer.from = offender->sin_family == AF_INET ? offender->sin_addr.s_addr : 0;
    answer.id = be16(buffer_.data() + 4);
    answer.sequence = be16(buffer_.data() + 6);
    return true;
  }
}

bool IcmpSocket::receive(Answer &answer) {
  if (fd_ < 0) return false;
  if (viaHelper_) return receiveFromHelper(answer);
  if (readError(answer)) return true;
  for (;;) {
    Datagram d;
    const ssize_t n = d.receive(fd_, buffer_, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A ping socket reports a queued error as a failed read.
      if (errno != EAGAIN && errno != EWOULDBLOCK) return readError(answer);
      return false;
    }
    const uint8_t *icmp = buffer_.data();
    const size_t size = static_cast<size_t>(n);
    if (size < 8 || icmp[0] != 0) continue;  // only echo replies come here
    answer = Answer{};
    answer.from = d.from.sin_addr.s_addr;
    for (cmsghdr *c = CMSG_FIRSTHDR(&d.message); c != nullptr; c = CMSG_NXTHDR(&d.message, c)) {
      if (c->cmsg_level != IPPROTO_IP) continue;
      if (c->cmsg_type == IP_TTL) {
        int v = 0;
        std::memcpy(&v, CMSG_DATA(c), sizeof v);
        answer.ttl = static_cast<uint8_t>(v);
      } else if (c->cmsg_type == IP_TOS) {
        answer.tos = *CMSG_DATA(c);
      }
    }
    answer.type = icmp[0];
    answer.code = icmp[1];
    answer.id = be16(icmp + 4);
    answer.sequence = be16(icmp + 6);
    answer.dataSize = size - 8;
    answer.dataDigest = echoDataDigest(std::span<const uint8_t>(icmp + 8, size - 8));
    return true;
  }
}

EchoOutcome echoIPv4(uint32_t address, std::span<const uint8_t> data, const EchoOptions &options, EchoReply &reply) {
  reply = EchoReply{};
  IcmpSocket sock;
  if (!sock.open()) return EchoOutcome::NoSocket;
  if (data.size() > kMaxEchoData) return EchoOutcome::NoReply;

  // The identifier: a ping socket's is its port, set by the kernel.
  const uint16_t id = static_cast<uint16_t>(getpid() ^ (reinterpret_cast<uintptr_t>(&sock) >> 4));
  const uint16_t sequence = nextSequence.fetch_add(1);
  const auto start = std::chrono::steady_clock::now();
  if (sock.send(address, id, sequence, data, options) != 0) return EchoOutcome::NoReply;

  const auto deadline = start + std::chrono::milliseconds(options.timeoutMs);
  for (;;) {
    IcmpSocket::Answer answer;
    while (sock.receive(answer)) {
      if (answer.sequence != sequence) continue;
      if (sock.viaHelper() && answer.id != id) continue;
      if (answer.sendError != 0) return EchoOutcome::NoReply;
      reply.rttMs = answer.roundTripUs >= 0
                        ? static_cast<uint32_t>(answer.roundTripUs / 1000)
                        : static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now() - start)
                                                    .count());
      reply.from = answer.from;
      reply.ttl = answer.ttl;
      if (answer.error) {
        reply.icmpType = answer.type;
        reply.icmpCode = answer.code;
        return EchoOutcome::IcmpError;
      }
      if (answer.dataSize != data.size() || answer.dataDigest != echoDataDigest(data)) {
        reply = EchoReply{};
        return EchoOutcome::NoReply;  // a reply that does not carry the request's data
      }
      return EchoOutcome::Replied;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return EchoOutcome::NoReply;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    pollfd p{sock.fd(), POLLIN, 0};
    const int ready = sync::pollOrStop(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return EchoOutcome::NoReply;
  }
}

}  // namespace platform::net
