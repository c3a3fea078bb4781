#include "console/tools/icmp/trace_route.h"

#include "console/tools/icmp/icmp_engine.h"
#include "platform/net.h"

namespace tools::icmp {

bool CTraceRoute::OnProbeReply(uint32_t, const TraceProbeReply &) { return true; }
bool CTraceRoute::OnHopResult(uint8_t, const CHostTraceMultiReply &) { return true; }

bool CTraceRoute::Probe(const std::string &target, TraceProbeReply &reply, uint8_t ttl, uint32_t timeoutMs,
                        uint32_t size) {
  EchoResult answer;
  if (!CIcmpPing().Echo(target, answer, ttl, timeoutMs, size, 0, false)) return false;
  if (answer.Status != kIpSuccess && answer.Status != kIpTtlExpiredTransit) return SetLastError(answer.Status), false;
  reply.Address = answer.Address;
  reply.RoundTripTime = answer.RoundTripTime;
  return true;
}

bool CTraceRoute::Trace(const std::string &host, std::vector<CHostTraceMultiReply> &hops, uint8_t &hopLimit,
                        uint32_t timeoutMs, uint32_t probesPerHop) {
  // A limit of 255 would wrap the 8-bit TTL and 0 probes would divide by 0.
  if (hopLimit < 1 || hopLimit > 254 || probesPerHop == 0) return SetLastError(kErrorInvalidParameter), false;
  // The name is resolved once; the probes go to its first address.
  uint32_t targetAddress = 0;
  if (!ResolveHost(host, targetAddress)) return false;
  const std::string target = platform::net::dottedQuad(targetAddress);

  bool reached = false;
  uint8_t ttl = 1;
  for (; ttl <= hopLimit && !reached; ++ttl) {
    CHostTraceMultiReply hop;
    hop.Min = 0xFFFFFFFF;
    TraceProbeReply reply;
    uint32_t sum = 0;
    for (uint32_t probe = 1; probe <= probesPerHop; ++probe) {
      if (!Probe(target, reply, ttl, timeoutMs, 32)) {
        hop.Error = LastError();
        break;
      }
      if (reply.Error != 0) {
        hop.Error = reply.Error;
        break;
      }
      sum += reply.RoundTripTime;
      if (reply.RoundTripTime < hop.Min) hop.Min = reply.RoundTripTime;
      if (reply.RoundTripTime > hop.Max) hop.Max = reply.RoundTripTime;
      if (!OnProbeReply(probe, reply)) return SetLastError(kErrorCancelled), false;
    }
    hop.Address = reply.Address;
    if (hop.Error == 0) {
      hop.Avg = sum / probesPerHop;
    } else {
      hop.Min = hop.Avg = hop.Max = 0;
    }
    if (!OnHopResult(ttl, hop)) return SetLastError(kErrorCancelled), false;
    hops.push_back(hop);
    if (hop.Address == targetAddress) reached = true;
  }
  hopLimit = ttl;
  return true;
}

}  // namespace tools::icmp
