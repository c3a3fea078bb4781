// "Quorvix.ping": one ICMP echo request with the script's options
// (platform/net's ICMP echo).
#include <vector>

#include "platform/net.h"
#include "testobjects/automation.h"
#include "testobjects/objects.h"

namespace quorvix {

namespace {

namespace net = platform::net;

constexpr Member kPingMembers[] = {{"DoPing", 1, 9}};

class Ping : public AutomationObject {
 public:
  Ping() : AutomationObject(kPingMembers) {}

 protected:
  // DoPing(inHost, inTTL, inTimeOut, inDataSize, inTOS, inDontFragment,
  //        [out] outRTT, [out] outReplyAddress, [out] outEchoReplyStatus).
  HResult call(DispId, InvokeKind, std::span<Variant> args, Variant &retval) override {
    auto host = textOf(args[0]);
    if (!host) return com::kDispETypeMismatch;
    std::optional<int32_t> numbers[5];
    for (int i = 0; i < 5; ++i) {
      numbers[i] = int32Of(args[static_cast<size_t>(i) + 1]);
      if (!numbers[i]) return com::kDispETypeMismatch;
    }
    if (host->size() > kMaxNameLength) return com::kSFalse;
    const int32_t ttl = *numbers[0], timeout = *numbers[1], size = *numbers[2], tos = *numbers[3];
    const bool dontFragment = *numbers[4] != 0;

    auto answer = [&](int32_t result, int32_t rtt, std::string address, int32_t status) {
      args[6] = i4(rtt);
      args[7] = text(std::move(address));
      args[8] = i4(status);
      retval = i4(result);
      return com::kSOk;
    };
    auto address = net::resolveIPv4(*host);
    if (!address) return answer(2, -1, "", 1);
    // Data that no IPv4 datagram can carry is not sent: no reply.
    if (size < 0 || static_cast<size_t>(size) > net::kMaxEchoData) return answer(0, -1, "0.0.0.0", 1);
    const std::vector<uint8_t> data(static_cast<size_t>(size), 'E');
    net::EchoOptions options;
    options.ttl = static_cast<uint8_t>(ttl);
    options.tos = static_cast<uint8_t>(tos);
    options.dontFragment = dontFragment;
    options.timeoutMs = static_cast<uint32_t>(std::max(timeout, 0));
    net::EchoReply reply;
    switch (net::echoIPv4(*address, data, options, reply)) {
      case net::EchoOutcome::Replied:
        return answer(0, static_cast<int32_t>(reply.rttMs), net::dottedQuad(reply.from), 0);
      case net::EchoOutcome::IcmpError:
      case net::EchoOutcome::NoReply:
        return answer(0, -1, "0.0.0.0", 1);
      case net::EchoOutcome::NoSocket:
        break;
    }
    return answer(3, -1, "", 1);
  }

 private:
  LiveObject live_;
};

}  // namespace

std::shared_ptr<com::Dispatch> createPing() { return std::make_shared<Ping>(); }

}  // namespace quorvix
