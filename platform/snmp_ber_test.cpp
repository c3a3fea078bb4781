// The polling GET's own bytes: the request against BER written out by hand,
// the answer's values read as the manager library reads them, and a session
// that sends its built request to a stand-in agent on loopback which answers
// with strangers' packets, stale ids and garbage before the real answer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/snmp.h"
#include "platform/snmp_ber.h"

namespace snmp = platform::snmp;
namespace ber = platform::snmp::ber;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes encodeNames(const std::vector<std::vector<unsigned long>> &names) {
  std::vector<unsigned long> parts;
  std::vector<size_t> lengths;
  for (const auto &n : names) {
    parts.insert(parts.end(), n.begin(), n.end());
    lengths.push_back(n.size());
  }
  Bytes out;
  EXPECT_TRUE(ber::encodeNullBindings(parts, lengths, out));
  return out;
}

const std::vector<unsigned long> kSysUpTime = {1, 3, 6, 1, 2, 1, 1, 3, 0};

TEST(SnmpBer, GetRequestsAreTheBytesOfTheStandardEncoding) {
  // SNMPv1 GET of sysUpTime.0, community "public", request id 1.
  Bytes out;
  ber::encodeGet(0, "public", 1, encodeNames({kSysUpTime}), out);
  const Bytes sysUpTime = {0x30, 0x26, 0x02, 0x01, 0x00, 0x04, 0x06, 'p',  'u',  'b',  'l',  'i',  'c',  0xA0,
                           0x19, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0E, 0x30, 0x0C,
                           0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x03, 0x00, 0x05, 0x00};
  EXPECT_EQ(out, sysUpTime);

  // SNMPv2c, an id whose top bit needs a leading zero, sub-identifiers of
  // two bytes (2021) and a first pair past 2.39 (2.999 is 1079).
  ber::encodeGet(1, "pw", 0x80, encodeNames({{1, 3, 6, 1, 4, 1, 2021, 10, 1, 5, 1}, {2, 999, 3}}), out);
  const Bytes v2 = {0x30, 0x2F, 0x02, 0x01, 0x01, 0x04, 0x02, 'p',  'w',  0xA0, 0x26, 0x02, 0x02, 0x00,
                    0x80, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x1A, 0x30, 0x0F, 0x06, 0x0B, 0x2B,
                    0x06, 0x01, 0x04, 0x01, 0x8F, 0x65, 0x0A, 0x01, 0x05, 0x01, 0x05, 0x00, 0x30, 0x07,
                    0x06, 0x03, 0x88, 0x37, 0x03, 0x05, 0x00};
  EXPECT_EQ(out, v2);

  // Twelve variables (168 bytes of list) take the long form of a length.
  const Bytes twelve = encodeNames(std::vector<std::vector<unsigned long>>(12, kSysUpTime));
  ASSERT_EQ(twelve.size(), 3u + 168u);
  EXPECT_EQ((Bytes{twelve[0], twelve[1], twelve[2]}), (Bytes{0x30, 0x81, 0xA8}));

  // Names with no BER form are refused, nothing kept.
  for (const std::vector<unsigned long> &bad : std::vector<std::vector<unsigned long>>{
           {1}, {3, 1}, {1, 40}, {1, 3, 0x100000000ul}}) {
    Bytes refused = {1, 2, 3};
    std::vector<size_t> lengths = {bad.size()};
    EXPECT_FALSE(ber::encodeNullBindings(bad, lengths, refused)) << bad.size();
    EXPECT_TRUE(refused.empty());
  }
}

// A TLV with a short or long length as BER writes it.
Bytes tlv(uint8_t tag, const Bytes &contents) {
  Bytes out = {tag};
  if (contents.size() < 0x80) {
    out.push_back(static_cast<uint8_t>(contents.size()));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<uint8_t>(contents.size() >> 8));
    out.push_back(static_cast<uint8_t>(contents.size()));
  }
  out.insert(out.end(), contents.begin(), contents.end());
  return out;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// A GetResponse (version, PDU tag and id as given) whose variables are
// sysUpTime.0 with the value TLVs given.
Bytes response(int version, uint8_t pduTag, Bytes id, Bytes status, const std::vector<Bytes> &values) {
  Bytes list;
  const Bytes name = {0x06, 0x08, 0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x03, 0x00};
  for (const Bytes &v : values) list = cat({list, tlv(0x30, cat({name, v}))});
  return tlv(0x30, cat({{0x02, 0x01, static_cast<uint8_t>(version)},
                        tlv(0x04, {'p', 'u', 'b'}),
                        tlv(pduTag, cat({tlv(0x02, id), tlv(0x02, status), {0x02, 0x01, 0x00}, tlv(0x30, list)}))}));
}

TEST(SnmpBer, AnswersAreReadAsTheManagerLibraryReadsThem) {
  struct Case {
    const char *what;
    Bytes value;
    snmp::ValueType type;
    int64_t integer;
    uint64_t unsigned64;
  };
  using T = snmp::ValueType;
  const std::vector<Case> cases = {
      {"INTEGER -5", {0x02, 0x01, 0xFB}, T::Integer, -5, 0},
      {"INTEGER 128 with its leading zero", {0x02, 0x02, 0x00, 0x80}, T::Integer, 128, 0},
      {"INTEGER above 32 bits keeps its low 32", {0x02, 0x05, 0x01, 0x00, 0x00, 0x00, 0x05}, T::Integer, 5, 0},
      {"INTEGER 2^31 wraps", {0x02, 0x05, 0x00, 0x80, 0x00, 0x00, 0x00}, T::Integer, INT32_MIN, 0},
      {"INTEGER below 32 bits is the negated low 32",
       {0x02, 0x05, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF}, T::Integer, 1, 0},
      {"Counter32 with top bit, no sign", {0x41, 0x01, 0x80}, T::Counter32, 0, 128},
      {"Gauge32 4294967295", {0x42, 0x05, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, T::Gauge32, 0, 4294967295u},
      {"TimeTicks of 9 bytes keeps the low 32",
       {0x43, 0x09, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, T::TimeTicks, 0, 0x05060708u},
      {"Counter64 of 9 bytes", {0x46, 0x09, 0x00, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}, T::Counter64, 0,
       0xFF01020304050607ull},
      {"Counter64 empty is 0", {0x46, 0x00}, T::Counter64, 0, 0},
      {"OCTET STRING: its type only", {0x04, 0x03, 'a', 'b', 'c'}, T::OctetString, 0, 0},
      {"noSuchInstance", {0x81, 0x00}, T::NoSuchInstance, 0, 0},
  };
  for (const Case &c : cases) {
    snmp::GetResult r;
    r.error = 99;
    ASSERT_EQ(ber::parseGetResponse(response(1, 0xA2, {0x12, 0x34}, {0x00}, {c.value, {0x05, 0x00}}), 1, 0x1234, r),
              ber::Answer::Ours)
        << c.what;
    EXPECT_EQ(r.error, 0u) << c.what;
    ASSERT_EQ(r.bindings.size(), 2u) << c.what;
    EXPECT_EQ(r.bindings[0].type, c.type) << c.what;
    EXPECT_EQ(r.bindings[0].integer, c.integer) << c.what;
    EXPECT_EQ(r.bindings[0].unsigned64, c.unsigned64) << c.what;
    EXPECT_TRUE(r.bindings[0].name.empty() && r.bindings[0].bytes.empty()) << c.what;
    EXPECT_EQ(r.bindings[1].type, T::Null) << c.what;
  }

  // Values the library refuses make the whole answer one it drops.
  for (const Bytes &bad : std::vector<Bytes>{{0x02, 0x00},
                                             {0x02, 0x09, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                                             {0x41, 0x00},
                                             {0x41, 0x09, 0x01, 0, 0, 0, 0, 0, 0, 0, 1},
                                             {0x4F, 0x01, 0x00}}) {
    snmp::GetResult r;
    EXPECT_EQ(ber::parseGetResponse(response(1, 0xA2, {0x01}, {0x00}, {bad}), 1, 1, r), ber::Answer::Malformed)
        << int(bad[0]) << " " << bad.size();
  }
  // Cut short anywhere, or an indefinite length: dropped.
  const Bytes good = response(0, 0xA2, {0x01}, {0x00}, {{0x41, 0x01, 0x07}});
  for (size_t n = 0; n < good.size(); ++n) {
    snmp::GetResult r;
    EXPECT_EQ(ber::parseGetResponse(Bytes(good.begin(), good.begin() + long(n)), 0, 1, r), ber::Answer::Malformed)
        << n;
  }
  Bytes indefinite = good;
  indefinite[1] = 0x80;
  snmp::GetResult r;
  EXPECT_EQ(ber::parseGetResponse(indefinite, 0, 1, r), ber::Answer::Malformed);

  // Another id, version or PDU: someone else's.
  EXPECT_EQ(ber::parseGetResponse(good, 0, 2, r), ber::Answer::NotOurs);
  EXPECT_EQ(ber::parseGetResponse(good, 1, 1, r), ber::Answer::NotOurs);
  EXPECT_EQ(ber::parseGetResponse(response(0, 0xA0, {0x01}, {0x00}, {{0x41, 0x01, 0x07}}), 0, 1, r),
            ber::Answer::NotOurs);
  EXPECT_TRUE(r.bindings.empty());

  // An error status: the status and index, no bindings.
  ASSERT_EQ(ber::parseGetResponse(response(0, 0xA2, {0x01}, {0x02}, {{0x05, 0x00}}), 0, 1, r), ber::Answer::Ours);
  EXPECT_EQ(r.errorStatus, snmp::kStatusNoSuchName);
  EXPECT_TRUE(r.bindings.empty());
}

// A UDP socket on 127.0.0.1 standing in for an agent.
struct StandIn {
  int sock = -1;
  uint16_t port = 0;
  StandIn() {
    sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(sock, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(sock, reinterpret_cast<sockaddr *>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~StandIn() { ::close(sock); }
  // The next request (waits up to `ms`), and where it came from.
  bool receive(Bytes &request, sockaddr_in &from, int ms) {
    pollfd p{sock, POLLIN, 0};
    if (::poll(&p, 1, ms) != 1) return false;
    request.resize(65536);
    socklen_t n = sizeof from;
    ssize_t got = ::recvfrom(sock, request.data(), request.size(), 0, reinterpret_cast<sockaddr *>(&from), &n);
    if (got < 0) return false;
    request.resize(size_t(got));
    return true;
  }
  void send(int from, const Bytes &packet, const sockaddr_in &to) {
    ::sendto(from, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
  }
};

TEST(SnmpBer, APollingSessionTakesOnlyItsAnswerAndTimesOutAfterItsRetries) {
  StandIn agent;
  uint32_t error = 1;
  snmp::Session s = snmp::Session::open("127.0.0.1:" + std::to_string(agent.port), "public", 2000, 1, error,
                                        nullptr, snmp::Version::V1);
  ASSERT_TRUE(s.valid());
  snmp::GetRequest request;
  ASSERT_TRUE(request.build({snmp::Oid(kSysUpTime.begin(), kSysUpTime.end())}));

  std::atomic<bool> answered{false};
  std::thread serve([&] {
    Bytes req;
    sockaddr_in from{};
    if (!agent.receive(req, from, 10000)) return;
    // The request as sent: v1, "public", GetRequest, an id, then status
    // and index 0 and sysUpTime.0 with NULL.
    const Bytes head = {0x02, 0x01, 0x00, 0x04, 0x06, 'p', 'u', 'b', 'l', 'i', 'c', 0xA0};
    const Bytes tail = {0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x0E, 0x30, 0x0C, 0x06, 0x08,
                        0x2B, 0x06, 0x01, 0x02, 0x01, 0x01, 0x03, 0x00, 0x05, 0x00};
    if (req.size() < 17 || req[0] != 0x30 || req[1] != req.size() - 2 || !std::equal(head.begin(), head.end(), req.begin() + 2) ||
        req[15] != 0x02)
      return;
    const size_t idLength = req[16];
    if (req.size() != 17 + idLength + tail.size() || !std::equal(tail.begin(), tail.end(), req.begin() + 17 + long(idLength)))
      return;
    const Bytes id(req.begin() + 17, req.begin() + 17 + long(idLength));
    int stranger = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // From another port: not the agent.
    agent.send(stranger, response(0, 0xA2, id, {0x00}, {{0x43, 0x01, 0x01}}), from);
    // A stale id, a PDU that is no answer, garbage, then the answer.
    Bytes stale = id;
    stale.back() ^= 0x01;
    agent.send(agent.sock, response(0, 0xA2, stale, {0x00}, {{0x43, 0x01, 0x02}}), from);
    agent.send(agent.sock, response(0, 0xA0, id, {0x00}, {{0x43, 0x01, 0x03}}), from);
    agent.send(agent.sock, {0x30, 0x03, 0x02, 0x01}, from);
    agent.send(agent.sock, response(0, 0xA2, id, {0x00}, {{0x43, 0x02, 0x01, 0x2C}}), from);
    ::close(stranger);
    answered = true;
  });
  snmp::GetResult r;
  s.getValues(request, r);
  serve.join();
  ASSERT_TRUE(answered);
  ASSERT_EQ(r.error, 0u);
  ASSERT_EQ(r.bindings.size(), 1u);
  EXPECT_EQ(r.bindings[0].type, snmp::ValueType::TimeTicks);
  EXPECT_EQ(r.bindings[0].unsigned64, 300u);

  // A silent agent: the request once and once more (one retry), the same
  // bytes both times, then the time-out.
  snmp::Session quick = snmp::Session::open("127.0.0.1:" + std::to_string(agent.port), "public", 300, 1, error);
  ASSERT_TRUE(quick.valid());
  quick.getValues(request, r);
  EXPECT_EQ(r.error, snmp::kErrorTimeout);
  EXPECT_TRUE(r.bindings.empty());
  Bytes first, second, third;
  sockaddr_in from{};
  ASSERT_TRUE(agent.receive(first, from, 1000));
  ASSERT_TRUE(agent.receive(second, from, 1000));
  EXPECT_EQ(first, second);
  EXPECT_FALSE(agent.receive(third, from, 0));
  // The next request carries another id.
  std::thread late([&] { agent.receive(third, from, 5000); });
  quick.getValues(request, r);
  late.join();
  EXPECT_NE(third, first);
}

// Round after round, a polling session holds no more memory than after its
// first rounds: nothing of a request or its answer is left behind.
TEST(SnmpBer, APollingSessionHoldsNoMoreMemoryRoundAfterRound) {
  StandIn agent;
  uint32_t error = 1;
  snmp::Session s = snmp::Session::open("127.0.0.1:" + std::to_string(agent.port), "public", 5000, 1, error);
  ASSERT_TRUE(s.valid());
  snmp::GetRequest request;
  ASSERT_TRUE(request.build({snmp::Oid(kSysUpTime.begin(), kSysUpTime.end())}));
  constexpr int kWarmUp = 100, kRounds = 5000;
  std::thread serve([&] {
    Bytes req;
    sockaddr_in from{};
    for (int i = 0; i < kWarmUp + kRounds; ++i) {
      if (!agent.receive(req, from, 10000) || req.size() < 17) return;
      // The id sits after the version, "public" and the PDU's tag and length.
      const Bytes id(req.begin() + 17, req.begin() + 17 + long(req[16]));
      agent.send(agent.sock, response(0, 0xA2, id, {0x00}, {{0x43, 0x01, 0x07}}), from);
    }
  });
  snmp::GetResult r;
  for (int i = 0; i < kWarmUp; ++i) s.getValues(request, r);
  const size_t before = mallinfo2().uordblks;
  int answered = 0;
  for (int i = 0; i < kRounds; ++i) {
    s.getValues(request, r);
    if (r.error == 0 && r.bindings.size() == 1 && r.bindings[0].unsigned64 == 7) ++answered;
  }
  const size_t after = mallinfo2().uordblks;
  serve.join();
  EXPECT_EQ(answered, kRounds);
  // A block of a few hundred bytes kept each round would be a megabyte and more.
  EXPECT_LT(after, before + 256 * 1024) << (after - before) / kRounds << " bytes a round";
}

}  // namespace
