// One console per user: the console's lock and the hand-off of a second
// start's file to the console that runs.
//
// On Windows the second start finds the main window by its title and sends it
// WM_COPYDATA. Here the first console holds the named mutex
// "KeltraneMutexString<user>" (a lock file, released by the kernel when the
// process ends) and serves the per-user pipe "KeltraneConsole<user>"
// (platform/pipe: a socket in the user's 0700 runtime folder, peers of
// another user refused). A second start connects and writes one message: the
// 4-byte little-endian dwData 1 followed by the path. Linux paths are not cut
// to 259 characters: a message carries up to kMaxHandOffPath bytes.
//
// Every second start, with a file or without, then asks the running console
// to come to the front, in a message of its own: the 4-byte little-endian
// kind 2 and nothing more. (The second start cannot raise another program's
// window here; the running console raises its own.)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/pipe.h"
#include "platform/sync.h"

namespace console {

inline constexpr size_t kMaxHandOffPath = 4096;

std::string ConsoleMutexName(const std::string &user);  // "KeltraneMutexString<user>"
std::string HandOffPipeName(const std::string &user);   // "KeltraneConsole<user>"

// The first console's side. Claim() takes the lock: true for the first
// console (it keeps the lock for the life of the process), false when another
// console of the user runs.
class ConsoleInstance {
 public:
  ConsoleInstance() = default;
  ~ConsoleInstance();
  ConsoleInstance(const ConsoleInstance &) = delete;
  ConsoleInstance &operator=(const ConsoleInstance &) = delete;

  bool Claim(const std::string &user);
  // Serves the hand-off pipe: each path received is given to `onPath`, each
  // request to come to the front to `onActivate`, on the server's own
  // thread. False when the pipe cannot be created.
  bool Serve(const std::string &user, std::function<void(std::string)> onPath,
             std::function<void()> onActivate = {});
  void Stop();

 private:
  void acceptLoop();
  platform::sync::NamedMutex lock_;
  platform::pipe::Server server_;
  platform::sync::Event stop_;
  std::function<void(std::string)> onPath_;
  std::function<void()> onActivate_;
  std::thread thread_;
};

// The second start's side: hands `path` to the running console. False when
// no console answers within `waitMs`.
bool HandOffPath(const std::string &user, const std::string &path, uint32_t waitMs = 2000);
// The second start's request that the running console come to the front
// (raised, given the focus, restored when minimised). False when no console
// answers within `waitMs`.
bool AskToActivate(const std::string &user, uint32_t waitMs = 2000);

}  // namespace console
