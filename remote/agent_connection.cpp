#include "remote/agent_connection.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/text.h"

namespace remote {

namespace {

constexpr size_t kMaxLineText = 1023;
constexpr size_t kReadPiece = 4096;
constexpr size_t kMaxCommand = 1 << 20;
// A reply line with its LF NUL: the longest the server sends (six script
// arguments of 255 characters) with room to spare; a downloaded script
// file with its end mark.
constexpr size_t kMaxReplyLine = 4096;
constexpr size_t kMaxDownload = 8u << 20;

// The text of a reply: up to its first NUL, without a trailing CR LF.
std::string replyText(const std::string &bytes) {
  std::string text = bytes.substr(0, bytes.find('\0'));
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
  return text;
}

int openTcp(const std::string &address, uint16_t port, platform::sync::Event *stop) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) return -1;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
    if (errno != EINPROGRESS) {
      ::close(fd);
      return -1;
    }
    // The connect may take long on a real network: wait for it and the stop
    // event together.
    for (;;) {
      pollfd p[2] = {{fd, POLLOUT, 0}, {stop ? stop->fd() : -1, POLLIN, 0}};
      // wait-ok: the agent's own program, no aquirer runs in it
      int r = poll(p, stop ? 2 : 1, -1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 || (stop && (p[1].revents & POLLIN))) {
        ::close(fd);
        return -1;
      }
      if (p[0].revents) break;
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

void setBlocking(int fd, bool blocking) {
  int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

// The text of a line as sent: up to its first NUL, as a formatted C string
// would end, and at most kMaxLineText bytes, cut at a character boundary (a
// script's output fed whole may be longer).
std::string lineText(const std::string &text) {
  return std::string(platform::text::cutUtf8(std::string_view(text).substr(0, text.find('\0')), kMaxLineText));
}

}  // namespace

AgentConnection::~AgentConnection() { close(); }

std::string AgentConnection::resolveHost(const std::string &server) {
  in_addr a{};
  if (inet_pton(AF_INET, server.c_str(), &a) == 1) return server;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *res = nullptr;
  // wait-ok: the agent's own program, no aquirer runs in it
  if (getaddrinfo(server.c_str(), nullptr, &hints, &res) != 0 || !res) return "";
  const auto *b = reinterpret_cast<const uint8_t *>(&reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr);
  char text[20];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  freeaddrinfo(res);
  return text;
}

bool AgentConnection::connectData(const std::string &address, uint16_t port) {
  close();
  data_ = openTcp(address, port, stop_);
  if (data_ < 0) return false;
  setBlocking(data_, true);
  return true;
}

bool AgentConnection::connectCommand(const std::string &address, uint16_t port) {
  if (command_ >= 0) ::close(command_);
  command_ = openTcp(address, port, stop_);
  commandIn_.clear();
  return command_ >= 0;
}

void AgentConnection::close() {
  if (data_ >= 0) ::close(data_);
  if (command_ >= 0) ::close(command_);
  data_ = command_ = -1;
  peerClosed_ = false;
  timedOut_ = false;
  dataIn_.clear();
  commandIn_.clear();
}

void AgentConnection::adopt(int dataFd, int commandFd) {
  close();
  data_ = dataFd;
  command_ = commandFd;
  if (command_ >= 0) setBlocking(command_, false);
}

bool AgentConnection::sendLine(const std::string &text, std::string *sent) {
  std::string line = lineText(text);
  line += "\r\n";
  if (sent) *sent = line;
  if (data_ < 0) return false;
  line.push_back('\0');
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = send(data_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool AgentConnection::sendLastLine(const std::string &text) {
  if (data_ < 0) return false;
  std::string line = lineText(text);
  line += std::string_view("\r\n\0", 3);
  ssize_t n;
  do n = send(data_, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(line.size());
}

bool AgentConnection::sendCommandLine(const std::string &text) {
  if (command_ < 0) return false;
  std::string line = lineText(text);
  line += std::string_view("\r\n\0", 3);
  // A fresh connection's send buffer takes the line whole; a non-blocking
  // send that cannot is a failure.
  for (;;) {
    ssize_t n = send(command_, line.data(), line.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n == static_cast<ssize_t>(line.size());
  }
}

bool AgentConnection::waitReadable(int fd) {
  // The limit is measured on the system's clock (a test's steps it); the
  // wait itself is cut into slices so that a stepped clock is noticed.
  constexpr int kSliceMs = 200;
  const uint64_t end = platform::clock::tickCount64() + uint64_t(std::max(replyLimitMs_, 0));
  for (;;) {
    const uint64_t now = platform::clock::tickCount64();
    if (now >= end) {
      timedOut_ = true;
      return false;
    }
    pollfd p[2] = {{fd, POLLIN, 0}, {stop_ ? stop_->fd() : -1, POLLIN, 0}};
    // wait-ok: the agent's own program, no aquirer runs in it
    int r = poll(p, stop_ ? 2 : 1, int(std::min<uint64_t>(end - now, kSliceMs)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (stop_ && (p[1].revents & POLLIN)) return false;
    if (p[0].revents) return true;
  }
}

int AgentConnection::fill() {
  if (data_ < 0 || !waitReadable(data_)) return -1;
  char buf[kReadPiece];
  for (;;) {
    // wait-ok: the agent's own program, no aquirer runs in it
    ssize_t n = recv(data_, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) {
      peerClosed_ = true;
      return 0;
    }
    dataIn_.append(buf, size_t(n));
    return 1;
  }
}

int AgentConnection::receiveLine(std::string &text) {
  text.clear();
  size_t from = 0;  // bytes before it hold no line end
  for (;;) {
    size_t end = dataIn_.find(std::string_view("\n\0", 2), from);
    if (end != std::string::npos) {
      text = replyText(dataIn_.substr(0, end + 1));
      dataIn_.erase(0, end + 2);
      return 0;
    }
    // A reply that does not end within the server's own line limit is no
    // reply of a server: the connection ends instead of buffering on.
    if (dataIn_.size() > kMaxReplyLine) {
      dataIn_.clear();
      return 1;
    }
    from = dataIn_.empty() ? 0 : dataIn_.size() - 1;
    int r = fill();
    if (r < 0) return 1;
    if (r == 0) {
      text = replyText(dataIn_);
      dataIn_.clear();
      return 0;
    }
  }
}

int AgentConnection::receiveDownload(std::string &bytes, bool &marked) {
  bytes.clear();
  marked = false;
  size_t from = 0;  // bytes before it hold no NUL
  for (;;) {
    size_t nul = dataIn_.find('\0', from);
    if (nul != std::string::npos) {
      static const std::string_view kMark("\x01\r\n\0", 4);
      if (nul >= 3 && dataIn_.compare(nul - 3, 4, kMark) == 0) {
        bytes = dataIn_.substr(0, nul - 3);
        dataIn_.erase(0, nul + 1);
        marked = true;
        return 0;
      }
      // Not a download: an error line, possibly as a text with its own NUL
      // and a separate CR LF NUL.
      return receiveLine(bytes);
    }
    if (dataIn_.size() > kMaxDownload) {
      dataIn_.clear();
      return 1;
    }
    from = dataIn_.size();
    int r = fill();
    if (r <= 0) return 1;
  }
}

int AgentConnection::readCommands(std::vector<std::string> &commands) {
  if (command_ < 0) return 1;
  char buf[kReadPiece];
  bool failed = false;
  for (;;) {
    ssize_t n = recv(command_, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      // The commands that came before the end still run.
      if (n == 0) peerClosed_ = true;
      failed = true;
      break;
    }
    commandIn_.append(buf, size_t(n));
  }
  size_t start = 0;
  for (size_t nul; (nul = commandIn_.find('\0', start)) != std::string::npos; start = nul + 1)
    commands.push_back(commandIn_.substr(start, nul - start));
  commandIn_.erase(0, start);
  return failed || commandIn_.size() > kMaxCommand ? 1 : 0;
}

}  // namespace remote
