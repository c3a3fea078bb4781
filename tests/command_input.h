// The command input of the small test programs that tests drive over their
// standard input: one command a line.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <istream>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/pipes.h"

namespace kttest {

// Hands every line of standard input (without its line feed) to `command`
// until the input ends, `*stop` is set (by a signal handler; null: never), or
// 120 s in all have passed without input.
inline void ReadCommands(const std::function<void(const std::string &)> &command,
                         const volatile sig_atomic_t *stop = nullptr) {
  std::string pending;
  for (int waited = 0; (stop == nullptr || !*stop) && waited < 120000;) {
    struct pollfd p{0, POLLIN, 0};
    int r = poll(&p, 1, 100);
    if (r == 0) {
      waited += 100;
      continue;
    }
    if (r < 0) continue;  // a signal: the loop test decides
    char buf[512];
    ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      command(line);
    }
  }
}

// The server pipe request of the words "C [A [B]]" that follow in `in`: code
// C with no, one or two fields.
inline std::vector<uint8_t> RequestOfWords(std::istream &in) {
  long v[3] = {0, 0, 0};
  int count = 0;
  while (count < 3 && in >> v[count]) ++count;
  const uint8_t code = static_cast<uint8_t>(v[0]);
  return count <= 1   ? ktcore::buildRequest(code)
         : count == 2 ? ktcore::buildRequest(code, static_cast<int32_t>(v[1]))
                      : ktcore::buildRequest(code, static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]));
}

}  // namespace kttest
