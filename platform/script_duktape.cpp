// The "JScript" engine: one Duktape heap per Engine.
//
// Duktape reports errors with longjmp. Every Duktape call that can run
// script code (property reads, calls, conversions) therefore runs inside a
// protected call of one of the helper functions below, written in script,
// and the C++ side only reads fresh arrays those helpers built. Native
// functions called by scripts do their C++ work in an inner function whose
// objects are destroyed before they raise an error.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "duktape.h"
#include "platform/script.h"



namespace platform::script {

std::unique_ptr<Engine> makeDuktapeEngine();

namespace {

using com::HResult;
using com::Variant;
using com::VarType;

// Hidden keys (Duktape hides keys that start with 0xFF from scripts).
constexpr const char *kDispatchKey = "\xFF" "ktDispatch";
constexpr const char *kTargetKey = "\xFF" "ktTarget";
constexpr const char *kNameKey = "\xFF" "ktName";
constexpr const char *kRuntimeKey = "\xFF" "ktRuntime";
constexpr const char *kHelpersKey = "\xFF" "ktHelpers";
constexpr const char *kHandlerKey = "\xFF" "ktHandler";

// Arrays nest at most this deep when they cross to the host; deeper ones
// (and cycles) cross as objects without members.
constexpr int kMaxArrayDepth = 16;
// Longest array that crosses to the host.
constexpr unsigned kMaxArrayLength = 1u << 20;

// Helpers in script. The flattened form of a value: primitives as they are,
// any object as a fresh two-element array [tag, payload]: tag 1 an array
// (payload: the flattened elements), 2 a date (payload: days since
// 30 Dec 1899, local time), 3 any other object (payload: the object).
constexpr const char *kHelperSource = R"JS(function (G) {
  var rApply = Reflect.apply, isArray = Array.isArray, ots = Object.prototype.toString;
  var DateCtor = Date, getTime = Date.prototype.getTime, tzo = Date.prototype.getTimezoneOffset;
  function flat(x, d) {
    if (x === null || (typeof x !== 'object' && typeof x !== 'function')) return x;
    if (isArray(x) && d < MAXDEPTH) {
      var n = x.length >>> 0, out = [];
      if (n > MAXLEN) return [3, x];
      for (var i = 0; i < n; i++) out[i] = flat(x[i], d + 1);
      return [1, out];
    }
    if (rApply(ots, x, []) === '[object Date]') {
      return [2, rApply(getTime, x, []) / 86400000 + 25569 - rApply(tzo, x, []) / 1440];
    }
    return [3, x];
  }
  return {
    flat: function (v) { return flat(v, 0); },
    has: function (n) { return n in G; },
    get: function (n) { return flat(G[n], 0); },
    set: function (n, v) { G[n] = v; },
    putValue: function (o, v) { o.value = v; },
    call: function (n, a) { return flat(rApply(G[n], undefined, a), 0); },
    callOn: function (f, a) { return flat(rApply(f, undefined, a), 0); },
    toDate: function (d) {
      var ms = (d - 25569) * 86400000, t = new DateCtor(ms);
      return new DateCtor(ms + rApply(tzo, t, []) * 60000);
    },
    errInfo: function (e) {
      var description = '', line = 0;
      try {
        if (e !== null && typeof e === 'object') {
          description = String(e.name) + ': ' + String(e.message);
          line = e.lineNumber | 0;
        } else {
          description = String(e);
        }
      } catch (ignored) {
        description = 'Unknown error';
      }
      return [description, line];
    }
  };
})JS";

class DukEngine;

// A host object held by a script object (the target of its proxy).
struct HostRef {
  std::shared_ptr<com::Dispatch> object;
};

// An object of the script that crossed to the host: it has no members.
class ScriptObject : public com::Dispatch {
 public:
  HResult getIdOfName(std::string_view, com::DispId &) override { return com::kDispEUnknownName; }
  HResult invoke(com::DispId, com::InvokeKind, std::span<Variant>, Variant *) override {
    return com::kDispEMemberNotFound;
  }
};

// An error to raise from a native function once its C++ objects are gone.
struct PendingError {
  bool set = false;
  char message[1024] = {};
  void format(const char *text) {
    set = true;
    std::snprintf(message, sizeof message, "%s", text);
  }
};

std::string hresultMessage(HResult hr) {
  if (auto text = com::hresultText(hr)) return *text;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(hr));
  return buffer;
}

// The state shared by the engine and its global dispatch.
class Runtime {
 public:
  ~Runtime() { destroyHeap(); }

  duk_context *ctx = nullptr;
  Site *site = nullptr;
  ScriptState state = ScriptState::Uninitialized;
  // Set while the engine runs script code for the host.
  bool running = false;
  // Latched once the site said stop, until the outermost call has unwound:
  // Duktape needs a consistent answer until the error leaves the heap.
  bool stopping = false;
  bool interrupted = false;
  int depth = 0;
  std::vector<std::string> texts;  // parsed texts, by parse number
  std::vector<std::string> names;  // global names handed out as DispIds (id = index + 1)
  std::unordered_set<HostRef *> hostRefs;

  bool timeoutCheck() {
    if (stopping) return true;
    if (running && site && !site->queryContinue()) {
      stopping = true;
      interrupted = true;
      return true;
    }
    return false;
  }

  HResult create();
  void destroyHeap() {
    if (ctx) {
      duk_destroy_heap(ctx);
      ctx = nullptr;
    }
    for (HostRef *ref : hostRefs) delete ref;
    hostRefs.clear();
  }

  // Calls helper `name` with the `nargs` values on the stack top, in a
  // protected call; leaves the result (or the error) on the stack.
  bool callHelper(const char *name, int nargs) {
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -1, kHelpersKey);
    duk_get_prop_string(ctx, -1, name);
    duk_remove(ctx, -2);
    duk_remove(ctx, -2);
    duk_insert(ctx, -(nargs + 1));
    return duk_pcall(ctx, nargs) == DUK_EXEC_SUCCESS;
  }

  // Runs a helper that runs script code, as one entry into script: the site
  // hears of the entry, the leave and of an error. The result stays on the
  // stack.
  HResult runScript(const char *helper, int nargs, int parseIndex) {
    const bool outer = depth == 0;
    if (outer) {
      stopping = false;
      interrupted = false;
      if (site) site->onEnterScript();
    }
    ++depth;
    running = true;
    const bool ok = callHelper(helper, nargs);
    --depth;
    HResult hr = com::kSOk;
    if (outer) {
      running = false;
      if (!ok) {
        if (interrupted) {
          hr = com::kEAbort;
        } else {
          reportError(-1, parseIndex, "JScript runtime error");
          hr = com::kScriptEReported;
        }
      }
      stopping = false;
      if (site) site->onLeaveScript();
    } else if (!ok) {
      hr = com::kScriptEReported;
    }
    return hr;
  }

  // Tells the site about the error value at `index` (left in place).
  void reportError(int index, int parseIndex, const char *source) {
    ScriptError error;
    error.source = source;
    duk_dup(ctx, index);
    if (callHelper("errInfo", 1) && duk_is_array(ctx, -1)) {
      duk_get_prop_index(ctx, -1, 0);
      error.description = duk_is_string(ctx, -1) ? duk_get_string(ctx, -1) : "";
      duk_pop(ctx);
      duk_get_prop_index(ctx, -1, 1);
      error.line = duk_is_number(ctx, -1) ? static_cast<int>(duk_get_int(ctx, -1)) : 0;
      duk_pop(ctx);
    } else {
      error.description = "Unknown error";
    }
    duk_pop(ctx);
    // Duktape puts the line into compile errors' messages as well.
    if (auto at = error.description.rfind(" (line ");
        at != std::string::npos && !error.description.empty() && error.description.back() == ')') {
      if (error.line == 0) error.line = std::atoi(error.description.c_str() + at + 7);
      error.description.erase(at);
    }
    if (parseIndex < 0 && !texts.empty()) parseIndex = static_cast<int>(texts.size()) - 1;
    if (error.line > 0 && parseIndex >= 0 && parseIndex < static_cast<int>(texts.size()))
      error.sourceLine = lineOf(texts[static_cast<size_t>(parseIndex)], error.line);
    if (site) site->onScriptError(error);
  }

  static std::string lineOf(const std::string &text, int line) {
    size_t start = 0;
    for (int i = 1; i < line; ++i) {
      start = text.find('\n', start);
      if (start == std::string::npos) return "";
      ++start;
    }
    size_t end = text.find('\n', start);
    std::string result = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!result.empty() && result.back() == '\r') result.pop_back();
    return result;
  }

  // --- Values across the boundary -----------------------------------------

  // Reads the flattened value at `index` (built by the helper flat).
  Variant readFlat(int index, int depth = 0) {
    index = duk_normalize_index(ctx, index);
    switch (duk_get_type(ctx, index)) {
      case DUK_TYPE_UNDEFINED:
      case DUK_TYPE_NONE:
        return Variant();
      case DUK_TYPE_NULL:
        return Variant::null();
      case DUK_TYPE_BOOLEAN:
        return Variant::fromBool(duk_get_boolean(ctx, index) != 0);
      case DUK_TYPE_NUMBER: {
        const double d = duk_get_number(ctx, index);
        if (d == std::trunc(d) && d >= -2147483648.0 && d <= 2147483647.0 && !(d == 0 && std::signbit(d)))
          return Variant::fromInt(VarType::I4, static_cast<int64_t>(d));
        return Variant::fromDouble(d);
      }
      case DUK_TYPE_STRING: {
        duk_size_t length = 0;
        const char *s = duk_get_lstring(ctx, index, &length);
        return Variant::fromString(std::string(s, length));
      }
      case DUK_TYPE_OBJECT:
        break;
      default:
        return Variant::fromDispatch(std::make_shared<ScriptObject>());
    }
    if (!duk_is_array(ctx, index) || depth > kMaxArrayDepth + 1) return Variant::fromDispatch(std::make_shared<ScriptObject>());
    duk_get_prop_index(ctx, index, 0);
    const int tag = duk_get_int(ctx, -1);
    duk_pop(ctx);
    duk_get_prop_index(ctx, index, 1);
    Variant result;
    if (tag == 1 && duk_is_array(ctx, -1)) {
      const duk_size_t n = duk_get_length(ctx, -1);
      std::vector<Variant> elements;
      elements.reserve(n);
      for (duk_size_t i = 0; i < n; ++i) {
        duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(i));
        elements.push_back(readFlat(-1, depth + 1));
        duk_pop(ctx);
      }
      result = Variant::fromArray(std::move(elements));
    } else if (tag == 2) {
      result = Variant::fromDouble(duk_get_number(ctx, -1), VarType::Date);
    } else {
      result = Variant::fromDispatch(hostObjectAt(-1));
    }
    duk_pop(ctx);
    return result;
  }

  // The host object behind the script object at `index`, or a member-less
  // stand-in for any other object.
  std::shared_ptr<com::Dispatch> hostObjectAt(int index) {
    std::shared_ptr<com::Dispatch> object;
    if (duk_is_object(ctx, index)) {
      // A hidden key skips the proxy's traps and reads its target.
      duk_get_prop_string(ctx, index, kDispatchKey);
      if (auto *ref = static_cast<HostRef *>(duk_get_pointer(ctx, -1))) object = ref->object;
      duk_pop(ctx);
    }
    if (!object) object = std::make_shared<ScriptObject>();
    return object;
  }

  // Pushes `value` as a script value. Only allocation can fail here.
  void push(const Variant &value) {
    switch (value.type()) {
      case VarType::Empty:
        duk_push_undefined(ctx);
        return;
      case VarType::Null:
        duk_push_null(ctx);
        return;
      case VarType::Bool:
        duk_push_boolean(ctx, value.boolValue());
        return;
      case VarType::UI8:
        duk_push_number(ctx, static_cast<double>(value.uintValue()));
        return;
      case VarType::R4:
      case VarType::R8:
        duk_push_number(ctx, value.doubleValue());
        return;
      case VarType::Date:
        duk_push_number(ctx, value.doubleValue());
        if (!callHelper("toDate", 1)) {
          duk_pop(ctx);
          duk_push_undefined(ctx);
        }
        return;
      case VarType::BStr:
        duk_push_lstring(ctx, value.stringValue().data(), value.stringValue().size());
        return;
      case VarType::Dispatch:
        if (value.dispatchValue()) pushHostObject(value.dispatchValue());
        else duk_push_null(ctx);
        return;
      case VarType::Array: {
        duk_push_array(ctx);
        const auto *array = value.arrayValue();
        duk_uarridx_t i = 0;
        if (array)
          for (const Variant &element : array->elements) {
            push(element);
            duk_put_prop_index(ctx, -2, i++);
          }
        return;
      }
      default:
        if (value.isInteger()) duk_push_number(ctx, static_cast<double>(value.intValue()));
        else duk_push_undefined(ctx);
        return;
    }
  }

  void pushHostObject(std::shared_ptr<com::Dispatch> object) {
    auto *ref = new HostRef{std::move(object)};
    hostRefs.insert(ref);
    duk_push_object(ctx);  // the proxy's target
    duk_push_pointer(ctx, ref);
    duk_put_prop_string(ctx, -2, kDispatchKey);
    duk_push_c_function(ctx, &finalizeTarget, 2);
    duk_set_finalizer(ctx, -2);
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -1, kHandlerKey);
    duk_remove(ctx, -2);
    duk_push_proxy(ctx, 0);
  }

  static Runtime *of(duk_context *ctx) {
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -1, kRuntimeKey);
    auto *runtime = static_cast<Runtime *>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    return runtime;
  }

  // Arguments of the running native function, flattened and read. False
  // with the error left on the stack when the flattening failed (a stop).
  bool readArguments(int count, std::vector<Variant> &args) {
    duk_push_array(ctx);
    for (int i = 0; i < count; ++i) {
      duk_dup(ctx, i);
      duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
    }
    if (!callHelper("flat", 1)) return false;
    Variant all = readFlat(-1);
    duk_pop(ctx);
    if (const auto *array = all.arrayValue()) args = array->elements;
    return true;
  }

  // --- Native functions -------------------------------------------------

  static duk_ret_t finalizeTarget(duk_context *ctx) {
    duk_get_prop_string(ctx, 0, kDispatchKey);
    auto *ref = static_cast<HostRef *>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    Runtime *runtime = of(ctx);
    // Without the runtime (heap destruction) the runtime frees what is left.
    if (ref && runtime && runtime->hostRefs.erase(ref)) {
      delete ref;
      duk_push_pointer(ctx, nullptr);
      duk_put_prop_string(ctx, 0, kDispatchKey);
    }
    return 0;
  }

  // new ActiveXObject(progId) and CreateObject(progId).
  static duk_ret_t createObjectNative(duk_context *ctx) {
    PendingError error;
    createObjectInner(ctx, error);
    if (error.set) {
      duk_push_error_object_raw(ctx, DUK_ERR_ERROR, nullptr, 0, "%s", error.message);
      return duk_throw(ctx);
    }
    return 1;
  }
  static void createObjectInner(duk_context *ctx, PendingError &error) {
    Runtime *runtime = of(ctx);
    std::string progId = duk_is_string(ctx, 0) ? duk_get_string(ctx, 0) : "";
    std::shared_ptr<com::Dispatch> object;
    std::string why;
    if (com::failed(com::createObject(progId, object, &why)) || !runtime) {
      // A library that was not loaded says why and what to do after the
      // engine's words (the check's Info shows them).
      error.format(why.empty() ? "Automation server can't create object"
                               : ("Automation server can't create object (" + why + ")").c_str());
      return;
    }
    runtime->pushHostObject(std::move(object));
  }

  // Proxy trap get(target, key, receiver).
  static duk_ret_t trapGet(duk_context *ctx) {
    PendingError error;
    trapGetInner(ctx, error);
    if (error.set) {
      duk_push_error_object_raw(ctx, DUK_ERR_ERROR, nullptr, 0, "%s", error.message);
      return duk_throw(ctx);
    }
    return 1;
  }
  static void trapGetInner(duk_context *ctx, PendingError &error) {
    Runtime *runtime = of(ctx);
    if (!runtime || duk_is_symbol(ctx, 1) || !duk_is_string(ctx, 1)) {
      duk_push_undefined(ctx);
      return;
    }
    std::string name = duk_get_string(ctx, 1);
    auto object = runtime->hostObjectAt(0);
    com::DispId id = 0;
    if (com::failed(object->getIdOfName(name, id))) {
      duk_push_undefined(ctx);
      return;
    }
    Variant result;
    HResult hr = com::kEFail;
    try {
      hr = object->invoke(id, com::InvokeKind::PropertyGet, {}, &result);
    } catch (...) {
      hr = com::kDispEException;
    }
    if (hr == com::kDispEMemberNotFound || hr == com::kDispEBadParamCount) {
      // A method: a function that invokes it on this object.
      duk_push_c_function(ctx, &methodNative, DUK_VARARGS);
      duk_dup(ctx, 0);
      duk_put_prop_string(ctx, -2, kTargetKey);
      duk_push_string(ctx, name.c_str());
      duk_put_prop_string(ctx, -2, kNameKey);
      return;
    }
    if (com::failed(hr)) {
      error.format(hresultMessage(hr).c_str());
      return;
    }
    runtime->push(result);
  }

  // Proxy trap set(target, key, value, receiver).
  static duk_ret_t trapSet(duk_context *ctx) {
    PendingError error;
    bool rethrow = false;
    trapSetInner(ctx, error, rethrow);
    if (rethrow) return duk_throw(ctx);
    if (error.set) {
      duk_push_error_object_raw(ctx, DUK_ERR_ERROR, nullptr, 0, "%s", error.message);
      return duk_throw(ctx);
    }
    duk_push_true(ctx);
    return 1;
  }
  static void trapSetInner(duk_context *ctx, PendingError &error, bool &rethrow) {
    Runtime *runtime = of(ctx);
    if (!runtime || duk_is_symbol(ctx, 1) || !duk_is_string(ctx, 1)) {
      error.format("Object doesn't support this property or method");
      return;
    }
    std::string name = duk_get_string(ctx, 1);
    auto object = runtime->hostObjectAt(0);
    duk_dup(ctx, 2);
    if (!runtime->callHelper("flat", 1)) {
      rethrow = true;  // the stop error is on the stack
      return;
    }
    std::vector<Variant> args{runtime->readFlat(-1)};
    duk_pop(ctx);
    com::DispId id = 0;
    HResult hr = object->getIdOfName(name, id);
    if (com::succeeded(hr)) {
      try {
        hr = object->invoke(id, com::InvokeKind::PropertyPut, args, nullptr);
      } catch (...) {
        hr = com::kDispEException;
      }
    }
    if (com::failed(hr))
      error.format(hr == com::kDispEUnknownName || hr == com::kDispEMemberNotFound
                       ? "Object doesn't support this property or method"
                       : hresultMessage(hr).c_str());
  }

  // A method of a host object, called from a script.
  static duk_ret_t methodNative(duk_context *ctx) {
    PendingError error;
    bool rethrow = false;
    methodInner(ctx, error, rethrow);
    if (rethrow) return duk_throw(ctx);
    if (error.set) {
      duk_push_error_object_raw(ctx, DUK_ERR_ERROR, nullptr, 0, "%s", error.message);
      return duk_throw(ctx);
    }
    return 1;
  }
  static void methodInner(duk_context *ctx, PendingError &error, bool &rethrow) {
    Runtime *runtime = of(ctx);
    const int count = duk_get_top(ctx);
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, kTargetKey);
    auto object = runtime ? runtime->hostObjectAt(-1) : std::make_shared<ScriptObject>();
    duk_pop(ctx);
    duk_get_prop_string(ctx, -1, kNameKey);
    std::string name = duk_is_string(ctx, -1) ? duk_get_string(ctx, -1) : "";
    duk_pop_2(ctx);
    std::vector<Variant> args;
    if (!runtime || !runtime->readArguments(count, args)) {
      rethrow = runtime != nullptr;  // the stop error is on the stack
      if (!runtime) error.format("Unexpected call");
      return;
    }
    // Arguments that are plain objects of the script may hold out values.
    std::vector<const com::Dispatch *> holders(args.size(), nullptr);
    for (size_t i = 0; i < args.size(); ++i)
      if (args[i].type() == VarType::Dispatch && dynamic_cast<ScriptObject *>(args[i].dispatchValue().get()))
        holders[i] = args[i].dispatchValue().get();
    Variant result;
    HResult hr = com::kEFail;
    try {
      hr = object->invokeByName(name, com::InvokeKind::Method, args, &result);
    } catch (...) {
      hr = com::kDispEException;
    }
    if (com::failed(hr)) {
      error.format(hr == com::kDispEUnknownName || hr == com::kDispEMemberNotFound
                       ? "Object doesn't support this property or method"
                       : hresultMessage(hr).c_str());
      return;
    }
    // An out parameter the object wrote into a holder becomes its "value".
    for (size_t i = 0; i < args.size(); ++i) {
      if (!holders[i] || (args[i].type() == VarType::Dispatch && args[i].dispatchValue().get() == holders[i]))
        continue;
      duk_dup(ctx, static_cast<duk_idx_t>(i));
      runtime->push(args[i]);
      if (!runtime->callHelper("putValue", 2)) {
        rethrow = true;  // a setter of the script threw, or a stop
        return;
      }
      duk_pop(ctx);
    }
    runtime->push(result);
  }
};

HResult Runtime::create() {
  ctx = duk_create_heap(nullptr, nullptr, nullptr, this, nullptr);
  if (!ctx) return com::kEOutOfMemory;
  duk_push_heap_stash(ctx);
  duk_push_pointer(ctx, this);
  duk_put_prop_string(ctx, -2, kRuntimeKey);

  std::string source = kHelperSource;
  auto replace = [&source](const std::string &from, const std::string &to) {
    for (size_t at = source.find(from); at != std::string::npos; at = source.find(from, at + to.size()))
      source.replace(at, from.size(), to);
  };
  replace("MAXDEPTH", std::to_string(kMaxArrayDepth));
  replace("MAXLEN", std::to_string(kMaxArrayLength));
  duk_push_string(ctx, "helpers");
  if (duk_pcompile_lstring_filename(ctx, DUK_COMPILE_FUNCTION, source.data(), source.size()) != 0) {
    duk_pop_2(ctx);
    return com::kEUnexpected;
  }
  duk_push_global_object(ctx);
  if (duk_pcall(ctx, 1) != DUK_EXEC_SUCCESS) {
    duk_pop_2(ctx);
    return com::kEUnexpected;
  }
  duk_put_prop_string(ctx, -2, kHelpersKey);

  duk_push_object(ctx);
  duk_push_c_function(ctx, &Runtime::trapGet, 3);
  duk_put_prop_string(ctx, -2, "get");
  duk_push_c_function(ctx, &Runtime::trapSet, 4);
  duk_put_prop_string(ctx, -2, "set");
  duk_put_prop_string(ctx, -2, kHandlerKey);
  duk_pop(ctx);  // stash

  duk_push_c_function(ctx, &Runtime::createObjectNative, 1);
  duk_put_global_string(ctx, "ActiveXObject");
  duk_push_c_function(ctx, &Runtime::createObjectNative, 1);
  duk_put_global_string(ctx, "CreateObject");
  return com::kSOk;
}

// The script's global object seen from the host.
class GlobalDispatch : public com::Dispatch {
 public:
  explicit GlobalDispatch(std::shared_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}

  HResult getIdOfName(std::string_view name, com::DispId &id) override {
    Runtime &r = *runtime_;
    if (!r.ctx) return com::kEUnexpected;
    duk_push_lstring(r.ctx, name.data(), name.size());
    const bool ok = r.callHelper("has", 1);
    const bool found = ok && duk_get_boolean(r.ctx, -1);
    duk_pop(r.ctx);
    if (!found) return com::kDispEUnknownName;
    for (size_t i = 0; i < r.names.size(); ++i)
      if (r.names[i] == name) {
        id = static_cast<com::DispId>(i + 1);
        return com::kSOk;
      }
    r.names.emplace_back(name);
    id = static_cast<com::DispId>(r.names.size());
    return com::kSOk;
  }

  HResult invoke(com::DispId id, com::InvokeKind kind, std::span<Variant> args, Variant *result) override {
    Runtime &r = *runtime_;
    if (!r.ctx || (r.state != ScriptState::Started && r.state != ScriptState::Connected)) return com::kEUnexpected;
    if (id < 1 || static_cast<size_t>(id) > r.names.size()) return com::kDispEMemberNotFound;
    const std::string &name = r.names[static_cast<size_t>(id - 1)];
    HResult hr;
    if (kind == com::InvokeKind::PropertyPut) {
      if (args.size() != 1) return com::kDispEBadParamCount;
      duk_push_string(r.ctx, name.c_str());
      r.push(args[0]);
      hr = r.runScript("set", 2, -1);
      duk_pop(r.ctx);
      return hr;
    }
    duk_push_string(r.ctx, name.c_str());
    if (kind == com::InvokeKind::Method) {
      duk_push_array(r.ctx);
      for (size_t i = 0; i < args.size(); ++i) {
        r.push(args[i]);
        duk_put_prop_index(r.ctx, -2, static_cast<duk_uarridx_t>(i));
      }
      hr = r.runScript("call", 2, -1);
    } else {
      hr = r.runScript("get", 1, -1);
    }
    if (com::succeeded(hr) && result) *result = r.readFlat(-1);
    duk_pop(r.ctx);
    return hr;
  }

 private:
  std::shared_ptr<Runtime> runtime_;
};

class DukEngine : public Engine {
 public:
  DukEngine() : runtime_(std::make_shared<Runtime>()) {}
  ~DukEngine() override { close(); }

  HResult setSite(Site *site) override {
    runtime_->site = site;
    return com::kSOk;
  }

  HResult initNew() override {
    if (runtime_->ctx) return com::kEUnexpected;
    HResult hr = runtime_->create();
    if (com::failed(hr)) {
      runtime_->destroyHeap();
      return hr;
    }
    runtime_->state = ScriptState::Initialized;
    return com::kSOk;
  }

  HResult setState(ScriptState state) override {
    if (state == ScriptState::Closed) return close();
    if (!runtime_->ctx) return com::kEUnexpected;
    runtime_->state = state;
    return com::kSOk;
  }

  ScriptState state() const override { return runtime_->state; }

  HResult parseScriptText(std::string_view text) override {
    Runtime &r = *runtime_;
    if (!r.ctx || (r.state != ScriptState::Started && r.state != ScriptState::Connected)) return com::kEUnexpected;
    const int parseIndex = static_cast<int>(r.texts.size());
    r.texts.emplace_back(text);
    const std::string &stored = r.texts.back();
    std::string fileName = "script" + std::to_string(parseIndex + 1);
    duk_push_string(r.ctx, fileName.c_str());
    if (duk_pcompile_lstring_filename(r.ctx, 0, stored.data(), stored.size()) != 0) {
      r.reportError(-1, parseIndex, "JScript compilation error");
      duk_pop(r.ctx);
      return com::kScriptEReported;
    }
    // The compiled global code is called through the helper so that the
    // entry, the poll and errors go the one way.
    duk_push_array(r.ctx);
    HResult hr = r.runScript("callOn", 2, parseIndex);
    duk_pop(r.ctx);
    return hr;
  }

  HResult getScriptDispatch(std::shared_ptr<com::Dispatch> &dispatch) override {
    if (!runtime_->ctx) return com::kEUnexpected;
    dispatch = std::make_shared<GlobalDispatch>(runtime_);
    return com::kSOk;
  }

  HResult close() override {
    runtime_->destroyHeap();
    runtime_->site = nullptr;
    runtime_->state = ScriptState::Closed;
    return com::kSOk;
  }

 private:
  std::shared_ptr<Runtime> runtime_;
};

}  // namespace

std::unique_ptr<Engine> makeDuktapeEngine() { return std::make_unique<DukEngine>(); }

}  // namespace platform::script

// Duktape's execution time-out check (DUK_USE_EXEC_TIMEOUT_CHECK in the
// build's duk_config.h), called from the interpreter's interrupt.
extern "C" int keltrane_script_exec_timeout_check(void *udata) {
  auto *runtime = static_cast<platform::script::Runtime *>(udata);
  return runtime && runtime->timeoutCheck() ? 1 : 0;
}
