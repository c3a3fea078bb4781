// The component-object stand-in: automation values (Variant), objects called
// by name (Dispatch), and the classes that programs and scripts create by
// program identifier ("Quorvix.Disk", a test's class, ...).
//
// How it differs from Windows:
// - There is no apartment, no reference counting by hand and no type
//   library: objects are shared_ptr<Dispatch>, and a class is a factory
//   function. A class comes either from this process's own table
//   (registerClass) or from an in-process server: a shared library that the
//   machine hive's class records name (see "Registered servers" below).
// - Texts are UTF-8 std::string, not BSTR. A null BSTR is kept apart from an
//   empty one (Variant::nullString) because callers tell them apart.
// - Dispatch::invoke takes its arguments in call order (the first argument
//   first); IDispatch::Invoke takes them reversed.
// - HRESULTs keep their Windows numbers; hresultText() gives the texts of the
//   ones this system produces from its own table (never from the system).
//
// Threads: the class table may be used from any thread. A Variant is a value
// type and thread-compatible; a Dispatch object says itself whether it may be
// called from several threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::com {

using HResult = int32_t;
using DispId = int32_t;

inline constexpr HResult kSOk = 0;
inline constexpr HResult kSFalse = 1;
// The failing results this system uses, with their Windows numbers.
inline constexpr HResult kENotImpl = static_cast<HResult>(0x80004001);
inline constexpr HResult kEAbort = static_cast<HResult>(0x80004004);
inline constexpr HResult kEFail = static_cast<HResult>(0x80004005);
inline constexpr HResult kEUnexpected = static_cast<HResult>(0x8000FFFF);
inline constexpr HResult kEOutOfMemory = static_cast<HResult>(0x8007000E);
inline constexpr HResult kEInvalidArg = static_cast<HResult>(0x80070057);
inline constexpr HResult kCoEClassString = static_cast<HResult>(0x800401F3);  // unknown program identifier
inline constexpr HResult kDispEMemberNotFound = static_cast<HResult>(0x80020003);
inline constexpr HResult kDispEUnknownName = static_cast<HResult>(0x80020006);
inline constexpr HResult kDispEException = static_cast<HResult>(0x80020009);
inline constexpr HResult kDispETypeMismatch = static_cast<HResult>(0x80020005);
inline constexpr HResult kDispEBadParamCount = static_cast<HResult>(0x8002000E);
inline constexpr HResult kScriptEReported = static_cast<HResult>(0x80020101);  // the site was told of the error

inline bool succeeded(HResult hr) { return hr >= 0; }
inline bool failed(HResult hr) { return hr < 0; }

// The message of a result, as the system's message table would give it (no
// trailing line break), or nullopt when the result has none.
std::optional<std::string> hresultText(HResult hr);

class Dispatch;

// Automation value types, with the Windows VARTYPE numbers.
enum class VarType : uint16_t {
  Empty = 0,
  Null = 1,
  I2 = 2,
  I4 = 3,
  R4 = 4,
  R8 = 5,
  Date = 7,  // days since 30 Dec 1899 (local time) as a double
  BStr = 8,
  Dispatch = 9,
  Bool = 11,
  I1 = 16,
  UI1 = 17,
  UI2 = 18,
  UI4 = 19,
  I8 = 20,
  UI8 = 21,
  Int = 22,
  UInt = 23,
  Array = 0x200C,  // one-dimensional array of Variants (VT_ARRAY | VT_VARIANT)
};

struct SafeArray;

class Variant {
 public:
  Variant() = default;  // Empty

  static Variant null();
  static Variant fromInt(VarType type, int64_t value);  // any integer type but UI8
  static Variant fromUInt64(uint64_t value);
  static Variant fromDouble(double value, VarType type = VarType::R8);  // R4, R8 or Date
  static Variant fromBool(bool value);
  static Variant fromString(std::string text);
  static Variant nullBStr();
  static Variant fromDispatch(std::shared_ptr<Dispatch> object);
  // An array with the given lower bound.
  static Variant fromArray(std::vector<Variant> elements, int32_t lowerBound = 0);

  VarType type() const { return type_; }
  bool isEmpty() const { return type_ == VarType::Empty; }
  bool isInteger() const;  // I1..UI8, Int, UInt

  // Raw access; only meaningful for the matching type.
  int64_t intValue() const { return i_; }
  uint64_t uintValue() const { return static_cast<uint64_t>(i_); }
  double doubleValue() const { return d_; }
  bool boolValue() const { return i_ != 0; }
  const std::string &stringValue() const { return s_; }
  bool nullString() const { return type_ == VarType::BStr && nullString_; }
  const std::shared_ptr<Dispatch> &dispatchValue() const { return disp_; }
  const SafeArray *arrayValue() const { return arr_.get(); }

  // Conversions by the automation rules (VariantChangeType):
  // - integers to a 64-bit integer as they are; UI8 above INT64_MAX fails;
  // - R4, R8 and Date to a 64-bit integer round half to even and fail
  //   outside its range (and for NaN);
  // - Bool is -1 (true) or 0; Empty is 0 / "" ;
  // - a text converts to a number when it is a decimal number with optional
  //   sign, fraction and exponent between optional blanks;
  // - Null, Dispatch and Array convert to nothing.
  std::optional<int64_t> toInt64() const;
  std::optional<double> toDouble() const;
  // Numbers as the automation text form ("12.5", "1E+21", "-3"); Bool "True"
  // or "False"; Date "MM/DD/YYYY h:mm:ss AM".
  std::optional<std::string> toText() const;

 private:
  VarType type_ = VarType::Empty;
  int64_t i_ = 0;
  double d_ = 0.0;
  std::string s_;
  bool nullString_ = false;
  std::shared_ptr<Dispatch> disp_;
  std::shared_ptr<const SafeArray> arr_;
};

struct SafeArray {
  int32_t lowerBound = 0;
  std::vector<Variant> elements;
  int32_t upperBound() const { return lowerBound + static_cast<int32_t>(elements.size()) - 1; }
};

// How a member is called.
enum class InvokeKind : uint16_t { Method = 1, PropertyGet = 2, PropertyPut = 4 };

// An object called by member name. Implementations answer
// kDispEUnknownName for a name they do not have and kDispEMemberNotFound
// when a member exists but not for the kind asked (a method read as a
// property, a read-only property written).
class Dispatch {
 public:
  virtual ~Dispatch() = default;
  // Member names match without regard to ASCII case.
  virtual HResult getIdOfName(std::string_view name, DispId &id) = 0;
  // `args` in call order; an object may write back into them (out
  // parameters). `result` may be null when the caller wants none.
  virtual HResult invoke(DispId id, InvokeKind kind, std::span<Variant> args, Variant *result) = 0;

  // getIdOfName then invoke.
  HResult invokeByName(std::string_view name, InvokeKind kind, std::span<Variant> args, Variant *result);
};

// --- Stopping a long call ---------------------------------------------------
//
// A script engine interrupts running script code, not a call of a host
// object that waits (a sleep, a wait for a program): Windows hosts wait out
// such a call. Here a call that may wait long waits through sleepOrStop()
// or the other waits of platform::sync (pollOrStop), which end early once
// the calling thread's stop (platform::sync::ThreadStopScope) is asked for
// or its wait budget (the script's time-out, platform::sync::WaitBudget)
// runs out.
//
// Sleeps `ms` (platform::clock::sleepMs without a stop, so a test clock
// steps it), less once the calling thread's stop is asked for: true then.
bool sleepOrStop(uint32_t ms);

// --- Classes by program identifier ---------------------------------------

using ClassFactory = std::function<std::shared_ptr<Dispatch>()>;

// Registers (or replaces) the class of `progId` in this process. Program
// identifiers match without regard to ASCII case, as registry keys do.
void registerClass(std::string_view progId, ClassFactory factory);
void unregisterClass(std::string_view progId);
bool isClassRegistered(std::string_view progId);

// Creates an object of the class of `progId`: this process's table first,
// then the registered servers. kCoEClassString when no class has that
// identifier; kRegDbEClassNotReg when the identifier's class has no server
// library recorded; kCoEDllNotFound when the library cannot be loaded or lacks
// DllGetClassObject; the server's own failure (kClassEClassNotAvailable);
// kEFail when the factory gave no object. When the library was not loaded,
// `*why` (when given) says why and what to do (a library another user could
// change is refused: see loadServerLibrary).
HResult createObject(std::string_view progId, std::shared_ptr<Dispatch> &object, std::string *why = nullptr);

// --- Registered servers ---------------------------------------------------
//
// The class records live in the machine hive (platform/registry,
// Hive::Machine) under "SOFTWARE\Classes", the Linux place of
// HKEY_CLASSES_ROOT:
//   <ProgID>                 default value: friendly name; subkey CLSID
//                            (default value: the class id) and, for a
//                            version-independent identifier, CurVer (the
//                            versioned identifier)
//   CLSID\{class id}         friendly name; subkeys ProgID,
//                            VersionIndependentProgID, Programmable and
//                            InprocServer32 (default value: the library's
//                            absolute path; value ThreadingModel); value AppID
//   AppID, TypeLib, Interface as the server writes them.
// createObject() follows <ProgID>\CLSID (or CurVer, then its CLSID) to the
// library, loads it with dlopen once per process (a loaded server stays
// loaded) and asks its DllGetClassObject for the class's factory.
//
// An in-process server library exports, with C linkage:
//   HResult DllGetClassObject(const char *clsid, ClassFactory *factory);
//   HResult DllCanUnloadNow();      // kSOk when no object is alive, else kSFalse
//   HResult DllRegisterServer();    // writes its records (it finds its own path)
//   HResult DllUnregisterServer();  // removes them
// Class ids are written "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.

inline constexpr HResult kRegDbEClassNotReg = static_cast<HResult>(0x80040154);
inline constexpr HResult kCoEDllNotFound = static_cast<HResult>(0x8004015F);
inline constexpr HResult kClassEClassNotAvailable = static_cast<HResult>(0x80040111);
inline constexpr HResult kSelfRegEClass = static_cast<HResult>(0x80040201);

using DllGetClassObjectFn = HResult (*)(const char *clsid, ClassFactory *factory);
using DllServerFn = HResult (*)();

// The machine-hive key that stands for HKEY_CLASSES_ROOT.
inline constexpr const char *kClassesRootKey = "SOFTWARE\\Classes";

// One class of a server, as its registration records name it.
struct ServerClass {
  std::string clsid;           // "{...}"
  std::string progId;          // version-independent, e.g. "Quorvix.Disk"
  int version = 1;             // the versioned identifier is progId + "." + version
  std::string friendlyName;    // e.g. "CDisk Object"
  std::string threadingModel;  // e.g. "free"
  std::string appId;           // "{...}" or ""
  std::string typeLib;         // "{...}" or ""
};

// Writes the records of `cls` served by the library at `libraryPath` (an
// absolute path). kSOk, or kSelfRegEClass when the hive cannot be written.
HResult writeClassRecords(const ServerClass &cls, const std::string &libraryPath);
// Removes the records of `cls` (missing ones are no error).
HResult removeClassRecords(const ServerClass &cls);

// regsvr32: loads the library at `libraryPath` (by loadServerLibrary) and
// calls its DllRegisterServer (or DllUnregisterServer). kCoEDllNotFound when
// it cannot be loaded (`*why`, when given, says why and what to do) or lacks
// the entry point; otherwise the entry point's result.
HResult registerServer(const std::string &libraryPath, bool unregister = false, std::string *why = nullptr);

// The library the class records name for class id `clsid` ("{...}"), or ""
// when the class has no InprocServer32 record.
std::string serverLibraryOf(std::string_view clsid);
// Loads the server library at `path` once per process (it stays loaded) and
// returns its handle for dlsym; null when it cannot be loaded (the reason in
// *error when given). For every user, root included, the file is opened by
// the folder walk (platform/held_folder.h) and loaded from its descriptor:
// a library in a folder another user owns or can write (its own folder even
// when sticky), reached through such a folder or another user's link, or a
// file of another user, is refused, and the refusal noted
// (privileges::noteRefusal: a service's daily log says it once) with why and
// what to do; *error gets that text, else the standard error says it once.
// A program that holds capabilities loads only what root alone can write
// (privileges::libraryRefusal).
void *loadServerLibrary(const std::string &path, std::string *error = nullptr);
// The same; `refused` tells a refusal (by the walk or for the program's
// rights) from a library that is missing or that the loader cannot load.
void *loadServerLibrary(const std::string &path, std::string *error, bool &refused);

// The absolute path of the loaded library that holds `address` (one of its
// functions), or "" when it cannot be found. Servers use it to name
// themselves in their records.
std::string libraryPathOf(const void *address);

}  // namespace platform::com
