// The baseline of the ICMP benchmarks: echo requests sent and their replies
// read on one raw socket, with nothing of the engine in between.
#pragma once

#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace ktbench {

inline uint16_t IcmpChecksum(const uint8_t *p, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < n; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
  if (n % 2) sum += static_cast<uint32_t>(p[n - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// A raw ICMP socket that lets through only the message types in `types` (a
// bit per type), with 1 MiB of receive room; -1 when this user may not open
// one.
inline int OpenRawIcmp(uint32_t types) {
  const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return -1;
  icmp_filter filter{};
  filter.data = ~types;
  setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
  const int room = 1 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  return fd;
}

// Makes `packet` (8 header bytes and its data) the echo request `id`/`seq`.
inline void MakeEchoRequest(std::vector<uint8_t> &packet, uint16_t id, uint16_t seq) {
  packet[0] = 8;
  packet[1] = 0;
  packet[2] = packet[3] = 0;
  packet[4] = static_cast<uint8_t>(id >> 8);
  packet[5] = static_cast<uint8_t>(id);
  packet[6] = static_cast<uint8_t>(seq >> 8);
  packet[7] = static_cast<uint8_t>(seq);
  const uint16_t sum = IcmpChecksum(packet.data(), packet.size());
  packet[2] = static_cast<uint8_t>(sum >> 8);
  packet[3] = static_cast<uint8_t>(sum);
}

// True when the `n` bytes read from a raw socket (an IP datagram) are an
// echo reply to `id`; its sequence number goes to `seq`.
inline bool IsEchoReplyTo(const std::vector<uint8_t> &datagram, ssize_t n, uint16_t id, uint16_t *seq) {
  if (n < 28) return false;
  const size_t ihl = (datagram[0] & 0x0F) * 4u;
  if (static_cast<size_t>(n) < ihl + 8) return false;
  const uint8_t *icmp = datagram.data() + ihl;
  if (icmp[0] != 0 || (icmp[4] << 8 | icmp[5]) != id) return false;
  *seq = static_cast<uint16_t>(icmp[6] << 8 | icmp[7]);
  return true;
}

}  // namespace ktbench
