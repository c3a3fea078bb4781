// The desk band's membership in the core library: the host process joins as
// app kind 3 while at least one band window exists and leaves shortly after
// the last one is gone. Joining runs on a start-up thread (the window's
// thread never waits on pipes); leaving is decided by a monitor thread that
// wakes on every release of a band object and leaves after three checks,
// 500 ms apart, find no band window. When the band is the only app it starts
// the aquirers itself by the workspaces' "Mode Off Viewers" setting, and it
// restarts the aquirers of a remote agent that reports itself online.
//
// Aquirer modes: 0 "Fully Active", 1 "5Min Refresh", 2 "Off" (never sent).
// An aquirer none of whose workspaces is known gets no start request (mode 3
// means nothing to the aquirer app).
//
// Threads: the window thread calls BandWindowStarted and SignalBandMonitor;
// everything else runs on the band's own threads and the pipe threads.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "deskband/band_config.h"

namespace band {

class CBandGrapher;

// What the membership needs of the window layer (set by the band window's
// code; the defaults only log).
struct BandWindowHooks {
  // Shows an error box (from any thread; it must not block the caller).
  std::function<void(const std::string &text, const std::string &caption)> messageBox;
  // IsWindow and PostMessage on the band windows' handles.
  std::function<bool(uint32_t window)> isWindow;
  std::function<bool(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam)> postMessage;
};
void SetBandWindowHooks(BandWindowHooks hooks);
// PostMessage through the hooks; false when no window took it.
bool PostBandMessage(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// --- Process-wide state ----------------------------------------------------
bool BandJoined();
int32_t BandJoinedWindow();
uint32_t BandLastWindow();
std::vector<uint32_t> BandHwndList();
// The joined band's graph id and how often it lists a target (pipe threads).
int32_t JoinedGraphId();
int JoinedTargetMatches(int32_t targetId);

// The window part of a band window's start: when the process has not
// joined, makes `window` the joined window and `grapher` the joined model and
// starts TargetsStartupThread; then appends the window to HwndList. False
// when the start-up thread could not be started (an error box was shown).
bool BandWindowStarted(uint32_t window, CBandGrapher *grapher);
// Makes `window` the window that receives the reloads.
void SetBandLastWindow(uint32_t window);
// A band object's model is going away: it stops being the joined model.
void ForgetBandGrapher(CBandGrapher *grapher);
// Every release of a band object: wakes the shutdown monitor when one runs.
void SignalBandMonitor();

// --- Threads ---------------------------------------------------------------
// 0 joined, 1 the band's app pipe did not start.
int TargetsStartupThread(int32_t window);
void BandShutdownMonitor();
void TargetsShutdown(int32_t window);

// --- Aquirer starts ----------------------------------------------------------
void StartAllBandAquirers();
// `address` in network byte order; `name` null when the agent sent none.
void OnRemoteClientOnline(uint32_t address, const char *name);
void StartRemoteClientAquirers(int32_t aquirer);

// The rules, without sending: the (aquirer, mode) start requests of
// StartAllBandAquirers in order; the aquirers OnRemoteClientOnline restarts,
// in order; and the mode StartRemoteClientAquirers sends (none: nothing).
std::vector<std::pair<int32_t, int32_t>> PlanBandAquirerStarts(const BandTargetTable &targets,
                                                               const BandWorkspaceTable &workspaces);
std::vector<int32_t> PlanRemoteClientAquirers(const BandTargetTable &targets, uint32_t address, const char *name);
std::optional<int32_t> RemoteClientStartMode(const BandTargetTable &targets, const BandWorkspaceTable &workspaces,
                                             int32_t aquirer);

}  // namespace band
