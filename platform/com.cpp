#include "platform/com.h"
#include "platform/com_shipped.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <limits.h>
#include <stdlib.h>

#include <cfenv>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/clock.h"
#include "platform/held_folder.h"
#include "platform/layout.h"
#include "platform/privileges.h"
#include "platform/registry.h"
#include "platform/sync.h"

namespace platform::com {

namespace {

struct HResultText {
  HResult hr;
  const char *text;
};

// The messages the system table holds for the results this system produces.
// Results of the script engines' own range (0x8002xxxx above the dispatch
// errors) have none, as on Windows.
constexpr HResultText kHResultTexts[] = {
    {kENotImpl, "Not implemented"},
    {kEAbort, "Operation aborted"},
    {kEFail, "Unspecified error"},
    {kEUnexpected, "Catastrophic failure"},
    {kEOutOfMemory, "Not enough storage is available to complete this operation."},
    {kEInvalidArg, "The parameter is incorrect."},
    {kCoEClassString, "Invalid class string"},
    {kDispEMemberNotFound, "Member not found."},
    {kDispEUnknownName, "Unknown name."},
    {kDispEException, "Exception occurred."},
    {kDispETypeMismatch, "Type mismatch."},
    {kDispEBadParamCount, "Invalid number of parameters."},
    {kRegDbEClassNotReg, "Class not registered"},
    {kCoEDllNotFound, "DLL for class not found"},
    {kClassEClassNotAvailable, "ClassFactory cannot supply requested class"},
    {kSelfRegEClass, "Error registering class"},
};

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

struct ClassTable {
  std::mutex lock;
  std::map<std::string, ClassFactory> classes;  // key: lower-case identifier
};

ClassTable &classTable() {
  static ClassTable table;
  return table;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A decimal number between optional blanks: [+-]digits[.digits][e[+-]digits].
std::optional<double> parseNumberText(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return negative ? -value : value;
}

std::optional<int64_t> roundToInt64(double d) {
  if (std::isnan(d)) return std::nullopt;
  // The default rounding mode rounds half to even, as the automation
  // conversions do.
  const double r = std::nearbyint(d);
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return std::nullopt;
  return static_cast<int64_t>(r);
}

std::string doubleText(double d, int digits) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*G", digits, d);
  return buffer;
}

// Days since 30 Dec 1899 to "MM/DD/YYYY h:mm:ss AM".
std::string dateText(double oleDate) {
  double whole = std::floor(oleDate);
  int64_t seconds = static_cast<int64_t>(std::llround((oleDate - whole) * 86400.0));
  int64_t days = static_cast<int64_t>(whole) - 25569;  // days since 1970-01-01
  if (seconds >= 86400) {
    seconds -= 86400;
    ++days;
  }
  // Civil date from a day count (proleptic Gregorian calendar).
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  const int hour = static_cast<int>(seconds / 3600);
  const int minute = static_cast<int>(seconds / 60 % 60);
  const int second = static_cast<int>(seconds % 60);
  const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d %d:%02d:%02d %s", static_cast<int>(month),
                static_cast<int>(day), static_cast<int>(year), hour12, minute, second, hour < 12 ? "AM" : "PM");
  return buffer;
}

}  // namespace

std::optional<std::string> hresultText(HResult hr) {
  for (const auto &entry : kHResultTexts)
    if (entry.hr == hr) return std::string(entry.text);
  return std::nullopt;
}

Variant Variant::null() {
  Variant v;
  v.type_ = VarType::Null;
  return v;
}

Variant Variant::fromInt(VarType type, int64_t value) {
  Variant v;
  v.type_ = type;
  v.i_ = value;
  return v;
}

Variant Variant::fromUInt64(uint64_t value) {
  Variant v;
  v.type_ = VarType::UI8;
  v.i_ = static_cast<int64_t>(value);
  return v;
}

Variant Variant::fromDouble(double value, VarType type) {
  Variant v;
  v.type_ = type;
  v.d_ = type == VarType::R4 ? static_cast<double>(static_cast<float>(value)) : value;
  return v;
}

Variant Variant::fromBool(bool value) {
  Variant v;
  v.type_ = VarType::Bool;
  v.i_ = value ? -1 : 0;
  return v;
}

Variant Variant::fromString(std::string text) {
  Variant v;
  v.type_ = VarType::BStr;
  v.s_ = std::move(text);
  return v;
}

Variant Variant::nullBStr() {
  Variant v;
  v.type_ = VarType::BStr;
  v.nullString_ = true;
  return v;
}

Variant Variant::fromDispatch(std::shared_ptr<Dispatch> object) {
  Variant v;
  v.type_ = VarType::Dispatch;
  v.disp_ = std::move(object);
  return v;
}

Variant Variant::fromArray(std::vector<Variant> elements, int32_t lowerBound) {
  Variant v;
  v.type_ = VarType::Array;
  auto array = std::make_shared<SafeArray>();
  array->lowerBound = lowerBound;
  array->elements = std::move(elements);
  v.arr_ = std::move(array);
  return v;
}

bool Variant::isInteger() const {
  switch (type_) {
    case VarType::I1: case VarType::I2: case VarType::I4: case VarType::I8:
    case VarType::UI1: case VarType::UI2: case VarType::UI4: case VarType::UI8:
    case VarType::Int: case VarType::UInt:
      return true;
    default:
      return false;
  }
}

std::optional<int64_t> Variant::toInt64() const {
  switch (type_) {
    case VarType::Empty:
      return 0;
    case VarType::UI8:
      if (uintValue() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
      return i_;
    case VarType::Bool:
      return i_ != 0 ? -1 : 0;
    case VarType::R4: case VarType::R8: case VarType::Date:
      return roundToInt64(d_);
    case VarType::BStr: {
      auto d = parseNumberText(s_);
      if (!d) return std::nullopt;
      return roundToInt64(*d);
    }
    default:
      if (isInteger()) return i_;
      return std::nullopt;
  }
}

std::optional<double> Variant::toDouble() const {
  switch (type_) {
    case VarType::Empty:
      return 0.0;
    case VarType::UI8:
      return static_cast<double>(uintValue());
    case VarType::Bool:
      return i_ != 0 ? -1.0 : 0.0;
    case VarType::R4: case VarType::R8: case VarType::Date:
      return d_;
    case VarType::BStr:
      return parseNumberText(s_);
    default:
      if (isInteger()) return static_cast<double>(i_);
      return std::nullopt;
  }
}

std::optional<std::string> Variant::toText() const {
  switch (type_) {
    case VarType::Empty:
      return std::string();
    case VarType::UI8:
      return std::to_string(uintValue());
    case VarType::Bool:
      return std::string(i_ != 0 ? "True" : "False");
    case VarType::R4:
      return doubleText(d_, 7);
    case VarType::R8:
      return doubleText(d_, 15);
    case VarType::Date:
      return dateText(d_);
    case VarType::BStr:
      return s_;
    default:
      if (isInteger()) return std::to_string(i_);
      return std::nullopt;
  }
}

HResult Dispatch::invokeByName(std::string_view name, InvokeKind kind, std::span<Variant> args, Variant *result) {
  DispId id = 0;
  HResult hr = getIdOfName(name, id);
  if (failed(hr)) return hr;
  return invoke(id, kind, args, result);
}

void registerClass(std::string_view progId, ClassFactory factory) {
  auto &table = classTable();
  std::lock_guard<std::mutex> guard(table.lock);
  table.classes[lowerAscii(progId)] = std::move(factory);
}

void unregisterClass(std::string_view progId) {
  auto &table = classTable();
  std::lock_guard<std::mutex> guard(table.lock);
  table.classes.erase(lowerAscii(progId));
}

bool isClassRegistered(std::string_view progId) {
  auto &table = classTable();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.classes.count(lowerAscii(progId)) != 0;
}

namespace {

namespace reg = platform::registry;

std::string classesPath(std::string_view sub) { return std::string(kClassesRootKey) + "\\" + std::string(sub); }

// The default value of the key at `path` in the machine hive, or "".
std::string defaultValue(const std::string &path) {
  reg::Key key;
  if (reg::openKey(reg::Hive::Machine, path, key) != reg::Status::Success) return "";
  std::string text;
  if (key.readString("", text, 4096) != reg::Status::Success) return "";
  return text;
}

// The loaded servers by library path. A server stays loaded: objects and
// factories it handed out hold code of the library. Each was loaded from the
// descriptor of the file the walk checked ("/proc/self/fd/N", which the
// loader takes as the library's name): the descriptor stays open with it, so
// that the name keeps naming that file, and `byDescriptor` gives back the
// path it was asked by (a server names itself in its records by it).
struct LoadedServers {
  std::recursive_mutex lock;  // a library's constructor may ask for its path
  std::map<std::string, void *> handles;
  std::map<std::string, std::string> byDescriptor;
};

LoadedServers &loadedServers() {
  static LoadedServers servers;
  return servers;
}


// Finds the class id of `progId` in the class records: its CLSID, or the
// CLSID of its current version.
std::string classIdOf(std::string_view progId) {
  std::string clsid = defaultValue(classesPath(progId) + "\\CLSID");
  if (clsid.empty()) {
    std::string current = defaultValue(classesPath(progId) + "\\CurVer");
    if (!current.empty()) clsid = defaultValue(classesPath(current) + "\\CLSID");
  }
  return clsid;
}

// True when the class records of `progId` are missing or name a library
// file that is gone: what registering the shipped servers may mend.
bool recordsMissing(std::string_view progId) {
  const std::string clsid = classIdOf(progId);
  if (clsid.empty()) return true;
  const std::string library = defaultValue(classesPath("CLSID\\" + clsid + "\\InprocServer32"));
  struct stat st;
  return library.empty() || ::stat(library.c_str(), &st) != 0;
}

HResult createRegistered(std::string_view progId, std::shared_ptr<Dispatch> &object, std::string *why) {
  if (recordsMissing(progId)) registerShippedServers();
  const std::string clsid = classIdOf(progId);
  if (clsid.empty()) return kCoEClassString;
  const std::string library = defaultValue(classesPath("CLSID\\" + clsid + "\\InprocServer32"));
  if (library.empty()) return kRegDbEClassNotReg;
  std::string error;
  bool refused = false;
  void *handle = loadServerLibrary(library, &error, refused);
  if (refused && why != nullptr) *why = error;
  if (!handle) return kCoEDllNotFound;
  auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
  if (!getClassObject) return kCoEDllNotFound;
  ClassFactory factory;
  HResult hr = getClassObject(clsid.c_str(), &factory);
  if (failed(hr)) return hr;
  if (!factory) return kClassEClassNotAvailable;
  object = factory();
  return object ? kSOk : kEFail;
}

}  // namespace

HResult createObject(std::string_view progId, std::shared_ptr<Dispatch> &object, std::string *why) {
  object.reset();
  if (why != nullptr) why->clear();
  ClassFactory factory;
  {
    auto &table = classTable();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.classes.find(lowerAscii(progId));
    if (it != table.classes.end()) factory = it->second;
  }
  if (!factory) return createRegistered(progId, object, why);
  // The factory runs outside the table's lock so it may register classes.
  object = factory();
  return object ? kSOk : kEFail;
}

HResult writeClassRecords(const ServerClass &cls, const std::string &libraryPath) {
  const std::string versioned = cls.progId + "." + std::to_string(cls.version);
  const std::string clsidPath = classesPath("CLSID\\" + cls.clsid);
  reg::Transaction transaction(reg::Hive::Machine);
  bool ok = true;
  auto key = [&ok](const std::string &path, const std::string &value) {
    reg::Key k;
    if (reg::createKey(reg::Hive::Machine, path, k) != reg::Status::Success ||
        k.writeString("", value) != reg::Status::Success)
      ok = false;
    return k;
  };
  key(classesPath(versioned), cls.friendlyName);
  key(classesPath(versioned) + "\\CLSID", cls.clsid);
  key(classesPath(cls.progId), cls.friendlyName);
  key(classesPath(cls.progId) + "\\CLSID", cls.clsid);
  key(classesPath(cls.progId) + "\\CurVer", versioned);
  reg::Key classKey = key(clsidPath, cls.friendlyName);
  if (!cls.appId.empty() && classKey.writeString("AppID", cls.appId) != reg::Status::Success) ok = false;
  key(clsidPath + "\\ProgID", versioned);
  key(clsidPath + "\\VersionIndependentProgID", cls.progId);
  {
    reg::Key programmable;  // a key without values
    if (reg::createKey(reg::Hive::Machine, clsidPath + "\\Programmable", programmable) != reg::Status::Success)
      ok = false;
  }
  reg::Key server = key(clsidPath + "\\InprocServer32", libraryPath);
  if (!cls.threadingModel.empty() && server.writeString("ThreadingModel", cls.threadingModel) != reg::Status::Success)
    ok = false;
  if (!cls.typeLib.empty()) key(clsidPath + "\\TypeLib", cls.typeLib);
  if (!ok || transaction.commit() != reg::Status::Success) return kSelfRegEClass;
  return kSOk;
}

HResult removeClassRecords(const ServerClass &cls) {
  reg::Transaction transaction(reg::Hive::Machine);
  for (const std::string &path : {classesPath(cls.progId + "." + std::to_string(cls.version)),
                                  classesPath(cls.progId), classesPath("CLSID\\" + cls.clsid)}) {
    reg::Status status = reg::deleteKey(reg::Hive::Machine, path);
    if (status != reg::Status::Success && status != reg::Status::NotFound) return kSelfRegEClass;
  }
  return transaction.commit() == reg::Status::Success ? kSOk : kSelfRegEClass;
}

namespace {

// Opens the library file at `path` for loading, through the folder walk
// (platform/held_folder.h): every folder on the way root's or this user's
// and written by nobody else (a sticky one such as /tmp is passed through),
// the library's own folder no link and written by nobody else even when
// sticky, the file itself a regular one of root or this user that nobody
// else may write. For every user, root included: a library another user can
// change or replace would run with this program's rights. -1 with `why`.
int openLibraryFile(const std::string &path, std::string &why) {
  if (path.empty() || path.front() != '/') {
    why = "\"" + path + "\" is not an absolute path";
    return -1;
  }
  const size_t cut = path.rfind('/');
  const std::string folder = cut == 0 ? "/" : path.substr(0, cut);
  const int dir = held::openFolder(folder, 1, why);
  if (dir < 0) return -1;
  const int fd = held::openFileIn(dir, folder, path.substr(cut + 1), why);
  ::close(dir);
  return fd;
}

// Notes a refused library (once per library, to the program's handler: a
// service's daily log). `*error` gets the whole text on one line for the
// caller to say; without one the standard error says it, once.
void refuse(const privileges::Refusal &refusal, std::string *error) {
  std::string said = privileges::refusalText(refusal);
  for (char &c : said)
    if (c == '\n') c = ' ';
  if (error != nullptr) *error = said;
  if (privileges::noteRefusal(refusal) && error == nullptr) std::fprintf(stderr, "%s\n", said.c_str());
}

}  // namespace

HResult registerServer(const std::string &libraryPath, bool unregister, std::string *why) {
  if (why != nullptr) why->clear();
  std::string given = libraryPath;
  if (!given.empty() && given.front() != '/') {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) != nullptr) given = std::string(here) + "/" + given;
  }
  // The path as given is walked first: a library reached through another
  // user's folder or link is refused even when what the link names would
  // pass (the records keep the resolved path, walked again at every load).
  std::string error;
  if (const int fd = openLibraryFile(given, error); fd >= 0) {
    ::close(fd);
  } else {
    struct stat st;
    if (::lstat(given.c_str(), &st) == 0 || errno != ENOENT) {
      refuse({given, error, false}, &error);
      if (why != nullptr) *why = error;
      return kCoEDllNotFound;
    }
  }
  char resolved[PATH_MAX];
  const std::string path = realpath(given.c_str(), resolved) ? std::string(resolved) : given;
  // A removal is the operator's word: the shipped servers are registered
  // first where they never were, so that none of them comes back later.
  if (unregister) registerShippedServers();
  // Loaded (and its entry point run) only through the walk: a library
  // another user could replace is neither run here nor recorded for later.
  void *handle = loadServerLibrary(path, &error);
  if (!handle && why != nullptr) *why = error;
  if (!handle) return kCoEDllNotFound;
  auto entry = reinterpret_cast<DllServerFn>(dlsym(handle, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
  if (!entry) return kCoEDllNotFound;
  return entry();
}

std::string serverLibraryOf(std::string_view clsid) {
  return defaultValue(classesPath("CLSID\\" + std::string(clsid) + "\\InprocServer32"));
}

void *loadServerLibrary(const std::string &path, std::string *error) {
  bool refused = false;
  return loadServerLibrary(path, error, refused);
}

void *loadServerLibrary(const std::string &path, std::string *error, bool &refused) {
  refused = false;
  auto &servers = loadedServers();
  std::lock_guard<std::recursive_mutex> guard(servers.lock);
  auto it = servers.handles.find(path);
  if (it != servers.handles.end()) return it->second;
  // A program that holds a capability (granted by setcap) runs for a user
  // who may have written the registration: it loads only libraries that
  // user cannot have written.
  if (privileges::elevated()) {
    if (const std::string why = privileges::libraryRefusal(path); !why.empty()) {
      refuse({path, why, true}, error);
      refused = true;
      return nullptr;
    }
  }
  std::string why;
  const int fd = openLibraryFile(path, why);
  if (fd < 0) {
    // A library that is not there is no refusal: the loader's words.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
      if (error != nullptr) *error = why;
      return nullptr;
    }
    refuse({path, why, false}, error);
    refused = true;
    return nullptr;
  }
  // The file checked is the file loaded, whatever happens to the path.
  const std::string name = held::descriptorPath(fd);
  void *handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);  // walk-ok: the descriptorPath name just above
  if (handle) {
    servers.handles.emplace(path, handle);
    servers.byDescriptor.emplace(name, path);
  } else {
    ::close(fd);
    if (error != nullptr) {
      const char *reason = dlerror();
      *error = reason != nullptr ? reason : "cannot be loaded";
    }
  }
  return handle;
}

namespace {

#ifndef KT_SHIPPED_SERVERS
#define KT_SHIPPED_SERVERS ""
#endif

// Runs `program` with `args` in the caller's environment, its standard
// streams on /dev/null, and waits for it (at most 60 s): its exit status, or
// -1. The wait ends at the calling thread's stop (a check script's first
// object made while its aquirer stops): the program is then ended, -1.
int runAndWait(const std::string &program, const std::vector<std::string> &args) {
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  for (int waited = 0;; waited += 10) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0 && errno != EINTR) return -1;
    // Real time (a test clock does not step this wait), ending at a stop.
    if (waited >= 60000 || (platform::sync::pollOrStop(nullptr, 0, 10) < 0 && errno == ECANCELED)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);  // wait-ok: the program was just killed
      return -1;
    }
  }
}

}  // namespace

bool registerShippedServers() {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  const std::string folder = platform::paths::libraryFolder();
  reg::Key key;
  std::string noted;
  if (reg::openKey(reg::Hive::Machine, kShippedServersKey, key) == reg::Status::Success &&
      key.readString("Folder", noted, 4096) == reg::Status::Success && noted == folder)
    return false;
  const std::string regsvr = platform::paths::programsFolder() + "ktregsvr";
  if (::access(regsvr.c_str(), X_OK) != 0) return false;
  bool any = false;
  std::string_view names = KT_SHIPPED_SERVERS;
  while (!names.empty()) {
    const size_t cut = names.find(',');
    const std::string name(names.substr(0, cut));
    names = cut == std::string_view::npos ? std::string_view() : names.substr(cut + 1);
    const std::string library = folder + name;
    struct stat st;
    if (name.empty() || ::stat(library.c_str(), &st) != 0) continue;
    if (runAndWait(regsvr, {library}) == 0) any = true;
    // A stop cut the registration short: the next call does it again.
    if (platform::sync::stopped()) return any;
  }
  if (reg::createKey(reg::Hive::Machine, kShippedServersKey, key) == reg::Status::Success)
    key.writeString("Folder", folder);
  return any;
}

std::string libraryPathOf(const void *address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname) return "";
  {
    auto &servers = loadedServers();
    std::lock_guard<std::recursive_mutex> guard(servers.lock);
    if (auto it = servers.byDescriptor.find(info.dli_fname); it != servers.byDescriptor.end()) return it->second;
  }
  char resolved[PATH_MAX];
  if (!realpath(info.dli_fname, resolved)) return "";
  return resolved;
}


// --- Stopping a long call ---------------------------------------------------

bool sleepOrStop(uint32_t ms) { return platform::sync::sleepOrStop(ms); }

}  // namespace platform::com
