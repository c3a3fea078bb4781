// A web pipe client as web pages' image object behaves: one request written
// as one message, the reply read in 1376-byte pieces until a read completes
// without "more data". Header-only, for the service's tests and benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pipe.h"
#include "tests/le_bytes.h"

namespace kttest {

class WebPipeClient {
 public:
  // Connects to the socket path; valid() tells whether it worked.
  explicit WebPipeClient(const std::string &path, uint32_t waitMs = 5000)
      : pipe_(platform::pipe::Pipe::connect(path, waitMs, &error_)) {}
  bool valid() const { return pipe_.valid(); }
  platform::pipe::Error error() const { return error_; }
  platform::pipe::Pipe &pipe() { return pipe_; }

  // Writes `request` and reads the whole reply into `reply`. None, or the
  // error of the write or of a read (reads wait at most `timeoutMs` each).
  platform::pipe::Error call(const std::vector<uint8_t> &request, std::vector<uint8_t> &reply,
                             int timeoutMs = 10000) {
    reply.clear();
    error_ = pipe_.write(request.data(), request.size(), timeoutMs);
    if (error_ != platform::pipe::Error::None) return error_;
    uint8_t piece[1376];
    for (;;) {
      size_t got = 0;
      error_ = pipe_.read(piece, sizeof piece, &got, timeoutMs);
      reply.insert(reply.end(), piece, piece + got);
      if (error_ != platform::pipe::Error::MoreData) return error_;
      ++pieces_;
    }
  }
  // How many reads ended with "more data" so far.
  int morePieces() const { return pieces_; }

 private:
  platform::pipe::Error error_ = platform::pipe::Error::None;
  platform::pipe::Pipe pipe_;
  int pieces_ = 0;
};

// Requests are written with LeBytes (tests/le_bytes.h).
using WebRequestBytes = LeBytes;

}  // namespace kttest
