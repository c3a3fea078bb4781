// The web image object's end of the service's web pipe: one request written
// as one message, the reply read in 1376-byte pieces until a read completes
// without "more data".
//
// The pipe is opened on the first request and kept open between requests.
// When the service has dropped the connection (it was restarted), the request
// is sent once more over a new connection. Failures keep the Windows error
// number of the pipe layer (platform/pipe.h) as the last error, which the
// page reads back with GetError.
//
// How it differs from Windows: a Unix socket accepts a write after the
// service has gone and only the read notices, so a held connection whose
// reply read finds the pipe broken before any byte arrived counts as dropped
// too, and is reopened and resent once like a refused write.
//
// Threads: one object, one thread (the page's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pipe.h"

namespace webimage {

// Transport results, as the methods pass them on in RetVal.
enum class LinkResult : int32_t {
  Ok = 0,
  OpenFailed = 1,
  WriteFailed = 3,
  ReopenFailed = 4,
  ReadFailed = 5,
  EmptyRead = 8,
};

class WebLink {
 public:
  // `pipeName`: the web interface's PipePath (see WebPipePathFor).
  explicit WebLink(std::string pipeName) : name_(std::move(pipeName)) {}

  // Sends `request` and reads the whole reply into `reply`. Requests longer
  // than the pipe's 1376 bytes are refused before sending (WriteFailed, last
  // error 87).
  LinkResult transact(const std::vector<uint8_t> &request, std::vector<uint8_t> &reply);

  // Ends the connection. False, with the last error set (6, invalid handle),
  // when no connection was held.
  bool close();

  uint32_t lastError() const { return lastError_; }
  bool connected() const { return pipe_.valid(); }

  // How long one read or write may wait for the service.
  static constexpr int kTimeoutMs = 60000;

 private:
  LinkResult open();
  LinkResult send(const std::vector<uint8_t> &request, bool &dropped);
  bool awaitReply();

  std::string name_;
  platform::pipe::Pipe pipe_;
  uint32_t lastError_ = 0;
  std::vector<uint8_t> reply_;  // the reply being read
};

// The text GetError gives for a last error: the pipe layer's message, "The
// parameter is incorrect." for 87, else "No Error Description".
std::string linkErrorText(uint32_t code);

}  // namespace webimage
