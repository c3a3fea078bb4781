// The desk band's two pipes to the aquirer app, on the core library's pipe
// classes (core/pipes.h): its own app pipe "CKtr<user><band window in hex>",
// served by a ktcore::AppPipeServer, on which the aquirer app sends it
// messages; and the process's client pipe (ktcore::ServerPipeClient) to the
// aquirer app's server pipe, on which it writes its three requests.
//
// The app-pipe server does the core library's part of each message itself
// (history maps, client pipe disconnect and connect, promotion); the band
// adds its log lines ("ServicePipeHelper" names it there) and its own work:
// restarts when a remote agent comes online (type 11) and the item-change
// rule (type 16), which posts reload message 9998 to the band window started
// last:
//   kind 0 a graph: when it is the joined band's graph, wParam 0, lParam 0;
//   kind 2 a target: once per entry of the joined band's target list that
//     names it, wParam 0, lParam the target id;
//   kinds 5 (all) and 6 (the band's graph chosen or cleared): 0, 0.
//
// How this differs from Windows:
// - The pipes are platform::pipe sockets in the user's private runtime
//   folder, and the app pipe refuses a peer of another user.
// - Writes, opens and closes of the client pipe are serialised by
//   ServerPipeClient, and a write returns once the request is written.
// - Every message the aquirer app wrote is counted as received (types 10
//   and 19 too), so the core's sent and received counts balance.
//
// Threads: the senders may be called from any thread; PipingReceived runs on
// the app pipe's instance threads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/pipes.h"

namespace band {

class BandPipeHelper {
 public:
  // Starts serving the band's app pipe for `window`; returns once its first
  // instance waits for the aquirer app. 0, or 1 when the pipe cannot be made.
  static int OpenCommPipe(int32_t window);
  // Stops the app pipe (its threads end before this returns).
  static void CloseCommPipe();
  // The band's part of one received message.
  static void PipingReceived(const ktcore::AppMessage &message);

  // Connects the client pipe, trying every second without limit (until it
  // opens or is closed meanwhile). 0 open, 1 not.
  static int OpenClientPipe();
  // 0 closed, 1 there was none.
  static int CloseClientPipe();
  // Writes one request: 0 written, 1 not (logged).
  static int Send(std::span<const uint8_t> request);

  static int BandRequestServerConnect(int32_t window);
  static int BandRequestServerDisconnect(int32_t window);
  static int BandSignalThreadStart(int32_t aquirer, int32_t mode);
};

// The reloads the item-change rule posts for one item-dirty message: each
// entry is (wParam, lParam) of a message 9998. `graphId` and `countTarget`
// describe the joined band's model.
struct ReloadPost {
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  bool operator==(const ReloadPost &) const = default;
};
std::vector<ReloadPost> ItemChangeReloads(uint8_t kind, int32_t id, int32_t graphId, int targetMatches);

}  // namespace band
