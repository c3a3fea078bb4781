// Writes arbitrary bytes on a pipe as a peer would, below the pipe's own
// framing: connects to the pipe's socket, takes the server's status word,
// writes the bytes (length words included, or not), ends its side and waits
// until the server has read everything and closed the connection.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/pipe.h"

namespace ktfuzz {

// `pipeName` gives the name to connect to, asked again before each try (a
// single-instance server listens under a new name after each connection).
// False when the pipe could not be reached within about two seconds (no
// server waits under that name).
inline bool SendRawToPipe(const std::function<std::string()> &pipeName, const uint8_t *data, size_t size) {
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 2000; ++tries) {
    std::string path;
    if (platform::pipe::socketPath(pipeName(), &path) != platform::pipe::Error::None) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
      uint8_t status[4];
      size_t got = 0;
      while (got < 4) {
        ssize_t n = read(fd, status + got, 4 - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      if (got == 4) break;  // taken; a dropped queued connection tries again
    }
    close(fd);
    fd = -1;
    usleep(1000);
  }
  if (fd < 0) return false;
  while (size > 0) {
    ssize_t w = send(fd, data, size, MSG_NOSIGNAL);
    if (w <= 0) break;  // the server ended the connection early
    data += w;
    size -= static_cast<size_t>(w);
  }
  shutdown(fd, SHUT_WR);
  // The server's side ends once it has read and handled the bytes. A server
  // that never ends it hangs: libFuzzer's time-out reports that input.
  char sink[256];
  while (read(fd, sink, sizeof sink) > 0) {
  }
  close(fd);
  return true;
}

}  // namespace ktfuzz
