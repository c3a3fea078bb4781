// KeltraneIcmp: the ICMP helper. Where the system lets a user open no ping
// socket (net.ipv4.ping_group_range), a program of the system sends its
// echoes through this one (platform::net::IcmpSocket starts it), the one
// program that is given the raw-socket right: "setcap cap_net_raw+ep" on
// this file, or root running it.
//
// It trusts nothing it was started with: it reads no environment variable,
// sets no locale, opens no file and loads nothing beyond the C and C++
// libraries, and keeps no descriptor but its standard streams. It is not
// dumpable (no trace, no core) from its first line. It serves root and the
// members of its file's group only (the install gives it to the group
// keltrane-icmp), and says so to anyone else, on its standard error and in
// its first answer, before it opens anything. It opens the raw ICMP socket,
// then drops every capability (the open socket keeps working) and can gain
// none again (no new privileges); it never starts a program, itself
// included. Then it serves the echo requests its parent writes to the
// socket that is its standard input and output, many a datagram, each field
// of each checked (platform/icmp_helper_protocol.h), sending a caller's
// other than root's at the pace ping allows a user, and ends when the parent
// closes it. The parent may hand it a ring in shared memory, where requests
// and answers cross while both sides are busy: it maps that one memory of
// the parent's making (sealed, of the ring's size) and no other descriptor,
// copies each request out of it and checks it as one from the socket, and
// trusts none of its numbers.
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/icmp_helper_protocol.h"

namespace {

namespace proto = platform::net::icmphelper;

constexpr int kIn = 0, kOut = 1;
// Requests under way at once (the console's engine keeps as many), and
// answers kept for a parent that does not read: past them no request is
// read until it does.
constexpr size_t kMaxPending = 65536;
constexpr size_t kMaxQueued = 2 * kMaxPending;
// Requests of a paced caller waiting for their turn: past them no request
// is read until some are sent.
constexpr size_t kMaxWaiting = kMaxPending;
// Request datagrams read before the answers are looked at again.
constexpr int kDatagramsARound = 8;

int64_t nowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

uint16_t be16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

uint16_t checksum(const uint8_t *data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  if (size % 2) sum += static_cast<uint32_t>(data[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// Whether this process may run on more than one processor: looking at the
// ring without sleeping only helps where the parent runs meanwhile.
bool severalProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
}

bool isSeqPacketSocket(int fd) {
  int type = 0;
  socklen_t size = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_SEQPACKET;
}

// Clears every capability set; true when none is left.
bool dropCapabilities() {
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capset, &header, data) != 0) return false;
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (const auto &d : data)
    if ((d.effective | d.permitted | d.inheritable) != 0) return false;
  return true;
}

// Whether the process's real group `rgid` or one of its supplementary
// groups is `group`.
bool memberOf(gid_t group, gid_t rgid) {
  if (rgid == group) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

class Server {
 public:
  // `paced`: the caller is not root, and its echoes go out at a user's pace.
  Server(int raw, bool paced, uid_t uid)
      : raw_(raw), paced_(paced), uid_(uid), spins_(severalProcessors()), packet_(8 + proto::kMaxData),
        buffer_(65536) {}

  // Serves until the parent closes its end; the exit status.
  int run() {
    for (;;) {
      expire();
      sendWaiting();
      readRing();
      if (!flush()) return 0;
      int64_t wakeUs = deadlines_.empty() ? -1 : deadlines_.begin()->first;
      if (!waiting_.empty() && (wakeUs < 0 || nextTurnUs() < wakeUs)) wakeUs = nextTurnUs();
      int timeout = -1;
      if (wakeUs >= 0) timeout = static_cast<int>(std::max<int64_t>(0, (wakeUs - nowUs() + 999) / 1000));
      pollfd fds[3] = {{raw_, POLLIN, 0},
                       {kIn, static_cast<short>(reading() ? POLLIN | POLLRDHUP : 0), 0},
                       {kOut, static_cast<short>(queued_.empty() ? 0 : POLLOUT), 0}};
      int ready;
      if (ring_ != nullptr && spins_ && nowUs() < lastActivityUs_ + proto::kSpinUs) {
        ready = glance(fds);
      } else {
        // The parent puts requests in the ring only while this one is
        // awake: it wakes it through the socket once it sees it asleep.
        if (ring_ != nullptr) {
          proto::ringWord(ring_, proto::kRingHelperAwake).store(0);
          if (ringHolds()) {
            proto::ringWord(ring_, proto::kRingHelperAwake).store(1);
            continue;
          }
        }
        // wait-ok: the ICMP helper's own program
        ready = poll(fds, 3, timeout);
        if (ring_ != nullptr) proto::ringWord(ring_, proto::kRingHelperAwake).store(1);
      }
      if (ready < 0) {
        if (errno == EINTR) continue;
        return 1;
      }
      if (fds[0].revents & POLLIN) readAnswers();
      if (fds[1].revents & POLLIN) {
        if (!readRequests(fds[1].revents)) return 0;
        // The answers of a near host (this one) are in already.
        readAnswers();
      } else if (fds[1].revents & (POLLHUP | POLLRDHUP | POLLERR)) {
        return 0;
      }
      if (!flush()) return 0;
    }
  }

 private:
  struct Pending {
    int64_t sentUs = 0, deadlineUs = 0;
  };
  struct Waiting {
    proto::Request request;
    int64_t readUs = 0;
  };
  static uint32_t keyOf(uint16_t id, uint16_t sequence) { return uint32_t(id) << 16 | sequence; }

  // Whether requests are read now: not while the parent leaves its answers
  // unread, or a paced caller's wait their turn in numbers.
  bool reading() const { return queued_.size() < kMaxQueued && waiting_.size() < kMaxWaiting; }

  // Whether the ring holds requests not taken yet (or a head out of range).
  bool ringHolds() const {
    return proto::ringWord(ring_, proto::kRingRequestHead).load() != ringTail_;
  }

  // Looks at the ring, the raw socket and the parent's socket without
  // sleeping, until one has something or the time to look ends: as poll,
  // the number of descriptors ready (0 for the ring or the end).
  int glance(pollfd (&fds)[3]) {
    const int64_t until = lastActivityUs_ + proto::kSpinUs;
    for (unsigned turn = 1;; ++turn) {
      if (reading() && ringHolds()) return 0;
      if (turn % 8 == 0) {
        if (const int ready = poll(fds, 3, 0); ready != 0) return ready;
        if (nowUs() >= until) return 0;
      }
      // The parent may wait for this processor: it runs now.
      sched_yield();
    }
  }

  // Maps the ring the parent made, after checking it is one: a memory
  // sealed against shrinking (which would fault this process) and growing,
  // of the ring's size. Its numbers are taken as they stand and never
  // trusted.
  bool mapRing(int fd) {
    struct stat st {};
    if (ring_ != nullptr || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size != static_cast<off_t>(proto::kRingSize))
      return false;
    const int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (seals & (F_SEAL_SHRINK | F_SEAL_GROW)) != (F_SEAL_SHRINK | F_SEAL_GROW)) return false;
    void *map = mmap(nullptr, proto::kRingSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return false;
    ring_ = static_cast<uint8_t *>(map);
    ringTail_ = proto::ringWord(ring_, proto::kRingRequestTail).load();
    ringHead_ = proto::ringWord(ring_, proto::kRingAnswerHead).load();
    proto::ringWord(ring_, proto::kRingHelperAwake).store(1);
    return true;
  }

  // The requests the parent put in the ring, each copied out before it is
  // read and checked as one from the socket.
  void readRing() {
    if (ring_ == nullptr) return;
    const uint32_t head = proto::ringWord(ring_, proto::kRingRequestHead).load(std::memory_order_acquire);
    if (head == ringTail_) return;
    lastActivityUs_ = nowUs();
    if (head - ringTail_ > proto::kRingSlots) {
      refuse(proto::kBadRing, 0, 0);
      ringTail_ = head;
    }
    for (; ringTail_ != head && reading(); ++ringTail_) {
      uint8_t in[proto::kRequestSize];
      std::memcpy(in, ring_ + proto::kRingRequests + (ringTail_ % proto::kRingSlots) * proto::kRequestSize,
                  sizeof in);
      take(in);
    }
    proto::ringWord(ring_, proto::kRingRequestTail).store(ringTail_, std::memory_order_release);
    // The answers of a near host (this one) are in already.
    readAnswers();
  }

  // An echo request record, checked.
  void take(const uint8_t *in) {
    proto::Request r;
    if (const uint32_t field = proto::decode(in, r); field != 0)
      refuse(field, r.id, r.sequence);
    else if (paced_ && (!waiting_.empty() || !mayGoNow()))
      wait(r);
    else
      echo(r);
  }

  void say(const proto::Answer &a) {
    std::array<uint8_t, proto::kAnswerSize> out;
    proto::encode(a, out.data());
    queued_.push_back(out);
    lastActivityUs_ = nowUs();
  }
  // Hands on the queued answers: through the ring while the parent reads
  // it awake and it has room, else through the socket, as much as it takes
  // now; false when the parent is gone.
  bool flush() {
    if (ring_ != nullptr && !queued_.empty() && proto::ringWord(ring_, proto::kRingProgramAwake).load() != 0) {
      const uint32_t used = ringHead_ - proto::ringWord(ring_, proto::kRingAnswerTail).load(std::memory_order_acquire);
      const size_t room = used > proto::kRingSlots ? 0 : proto::kRingSlots - used;
      size_t put = 0;
      for (; put < room && !queued_.empty(); ++put, ++ringHead_) {
        std::memcpy(ring_ + proto::kRingAnswers + (ringHead_ % proto::kRingSlots) * proto::kAnswerSize,
                    queued_.front().data(), proto::kAnswerSize);
        queued_.pop_front();
      }
      if (put > 0) {
        // Sequentially consistent, as the parent's going to sleep: either
        // it sees these answers before it sleeps or this sees it asleep.
        proto::ringWord(ring_, proto::kRingAnswerHead).store(ringHead_);
        // It fell asleep meanwhile: the socket wakes it.
        if (proto::ringWord(ring_, proto::kRingProgramAwake).load() == 0) {
          proto::Answer wake;
          wake.kind = proto::kWake;
          say(wake);
        }
      }
    }
    // Many answers go in one datagram.
    uint8_t out[proto::kMaxBatch * proto::kAnswerSize];
    while (!queued_.empty()) {
      const size_t count = std::min(queued_.size(), proto::kMaxBatch);
      for (size_t i = 0; i < count; ++i) std::memcpy(out + i * proto::kAnswerSize, queued_[i].data(), proto::kAnswerSize);
      const size_t size = count * proto::kAnswerSize;
      const ssize_t n = ::send(kOut, out, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n != static_cast<ssize_t>(size)) return false;
      queued_.erase(queued_.begin(), queued_.begin() + static_cast<long>(count));
    }
    return true;
  }
  void refuse(uint32_t field, uint16_t id, uint16_t sequence) {
    proto::Answer a;
    a.kind = proto::kRefused;
    a.error = field;
    a.id = id;
    a.sequence = sequence;
    say(a);
  }
  void failed(int err, uint16_t id, uint16_t sequence) {
    proto::Answer a;
    a.kind = proto::kSendFailed;
    a.error = static_cast<uint32_t>(err);
    a.id = id;
    a.sequence = sequence;
    say(a);
  }

  // The datagrams the parent wrote; false when it closed its end.
  bool readRequests(short revents) {
    for (int datagrams = 0; datagrams < kDatagramsARound && reading(); ++datagrams) {
      uint8_t in[proto::kMaxBatch * proto::kRequestSize];
      iovec iov{in, sizeof in};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
      msghdr m{};
      m.msg_iov = &iov;
      m.msg_iovlen = 1;
      m.msg_control = control;
      m.msg_controllen = sizeof control;
      // wait-ok: MSG_DONTWAIT, never blocks
      const ssize_t n = recvmsg(kIn, &m, MSG_TRUNC | MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
      }
      lastActivityUs_ = nowUs();
      // Descriptors that came along: the one ring, else closed unread.
      int fd = -1, descriptors = 0;
      for (cmsghdr *c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        for (size_t i = 0; i < (c->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i, ++descriptors) {
          int got;
          std::memcpy(&got, CMSG_DATA(c) + i * sizeof(int), sizeof got);
          if (fd < 0)
            fd = got;
          else
            close(got);
        }
      }
      const size_t size = static_cast<size_t>(n);
      if (descriptors > 0 || (m.msg_flags & MSG_CTRUNC) != 0) {
        const bool mapped = descriptors == 1 && (m.msg_flags & MSG_CTRUNC) == 0 && size == proto::kRequestSize &&
                            in[0] == proto::kMapRing && allZero(in + 1, proto::kRequestSize - 1) && mapRing(fd);
        if (fd >= 0) close(fd);
        if (!mapped) {
          refuse(proto::kBadRing, 0, 0);
          continue;
        }
        // Said on the socket, where the parent waits for it, even while a
        // reader of it looks at the ring.
        proto::Answer a;
        a.kind = proto::kRingMapped;
        uint8_t out[proto::kAnswerSize];
        proto::encode(a, out);
        ::send(kOut, out, sizeof out, MSG_NOSIGNAL | MSG_DONTWAIT);
        continue;
      }
      // An empty datagram reads as the end does: the end says so on the poll.
      if (n == 0 && (revents & (POLLHUP | POLLRDHUP)) != 0) return false;
      if (size == 0 || size % proto::kRequestSize != 0 || size > sizeof in) {
        refuse(proto::kBadSize, 0, 0);
        continue;
      }
      for (size_t at = 0; at < size; at += proto::kRequestSize) {
        if (in[at] == proto::kWake) {
          // The parent put requests in the ring: readRing takes them.
          if (!allZero(in + at + 1, proto::kRequestSize - 1)) refuse(proto::kBadReserved, 0, 0);
        } else if (in[at] == proto::kMapRing) {
          refuse(proto::kBadRing, 0, 0);  // without its memory
        } else {
          take(in + at);
        }
      }
    }
    return true;
  }

  static bool allZero(const uint8_t *p, size_t size) {
    return std::all_of(p, p + size, [](uint8_t b) { return b == 0; });
  }

  // A paced caller's turns (a virtual schedule, as a token bucket): an
  // echo may go when the schedule is no further ahead of now than the
  // burst allows; each echo sent moves it one interval on.
  int64_t nextTurnUs() const { return turnUs_ - int64_t(proto::kUserBurst - 1) * proto::kUserIntervalUs; }
  bool mayGoNow() const { return nowUs() >= nextTurnUs(); }
  void tookTurn() { turnUs_ = std::max(turnUs_, nowUs()) + proto::kUserIntervalUs; }

  void wait(const proto::Request &r) {
    if (!toldPace_) {
      toldPace_ = true;
      std::fprintf(stderr,
                   "KeltraneIcmp: uid %u is not root: its echoes go out as ping sends a user's, %u at once, then "
                   "one each %u ms; the others wait their turn\n",
                   static_cast<unsigned>(uid_), proto::kUserBurst, proto::kUserIntervalUs / 1000);
    }
    waiting_.push_back({r, nowUs()});
  }

  // The waiting requests whose turn came; those whose time-out passed while
  // they waited are dropped (no answer, as for an echo that got none).
  void sendWaiting() {
    while (!waiting_.empty() && mayGoNow()) {
      const Waiting w = waiting_.front();
      waiting_.pop_front();
      if (nowUs() - w.readUs > int64_t(w.request.timeoutMs) * 1000) continue;
      echo(w.request);
    }
  }

  bool setOption(int name, int value, int &current) {
    if (value == current) return true;
    if (setsockopt(raw_, IPPROTO_IP, name, &value, sizeof value) != 0) return current = -1, false;
    current = value;
    return true;
  }

  void echo(const proto::Request &r) {
    const uint32_t key = keyOf(r.id, r.sequence);
    auto it = pending_.find(key);
    if (it == pending_.end() && pending_.size() >= kMaxPending) return failed(ENOBUFS, r.id, r.sequence);
    const int pmtu = (r.flags & proto::kDontFragment) ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT;
    if (!setOption(IP_TTL, r.ttl, ttl_) || !setOption(IP_TOS, r.tos, tos_) ||
        !setOption(IP_MTU_DISCOVER, pmtu, pmtu_))
      return failed(errno, r.id, r.sequence);
    const size_t size = 8 + size_t(r.dataSize);
    uint8_t *p = packet_.data();
    std::memset(p, 0, 8);
    p[0] = 8;  // echo request
    p[4] = static_cast<uint8_t>(r.id >> 8);
    p[5] = static_cast<uint8_t>(r.id);
    p[6] = static_cast<uint8_t>(r.sequence >> 8);
    p[7] = static_cast<uint8_t>(r.sequence);
    std::memset(p + 8, r.fill, r.dataSize);
    const uint16_t sum = checksum(p, size);
    p[2] = static_cast<uint8_t>(sum >> 8);
    p[3] = static_cast<uint8_t>(sum);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = r.destination;
    const int64_t sent = nowUs();
    ssize_t n;
    do n = sendto(raw_, p, size, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    while (n < 0 && errno == EINTR);
    if (paced_) tookTurn();
    if (n != static_cast<ssize_t>(size)) return failed(n < 0 ? errno : EIO, r.id, r.sequence);
    // A request sent again under the same identifier and sequence number
    // takes the place of the earlier one.
    if (it != pending_.end()) forget(it);
    const Pending entry{sent, sent + int64_t(r.timeoutMs) * 1000};
    pending_.emplace(key, entry);
    deadlines_.emplace(entry.deadlineUs, key);
  }

  void forget(std::unordered_map<uint32_t, Pending>::iterator it) {
    auto [first, last] = deadlines_.equal_range(it->second.deadlineUs);
    for (auto d = first; d != last; ++d)
      if (d->second == it->first) {
        deadlines_.erase(d);
        break;
      }
    pending_.erase(it);
  }

  // Requests whose time-out passed get no answer.
  void expire() {
    const int64_t now = nowUs();
    while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
      pending_.erase(deadlines_.begin()->second);
      deadlines_.erase(deadlines_.begin());
    }
  }

  // The echo replies and ICMP errors the raw socket holds; those about a
  // request under way are handed on, the first one of each.
  void readAnswers() {
    for (;;) {
      sockaddr_in from{};
      socklen_t fromSize = sizeof from;
      const ssize_t n = recvfrom(raw_, buffer_.data(), buffer_.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr *>(&from), &fromSize);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      const int64_t at = nowUs();
      const uint8_t *ip = buffer_.data();
      size_t size = static_cast<size_t>(n);
      if (size < 20) continue;
      const size_t header = static_cast<size_t>(ip[0] & 0x0F) * 4;
      if (header < 20 || size < header + 8) continue;
      const uint8_t *icmp = ip + header;
      size -= header;
      proto::Answer a;
      a.type = icmp[0];
      a.code = icmp[1];
      a.ttl = ip[8];
      a.tos = ip[1];
      a.from = from.sin_addr.s_addr;
      if (icmp[0] == 0) {
        a.kind = proto::kReply;
        a.id = be16(icmp + 4);
        a.sequence = be16(icmp + 6);
        a.dataSize = static_cast<uint16_t>(size - 8);
        a.dataDigest = proto::digest(icmp + 8, size - 8);
      } else {
        // An error quotes the request's IP header and the first 8 bytes of
        // its ICMP header.
        const uint8_t *quoted = icmp + 8;
        const size_t quotedSize = size - 8;
        if (quotedSize < 20 || quoted[9] != IPPROTO_ICMP) continue;
        const size_t quotedHeader = static_cast<size_t>(quoted[0] & 0x0F) * 4;
        if (quotedHeader < 20 || quotedSize < quotedHeader + 8 || quoted[quotedHeader] != 8) continue;
        a.kind = proto::kIcmpError;
        a.id = be16(quoted + quotedHeader + 4);
        a.sequence = be16(quoted + quotedHeader + 6);
      }
      auto it = pending_.find(keyOf(a.id, a.sequence));
      if (it == pending_.end()) continue;  // another program's, or answered before
      const int64_t roundTrip = at - it->second.sentUs;
      a.roundTripUs = static_cast<uint32_t>(roundTrip < 0 ? 0 : roundTrip > UINT32_MAX ? UINT32_MAX : roundTrip);
      forget(it);
      say(a);
    }
  }

  const int raw_;
  const bool paced_;
  const uid_t uid_;
  const bool spins_;  // may look at the ring without sleeping
  uint8_t *ring_ = nullptr;  // the parent's ring, once mapped
  uint32_t ringTail_ = 0;    // requests taken from it
  uint32_t ringHead_ = 0;    // answers put in it
  int64_t lastActivityUs_ = 0;  // a request read or an answer given
  int64_t turnUs_ = 0;  // a paced caller's schedule
  bool toldPace_ = false;
  std::deque<Waiting> waiting_;
  std::vector<uint8_t> packet_, buffer_;
  int ttl_ = -1, tos_ = -1, pmtu_ = -1;  // the socket's current options
  std::unordered_map<uint32_t, Pending> pending_;  // by identifier and sequence number
  std::multimap<int64_t, uint32_t> deadlines_;
  std::deque<std::array<uint8_t, proto::kAnswerSize>> queued_;
};

}  // namespace

constexpr char kUsage[] =
    "usage: KeltraneIcmp\n"
    "  The ICMP helper: sends the echo requests of the Keltrane program that started it, where that\n"
    "  program's group may open no ping socket (net.ipv4.ping_group_range). The programs start it on a\n"
    "  socket; it is the one program given the raw-socket right: sudo setcap cap_net_raw+ep on this file.\n";

int main(int argc, char **argv) {
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  clearenv();  // env-ok: the helper's first step, one thread only
  close_range(3, ~0U, 0);
  if (argc == 2 && (std::strcmp(argv[1], "/?") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                    std::strcmp(argv[1], "--help") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 1 || !isSeqPacketSocket(kIn) || !isSeqPacketSocket(kOut)) {
    std::fputs("KeltraneIcmp: started by the Keltrane programs only, on a socket (KeltraneIcmp --help)\n", stderr);
    return 2;
  }
  proto::Answer ready;
  ready.kind = proto::kReady;
  uint8_t out[proto::kAnswerSize];

  // Who started it: root, or a member of this file's group.
  uid_t ruid, euid, suid;
  gid_t rgid, egid, sgid;
  getresuid(&ruid, &euid, &suid);
  getresgid(&rgid, &egid, &sgid);
  struct stat self {};
  const bool known = stat("/proc/self/exe", &self) == 0;
  ready.group = known ? self.st_gid : ~0U;
  if (ruid != 0 && !(known && memberOf(self.st_gid, rgid))) {
    std::fprintf(stderr,
                 "KeltraneIcmp: refused: uid %u is not root and not a member of group %u, the group of this program "
                 "(%s when installed), which alone may send echoes through it. Add the user to the group (sudo "
                 "usermod -aG %s <user>) and log in again.\n",
                 static_cast<unsigned>(ruid), static_cast<unsigned>(ready.group), proto::kGroupName, proto::kGroupName);
    ready.error = static_cast<uint32_t>(EACCES);
    proto::encode(ready, out);
    send(kOut, out, sizeof out, MSG_NOSIGNAL);
    return 1;
  }
  const bool paced = ruid != 0;

  const int raw = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
  ready.error = raw < 0 ? static_cast<uint32_t>(errno) : 0;
  if (!dropCapabilities() || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ready.error = static_cast<uint32_t>(EPERM);
  proto::encode(ready, out);
  if (send(kOut, out, sizeof out, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof out) || ready.error != 0) return 1;

  // The socket sees every ICMP message of the host: let through only
  // replies and the errors that can answer an echo (a set bit filters its
  // type out).
  icmp_filter filter{};
  filter.data = ~((1U << ICMP_ECHOREPLY) | (1U << ICMP_DEST_UNREACH) | (1U << ICMP_SOURCE_QUENCH) |
                  (1U << ICMP_REDIRECT) | (1U << ICMP_TIME_EXCEEDED) | (1U << ICMP_PARAMETERPROB));
  setsockopt(raw, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
  const int bufferSize = 1 << 20;
  setsockopt(raw, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
  return Server(raw, paced, ruid).run();
}
