#include "platform/dns.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <poll.h>
#include <resolv.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/sync.h"

namespace platform::dns {
namespace {

struct RecordType {
  int number;
  const char *name;
};

constexpr RecordType kRecordTypes[] = {
    {1, "A"},   {2, "NS"},    {3, "MD"},   {4, "MF"},   {5, "CNAME"},  {6, "SOA"},    {7, "MB"},  {8, "MG"},
    {9, "MR"},  {10, "NULL"}, {11, "WKS"}, {12, "PTR"}, {13, "HINFO"}, {14, "MINFO"}, {15, "MX"}, {16, "TEXT"},
};

using Clock = std::chrono::steady_clock;

// The query message: header with recursion desired, one question of class IN.
bool buildQuery(std::string_view domain, uint16_t type, uint16_t id, std::vector<uint8_t> &out) {
  out = {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
  std::string_view rest = domain;
  if (!rest.empty() && rest.back() == '.') rest.remove_suffix(1);
  size_t total = 1;
  while (!rest.empty()) {
    const size_t dot = rest.find('.');
    std::string_view label = rest.substr(0, dot);
    if (label.empty() || label.size() > 63) return false;
    total += label.size() + 1;
    out.push_back(static_cast<uint8_t>(label.size()));
    out.insert(out.end(), label.begin(), label.end());
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    if (dot != std::string_view::npos && rest.empty()) return false;
  }
  if (total > 255) return false;
  out.push_back(0);
  out.push_back(static_cast<uint8_t>(type >> 8));
  out.push_back(static_cast<uint8_t>(type));
  out.push_back(0);
  out.push_back(1);
  return true;
}

bool answers(const std::vector<uint8_t> &reply, uint16_t id) {
  return reply.size() >= 12 && (reply[0] << 8 | reply[1]) == id && (reply[2] & 0x80) != 0;
}

int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Waits until `fd` is ready for `events` or the deadline passed.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    int left = msLeft(deadline);
    if (left == 0) return false;
    pollfd p{fd, events, 0};
    int n = sync::pollOrStop(&p, 1, left);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// The query over TCP (two-byte length before each message).
uint32_t exchangeTcp(uint32_t server, const Transport &transport, const std::vector<uint8_t> &query, uint16_t id,
                     std::vector<uint8_t> &reply, int &systemError) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(transport.timeoutMs, 1));
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    systemError = errno;
    return kSocketFailure;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = server;
  to.sin_port = htons(transport.port);
  uint32_t result = kTimeout;
  auto fail = [&](int e) {
    systemError = e;
    result = kSocketFailure;
  };
  // wait-ok: a socket that does not block; the connection is awaited below
  if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
    fail(errno);
  } else if (waitFor(fd, POLLOUT, deadline)) {
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    std::vector<uint8_t> framed = {static_cast<uint8_t>(query.size() >> 8), static_cast<uint8_t>(query.size())};
    framed.insert(framed.end(), query.begin(), query.end());
    size_t sent = 0;
    if (err != 0) fail(err);
    while (err == 0 && sent < framed.size() && waitFor(fd, POLLOUT, deadline)) {
      ssize_t n = ::send(fd, framed.data() + sent, framed.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        fail(errno);
        break;
      }
      if (n > 0) sent += static_cast<size_t>(n);
    }
    std::vector<uint8_t> received;
    uint8_t buffer[4096];
    while (result == kTimeout && sent == framed.size() && waitFor(fd, POLLIN, deadline)) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);  // wait-ok: polled ready, a socket that does not block
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) {
        result = kBadPacket;
        break;
      }
      received.insert(received.end(), buffer, buffer + n);
      if (received.size() >= 2) {
        const size_t size = static_cast<size_t>(received[0] << 8 | received[1]);
        if (received.size() >= size + 2) {
          reply.assign(received.begin() + 2, received.begin() + 2 + static_cast<long>(size));
          result = answers(reply, id) ? kOk : kBadPacket;
        }
      }
    }
  }
  ::close(fd);
  return result;
}

// Sends the query over UDP, then over TCP when the answer was cut.
uint32_t exchange(uint32_t server, const Transport &transport, const std::vector<uint8_t> &query, uint16_t id,
                  std::vector<uint8_t> &reply, int &systemError) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    systemError = errno;
    return kSocketFailure;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = server;
  to.sin_port = htons(transport.port);
  uint32_t result = kTimeout;
  bool truncated = false;
  if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {  // wait-ok: UDP, names the peer only
    systemError = errno;
    result = kSocketFailure;
  } else {
    for (int attempt = 0; attempt < std::max(transport.attempts, 1) && result == kTimeout; ++attempt) {
      if (::send(fd, query.data(), query.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(query.size())) {
        systemError = errno;
        result = kSocketFailure;
        break;
      }
      const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(transport.timeoutMs, 1));
      while (waitFor(fd, POLLIN, deadline)) {
        reply.assign(65536, 0);
        const ssize_t n = ::recv(fd, reply.data(), reply.size(), MSG_DONTWAIT);
        if (n < 0) {
          if (errno == EAGAIN || errno == EINTR) continue;
          // An ICMP "port unreachable" (ECONNREFUSED on the connected socket)
          // is the host's own word that nothing serves DNS there: said at
          // once as a refusal, never waited out as silence.
          systemError = errno;
          result = kSocketFailure;
          break;
        }
        reply.resize(static_cast<size_t>(n));
        if (!answers(reply, id)) continue;
        truncated = (reply[2] & 0x02) != 0;
        result = kOk;
        break;
      }
    }
  }
  ::close(fd);
  if (result != kOk || !truncated) return result;
  return exchangeTcp(server, transport, query, id, reply, systemError);
}

std::string nameAt(const ns_msg &message, const uint8_t *at) {
  char name[NS_MAXDNAME];
  if (ns_name_uncompress(ns_msg_base(message), ns_msg_end(message), at, name, sizeof name) < 0) return "";
  return name;
}

// The data text of a record, by the table of record types.
std::string dataText(const ns_msg &message, const ns_rr &rr) {
  const uint8_t *data = ns_rr_rdata(rr);
  const size_t size = ns_rr_rdlen(rr);
  char buffer[2 * NS_MAXDNAME + 128];
  switch (ns_rr_type(rr)) {
    case 1:
    case 11:  // WKS: the address its data starts with
      if (size < 4) return "";
      std::snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", data[0], data[1], data[2], data[3]);
      return buffer;
    case 2: case 3: case 4: case 5: case 7: case 8: case 9: case 12:
      return nameAt(message, data);
    case 6: {
      char primary[NS_MAXDNAME], admin[NS_MAXDNAME];
      const uint8_t *at = data, *end = data + size;
      int n = ns_name_uncompress(ns_msg_base(message), ns_msg_end(message), at, primary, sizeof primary);
      if (n < 0) return "";
      at += n;
      n = ns_name_uncompress(ns_msg_base(message), ns_msg_end(message), at, admin, sizeof admin);
      if (n < 0 || end - (at + n) < 20) return "";
      at += n;
      int32_t numbers[5];
      for (int32_t &v : numbers) {
        v = static_cast<int32_t>(static_cast<uint32_t>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3]);
        at += 4;
      }
      // serial, refresh, retry, expire, minimum on the wire.
      std::snprintf(buffer, sizeof buffer, "Serial:%i Expire:%i Refresh:%i Retry:%i TTL:%i Admin:%s Primary:%s",
                    numbers[0], numbers[3], numbers[1], numbers[2], numbers[4], admin, primary);
      return buffer;
    }
    case 14: {
      char mailbox[NS_MAXDNAME], errors[NS_MAXDNAME];
      int n = ns_name_uncompress(ns_msg_base(message), ns_msg_end(message), data, mailbox, sizeof mailbox);
      if (n < 0 ||
          ns_name_uncompress(ns_msg_base(message), ns_msg_end(message), data + n, errors, sizeof errors) < 0)
        return "";
      std::snprintf(buffer, sizeof buffer, "%s (%s)", mailbox, errors);
      return buffer;
    }
    case 15: {
      if (size < 3) return "";
      // The reserved 16-bit field after the preference is always 0.
      std::snprintf(buffer, sizeof buffer, "%s %i %i", nameAt(message, data + 2).c_str(), data[0] << 8 | data[1], 0);
      return buffer;
    }
    case 16:
      if (size < 1 || data[0] + 1u > size) return "";
      return std::string(reinterpret_cast<const char *>(data + 1), data[0]);
    default:
      return "";  // NULL, HINFO and types not in the table
  }
}

}  // namespace

const char *recordTypeName(int type) {
  for (const RecordType &t : kRecordTypes)
    if (t.number == type) return t.name;
  return "";
}

const char *statusText(uint32_t status) {
  switch (status) {
    case 9001: return "DNS server unable to interpret format.";
    case 9002: return "DNS server failure.";
    case 9003: return "DNS name does not exist.";
    case 9004: return "DNS request not supported by name server.";
    case 9005: return "DNS request refused.";
    case kNoRecords: return "No records found for given DNS query.";
    case kBadPacket: return "Bad DNS packet.";
    case kTimeout: return "This operation returned because the timeout period expired.";
    case kInvalidName: return "The filename, directory name, or volume label syntax is incorrect.";
    default: return nullptr;
  }
}

Result readAnswer(const uint8_t *message, size_t size) {
  Result out;
  ns_msg parsed;
  if (size > 65535 || ns_initparse(message, static_cast<int>(size), &parsed) != 0) {
    out.status = kBadPacket;
    return out;
  }
  if (int rcode = ns_msg_getflag(parsed, ns_f_rcode)) {
    out.status = kRcodeBase + static_cast<uint32_t>(rcode);
    return out;
  }
  if (ns_msg_count(parsed, ns_s_an) == 0) {
    out.status = kNoRecords;
    return out;
  }
  const std::pair<ns_sect, int> sections[] = {{ns_s_an, 1}, {ns_s_ns, 2}, {ns_s_ar, 3}};
  for (auto [section, number] : sections) {
    const int count = ns_msg_count(parsed, section);
    for (int i = 0; i < count; ++i) {
      ns_rr rr;
      if (ns_parserr(&parsed, section, i, &rr) != 0) {
        out.records.clear();
        out.status = kBadPacket;
        return out;
      }
      Record r;
      r.type = ns_rr_type(rr);
      r.section = number;
      r.owner = ns_rr_name(rr);
      if (r.owner.empty()) r.owner = ".";
      r.data = dataText(parsed, rr);
      out.records.push_back(std::move(r));
    }
  }
  return out;
}

Result query(std::string_view name, uint16_t type, uint32_t server, const Transport &transport) {
  static thread_local std::mt19937 random{std::random_device{}()};
  const auto id = static_cast<uint16_t>(random());
  Result out;
  std::vector<uint8_t> message, reply;
  if (!buildQuery(name, type, id, message)) {
    out.status = kInvalidName;
    return out;
  }
  out.status = exchange(server, transport, message, id, reply, out.systemError);
  if (out.status != kOk) return out;
  return readAnswer(reply.data(), reply.size());
}

std::vector<uint32_t> systemServers() {
  std::vector<uint32_t> out;
  struct __res_state state;
  std::memset(&state, 0, sizeof state);
  if (res_ninit(&state) != 0) return out;
  for (int i = 0; i < state.nscount; ++i)
    if (state.nsaddr_list[i].sin_family == AF_INET) out.push_back(state.nsaddr_list[i].sin_addr.s_addr);
  res_nclose(&state);
  return out;
}

}  // namespace platform::dns
