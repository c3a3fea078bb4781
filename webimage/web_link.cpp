#include "webimage/web_link.h"

#include <poll.h>

#include <cerrno>

#include "platform/sync.h"
#include "service/web_protocol.h"

namespace webimage {

namespace pipe = platform::pipe;

namespace {
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr size_t kPiece = 1376;
}  // namespace

LinkResult WebLink::open() {
  pipe_.close();
  pipe::Error error = pipe::Error::None;
  pipe_ = pipe::Pipe::connect(ktservice::WebPipePathFor(name_), 0, &error);
  if (!pipe_.valid()) {
    lastError_ = pipe::number(error);
    return LinkResult::OpenFailed;
  }
  return LinkResult::Ok;
}

// Waits up to the time-out for the reply to be readable. A thread with a
// stop (an aquirer whose check script made the object) ends the wait at its
// stop or at the end of its script's budget, as its other waits do: false
// then, the connection closed and the last error 995 (the operation was
// aborted); after the whole time-out, false with 258, as the read would
// say. Other threads leave the wait to the read.
bool WebLink::awaitReply() {
  if (!platform::sync::stoppable()) return true;
  pollfd ready{pipe_.fd(), POLLIN, 0};
  const int got = platform::sync::pollOrStop(&ready, 1, kTimeoutMs);
  if (got > 0 || (got < 0 && errno != ECANCELED)) return true;
  // The time-out was waited out here: the read must not wait it again.
  lastError_ = pipe::number(got == 0 ? pipe::Error::WaitTimeout : pipe::Error::OperationAborted);
  pipe_.close();
  return false;
}

// One write and the whole reply. `dropped` tells that the service had ended
// the connection before it read the request.
LinkResult WebLink::send(const std::vector<uint8_t> &request, bool &dropped) {
  dropped = false;
  pipe::Error error = pipe_.write(request.data(), request.size(), kTimeoutMs);
  if (error == pipe::Error::NoData) {
    dropped = true;
    return LinkResult::WriteFailed;
  }
  if (error != pipe::Error::None) {
    lastError_ = pipe::number(error);
    // A write cut by the thread's stop leaves half a request: the next
    // request goes on a new connection.
    if (error == pipe::Error::OperationAborted) pipe_.close();
    return LinkResult::WriteFailed;
  }
  // No flush: the reply is read next, and it comes only after the service has
  // read the request (the pipe layer's flush polls, which costs milliseconds).
  std::vector<uint8_t> piece;
  for (;;) {
    if (!awaitReply()) return LinkResult::ReadFailed;
    error = pipe_.read(&piece, kPiece, kTimeoutMs);
    lastError_ = pipe::number(error);
    if (error == pipe::Error::BrokenPipe && pipe_.valid() && piece.empty() && reply_.empty()) {
      dropped = true;
      return LinkResult::ReadFailed;
    }
    // A read cut by the thread's stop leaves the rest of the reply on the
    // connection: the next request goes on a new one.
    if (error == pipe::Error::OperationAborted) pipe_.close();
    if (error != pipe::Error::None && error != pipe::Error::MoreData) return LinkResult::ReadFailed;
    if (piece.empty()) return LinkResult::EmptyRead;
    reply_.insert(reply_.end(), piece.begin(), piece.end());
    if (error == pipe::Error::None) return LinkResult::Ok;
    lastError_ = 0;
  }
}

LinkResult WebLink::transact(const std::vector<uint8_t> &request, std::vector<uint8_t> &reply) {
  reply_.clear();
  if (request.size() > ktservice::kWebRequestMax) {
    lastError_ = kErrorInvalidParameter;
    return LinkResult::WriteFailed;
  }
  const bool held = pipe_.valid();
  if (!held && open() != LinkResult::Ok) return LinkResult::OpenFailed;
  bool dropped = false;
  LinkResult result = send(request, dropped);
  if (dropped && held) {
    if (open() != LinkResult::Ok) return LinkResult::ReopenFailed;
    result = send(request, dropped);
  }
  if (dropped) {
    if (lastError_ == 0) lastError_ = pipe::number(pipe::Error::NoData);
    pipe_.close();
  }
  if (result != LinkResult::Ok && !pipe_.valid()) pipe_.close();
  reply = std::move(reply_);
  reply_.clear();
  return result;
}

bool WebLink::close() {
  if (!pipe_.valid()) {
    lastError_ = pipe::number(pipe::Error::InvalidHandle);
    pipe_.close();
    return false;
  }
  pipe_.flush(1000);
  pipe_.disconnect();
  pipe_.close();
  return true;
}

std::string linkErrorText(uint32_t code) {
  if (code == kErrorInvalidParameter) return "The parameter is incorrect.";
  std::string text = pipe::errorText(code);
  if (text.rfind("Unknown error", 0) == 0) return "No Error Description";
  return text;
}

}  // namespace webimage
