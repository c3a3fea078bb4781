// What a program and its ICMP helper (KeltraneIcmp, platform/icmp_helper_main.cpp)
// say to each other: fixed records over the SOCK_SEQPACKET socket that is the
// helper's standard input and output, 1 to kMaxBatch of them a datagram each
// way, so that many echoes cross at once. Multi-byte numbers are big-endian;
// addresses are as on the wire.
//
// Request (program -> helper), kRequestSize bytes:
//   0      kind: kEchoRequest
//   1      flags: kDontFragment, or 0
//   2      TTL, 1..255
//   3      TOS
//   4..7   destination
//   8..9   identifier
//   10..11 sequence number
//   12..13 data size, 0..kMaxData
//   14     the byte the data is made of
//   15     0
//   16..19 time-out in ms, 0..kMaxTimeoutMs: how long the helper waits for
//          the answer (one answer is handed on, the first)
//
// Answer (helper -> program), kAnswerSize bytes:
//   0      kind: kReady, kReply, kIcmpError, kSendFailed or kRefused
//   1, 2   the ICMP type and code (0 for a reply)
//   3, 4   TTL and TOS of the answering datagram
//   5..7   0
//   8..11  the replying host, or the sender of the error
//   12..15 identifier and sequence number of the request answered
//   16..19 round trip in microseconds, from the request's sending
//   20..21 data size of a reply
//   22..23 0
//   24..27 error: kReady's errno (0: the raw socket is open; EACCES: the
//          caller is not served, see below), kSendFailed's errno, kRefused's
//          field (RefusedField)
//   28..35 digest of a reply's data (echoDataDigest, platform/net.h)
// kReady also gives in 8..11 the group the helper serves (the group of its
// file).
//
// The helper says kReady first, once: with an error it ends. It serves root
// and the members of its file's group (kGroupName when installed) only: to
// anyone else it says EACCES. A caller other than root has its echoes sent
// as ping lets a user send them: kUserBurst at once, then one each
// kUserIntervalUs (the requests wait in the helper meanwhile). Every request
// then gets at most one answer: the reply or ICMP error that came back
// within its time-out (nothing when none did), kSendFailed when it could not
// be sent, or kRefused when a field is out of its range. A datagram that is
// not a whole number of requests, 1 to kMaxBatch, is refused as a whole
// (one kRefused with identifier and sequence 0); each request of a datagram
// is checked and answered on its own.
//
// The ring. A socket crossing wakes the other side each time; while both
// sides are busy, requests and answers cross through memory instead. The
// program hands the helper, once, a shared memory of its own making: one
// kMapRing record (its other bytes 0) alone in a datagram carrying the
// memory's descriptor (SCM_RIGHTS), a memfd of exactly kRingSize bytes
// sealed against shrinking and growing. The helper answers kRingMapped, or
// refuses it (kBadRing): anything else, a second ring, or a descriptor
// that comes with anything but that one record, whose descriptors it closes
// unread. The memory holds (numbers in the machine's own order):
//   kRingRequestHead   requests the program put in (it alone writes it)
//   kRingRequestTail   requests the helper took (it alone writes it)
//   kRingAnswerHead    answers the helper put in
//   kRingAnswerTail    answers the program took
//   kRingHelperAwake   1 while the helper looks at the ring without sleeping
//   kRingProgramAwake  not 0 while a reader of the program does
//   kRingRequests      kRingSlots request records of kRequestSize bytes,
//                      record n at n % kRingSlots
//   kRingAnswers       kRingSlots answer records of kAnswerSize bytes
// A side puts records in the ring only while the other is awake, and the
// ring has room; else they cross the socket as before, which wakes the
// other side. A side that finds the other fell asleep after it put records
// in sends one wake record alone (a request of kind kWake, its other bytes
// 0; an answer of kind kWake): it has no answer. The helper checks every
// request it takes from the ring as one from the socket (only kEchoRequest
// is served there), copies each out of the memory before it reads it, and
// trusts no number of the memory: a request head more than kRingSlots past
// the requests it took is refused once (kBadRing, identifier and sequence
// 0) and the requests between skipped; an answer tail out of range leaves
// no room (its answers then cross the socket).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform::net::icmphelper {

inline constexpr const char *kProgramName = "KeltraneIcmp";

inline constexpr size_t kRequestSize = 20;
inline constexpr size_t kAnswerSize = 36;
// Records in one datagram, either way.
inline constexpr size_t kMaxBatch = 64;

// The group whose members the installed helper serves (its file's group).
inline constexpr const char *kGroupName = "keltrane-icmp";
// The pace of a caller other than root, as ping allows a user: at most 3
// echoes sent without a pause (its preload), then one each 2 ms.
inline constexpr uint32_t kUserBurst = 3;
inline constexpr uint32_t kUserIntervalUs = 2000;

inline constexpr uint8_t kEchoRequest = 'E';
inline constexpr uint8_t kMapRing = 'M';
inline constexpr uint8_t kWake = 'W';
inline constexpr uint8_t kDontFragment = 1;

inline constexpr uint8_t kReady = 'R';
inline constexpr uint8_t kReply = 'A';
inline constexpr uint8_t kIcmpError = 'X';
inline constexpr uint8_t kSendFailed = 'F';
inline constexpr uint8_t kRefused = '?';
inline constexpr uint8_t kRingMapped = 'M';

// The ring's layout: byte offsets in the shared memory.
inline constexpr size_t kRingSlots = 1024;
inline constexpr size_t kRingRequestHead = 0;
inline constexpr size_t kRingRequestTail = 64;
inline constexpr size_t kRingAnswerHead = 128;
inline constexpr size_t kRingAnswerTail = 192;
inline constexpr size_t kRingHelperAwake = 256;
inline constexpr size_t kRingProgramAwake = 320;
inline constexpr size_t kRingRequests = 512;
inline constexpr size_t kRingAnswers = kRingRequests + kRingSlots * 20;
inline constexpr size_t kRingSize = 65536;
static_assert(kRingAnswers + kRingSlots * 36 <= kRingSize);
// How long a side that served something looks at the ring (and its socket)
// before it sleeps, where the machine has more than one processor: the
// round trip of a near host through the helper is shorter than that.
inline constexpr int64_t kSpinUs = 100;

// Largest data an echo request can carry in one IPv4 datagram
// (platform::net::kMaxEchoData).
inline constexpr uint16_t kMaxData = 65535 - 20 - 8;
// The longest time-out the network tools offer (an hour).
inline constexpr uint32_t kMaxTimeoutMs = 3600 * 1000;

// The field a refused request broke.
enum RefusedField : uint32_t {
  kBadSize = 1,      // the datagram is not kRequestSize bytes
  kBadKind = 2,
  kBadFlags = 3,
  kBadTtl = 4,
  kBadDataSize = 5,
  kBadReserved = 6,
  kBadTimeout = 7,
  kBadRing = 8,      // a ring handed over, or its numbers, out of the rules above
};

struct Request {
  uint8_t flags = 0, ttl = 0, tos = 0;
  uint32_t destination = 0;  // network byte order
  uint16_t id = 0, sequence = 0, dataSize = 0;
  uint8_t fill = 0;
  uint32_t timeoutMs = 0;
};

struct Answer {
  uint8_t kind = 0, type = 0, code = 0, ttl = 0, tos = 0;
  uint32_t from = 0;  // network byte order
  uint32_t group = 0;  // kReady: the group served
  uint16_t id = 0, sequence = 0;
  uint32_t roundTripUs = 0;
  uint16_t dataSize = 0;
  uint32_t error = 0;
  uint64_t dataDigest = 0;
};

namespace detail {
inline void put(uint8_t *p, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}
inline uint64_t get(const uint8_t *p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}
inline void putAddress(uint8_t *p, uint32_t address) {
  const auto *a = reinterpret_cast<const uint8_t *>(&address);
  for (int i = 0; i < 4; ++i) p[i] = a[i];
}
inline uint32_t getAddress(const uint8_t *p) {
  uint32_t address = 0;
  auto *a = reinterpret_cast<uint8_t *>(&address);
  for (int i = 0; i < 4; ++i) a[i] = p[i];
  return address;
}
}  // namespace detail

// `out` holds kRequestSize bytes.
inline void encode(const Request &r, uint8_t *out) {
  using namespace detail;
  out[0] = kEchoRequest;
  out[1] = r.flags;
  out[2] = r.ttl;
  out[3] = r.tos;
  putAddress(out + 4, r.destination);
  put(out + 8, r.id, 2);
  put(out + 10, r.sequence, 2);
  put(out + 12, r.dataSize, 2);
  out[14] = r.fill;
  out[15] = 0;
  put(out + 16, r.timeoutMs, 4);
}

// The request of a whole record (kRequestSize bytes), each field checked:
// 0, or the field that is out of its range (`r` then holds what was read).
inline uint32_t decode(const uint8_t *in, Request &r) {
  using namespace detail;
  r.flags = in[1];
  r.ttl = in[2];
  r.tos = in[3];
  r.destination = getAddress(in + 4);
  r.id = static_cast<uint16_t>(get(in + 8, 2));
  r.sequence = static_cast<uint16_t>(get(in + 10, 2));
  r.dataSize = static_cast<uint16_t>(get(in + 12, 2));
  r.fill = in[14];
  r.timeoutMs = static_cast<uint32_t>(get(in + 16, 4));
  if (in[0] != kEchoRequest) return kBadKind;
  if ((r.flags & ~kDontFragment) != 0) return kBadFlags;
  if (r.ttl == 0) return kBadTtl;
  if (r.dataSize > kMaxData) return kBadDataSize;
  if (in[15] != 0) return kBadReserved;
  if (r.timeoutMs > kMaxTimeoutMs) return kBadTimeout;
  return 0;
}

// `out` holds kAnswerSize bytes.
inline void encode(const Answer &a, uint8_t *out) {
  using namespace detail;
  for (size_t i = 0; i < kAnswerSize; ++i) out[i] = 0;
  out[0] = a.kind;
  out[1] = a.type;
  out[2] = a.code;
  out[3] = a.ttl;
  out[4] = a.tos;
  if (a.kind == kReady)
    put(out + 8, a.group, 4);
  else
    putAddress(out + 8, a.from);
  put(out + 12, a.id, 2);
  put(out + 14, a.sequence, 2);
  put(out + 16, a.roundTripUs, 4);
  put(out + 20, a.dataSize, 2);
  put(out + 24, a.error, 4);
  put(out + 28, a.dataDigest, 8);
}

inline void decode(const uint8_t *in, Answer &a) {
  using namespace detail;
  a.kind = in[0];
  a.type = in[1];
  a.code = in[2];
  a.ttl = in[3];
  a.tos = in[4];
  a.from = getAddress(in + 8);
  a.group = a.kind == kReady ? static_cast<uint32_t>(get(in + 8, 4)) : 0;
  a.id = static_cast<uint16_t>(get(in + 12, 2));
  a.sequence = static_cast<uint16_t>(get(in + 14, 2));
  a.roundTripUs = static_cast<uint32_t>(get(in + 16, 4));
  a.dataSize = static_cast<uint16_t>(get(in + 20, 2));
  a.error = static_cast<uint32_t>(get(in + 24, 4));
  a.dataDigest = get(in + 28, 8);
}

// A number of the ring at `offset`, shared with the other process.
inline std::atomic_ref<uint32_t> ringWord(uint8_t *ring, size_t offset) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t *>(ring + offset));
}

// 64-bit FNV-1a of `size` bytes: the digest of an echo's data.
inline uint64_t digest(const uint8_t *data, size_t size) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3ULL;
  return h;
}

}  // namespace platform::net::icmphelper
