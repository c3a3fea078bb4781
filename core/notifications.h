// Back-end actions run on this computer: the "DoAction" function of an
// action script, called once per run with ten text arguments through the
// engines of platform/script. The threads that start runs and the console's
// test call are members of CTargets (core/targets.h).
//
// How it differs from Windows:
// - There is no COM apartment, parser or poll interface to create: those
//   steps cannot fail here, and their texts never appear.
// - The 60-second run limit is measured on a 64-bit monotonic clock.
// - An action file named without a folder is looked up in the home folder's
//   "ScriptsActions" folder; a stored Windows path has its backslashes made
//   slashes.
//
// Threads: any thread; each run has its own engine.
#pragma once

#include <cstdint>
#include <string>

namespace ktcore {

// Run-time limit of one "DoAction" call.
inline constexpr uint32_t kActionTimeoutMs = 60000;

// The path an action's file names: absolute paths as they are, others
// under the home folder's "ScriptsActions" folder. "" for an empty name.
std::string ActionScriptPath(const std::string &file);

// Loads `file` into a new engine of `language` and calls "DoAction" with
// title, host, target id, condition, previous condition, extras, count,
// host test, host state and host changed, all as texts. 0 when it ran, with
// its result text in `text` (1024 characters); 1 on failure: with no text
// change when the language or file is empty or the file does not exist,
// otherwise "%08X ( message) (site error) during 'step'". Blocks for the
// run, at most `timeoutMs` of script execution.
int RunActionScript(const char *file, const char *language, const char *title, int32_t targetId, const char *host,
                    int condition, int previousCondition, char *text, const char *extras, uint32_t count,
                    bool hostTest, int32_t hostState, bool hostChanged, uint32_t timeoutMs = kActionTimeoutMs);

}  // namespace ktcore
