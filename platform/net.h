// Host names and IPv4 addresses of this computer and of the name service.
//
// Stands in for the Windows IP Helper address table and the Windows Sockets
// name look-ups. Addresses are 32-bit values in network byte order, as
// Windows keeps them in `in_addr`.
//
// Differences from Windows:
// - The local address table comes from getifaddrs(): one row per IPv4
//   address of an interface that is up, loopback included, in the kernel's
//   order (Windows orders its table by interface index).
// - parseDottedQuad() is strict: exactly four decimal parts 0-255. Unlike
//   inet_addr() it accepts "255.255.255.255" as an address, rejects the
//   short forms ("10.1") and reads leading zeros as decimal, not octal.
//
// All functions are thread-safe. The name-service calls block for as long as
// the resolver takes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

struct LocalAddress {
  std::string Interface;  // interface name ("lo", "eth0")
  uint32_t Address = 0;   // network byte order
  uint32_t Mask = 0;      // network byte order
};

// The IPv4 addresses of this computer's interfaces that are up. Empty when the
// table cannot be read.
std::vector<LocalAddress> localAddressTable();

// "a.b.c.d" to its address in network byte order; none for anything else.
std::optional<uint32_t> parseDottedQuad(std::string_view text);

// An address in network byte order as "a.b.c.d".
std::string dottedQuad(uint32_t address);

// The local host name (gethostname), or "" when it cannot be read.
std::string hostName();

// All IPv4 addresses the name service gives for `name`, in its order; empty
// when the name does not resolve. A dotted address gives itself.
std::vector<uint32_t> resolveIPv4All(const std::string &name);
// The first of them, or none.
std::optional<uint32_t> resolveIPv4(const std::string &name);

// The host name the name service gives for `address` (a reverse look-up that
// asks for the name only), or none when it has none.
std::optional<std::string> reverseLookup(uint32_t address);

// --- ICMP echo (the ICMP helper library stand-in) ------------------------

struct EchoOptions {
  uint8_t ttl = 128;
  uint8_t tos = 0;
  bool dontFragment = false;
  uint32_t timeoutMs = 1000;
};

enum class EchoOutcome {
  Replied,     // an echo reply with the request's data came back
  NoReply,     // none within the time-out (or the request could not be sent)
  NoSocket,    // no ICMP socket could be made (no ping sockets, no right to raw ones)
};

struct EchoReply {
  uint32_t from = 0;    // network byte order
  uint32_t rttMs = 0;   // whole milliseconds
};

// Largest data an echo request can carry in one IPv4 datagram.
inline constexpr size_t kMaxEchoData = 65535 - 20 - 8;

// Sends one ICMP echo request with `data` to `address` (network byte order)
// and waits up to the time-out for its reply: one whose sequence number (and
// identifier, on a raw socket) is the request's and whose data is the
// request's data. Other ICMP messages are skipped. Uses an unprivileged ping
// socket where net.ipv4.ping_group_range allows it, else a raw socket (root,
// CAP_NET_RAW). Data longer than kMaxEchoData is refused (NoReply, nothing
// sent). Blocks the calling thread; thread-safe.
EchoOutcome echoIPv4(uint32_t address, std::span<const uint8_t> data, const EchoOptions &options, EchoReply &reply);

}  // namespace platform::net
