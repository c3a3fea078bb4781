// Fuzz entry of what the remote agent reads from a server: replies (lines
// ending in LF NUL, texts up to their NUL), downloads up to their end mark
// and NUL-separated commands, over real socket pairs.
//
// Input: byte 0 chooses, bit by bit, whether each read on the data
// connection is a reply (0) or a download (1); bytes 1-2 (little-endian)
// are how many of the remaining bytes go to the data connection, the rest
// go to the command connection.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "remote/agent_connection.h"

namespace {

// Writes all of `bytes` and ends the stream. The input is at most a
// socket's buffer, so nothing waits for the reader.
void feed(int fd, const uint8_t *bytes, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, bytes, n);
    if (w <= 0) break;
    bytes += w;
    n -= static_cast<size_t>(w);
  }
  shutdown(fd, SHUT_WR);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3 || size > 60000) return 0;
  const uint8_t kinds = data[0];
  size_t toData = data[1] | static_cast<size_t>(data[2]) << 8;
  data += 3;
  size -= 3;
  if (toData > size) toData = size;
  int d[2], c[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, d) != 0) return 0;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, c) != 0) {
    close(d[0]);
    close(d[1]);
    return 0;
  }
  remote::AgentConnection conn;
  conn.adopt(d[0], c[0]);
  feed(d[1], data, toData);
  feed(c[1], data + toData, size - toData);
  for (int i = 0; i < 64 && !conn.peerClosed(); ++i) {
    std::string text;
    bool marked = false;
    int r = (kinds >> (i % 8)) & 1 ? conn.receiveDownload(text, marked) : conn.receiveLine(text);
    if (r != 0) break;
  }
  std::vector<std::string> commands;
  conn.readCommands(commands);
  close(d[1]);
  close(c[1]);
  return 0;
}
