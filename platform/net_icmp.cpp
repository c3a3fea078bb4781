// ICMP echo over ping sockets (SOCK_DGRAM, IPPROTO_ICMP) or raw sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/net.h"

namespace platform::net {

namespace {

uint16_t checksum(const uint8_t *data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  if (size % 2) sum += static_cast<uint32_t>(data[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

std::atomic<uint16_t> nextSequence{1};

struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

EchoOutcome echoIPv4(uint32_t address, std::span<const uint8_t> data, const EchoOptions &options, EchoReply &reply) {
  reply = EchoReply{};
  Socket sock;
  bool raw = false;
  sock.fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (sock.fd < 0) {
    sock.fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    raw = true;
  }
  if (sock.fd < 0) return EchoOutcome::NoSocket;
  if (data.size() > kMaxEchoData) return EchoOutcome::NoReply;

  const int ttl = options.ttl, tos = options.tos;
  const int pmtu = options.dontFragment ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT;
  if (setsockopt(sock.fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0 ||
      setsockopt(sock.fd, IPPROTO_IP, IP_TOS, &tos, sizeof tos) != 0 ||
      setsockopt(sock.fd, IPPROTO_IP, IP_MTU_DISCOVER, &pmtu, sizeof pmtu) != 0)
    return EchoOutcome::NoReply;

  // The identifier: a ping socket's is its port, set by the kernel.
  const uint16_t id = static_cast<uint16_t>(getpid() ^ (reinterpret_cast<uintptr_t>(&sock) >> 4));
  const uint16_t sequence = nextSequence.fetch_add(1);
  std::vector<uint8_t> packet(8 + data.size());
  packet[0] = 8;  // echo request
  packet[4] = static_cast<uint8_t>(id >> 8);
  packet[5] = static_cast<uint8_t>(id);
  packet[6] = static_cast<uint8_t>(sequence >> 8);
  packet[7] = static_cast<uint8_t>(sequence);
  if (!data.empty()) std::memcpy(packet.data() + 8, data.data(), data.size());
  const uint16_t sum = checksum(packet.data(), packet.size());
  packet[2] = static_cast<uint8_t>(sum >> 8);
  packet[3] = static_cast<uint8_t>(sum);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  const auto start = std::chrono::steady_clock::now();
  if (sendto(sock.fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to) !=
      static_cast<ssize_t>(packet.size()))
    return EchoOutcome::NoReply;

  const auto deadline = start + std::chrono::milliseconds(options.timeoutMs);
  std::vector<uint8_t> buffer(65536);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return EchoOutcome::NoReply;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    pollfd p{sock.fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return EchoOutcome::NoReply;
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    const ssize_t n = recvfrom(sock.fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr *>(&from), &fromSize);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return EchoOutcome::NoReply;
    }
    const uint8_t *icmp = buffer.data();
    size_t size = static_cast<size_t>(n);
    if (raw) {
      if (size < 20) continue;
      const size_t header = static_cast<size_t>(buffer[0] & 0x0F) * 4;
      if (size < header) continue;
      icmp += header;
      size -= header;
    }
    if (size < 8 || icmp[0] != 0 || icmp[1] != 0) continue;  // not an echo reply
    if ((icmp[6] << 8 | icmp[7]) != sequence) continue;
    if (raw && (icmp[4] << 8 | icmp[5]) != id) continue;
    if (size - 8 != data.size() || (!data.empty() && std::memcmp(icmp + 8, data.data(), data.size()) != 0))
      return EchoOutcome::NoReply;  // a reply that does not carry the request's data
    reply.from = from.sin_addr.s_addr;
    reply.rttMs = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    return EchoOutcome::Replied;
  }
}

}  // namespace platform::net
