// The log writer's pipe "\\.\pipe\KeltraneLogger<user>": inbound, message
// mode, any number of clients at once, one reader thread each. Every message
// of up to kMaxLoggerMessage bytes goes to the store (log lines in batches,
// LogStore::Write; other kinds to LogStore::Dispatch); a longer one,
// or the client closing its end, ends that client's connection only.
//
// How it differs from Windows: the pipe is platform::pipe (a Unix-domain
// socket in the user's private runtime folder), and a client of another user
// is refused (on Windows the pipe has a null access list). The server can
// be stopped, which ends every reader too; the program itself ends on the
// store's quit flag.
#pragma once

#include "logger/log_store.h"

#include <memory>
#include <string>
#include <thread>

namespace logger {

// "\\.\pipe\KeltraneLogger" followed by `userName`.
std::string LoggerPipeName(const std::string &userName);

class LogPipeServer {
 public:
  explicit LogPipeServer(LogStore &store);
  ~LogPipeServer();  // stop()
  LogPipeServer(const LogPipeServer &) = delete;
  LogPipeServer &operator=(const LogPipeServer &) = delete;

  // Creates the pipe and starts the server thread. When the pipe cannot be
  // created (another server holds the name, the runtime folder is missing)
  // the store's quit flag is set and false returned. The server thread sets
  // the quit flag too when it can no longer accept clients. Does not block.
  bool start(const std::string &userName);

  // Stops accepting, disconnects every client and waits for the threads.
  // Idempotent; call from one thread.
  void stop();

 private:
  struct Reader;
  void PipeServerThread();
  void PipeReaderThread(Reader *reader);
  void reapFinished();

  LogStore &store_;
  struct State;
  std::unique_ptr<State> state_;
  std::thread server_;
};

}  // namespace logger
