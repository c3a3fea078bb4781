// The script engine stand-in: engines chosen by program identifier, driven
// by a host through the steps of an Active Scripting host (set the site,
// initialise, start, parse, connect, get the script's global object, call a
// function by name, close).
//
// Installed engines: "JScript" (any case), run by Duktape. Each Engine owns
// one Duktape heap, so every primed or action script has its own global
// variables. There is no "VBScript" engine on this platform: looking it up
// fails like any unknown identifier (com::kCoEClassString) and it is not
// listed by installedEngines().
//
// How it differs from Windows:
// - The parser and the engine are one object; there is no separate
//   IActiveScriptParse, no named items (the engines never ask the site for
//   "shell"), no locale and no site window.
// - The site's interrupt poll (queryContinue) is called by Duktape's
//   execution time-out check, about every quarter million byte-code
//   instructions of running script code. Once it answered false the engine
//   stops the script: the stop passes every try/catch of the script and the
//   call fails with com::kEAbort. A script blocked inside a call of an object
//   of the host is not interrupted until that call returns.
// - A script error (a compile error in parseScriptText, an uncaught error in
//   global code or in a call) goes to Site::onScriptError once, and the
//   operation fails with com::kScriptEReported. Lines are counted from 1.
// - Script values reach the host as com::Variant: a whole number in the
//   32-bit range is I4, any other number R8, a text BStr, true/false Bool,
//   undefined Empty, null Null, a Date Date, an Array an Array of its
//   elements (lower bound 0), an object of the host its Dispatch, and any
//   other object a Dispatch that has no members.
// - Scripts create host objects with `new ActiveXObject(progId)` or
//   `CreateObject(progId)` from the com class table (com::createObject);
//   an unknown identifier throws the Error "Automation server can't create
//   object". Members are reached by name: reading a member that is a
//   property gives its value, any other member reads as a function that
//   invokes it as a method; assigning puts the property.
// - Out parameters: JScript passes values, so a method cannot change a
//   script's variable. A plain object of the script (not an array, a date or
//   a host object) passed as an argument is a holder: when the method writes
//   an out value into that argument, the engine stores it as the object's
//   `value` property after the call (`var n = {}; o.Count(n); n.value`). An
//   argument the method does not write, and a plain value passed for an out
//   parameter, are left alone.
// - Script text is UTF-8. CR LF line ends read as LF: the readers of the
//   core library fold them before parsing.
//
// Threads: an Engine and everything it hands out (its Dispatch) belong to the
// thread that created it; only Site::queryContinue's answer may depend on
// another thread (a stop flag written elsewhere).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com.h"

namespace platform::script {

// What the engine tells its site about a script error.
struct ScriptError {
  std::string source;       // "JScript compilation error" or "JScript runtime error"
  int line = 0;             // 1-based line in the parsed text; 0 when unknown
  std::string sourceLine;   // that line's text (no line end), "" when unknown
  std::string description;  // the engine's description of the error
};

// The host side of an engine, the Active Scripting site. Called on the
// engine's thread.
class Site {
 public:
  virtual ~Site() = default;
  // Script code is about to run (global code of a parse, or a call).
  virtual void onEnterScript() = 0;
  virtual void onLeaveScript() = 0;
  virtual void onScriptError(const ScriptError &error) = 0;
  // Polled while script code runs: true lets it go on, false stops it.
  virtual bool queryContinue() = 0;
};

enum class ScriptState { Uninitialized = 0, Started = 1, Connected = 2, Disconnected = 3, Closed = 4, Initialized = 5 };

class Engine {
 public:
  virtual ~Engine() = default;
  // The site stays the caller's; it must outlive the engine or its close().
  virtual com::HResult setSite(Site *site) = 0;
  // Creates the engine's heap (state Initialized). kEOutOfMemory on failure.
  virtual com::HResult initNew() = 0;
  // Started and Connected allow parsing and calls; Disconnected stops them;
  // Closed is close(). kEUnexpected before initNew.
  virtual com::HResult setState(ScriptState state) = 0;
  virtual ScriptState state() const = 0;
  // Compiles `text` and runs its global code at once. kEUnexpected unless
  // started or connected; kScriptEReported for a compile or run error;
  // kEAbort when the site stopped it.
  virtual com::HResult parseScriptText(std::string_view text) = 0;
  // The script's global object: its members are the script's global
  // variables and functions. Invoking a function as a method calls it with
  // the arguments as script values and gives its result; errors as for
  // parseScriptText. Calls fail with kEUnexpected once the engine is
  // disconnected or closed.
  virtual com::HResult getScriptDispatch(std::shared_ptr<com::Dispatch> &dispatch) = 0;
  // Frees the heap. The engine forgets its site. Idempotent.
  virtual com::HResult close() = 0;
};

// An engine's class, found by its program identifier.
struct EngineClass {
  int id = -1;
};

// kSOk with the class, or com::kCoEClassString when no engine has the
// identifier (identifiers match without regard to case).
com::HResult findEngineClass(std::string_view progId, EngineClass &engineClass);
// kSOk with a new engine of the class, com::kEInvalidArg for an unknown class.
com::HResult createEngine(EngineClass engineClass, std::unique_ptr<Engine> &engine);
// The program identifiers of the installed engines: {"JScript"}.
std::vector<std::string> installedEngines();

}  // namespace platform::script
