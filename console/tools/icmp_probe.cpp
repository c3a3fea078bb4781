// icmp_probe: the network tools' echo engine and route tracing in a process
// of their own, for icmp_helper_test.cpp, which starts it as another user.
// Pings and traces 127.0.0.1 as the tools do, says what came back, one line
// each, then waits for its standard input to end:
//   "loaded 1", or "loaded 0 <IcmpUnavailableText>" (and nothing more)
//   "ping <1|0> <last error> <round trip ms> <address>"
//   "trace <1|0> <hops> <last hop's address> <hop limit after>"
//   "waiting"
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "console/tools/icmp/icmp_engine.h"
#include "console/tools/icmp/trace_route.h"
#include "platform/net.h"

int main() {
  namespace icmp = tools::icmp;
  if (!icmp::IcmpLoaded()) {
    std::printf("loaded 0 %s\n", icmp::IcmpUnavailableText().c_str());
    return 0;
  }
  std::printf("loaded 1\n");
  icmp::IcmpPingResult ping;
  const bool pinged = icmp::CIcmpPing().Ping("127.0.0.1", ping, 64, 5000, 32, 0, false);
  std::printf("ping %d %u %u %s\n", pinged ? 1 : 0, pinged ? 0 : icmp::LastError(), ping.RoundTripTime,
              platform::net::dottedQuad(ping.Address).c_str());
  icmp::CTraceRoute trace;
  std::vector<icmp::CHostTraceMultiReply> hops;
  uint8_t limit = 30;
  const bool traced = trace.Trace("127.0.0.1", hops, limit, 5000, 3);
  std::printf("trace %d %zu %s %d\n", traced ? 1 : 0, hops.size(),
              hops.empty() ? "-" : platform::net::dottedQuad(hops.back().Address).c_str(), limit);
  std::printf("waiting\n");
  std::fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  return 0;
}
