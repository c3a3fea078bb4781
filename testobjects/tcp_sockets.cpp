// "Quorvix.TCPSockets": one TCP connection that a script opens, writes and
// reads lines on, each step bounded by its time-out.
#include <algorithm>
#include <cerrno>
#include <cmath>

#include "platform/net.h"
#include "testobjects/automation.h"
#include "testobjects/objects.h"
#include "testobjects/tcp_stream.h"

namespace quorvix {

namespace {

// Open's result codes.
constexpr int32_t kOpenConnected = 0;
constexpr int32_t kOpenNoHost = 4;
constexpr int32_t kOpenNoSocket = 5;
constexpr int32_t kOpenFailedAtOnce = 7;
constexpr int32_t kOpenTimedOut = 8;
constexpr int32_t kOpenWaitFailed = 9;
constexpr int32_t kOpenRefused = 11;

// The most Recv keeps in one call; the rest stays for the next call.
constexpr size_t kRecvLimit = 65536;

constexpr Member kTcpMembers[] = {
    {"Open", 1, 3}, {"Close", 2, 0}, {"Send", 3, 2}, {"Recv", 4, 2}, {"GetLastError", 5, 1}};

class TcpSockets : public AutomationObject {
 public:
  TcpSockets() : AutomationObject(kTcpMembers) {}
  ~TcpSockets() override { stream_.close(); }

 protected:
  HResult call(DispId id, InvokeKind, std::span<Variant> args, Variant &retval) override {
    switch (id) {
      case 1: return open(args, retval);
      case 2:
        retval = i4(stream_.close());
        return com::kSOk;
      case 3: return send(args, retval);
      case 4: return recv(args, retval);  // wait-ok: the object's Recv, which waits through TcpStream
      default:
        args[0] = text(socketErrorText(lastError_).value_or("No Error Description"));
        retval = i4(lastError_);
        return com::kSOk;
    }
  }

 private:
  // Open(inHost, inPort, inTimeOut): the time-out in seconds with fraction.
  HResult open(std::span<Variant> args, Variant &retval) {
    auto host = textOf(args[0]);
    auto port = int32Of(args[1]);
    auto timeout = args[2].toDouble();
    if (!host || !port || !timeout) return com::kDispETypeMismatch;
    if (host->size() > kMaxNameLength || stream_.isOpen()) return com::kSFalse;
    auto address = platform::net::resolveIPv4(*host);
    if (!address) {
      retval = i4(kOpenNoHost);
      return com::kSOk;
    }
    const double ms = std::isfinite(*timeout) ? std::clamp(*timeout * 1000.0, 0.0, 2147483647.0) : 0.0;
    int error = 0;
    switch (stream_.connect(*address, static_cast<uint16_t>(*port), static_cast<int>(ms), error)) {
      case TcpStream::Connect::Connected: retval = i4(kOpenConnected); break;
      case TcpStream::Connect::NoSocket: retval = i4(kOpenNoSocket); break;
      case TcpStream::Connect::FailedAtOnce: retval = i4(kOpenFailedAtOnce); break;
      case TcpStream::Connect::Refused: retval = i4(kOpenRefused); break;
      case TcpStream::Connect::TimedOut: retval = i4(kOpenTimedOut); break;
      case TcpStream::Connect::WaitFailed: retval = i4(kOpenWaitFailed); break;
    }
    if (error) lastError_ = socketErrorOf(error);
    return com::kSOk;
  }

  // Send(SendData, inTimeOut): 0 sent, 1 fewer bytes sent, 2 timed out.
  HResult send(std::span<Variant> args, Variant &retval) {
    auto data = textOf(args[0]);
    auto seconds = int32Of(args[1]);
    if (!data || !seconds) return com::kDispETypeMismatch;
    int error = 0;
    const size_t sent = stream_.send(*data, static_cast<int64_t>(std::max(*seconds, 0)) * 1000, error);
    if (error) lastError_ = socketErrorOf(error);
    if (sent == data->size()) retval = i4(0);
    else retval = i4(sent == 0 && error == ETIMEDOUT ? 2 : 1);
    return com::kSOk;
  }

  // Recv([out] RecvData, inTimeOut): 0 a line, 1 ended before any text,
  // 3 ended or timed out after some text, 2 nothing within the time-out.
  HResult recv(std::span<Variant> args, Variant &retval) {  // wait-ok: its waits are TcpStream's
    auto seconds = int32Of(args[1]);
    if (!seconds) return com::kDispETypeMismatch;
    std::string received;
    int error = 0;
    const auto end = stream_.receiveLine(received, kRecvLimit, static_cast<int64_t>(std::max(*seconds, 0)) * 1000, error);
    if (end != TcpStream::LineEnd::Line) lastError_ = error ? socketErrorOf(error) : 0;
    args[0] = text(received);
    switch (end) {
      case TcpStream::LineEnd::Line: retval = i4(0); break;
      case TcpStream::LineEnd::TimedOut: retval = i4(received.empty() ? 2 : 3); break;
      case TcpStream::LineEnd::Ended: retval = i4(received.empty() ? 1 : 3); break;
    }
    return com::kSOk;
  }

  TcpStream stream_;
  int32_t lastError_ = 0;
  LiveObject live_;
};

}  // namespace

std::shared_ptr<com::Dispatch> createTcpSockets() { return std::make_shared<TcpSockets>(); }

}  // namespace quorvix
