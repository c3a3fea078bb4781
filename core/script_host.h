// The script host of the core library: it primes check scripts, calls their
// "TargetFunction" and turns the result into AllSampleValueStruct values
// (the script aquirer and the console's script tests use it), through the
// engines of platform/script.
//
// Contract: nothing is thrown; every failure ends as result 1 with a text
// of at most 1023 characters in the caller's 1024-character buffer.
//
// How it differs from Windows:
// - There is no COM apartment to enter or leave, no separate parser and
//   poll interface, and no type library "HostLib": engines never ask for the
//   named item "shell", so the site has no item object and no GetItemInfo.
// - Durations and time-outs use a 64-bit monotonic millisecond clock, so a
//   run started just before the 32-bit tick wraps is not stopped at once.
// - A script file named without a folder (a relative path) is looked up in
//   the home folder's "ScriptsTargets" folder; a stored Windows path has its
//   backslashes made slashes. CR LF line ends read as LF, and a file that is
//   not UTF-8 is read as Latin-1.
// - "Script language" names an engine of platform/script: "JScript" only;
//   "VBScript" fails at the step "Setting script language".
//
// Threads: a context (ScriptHostStruct) belongs to the thread that primed
// it; priming, running and releasing happen there. Only
// CActiveScriptSite::RequestStop may be called from another thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/all_sample_value.h"
#include "platform/com.h"
#include "platform/script.h"

// Size of the text buffers of the script host (error and result texts).
inline constexpr int kScriptTextSize = 1024;

// The site of one engine: records script errors, the time of the last entry
// into script code, and answers the engine's interrupt poll.
class CActiveScriptSite : public platform::script::Site {
 public:
  explicit CActiveScriptSite(uint32_t timeoutMs) : m_TimeOut(timeoutMs) {}

  void onEnterScript() override;
  void onLeaveScript() override {}
  // Writes "%s [Line: %d] %s %s" (source, line, description, source line
  // text) into the error text, cut at 1023 characters.
  void onScriptError(const platform::script::ScriptError &error) override;
  // QueryContinue: go on while no stop is requested and either the time-out
  // is 0 or enter tick + time-out >= now; otherwise stop, and when no stop
  // was requested mark the run as timed out.
  bool queryContinue() override;

  // Asks a running script to stop at the engine's next poll. Any thread.
  void RequestStop() { m_StopRequested.store(1); }

  std::string m_ErrorText;      // last script error, "" when none
  uint64_t m_EnterTick = 0;     // monotonic ms of the last entry into script code
  uint32_t m_TimeOut = 0;       // run-time limit in ms; 0 means none
  std::atomic<uint8_t> m_StopRequested{0};
  uint8_t m_TimedOut = 0;       // set when the time-out stopped the script
};

// The state of one primed check script, from ScriptPrime to ScriptRelease.
// A failed priming leaves what was built so far; release it all the same.
struct ScriptHostStruct {
  std::unique_ptr<CActiveScriptSite> site;
  std::unique_ptr<platform::script::Engine> engine;
  std::shared_ptr<platform::com::Dispatch> dispatch;  // the script's global object
  platform::com::DispId functionId = -1;              // id of "TargetFunction"
  std::vector<platform::com::Variant> arguments;      // six texts, in call order
};

namespace ktcore {

// Loads `file` into a new engine of `language`, runs its global code and
// finds "TargetFunction". 0 when primed; 1 with `text` set on any failure:
// "Script Prime Error: Unable to locate file %s" for a file that cannot be
// read, otherwise "%08X" of the result, " ( %s)" with its message when it
// has one, " (%S)" with the site's error text once the site exists, and
// " during '%s'" with the failing step.
int ScriptPrime(const char *file, const char *language, const std::array<std::string, 6> &arguments,
                uint32_t timeoutMs, char *text, ScriptHostStruct &context);

// Calls "TargetFunction" with the six arguments and converts its result into
// `values` (ten slots; only the slots the result fills are written). 0 when
// values were produced, 1 on failure; `text` gets the result or error text.
int ScriptRun(ScriptHostStruct &context, AllSampleValueStruct *values, char *text);

// Closes the engine and frees the site and the arguments. Returns 0.
int ScriptRelease(ScriptHostStruct &context);

// Where the check script `file` (as stored) is read: a name without a
// folder in the home folder's "ScriptsTargets" folder; a file the home
// folder lacks among the shipped files; a file stored under an earlier home
// folder found again by its tail (platform::paths::shippedFallback).
std::string TargetScriptPath(const std::string &file);

// The whole script file as text (see the header comment for how the name is
// resolved and the text read), or nullopt when it cannot be opened. It is
// read through the folder walk (platform::held::readFile): a script in a
// folder another user can write (not sticky), or a file of another user, is
// refused and `why` (when given) says which and why.
std::optional<std::string> ReadScriptText(const std::string &file, std::string *why = nullptr);

// The home folder's "ScriptsTargets" folder, ending in '/'.
std::string ScriptsTargetsFolder();

// True when every character is one of "0123456789.-+e" up to the first that
// is not, and that one and all after it are blanks. The empty field counts.
bool IsNumericField(const std::string &text);

// Fills `values` from a string result of "TargetFunction": up to ten
// tab-separated fields, numeric ones as double and integer (kind 0xC0), the
// others as no value (0x02). A trailing tab opens no field.
void ParseScriptFields(const std::string &result, AllSampleValueStruct *values);

}  // namespace ktcore
