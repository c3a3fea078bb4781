// A test's view of the echo requests that reach this host (loopback
// included), as any raw ICMP socket sees them (root or CAP_NET_RAW).
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace tools::icmp {

class RequestSniffer {
 public:
  RequestSniffer() {
    fd_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    // Room for what other tests send meanwhile (root may pass the limit).
    const int size = 8 << 20;
    if (setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  ~RequestSniffer() {
    if (fd_ >= 0) close(fd_);
  }
  struct Request {
    uint8_t Tos = 0, Ttl = 0;
    bool DontFragment = false;
    std::vector<uint8_t> Data;
  };
  // The first echo request whose data size is `size`.
  bool next(size_t size, Request &out) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<uint8_t> b(70000);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      // wait-ok: the console's window and tool threads, never an aquirer's
      if (poll(&p, 1, 200) <= 0) continue;
      // wait-ok: the console's window and tool threads, never an aquirer's
      const ssize_t n = recv(fd_, b.data(), b.size(), 0);
      if (n < 28) continue;
      const size_t ihl = (b[0] & 0x0F) * 4u;
      if (b[ihl] != 8 || static_cast<size_t>(n) - ihl - 8 != size) continue;
      out.Tos = b[1];
      out.Ttl = b[8];
      out.DontFragment = (b[6] & 0x40) != 0;
      out.Data.assign(b.begin() + static_cast<long>(ihl + 8), b.begin() + n);
      return true;
    }
    return false;
  }

 private:
  int fd_ = -1;
};

}  // namespace tools::icmp
