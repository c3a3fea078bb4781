// DNS queries straight to one server, in place of the Windows DNS API's
// DnsQuery_A with a server list of one (and DnsFree: the records are plain
// values here). A query goes over UDP to the server's address and port, and
// again over TCP when the answer is cut; never through this computer's
// resolver or its cache. Record data are given as the texts both the DNS
// tool and the DNS script object show (recordData below).
//
// Threads: every function may be called from any thread at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dns {

// Status numbers of a query (the Windows numbers).
inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kInvalidName = 123;    // ERROR_INVALID_NAME
inline constexpr uint32_t kTimeout = 1460;       // ERROR_TIMEOUT
inline constexpr uint32_t kRcodeBase = 9000;     // 9001-9005 and up: the server's response code
inline constexpr uint32_t kNoRecords = 9501;     // DNS_INFO_NO_RECORDS
inline constexpr uint32_t kBadPacket = 9502;     // DNS_ERROR_BAD_PACKET
inline constexpr uint32_t kSocketFailure = 10000;  // see Result::systemError

// One record of an answer. `section`: 0 question, 1 answer, 2 authority,
// 3 additional.
struct Record {
  uint16_t type = 0;
  int section = 1;
  std::string owner;  // "." for the root
  std::string data;   // by the record data table (recordData)
};

struct Result {
  uint32_t status = kOk;
  int systemError = 0;  // errno when status is kSocketFailure
  std::vector<Record> records;  // answer, authority and additional records, in order
};

struct Transport {
  uint16_t port = 53;
  int timeoutMs = 2000;  // per try
  int attempts = 2;      // UDP tries
};

// Asks the server at `server` (IPv4, network byte order) for `name` and
// `type` (class IN, recursion desired). kOk with the records when the
// answer section holds any; kNoRecords when it holds none; 9000 + the
// response code of an answer with one; kTimeout when no answer came;
// kSocketFailure with ECONNREFUSED, at once, when the server's host says
// that nothing listens at the port (an ICMP port unreachable, a TCP reset).
Result query(std::string_view name, uint16_t type, uint32_t server, const Transport &transport);

// Reads an answer message as query() does.
Result readAnswer(const uint8_t *message, size_t size);

// The IPv4 name servers of this computer's resolver set-up, in order.
std::vector<uint32_t> systemServers();

// "A", "NS", ... "MX" for 1-15 and "TEXT" for 16; "" for other numbers.
const char *recordTypeName(int type);

// The Windows text of a query status (9001-9005, 9501, 9502, 1460, 123),
// or nullptr for other numbers.
const char *statusText(uint32_t status);

}  // namespace platform::dns
