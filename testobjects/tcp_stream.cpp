#include "testobjects/tcp_stream.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/sync.h"

namespace quorvix {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for `events` until `deadline`: 1 ready, 0 timed out, -1 failed.
int waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto now = Clock::now();
    const auto left = now >= deadline ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    pollfd p{fd, events, 0};
    const int ready = platform::sync::pollOrStop(&p, 1, static_cast<int>(std::min<int64_t>(left, INT32_MAX)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return ready;
    return 1;
  }
}

Clock::time_point deadlineAfter(int64_t ms) { return Clock::now() + std::chrono::milliseconds(std::max<int64_t>(ms, 0)); }

}  // namespace

TcpStream::Connect TcpStream::connect(uint32_t address, uint16_t port, int timeoutMs, int &error) {
  error = 0;
  close();
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    error = errno;
    return Connect::NoSocket;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  to.sin_port = htons(port);
  auto fail = [this, &error](int e, Connect how) {
    error = e;
    close();
    return how;
  };
  // wait-ok: a socket that does not block; the connection is awaited below
  if (::connect(fd_, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
    const int e = errno;
    if (e == ECONNREFUSED || e == ECONNRESET || e == ETIMEDOUT || e == EHOSTUNREACH || e == ENETUNREACH)
      return fail(e, Connect::Refused);
    if (e != EINPROGRESS) return fail(e, Connect::FailedAtOnce);
    const int ready = waitFor(fd_, POLLOUT, deadlineAfter(timeoutMs));
    if (ready == 0) return fail(ETIMEDOUT, Connect::TimedOut);
    if (ready < 0) return fail(errno, Connect::WaitFailed);
    int soError = 0;
    socklen_t size = sizeof soError;
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &size) != 0) return fail(errno, Connect::WaitFailed);
    if (soError != 0) return fail(soError, Connect::Refused);
  }
  return Connect::Connected;
}

int TcpStream::close() {
  if (fd_ < 0) return 0;
  const int result = ::close(fd_);
  fd_ = -1;
  return result == 0 ? 0 : -1;
}

size_t TcpStream::send(std::string_view data, int64_t timeoutMs, int &error) {
  error = 0;
  if (fd_ < 0) {
    error = ENOTCONN;
    return 0;
  }
  const auto deadline = deadlineAfter(timeoutMs);
  size_t sent = 0;
  while (sent < data.size()) {
    const int ready = waitFor(fd_, POLLOUT, deadline);
    if (ready == 0) {
      error = ETIMEDOUT;
      break;
    }
    if (ready < 0) {
      error = errno;
      break;
    }
    const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      error = errno;
      break;
    }
    sent += static_cast<size_t>(n);
  }
  return sent;
}

long TcpStream::receiveSome(char *buffer, size_t size, int64_t timeoutMs, int &error) {
  error = 0;
  if (fd_ < 0) {
    error = ENOTCONN;
    return 0;
  }
  const auto deadline = deadlineAfter(timeoutMs);
  for (;;) {
    const int ready = waitFor(fd_, POLLIN, deadline);
    if (ready == 0) {
      error = ETIMEDOUT;
      return -1;
    }
    if (ready < 0) {
      error = errno;
      return 0;
    }
    const ssize_t n = ::recv(fd_, buffer, size, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      error = errno;
      return 0;
    }
    return static_cast<long>(n);
  }
}

TcpStream::LineEnd TcpStream::receiveLine(std::string &text, size_t limit, int64_t timeoutMs, int &error) {
  error = 0;
  const auto deadline = deadlineAfter(timeoutMs);
  char piece[1024];
  while (text.size() < limit) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const long n = receiveSome(piece, std::min(sizeof piece, limit - text.size()), std::max<int64_t>(left, 0), error);
    if (n < 0) return LineEnd::TimedOut;
    if (n == 0) return LineEnd::Ended;
    text.append(piece, static_cast<size_t>(n));
    if (std::memchr(piece, '\n', static_cast<size_t>(n))) return LineEnd::Line;
  }
  return LineEnd::Line;
}

}  // namespace quorvix
