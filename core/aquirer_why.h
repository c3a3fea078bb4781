// Why an aquirer does not poll, where every app of the user reads it.
//
// An aquirer that cannot start (a check script the engine refuses, a remote
// agent that is not connected), one a person stopped, and one whose round
// overruns what its time-outs allow leave one line here, by aquirer id, in
// the shared map "KtrAquirerWhy" beside the app table. Every program shows
// it from there: the Target List's Info and Properties of the aquirer's
// targets, graph and alarm targets alike, in a console started long after
// the aquirer failed as in one that saw it fail. The note outlives the
// aquirer's thread and slots (they go when it ends) and the app that wrote
// it; it goes when the aquirer polls again, when a person starts it, and
// with everything else of a run when its last app is gone.
//
// Each kind of reason is noted by the one path its cause takes (the script
// aquirer's priming, the passive start, the person's Stop and Start, the
// round watch), and a note returns whether its text is new: the caller logs
// the cause then, so a retry that fails the same way logs nothing again.
//
// The map holds a fixed number of entries (kWhyEntries), found by aquirer
// id; each entry is written under a sequence word (odd while written) and
// read until two reads of it agree, so a reader never takes half a text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ktcore {

enum class WhyKind : uint8_t {
  None = 0,
  Failed = 1,        // the aquirer could not start: its script, its settings, its host
  AgentAway = 2,     // a remote aquirer whose agent is not connected
  PersonStopped = 3, // "Stop Aquirer"
  Stuck = 4,         // its round overruns what its time-outs allow
};

inline constexpr int kWhyEntries = 4096;
inline constexpr size_t kWhyTextSize = 232;

// Notes why `aquirerId` does not poll (the text cut at kWhyTextSize - 1
// bytes on a character boundary). True when the note is new: no note, or
// another kind or text, stood before. False too when no map is there or the
// table is full (then nothing is kept).
bool NoteWhyNotPolling(int32_t aquirerId, WhyKind kind, std::string_view text);
// Ends the note of `aquirerId` when it is of `kind` (any kind for None).
// True when a note ended.
bool ClearWhyNotPolling(int32_t aquirerId, WhyKind kind = WhyKind::None);
// The note of `aquirerId`: its kind (None when there is none) and its text.
WhyKind WhyNotPolling(int32_t aquirerId, std::string *text = nullptr);
// Ends every note (the last app of a run is gone).
void ForgetWhyNotPolling();
// Forgets this process's view of the map (tests that switch roots).
void ResetWhyMapForTesting();

}  // namespace ktcore
