// The service's web pipe: the server web pages reach the monitoring system
// through (by the web image object), one thread per connected client.
//
// The pipe is machine-wide, since web pages run as another user: its name is
// the machine hive's "PipePath" under "SOFTWARE\Keltrane\KeltraneService\"
// (at most 260 bytes). An absolute path is the socket itself; any other name
// ("\\.\pipe\Name" or "Name") is a socket of that name in the machine
// folder's "web" folder, and without a value the socket is "KeltraneWeb"
// there. The server creates the socket's folder when it is missing, and
// opens it by the folder walk: a folder that is not root's or the service
// user's, that others can write or that is reached through another user's
// folder or link is refused, logged with the reason and what to do after
// "Web Server Pipe failed to Open, INVALID_HANDLE_VALUE, LastError 0x%x.";
// the socket and its lock are made from the held folder (platform/pipe.h),
// and clients accept only a server of the folder's owner. The
// machine hive's "WebGroup" (a group name or number) names the group whose
// members may connect: the socket, and the folder when the server made it (or
// it is the default one), are given that group (0660, 0750); without it only
// the service's own user may connect. Every client's
// uid and gid are checked when it connects; others are refused with a log
// line (Windows gives the pipe a null access list).
//
// Framing: a request is one message of at most 1376 bytes; the reply to it is
// one message of any length (0 bytes included), written whole. A longer
// request ends the connection ("Closing Web listerning pipe, Error 234").
// An empty request is read and not answered: only a message with bytes gets
// a reply, so a client that sends an empty message reads the reply to its
// next request as that request's.
//
// Clients are bounded: at most kWebPipeMaxClients at once. Past that, the
// client that has waited longest for a request is ended (as the passive
// port ends the oldest connection waiting for its log-on), or the new one
// when every client is busy with a request; said with kWebPipeFullText, one
// line an interval (platform/peer_lines.h); while as many ended clients are
// still on their way out, no new one is taken. A client's thread and connection
// are freed as soon as it ends. A client closing its end is a normal end,
// logged for debugging only ("Closing Web listerning pipe, Error 109").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "service/service_hooks.h"
#include "service/web_protocol.h"

namespace ktservice {

inline constexpr size_t kWebPipeMaxClients = 64;
inline constexpr const char *kWebPipeFullText =
    "Web Server Pipe: too many clients at once, the one that waited longest for a request is closed";

// The service's web pipe path from the machine hive.
std::string ReadWebPipePath();
// The web group from the machine hive: its id, or -1 when none is set. An
// unknown group name is -1 too (and `*unknown` is set).
long ReadWebGroup(bool *unknown = nullptr);

// Answers one request: appends the reply to `reply` (left empty for an empty
// reply).
using WebDispatchFn = std::function<void(const uint8_t *request, size_t size, WebReply &reply)>;
// Log lines of the server: level (1 Info, 3 Error, 4 Debug) and text.
using WebLogFn = std::function<void(int level, const std::string &text)>;

class WebPipeServer : public WebPipeService {
 public:
  // `log` empty: the core library's client log.
  explicit WebPipeServer(WebDispatchFn dispatch, WebLogFn log = {});
  ~WebPipeServer() override;
  WebPipeServer(const WebPipeServer &) = delete;
  WebPipeServer &operator=(const WebPipeServer &) = delete;

  // Starts the server thread on the path of ReadWebPipePath().
  void StartWebPipeServer(int32_t window) override;
  // Stops the server thread, ends every client's connection and waits for
  // their threads.
  void StopWebPipeServer() override;

  // Starts the server thread on `path`. False when the pipe cannot be created
  // (logged).
  bool Start(const std::string &path);
  const std::string &Path() const;
  // Clients connected now (their threads still running).
  int Clients() const;
  // Tests: a lower cap of clients. Before Start.
  void SetMaxClientsForTesting(size_t max);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ktservice
