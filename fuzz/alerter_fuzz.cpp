// libFuzzer target of the alerter protocol as a peer sends it: the first
// byte chooses what reads the rest. 0: the lines of a logged-on connection,
// cut into receives of the sizes the next bytes give, gathered and read as
// the server and the tray alerter read them; 1: framed log-on tokens as
// both ends read them, from a socket pair.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "alerter/alerter_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  data += 1;
  size -= 1;
  if (mode % 2 == 0) {
    alerter::LineGatherer lines;
    size_t at = 0;
    while (at < size) {
      const size_t piece = std::min<size_t>(size - at, 1 + data[at] % 64);
      const bool more = lines.feed(std::span<const uint8_t>(data + at, piece), [](std::string_view line, size_t) {
        int state = 0;
        if (alerter::startsWithNoCase(line, alerter::kStatePrefix)) alerter::parseStateLine(line, state);
        (void)alerter::startsWithNoCase(line, alerter::kGetState);
      });
      if (!more) break;
      at += piece;
    }
    return 0;
  }
  if (size > 65536) return 0;  // more than a socket pair holds unread
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 0;
  // Small inputs fit the socket buffer: written whole, then the end of stream.
  alerter::SendBytes(sv[0], data, size);
  close(sv[0]);
  std::vector<uint8_t> token;
  while (alerter::ReceiveToken(sv[1], token, alerter::kClientTokenSize)) {
  }
  close(sv[1]);
  return 0;
}
