// Per-process state shared by the pipe files of the library (server pipe,
// client pipes, shutdown). Internal to the library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/pipe.h"

struct SharedAppTable;

namespace ktcore {

// Waits until `done` is true, testing it first and then after each step of
// `stepMs`, at most `tries` steps. A step ends early when this process's pipe
// state changes (notifyPipeState), so waits on this process's own threads
// end as soon as they can. Real time. True when `done` became true.
bool waitSteps(const std::function<bool()> &done, int tries, int stepMs);
// Wakes waitSteps callers of this process.
void notifyPipeState();

// Requests on this process's server pipe that arrive while it takes the
// aquirer role (its pipe opens before its maps and its aquirer array) are
// held, in order, and carried out once the role is ready: Startup holds them
// until it returns.
void holdServerRequests();
void releaseServerRequests();
// Tests: called by Startup right after it opened the server pipe, before the
// maps (a request sent from it reaches an app that is not ready yet).
void setAfterServerPipeOpenForTesting(std::function<void()> hook);
void afterServerPipeOpen();

// Ends this process's server-pipe thread, which serves table `t`, and waits
// for it (at most 10 s): a table let go of inside a running process
// (ResetSharedAppTableForTesting) must not keep a thread that reads it and
// listens in the old runtime folder, where the next aquirer app's
// StartupServerPipe would take it for its own. True when a thread ran;
// false, with `stuck` set, when it did not end in time.
bool endServerPipeThread(SharedAppTable *t, bool &stuck);

// Sets this process's server-pipe stop event (ServerPipeStopEvent); false
// when this process has none.
bool signalServerPipeStop();
// Closes this process's server-pipe stop event and clears the field.
void closeServerPipeStopEvent();

// The AppPipe value of this process's client pipe to `slot`: never 0 or -1,
// and different in every aquirer app, so one app never clears another's.
int32_t clientPipeMarker(int slot);
// Forgets this process's client pipe to `slot` (the app left the table).
void dropClientPipe(int slot);
// Puts `pipe` in as this process's client pipe to `slot` (tests: a pipe that
// cannot be closed, or one to an app that has left).
void setClientPipeForTesting(int slot, std::shared_ptr<platform::pipe::Pipe> pipe);

}  // namespace ktcore
