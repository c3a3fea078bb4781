// A TCP connection whose every step ends at its time-out: the socket of the
// TCP object and of the mailer's SMTP client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvix {

class TcpStream {
 public:
  enum class Connect { Connected, NoSocket, FailedAtOnce, Refused, TimedOut, WaitFailed };
  enum class LineEnd { Line, TimedOut, Ended };

  TcpStream() = default;
  ~TcpStream() { close(); }
  TcpStream(const TcpStream &) = delete;
  TcpStream &operator=(const TcpStream &) = delete;

  bool isOpen() const { return fd_ >= 0; }

  // Connects to `address` (network byte order) within `timeoutMs`. `error`
  // gets the errno of a failure (ETIMEDOUT for the time-out), 0 otherwise.
  // A failure leaves the stream closed.
  Connect connect(uint32_t address, uint16_t port, int timeoutMs, int &error);

  // Closes the connection: 0, or -1 when closing failed; 0 when nothing was
  // open.
  int close();

  // Sends all of `data` unless the peer takes nothing for `timeoutMs` in
  // all; returns the bytes sent. `error`: ETIMEDOUT when the time ran out,
  // ENOTCONN when not open, the errno of a failed send; else 0.
  size_t send(std::string_view data, int64_t timeoutMs, int &error);

  // Receives at most `size` bytes, waiting at most `timeoutMs`: the count,
  // 0 when the peer ended the connection (or it failed: `error` set), -1
  // when nothing came in time (`error` ETIMEDOUT).
  long receiveSome(char *buffer, size_t size, int64_t timeoutMs, int &error);

  // Appends received pieces (each at most 1024 bytes) to `text` until a
  // piece holds a line feed (Line; the whole piece is kept) or `limit` bytes
  // are there (Line: the rest stays for the next call), the peer ends the
  // connection (Ended) or `timeoutMs` passes in all (TimedOut).
  LineEnd receiveLine(std::string &text, size_t limit, int64_t timeoutMs, int &error);

 private:
  int fd_ = -1;
};

}  // namespace quorvix
