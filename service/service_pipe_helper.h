// The service's app pipes: its own app pipe "CKtr<user>FFFFFFFF", on which the
// aquirer app writes numbered messages (types 1-19) to the service, and its
// client pipe to the aquirer app's server pipe, on which it writes requests.
//
// How this differs from Windows:
// - The app pipe is a platform::pipe server in the user's private runtime
//   folder that refuses peers of another uid (on Windows it is open to every
//   account through a null access list).
// - The client pipe is the process's one ktcore::ServerPipeClient: its writes,
//   closes and reopens are serialised there, so the senders may run on any
//   thread while a close or reopen (types 5 and 6) arrives.
// - A message longer than 2048 bytes ends its instance (error 234), as on
//   Windows; a message shorter than its type needs is logged and dropped.
// - Alarm notifications, StartAllThreads and RemoteClient online read the
//   model under ModelLock, like every other use of it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "service/item_dirty_queue.h"

namespace ktservice {

class ServicePipeHelper {
 public:
  // --- The app pipe server (thread) -----------------------------------------

  // Starts the server thread for `window` (OpenCommPipe). Returns at once.
  static void StartCommPipe(int32_t window);
  // True once the server made its first instance or failed to (the execution
  // thread's readiness test).
  static bool CommPipeReady();
  // The server thread's routine: 0 after a stop, 1 when the pipe cannot be
  // created.
  static int OpenCommPipe(int32_t window);
  // Signals the server to stop (its stop event). Does not wait.
  static void CloseCommPipe();
  // Waits for the server thread and its instance threads to end. Call after
  // CloseCommPipe; a no-op when no server was started.
  static void JoinCommPipe();

  // Acts on one received message: `message` starts at the type byte.
  static void PipingReceived(uint32_t sequence, std::span<const uint8_t> message);

  // --- The client pipe to the aquirer app's server pipe ---------------------

  // Connects, retrying every second until it succeeds or the pipe is closed
  // meanwhile. 0 open, 1 not.
  static int OpenClientPipe();
  // 0 closed, 1 there was none.
  static int CloseClientPipe();
  // Writes one request. 0 written, 1 not (logged).
  static int Send(const uint8_t *bytes, size_t length);

  static int RequestServerConnect(int32_t window);
  static int RequestServerDisconnect(int32_t window);
  static int SignalThreadStart(int32_t aquirer, int32_t mode);
  static int SignalThreadReload(int32_t aquirer);
  static int SignalImmediateCheck(int32_t aquirer);
  static int SignalModeChange(int32_t aquirer, int32_t mode);
};

// The five item-dirty queues (kinds 0-4). Use under ModelLock.
std::array<ItemDirtyQueue, kItemDirtyKinds> &itemDirtyQueues();
// Empties all five without freeing (start-up).
void InitItemDirtyQueues();
// Frees all five (ReloadWebModel).
void FreeItemDirtyQueues();

}  // namespace ktservice
