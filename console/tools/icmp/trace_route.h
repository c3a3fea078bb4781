// Hop-by-hop route tracing on the echo engine: echoes with a rising TTL
// until the target answers, several probes per hop, one record per hop, and
// hooks a subclass may override to watch or stop the trace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools::icmp {

// One probe's answer: error (0 none), replying address (network byte order)
// and round trip in ms.
struct TraceProbeReply {
  uint32_t Error = 0;
  uint32_t Address = 0;
  uint32_t RoundTripTime = 0;
};

// One hop: error (0 none, else a system or IP status code), replying address
// (network byte order), minimum, average and maximum round trip in ms.
struct CHostTraceMultiReply {
  uint32_t Error = 0;
  uint32_t Address = 0;
  uint32_t Min = 0;
  uint32_t Avg = 0;
  uint32_t Max = 0;
};

class CTraceRoute {
 public:
  virtual ~CTraceRoute() = default;

  // Traces the route to `host`, appending one record per hop to `hops`.
  // `hopLimit` is on entry the highest TTL to try (1 to 254) and on return
  // one more than the last TTL tried: a target reached at hop n gives n + 1.
  // True when the loop ran to its end, whether or not the target answered.
  // False when the host does not resolve (the resolver's error), when a hook
  // stops the trace (1223, the hops so far stay in `hops`), or when the hop
  // limit is outside 1 to 254 or `probesPerHop` is 0 (87, nothing sent).
  bool Trace(const std::string &host, std::vector<CHostTraceMultiReply> &hops, uint8_t &hopLimit,
             uint32_t timeoutMs, uint32_t probesPerHop);

  // After each answered probe, with its number counted from 1. False stops
  // the trace.
  virtual bool OnProbeReply(uint32_t probe, const TraceProbeReply &reply);
  // After each hop with its TTL and record. False stops the trace.
  virtual bool OnHopResult(uint8_t ttl, const CHostTraceMultiReply &hop);
  // Sends one probe of `size` bytes (TOS 0, fragmentation allowed). True
  // when the target replied or a router said the TTL expired: `reply` gets
  // the answer's address and time (its error is left alone). Any other
  // answer (unreachable, ...) is a failure with its status as the last error;
  // no answer is a failure with 11010. A failure leaves `reply` alone.
  virtual bool Probe(const std::string &target, TraceProbeReply &reply, uint8_t ttl, uint32_t timeoutMs,
                     uint32_t size);
};

}  // namespace tools::icmp
