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
// the resolver takes, but for resolveIPv4All and resolveIPv4 on a thread that
// can be stopped.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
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
// when the name does not resolve. A dotted address gives itself. On a thread
// with a stop or a wait budget (platform/sync.h: an aquirer, a script within
// its time-out) the look-up ends at them too: empty, errno ECANCELED.
std::vector<uint32_t> resolveIPv4All(const std::string &name);
// The first of them, or none.
std::optional<uint32_t> resolveIPv4(const std::string &name);

// The host name the name service gives for `address` (a reverse look-up that
// asks for the name only), or none when it has none.
std::optional<std::string> reverseLookup(uint32_t address);

// The link-layer address that the neighbour table (/proc/net/arp) holds for
// `address` (network byte order), or empty when it holds no complete entry.
// Unlike Windows' SendARP no request is sent: call it after traffic to the
// host (an echo), which fills the table for hosts on a local link.
std::vector<uint8_t> neighbourMac(uint32_t address);

// --- ICMP echo (the ICMP helper library stand-in) ------------------------
//
// Echoes go out through an unprivileged ping socket (SOCK_DGRAM,
// IPPROTO_ICMP) where net.ipv4.ping_group_range admits the process's group.
// Where it does not, they go through the ICMP helper KeltraneIcmp in the
// library folder (platform/layout.h): the one program of the system given
// the raw-socket right, started for the socket and serving it alone
// (platform/icmp_helper_protocol.h). No other program holds a raw socket or
// a right.

struct EchoOptions {
  uint8_t ttl = 128;
  uint8_t tos = 0;
  bool dontFragment = false;
  uint32_t timeoutMs = 1000;
};

enum class EchoOutcome {
  Replied,     // an echo reply with the request's data came back
  IcmpError,   // an ICMP error about the request came back (unreachable, TTL exceeded, ...)
  NoReply,     // none within the time-out (or the request could not be sent)
  NoSocket,    // no ICMP socket could be made (no ping socket, no helper with the right)
};

struct EchoReply {
  uint32_t from = 0;    // network byte order: the replying host, or the sender of the error
  uint32_t rttMs = 0;   // whole milliseconds
  uint8_t icmpType = 0;  // 0 for a reply; the error's ICMP type (3, 4, 5, 11, 12) and code
  uint8_t icmpCode = 0;
  uint8_t ttl = 0;       // TTL of the answering datagram (0 when the socket does not tell)
};

// Largest data an echo request can carry in one IPv4 datagram.
inline constexpr size_t kMaxEchoData = 65535 - 20 - 8;

// The digest of an echo's data: a reply carries the request's data when
// its data size and digest are the request's.
uint64_t echoDataDigest(std::span<const uint8_t> data);

// Sends one ICMP echo request with `data` to `address` (network byte order)
// and waits up to the time-out for its answer: an echo reply whose sequence
// number (and identifier, through the helper) is the request's and whose data
// is the request's data, or an ICMP error that quotes the request (its type,
// code and sender come back in `reply`). Other ICMP messages are skipped.
// Data longer than kMaxEchoData is refused (NoReply, nothing sent). Blocks
// the calling thread; thread-safe.
EchoOutcome echoIPv4(uint32_t address, std::span<const uint8_t> data, const EchoOptions &options, EchoReply &reply);

// One ICMP socket for many echoes, for callers that keep their requests
// apart themselves (by sequence number). open() takes a ping socket, else
// starts the helper. On a ping socket the kernel sets the identifier (the
// socket's port) and hands this socket only its own answers, the errors
// through the error queue (IP_RECVERR); through the helper, answers carry
// the identifier the caller sent, and the data of a request must be one
// byte repeated (what the callers send). send() may run on several threads
// at once; receive() on one thread at a time.
class IcmpSocket {
 public:
  IcmpSocket() = default;
  ~IcmpSocket();
  IcmpSocket(const IcmpSocket &) = delete;
  IcmpSocket &operator=(const IcmpSocket &) = delete;

  // False when neither works: errno is the ping socket's error, and
  // helperError() says why the helper did not serve.
  bool open();
  bool valid() const { return fd_ >= 0; }
  bool viaHelper() const { return viaHelper_; }
  // What fd() polls for answers (POLLIN).
  int fd() const { return fd_; }
  // The helper's path in the library folder.
  static std::string helperPath();
  // Why the helper does not serve: 0 (it does, or was not needed), the
  // error of its start (ENOENT: there is none), or the one it said: EPERM
  // when it has no right to a raw socket, EACCES when it serves root and
  // its group only and this user is in neither.
  int helperError() const { return helperError_; }
  // With helperError() EACCES: the group the helper serves (its file's),
  // which this user is not in.
  unsigned helperGroup() const { return helperGroup_; }

  // Sends one echo request. 0, or the errno of the failed send (EMSGSIZE
  // when the don't-fragment flag meets a smaller route MTU, ENETUNREACH, ...).
  // Through the helper most of them come back as an answer instead.
  int send(uint32_t address, uint16_t id, uint16_t sequence, std::span<const uint8_t> data,
           const EchoOptions &options);

  struct Answer {
    bool error = false;     // an ICMP error quoting one of our requests, else an echo reply
    int sendError = 0;      // the request could not be sent (its errno): only id and sequence are set
    uint16_t id = 0;        // identifier and sequence of the request answered
    uint16_t sequence = 0;
    uint32_t from = 0;      // network byte order
    uint8_t type = 0, code = 0, ttl = 0, tos = 0;
    size_t dataSize = 0;    // an echo reply's data: its size and digest (echoDataDigest)
    uint64_t dataDigest = 0;
    int64_t roundTripUs = -1;  // measured by the helper; -1: the caller measures it
  };
  // Reads the next answer without waiting. False when none is queued; other
  // ICMP messages are skipped.
  bool receive(Answer &answer);
  // Waits up to `timeoutMs` (-1: no end) until an answer may be there to
  // receive, or `alsoFd` (when not -1) is readable: as poll on fd() and
  // `alsoFd`, but through the helper, shortly after this socket sent or
  // received, it first looks without sleeping, so that the helper hands the
  // answers over through memory instead of waking this thread. The caller
  // is the one thread that receives; it reads `alsoFd` itself.
  void waitForAnswer(int timeoutMs, int alsoFd = -1);

 private:
  bool readError(Answer &answer);
  bool startHelper();
  void helperEndedLocked(unsigned generation);
  int sendToHelper(uint32_t address, uint16_t id, uint16_t sequence, std::span<const uint8_t> data,
                   const EchoOptions &options);
  bool receiveFromHelper(Answer &answer);
  bool takeFromRing(uint8_t *record);
  bool handOverRing(int socket);
  int putInRing(const std::vector<std::array<uint8_t, 20>> &records);
  int writeToHelper(const std::vector<std::array<uint8_t, 20>> &records);
  int fd_ = -1;
  bool viaHelper_ = false;
  pid_t helper_ = -1;
  int helperError_ = 0;
  unsigned helperGeneration_ = 0;  // helpers started
  bool helperEnded_ = false;       // and none serves fd_ now
  int quietPeer_ = -1;             // the other end of the quiet socket on fd_ then
  unsigned helperGroup_ = 0;
  std::mutex sendLock_;
  std::mutex outboxLock_;          // outbox_ and writing_
  std::vector<std::array<uint8_t, 20>> outbox_;  // requests for the helper not yet written
  bool writing_ = false;           // a thread writes them
  std::vector<uint8_t> inbox_;     // the helper's last datagram of answers
  size_t inboxAt_ = 0;             // the next answer in it
  int ttl_ = -1, tos_ = -1, pmtu_ = -1;  // the ping socket's current options
  std::vector<uint8_t> packet_, buffer_;
  // The ring shared with the helper (platform/icmp_helper_protocol.h): made
  // once, handed to each helper started.
  int ringFd_ = -1;
  uint8_t *ring_ = nullptr;
  std::atomic<bool> ringServed_{false};  // the helper serving now took it (read by the waiting reader)
  uint32_t ringHead_ = 0;          // requests put in it
  uint32_t ringTail_ = 0;          // answers taken from it
  std::atomic<int64_t> lastUseUs_{0};  // when a request went or an answer came
};

}  // namespace platform::net
