// The script aquirer: one check script per aquirer, primed once with the
// script host (core/script_host.h) and called once per round; the up to ten
// values of a call are shared out among the aquirer's targets, each taking
// the slot its record's script output names.
//
// The thread itself is the common aquirer skeleton (core/aquirer_thread.h);
// this kind primes at the start and on every reload, runs "TargetFunction"
// in each round and releases the script at a reload and at the end. A
// priming that fails ends the thread (its targets are announced "Stopped").
//
// How it differs from Windows:
// - The ten result slots are cleared before every round, so a field that a
//   round does not return reads as "no value" rather than the value of an
//   earlier round.
// - A stop of the aquirer interrupts a running "TargetFunction" through the
//   site's stop flag (the thread slot's ScriptContext marker).
//
// Threads: everything here runs on the aquirer's own thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/all_sample_value.h"
#include "core/aquirer_data.h"

namespace ktcore {

// Script settings of one aquirer, as read from its target records.
struct ScriptTargetSettings {
  std::string File;                       // the first target's script file
  std::string Language;                   // its engine ProgID
  std::array<std::string, 6> Arguments;   // placeholders replaced
  std::vector<int32_t> ScriptOutputs;     // per target: the result slot; 0 when unreadable
};

// Replaces a whole argument equal to "<host>" (any case) by `host` and one
// equal to "<timeout>" (any case) by `timeoutMs` in decimal; others stay.
std::string ReplaceScriptPlaceholder(const std::string &argument, const std::string &host, int32_t timeoutMs);

// Reads file, language and arguments from the first target's record and
// every target's script output. 0, or 1 when the user's "Current" key
// cannot be opened.
int ReadScriptTargetSettings(const std::vector<int32_t> &targetIds, const std::string &host, int32_t timeoutMs,
                             ScriptTargetSettings &settings);

}  // namespace ktcore
