// ICMP echo over ping sockets (SOCK_DGRAM, IPPROTO_ICMP) or raw sockets.
#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/net.h"
#include "platform/privileges.h"
#include "platform/sync.h"

namespace platform::net {

namespace {

uint16_t checksum(const uint8_t *data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  if (size % 2) sum += static_cast<uint32_t>(data[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

uint16_t be16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// One datagram read into a buffer with its sender and its control messages
// (the socket's error record, or the packet's TTL and TOS).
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

// ICMP types an answer to an echo request can have: the reply and the errors
// that quote the request.
bool isErrorType(uint8_t type) { return type == 3 || type == 4 || type == 5 || type == 11 || type == 12; }

}  // namespace

namespace {

// The raw sockets opened through a capability (the user alone could not
// have opened them), by their descriptor.
std::mutex capabilityLock;
std::set<int> &capabilitySockets() {
  static std::set<int> *fds = new std::set<int>;  // never destroyed: sockets may close at exit
  return *fds;
}

}  // namespace

IcmpSocket::~IcmpSocket() {
  if (fd_ < 0) return;
  {
    std::lock_guard<std::mutex> lock(capabilityLock);
    if (capabilitySockets().erase(fd_) != 0) platform::privileges::noteCapabilitySocket(false);
  }
  close(fd_);
}

bool IcmpSocket::open() {
  if (fd_ >= 0) return true;
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
  raw_ = false;
  if (fd_ < 0) {
    fd_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
    raw_ = true;
  }
  if (fd_ < 0) return false;
  const int on = 1;
  // Opened with a capability the user does not have: libraries the user
  // registered are not loaded while it is open (platform/privileges.h).
  if (raw_ && platform::privileges::elevated()) {
    std::lock_guard<std::mutex> lock(capabilityLock);
    if (capabilitySockets().insert(fd_).second) platform::privileges::noteCapabilitySocket(true);
  }
  if (raw_) {
    // A raw socket sees every ICMP message of the host: let only replies and
    // errors through (a set bit filters its type out).
    icmp_filter filter{};
    filter.data = ~((1U << 0) | (1U << 3) | (1U << 4) | (1U << 5) | (1U << 11) | (1U << 12));
    setsockopt(fd_, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
  } else {
    setsockopt(fd_, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    setsockopt(fd_, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
    setsockopt(fd_, IPPROTO_IP, IP_RECVTOS, &on, sizeof on);
  }
  const int bufferSize = 1 << 20;
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
  buffer_.resize(65536);
  return true;
}

int IcmpSocket::send(uint32_t address, uint16_t id, uint16_t sequence, std::span<const uint8_t> data,
                     const EchoOptions &options) {
  if (fd_ < 0) return EBADF;
  if (data.size() > kMaxEchoData) return EMSGSIZE;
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
  packet_.assign(8 + data.size(), 0);
  packet_[0] = 8;  // echo request
  packet_[4] = static_cast<uint8_t>(id >> 8);
  packet_[5] = static_cast<uint8_t>(id);
  packet_[6] = static_cast<uint8_t>(sequence >> 8);
  packet_[7] = static_cast<uint8_t>(sequence);
  if (!data.empty()) std::memcpy(packet_.data() + 8, data.data(), data.size());
  const uint16_t sum = checksum(packet_.data(), packet_.size());
  packet_[2] = static_cast<uint8_t>(sum >> 8);
  packet_[3] = static_cast<uint8_t>(sum);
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
  if (!raw_ && readError(answer)) return true;
  for (;;) {
    Datagram d;
    const ssize_t n = d.receive(fd_, buffer_, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A ping socket reports a queued error as a failed read.
      if (!raw_ && errno != EAGAIN && errno != EWOULDBLOCK) return readError(answer);
      return false;
    }
    const uint8_t *icmp = buffer_.data();
    size_t size = static_cast<size_t>(n);
    answer = Answer{};
    answer.from = d.from.sin_addr.s_addr;
    if (raw_) {
      if (size < 20) continue;
      const size_t header = static_cast<size_t>(buffer_[0] & 0x0F) * 4;
      if (header < 20 || size < header) continue;
      answer.tos = buffer_[1];
      answer.ttl = buffer_[8];
      icmp += header;
      size -= header;
    } else {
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
    }
    if (size < 8) continue;
    answer.type = icmp[0];
    answer.code = icmp[1];
    if (icmp[0] == 0) {
      answer.id = be16(icmp + 4);
      answer.sequence = be16(icmp + 6);
      answer.data = std::span<const uint8_t>(icmp + 8, size - 8);
      return true;
    }
    if (!raw_ || !isErrorType(icmp[0])) continue;
    // The error quotes the request's IP header and the first 8 bytes of its
    // ICMP header.
    const uint8_t *quoted = icmp + 8;
    const size_t quotedSize = size - 8;
    if (quotedSize < 20 || quoted[9] != 1) continue;  // not about an ICMP datagram
    const size_t quotedHeader = static_cast<size_t>(quoted[0] & 0x0F) * 4;
    if (quotedHeader < 20 || quotedSize < quotedHeader + 8 || quoted[quotedHeader] != 8) continue;
    answer.error = true;
    answer.id = be16(quoted + quotedHeader + 4);
    answer.sequence = be16(quoted + quotedHeader + 6);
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
      if (sock.raw() && answer.id != id) continue;
      reply.rttMs = static_cast<uint32_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
      reply.from = answer.from;
      reply.ttl = answer.ttl;
      if (answer.error) {
        reply.icmpType = answer.type;
        reply.icmpCode = answer.code;
        return EchoOutcome::IcmpError;
      }
      if (answer.data.size() != data.size() ||
          (!data.empty() && std::memcmp(answer.data.data(), data.data(), data.size()) != 0)) {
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
