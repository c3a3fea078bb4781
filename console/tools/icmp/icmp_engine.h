// The console's ICMP echo engine: synchronous and asynchronous echoes, the
// texts of the IP status codes, and the last-error value the calls leave.
//
// Windows answers echoes through its ICMP helper library; here one process-
// wide engine owns one ICMP socket (platform::net::IcmpSocket) and one
// receiver thread that matches answers to requests by sequence number (a
// synchronous echo reads the socket on its own caller's thread while no
// other thread reads it, so its reply needs no hand-over). The
// engine counts as loaded when that socket can be made (a ping socket where
// net.ipv4.ping_group_range allows it, else the ICMP helper KeltraneIcmp
// given the raw-socket right); otherwise every echo fails at once with the
// last error ERROR_FILE_NOT_FOUND, and IcmpUnavailableText says why for the
// windows to show.
//
// Instead of an event and a caller's reply buffer, every asynchronous echo
// is one request owned by the engine. It completes exactly once, on the
// receiver thread, by calling the caller's completion with an EchoResult:
// the reply, the ICMP error mapped to a status 11002-11018, or 11010 when
// the time-out passed. CancelEcho and CloseIcmpHandle take requests back:
// once they return, the completions they took back never run and none of
// them is running, so the caller may free what its completions use.
// A completion must not block; it may cancel or send.
//
// All functions may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tools::icmp {

// Last-error values of the calls (the Windows numbers).
inline constexpr uint32_t kErrorFileNotFound = 2;    // no ICMP socket
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorUnexpNetErr = 59;    // a reply with other data
inline constexpr uint32_t kErrorIoPending = 997;     // the echo is under way
inline constexpr uint32_t kErrorCancelled = 1223;
inline constexpr uint32_t kErrorHostNotFound = 11001;  // WSAHOST_NOT_FOUND

// IP status codes.
inline constexpr uint32_t kIpSuccess = 0;
inline constexpr uint32_t kIpBufTooSmall = 11001;
inline constexpr uint32_t kIpDestNetUnreachable = 11002;
inline constexpr uint32_t kIpDestHostUnreachable = 11003;
inline constexpr uint32_t kIpDestProtUnreachable = 11004;
inline constexpr uint32_t kIpDestPortUnreachable = 11005;
inline constexpr uint32_t kIpNoResources = 11006;
inline constexpr uint32_t kIpBadOption = 11007;
inline constexpr uint32_t kIpHwError = 11008;
inline constexpr uint32_t kIpPacketTooBig = 11009;
inline constexpr uint32_t kIpRequestTimedOut = 11010;
inline constexpr uint32_t kIpBadReq = 11011;
inline constexpr uint32_t kIpBadRoute = 11012;
inline constexpr uint32_t kIpTtlExpiredTransit = 11013;
inline constexpr uint32_t kIpTtlExpiredReassem = 11014;
inline constexpr uint32_t kIpParamProblem = 11015;
inline constexpr uint32_t kIpSourceQuench = 11016;
inline constexpr uint32_t kIpOptionTooBig = 11017;
inline constexpr uint32_t kIpBadDestination = 11018;

// The calling thread's last error.
uint32_t LastError();
void SetLastError(uint32_t error);

// The status of an ICMP error (type, code); 0 for an echo reply (type 0).
uint32_t StatusOfIcmp(uint8_t type, uint8_t code);
// The status of a send that failed with `err` (errno).
uint32_t StatusOfSendError(int err);

// Sets `text` to the name of the status and returns 0.
int IcmpStatusText(uint32_t status, std::string &text);
std::string IcmpStatusText(uint32_t status);

// Whether the engine can send echoes.
bool IcmpLoaded();
// Why the engine cannot send echoes, in words an operator can act on (the
// ping group range and the sysctl that widens it, the helper's state and
// the setcap command for the helper); empty when it can.
std::string IcmpUnavailableText();
// The short cause a job shows when the engine cannot send.
inline constexpr const char *kIcmpNotPermitted = "ICMP not permitted";

// The answer of an echo. Address is the replying host or the sender of the
// error (network byte order); Ttl, Tos and Flags are those of the answering
// datagram's header as far as the socket tells (Flags 2 = don't fragment is
// not reported here and stays 0).
struct EchoResult {
  uint32_t Address = 0;
  uint32_t Status = kIpRequestTimedOut;
  uint32_t RoundTripTime = 0;  // ms
  uint16_t DataSize = 0;       // data bytes of a reply
  bool DataIntact = false;     // a reply whose data is the request's ('E' bytes)
  uint8_t Ttl = 0, Tos = 0, Flags = 0;
};
using EchoCompletion = std::function<void(const EchoResult &)>;

using IcmpHandle = uint32_t;  // 0 = none
using EchoId = uint64_t;      // 0 = none

// The answer of a synchronous echo: address (network byte order), round trip
// in ms and status. A new record is all zeros.
struct IcmpPingResult {
  uint32_t Address = 0;
  uint32_t RoundTripTime = 0;
  uint32_t Status = 0;
};

// The operations of the engine. Holds nothing itself.
class CIcmpPing {
 public:
  // One echo of `size` bytes of 'E' to `host` (dotted text or a name, the
  // name's first IPv4 address), waiting up to `timeoutMs`. True only when
  // exactly this echo's reply came back with status 0 and all its data 'E';
  // then `result` gets its address, time and status. Otherwise false and
  // `result` untouched: last error 2 (no engine), the resolver's error, the
  // answer's status (an ICMP error, 11010 for no reply) or 59 (other data).
  bool Ping(const std::string &host, IcmpPingResult &result, uint8_t ttl, uint32_t timeoutMs, uint32_t size,
            uint8_t tos, bool dontFragment);
  // One echo as Ping, but any answer counts: true when a reply or an ICMP
  // error came back (`result` gets it), false on time-out, no engine or an
  // unresolved host (last error as Ping).
  bool Echo(const std::string &host, EchoResult &result, uint8_t ttl, uint32_t timeoutMs, uint32_t size,
            uint8_t tos, bool dontFragment);

  // A handle for a series of asynchronous echoes; 0 when the engine is not
  // loaded.
  IcmpHandle OpenIcmpHandle();
  // Takes back every echo of the handle still under way (see the header
  // comment) and closes it. Nothing happens for 0 or an unknown handle.
  void CloseIcmpHandle(IcmpHandle handle);

  // Starts one echo on `handle` and returns at once. 997 (ERROR_IO_PENDING)
  // when it is under way: `done` then runs exactly once, unless it is taken
  // back. 1 when the engine is not loaded (last error 2), the host does not
  // resolve (11001), the handle is 0 or not open (6), or the engine has 65 536
  // echoes under way (11006); `done` never runs then. `size` above
  // platform::net::kMaxEchoData completes with 11011 ("bad request").
  // `id` (may be null) receives the echo's id for CancelEcho.
  uint32_t SendEchoAsync(IcmpHandle handle, EchoCompletion done, const std::string &host, uint8_t ttl,
                         uint32_t timeoutMs, uint32_t size, uint8_t tos, bool dontFragment, EchoId *id = nullptr);
  // Same, to an address in network byte order (no look-up).
  uint32_t SendEchoAsync(IcmpHandle handle, EchoCompletion done, uint32_t address, uint8_t ttl,
                         uint32_t timeoutMs, uint32_t size, uint8_t tos, bool dontFragment, EchoId *id = nullptr);
  // Takes back one echo. True when it had not completed yet.
  bool CancelEcho(EchoId id);
};

// Resolves dotted text directly and a name through the name service (its
// first IPv4 address); none when it does not resolve (last error 11001).
bool ResolveHost(const std::string &host, uint32_t &address);

// The number of echoes under way in the engine (for tests).
size_t PendingEchoes();

}  // namespace tools::icmp
