// "Quorvix.DNS": one question to one DNS server, the answer as a line of
// text. The query goes straight to the server over UDP (TCP when the answer
// is truncated), never through this computer's resolver or its cache.
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <strings.h>

#include "platform/net.h"
#include "testobjects/automation.h"
#include "testobjects/dns_answer.h"
#include "testobjects/objects.h"
#include "testobjects/tcp_stream.h"

namespace quorvix {

namespace {

struct RecordType {
  int number;
  const char *name;
};

constexpr RecordType kRecordTypes[] = {
    {1, "A"},   {2, "NS"},   {3, "MD"},    {4, "MF"},   {5, "CNAME"}, {6, "SOA"},   {7, "MB"},  {8, "MG"},
    {9, "MR"},  {10, "NULL"}, {11, "WKS"}, {12, "PTR"}, {13, "HINFO"}, {14, "MINFO"}, {15, "MX"}, {16, "TEXT"},
};

// Error numbers of a failed query, and their texts.
constexpr uint32_t kErrorTimeout = 1460;
constexpr uint32_t kErrorNoRecords = 9501;
constexpr uint32_t kErrorBadPacket = 9502;

const char *queryErrorText(uint32_t code) {
  switch (code) {
    case 9001: return "DNS server unable to interpret format.";
    case 9002: return "DNS server failure.";
    case 9003: return "DNS name does not exist.";
    case 9004: return "DNS request not supported by name server.";
    case 9005: return "DNS request refused.";
    case kErrorNoRecords: return "No records found for given DNS query.";
    case kErrorBadPacket: return "Bad DNS packet.";
    case kErrorTimeout: return "This operation returned because the timeout period expired.";
    default: return nullptr;
  }
}

struct TransportSeam {
  std::mutex lock;
  DnsTransport transport;
};

TransportSeam &transportSeam() {
  static TransportSeam seam;
  return seam;
}

// The query message: header with recursion desired, one question of class IN.
bool buildQuery(const std::string &domain, int type, uint16_t id, std::vector<uint8_t> &out) {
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

// Sends the query over UDP, then over TCP when the answer was cut. 0 with
// the answer, or an error number.
uint32_t exchange(uint32_t server, const std::vector<uint8_t> &query, uint16_t id, std::vector<uint8_t> &reply) {
  DnsTransport transport;
  {
    std::lock_guard<std::mutex> guard(transportSeam().lock);
    transport = transportSeam().transport;
  }
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return static_cast<uint32_t>(socketErrorOf(errno));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = server;
  to.sin_port = htons(transport.port);
  uint32_t result = kErrorTimeout;
  bool truncated = false;
  if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
    result = static_cast<uint32_t>(socketErrorOf(errno));
  } else {
    for (int attempt = 0; attempt < std::max(transport.attempts, 1) && result == kErrorTimeout; ++attempt) {
      if (::send(fd, query.data(), query.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(query.size())) {
        result = static_cast<uint32_t>(socketErrorOf(errno));
        break;
      }
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(transport.timeoutSeconds);
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        reply.assign(65536, 0);
        const ssize_t n = ::recv(fd, reply.data(), reply.size(), MSG_DONTWAIT);
        if (n < 0) {
          if (errno == EAGAIN || errno == EINTR) continue;
          // An ICMP "port unreachable" ends this try like silence would.
          if (errno == ECONNREFUSED) continue;
          result = static_cast<uint32_t>(socketErrorOf(errno));
          break;
        }
        reply.resize(static_cast<size_t>(n));
        if (!answers(reply, id)) continue;
        truncated = (reply[2] & 0x02) != 0;
        result = 0;
        break;
      }
    }
  }
  ::close(fd);
  if (result != 0 || !truncated) return result;

  // The answer was cut: ask again over TCP (two-byte length before each message).
  TcpStream stream;
  int error = 0;
  const int64_t waitMs = static_cast<int64_t>(transport.timeoutSeconds) * 1000;
  if (stream.connect(server, transport.port, static_cast<int>(waitMs), error) != TcpStream::Connect::Connected)
    return error == ETIMEDOUT ? kErrorTimeout : static_cast<uint32_t>(socketErrorOf(error));
  std::string framed = {static_cast<char>(query.size() >> 8), static_cast<char>(query.size())};
  framed.append(reinterpret_cast<const char *>(query.data()), query.size());
  if (stream.send(framed, waitMs, error) != framed.size()) return kErrorTimeout;
  std::string received;
  char buffer[4096];
  for (;;) {
    if (received.size() >= 2) {
      const size_t size = static_cast<uint8_t>(received[0]) << 8 | static_cast<uint8_t>(received[1]);
      if (received.size() >= size + 2) {
        reply.assign(received.begin() + 2, received.begin() + 2 + static_cast<long>(size));
        return answers(reply, id) ? 0 : kErrorBadPacket;
      }
    }
    const long n = stream.receiveSome(buffer, sizeof buffer, waitMs, error);
    if (n < 0) return kErrorTimeout;
    if (n == 0) return kErrorBadPacket;
    received.append(buffer, static_cast<size_t>(n));
  }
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

const char *typeName(int number) {
  for (const RecordType &t : kRecordTypes)
    if (t.number == number) return t.name;
  return "";
}

}  // namespace

uint32_t formatDnsAnswer(const uint8_t *message, size_t size, std::string &details) {
  details.clear();
  ns_msg parsed;
  if (size > 65535 || ns_initparse(message, static_cast<int>(size), &parsed) != 0) return kErrorBadPacket;
  if (int rcode = ns_msg_getflag(parsed, ns_f_rcode)) return 9000 + static_cast<uint32_t>(rcode);
  const int count = ns_msg_count(parsed, ns_s_an);
  if (count == 0) return kErrorNoRecords;
  std::string text;
  for (int i = 0; i < count; ++i) {
    ns_rr rr;
    if (ns_parserr(&parsed, ns_s_an, i, &rr) != 0) return kErrorBadPacket;
    std::string owner = ns_rr_name(rr);
    if (owner.empty()) owner = ".";
    text += std::string(typeName(ns_rr_type(rr))) + ": " + dataText(parsed, rr) + " (" + owner + "); ";
  }
  details = std::move(text);
  return 0;
}

namespace {

constexpr Member kDnsMembers[] = {{"DoResolve", 1, 5}};

class Dns : public AutomationObject {
 public:
  Dns() : AutomationObject(kDnsMembers) {}

 protected:
  // DoResolve(PreInDomain, PreInType, PreInServer, [out] outQueryDetails, [out] outError).
  HResult call(DispId, InvokeKind, std::span<Variant> args, Variant &retval) override {
    auto domain = textOf(args[0]);
    auto type = textOf(args[1]);
    auto serverName = textOf(args[2]);
    if (!domain || !type || !serverName) return com::kDispETypeMismatch;
    if (domain->size() > kMaxNameLength || type->size() > 32 || serverName->size() > kMaxNameLength)
      return com::kSFalse;
    args[3] = text("");
    args[4] = text("");
    auto server = platform::net::resolveIPv4(serverName->empty() ? platform::net::hostName() : *serverName);
    if (!server) {
      retval = i4(1);
      return com::kSOk;
    }
    int number = 0;
    for (const RecordType &t : kRecordTypes)
      if (strcasecmp(t.name, type->c_str()) == 0) number = t.number;
    if (number == 0) {
      retval = i4(2);
      return com::kSOk;
    }
    std::string details;
    const uint32_t error = resolve(*domain, number, *server, details);
    if (error == 0) {
      args[3] = text(details);
    } else if (const char *message = queryErrorText(error)) {
      args[4] = text(std::string("Error: ") + message);
    } else if (auto socketText = socketErrorText(static_cast<int32_t>(error))) {
      args[4] = text("Error: " + *socketText);
    } else {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "Error: 0x%x", error);
      args[4] = text(buffer);
    }
    retval = i4(0);
    return com::kSOk;
  }

 private:
  static uint32_t resolve(const std::string &domain, int type, uint32_t server, std::string &details) {
    static thread_local std::mt19937 random{std::random_device{}()};
    const auto id = static_cast<uint16_t>(random());
    std::vector<uint8_t> query, reply;
    if (!buildQuery(domain, type, id, query)) return 123;  // ERROR_INVALID_NAME
    if (uint32_t error = exchange(server, query, id, reply)) return error;
    return formatDnsAnswer(reply.data(), reply.size(), details);
  }

  LiveObject live_;
};

}  // namespace

void setDnsTransport(const DnsTransport &transport) {
  std::lock_guard<std::mutex> guard(transportSeam().lock);
  transportSeam().transport = transport;
}

std::shared_ptr<com::Dispatch> createDns() { return std::make_shared<Dns>(); }

}  // namespace quorvix
