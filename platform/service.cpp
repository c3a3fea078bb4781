// Service records, unit files, pid records and the operations that only read
// or write them. The process side (spawning, signals, /proc) lives in
// service_posix.cpp.
#include "platform/service.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace platform::service {

namespace reg = platform::registry;

namespace detail {
// Shared with service_posix.cpp.
void logFailure(const char *op, std::string_view name, const std::string &detail);
Error lockService(std::string_view name, sync::NamedMutex &lock);
Error stopLocked(std::string_view name, int timeoutMs);
bool writeFileAtomically(const std::string &path, const std::string &text, mode_t mode);
}  // namespace detail

namespace {

constexpr size_t kMaxName = 80;

std::string recordPath(std::string_view name) {
  return std::string(kServicesKey) + "\\" + std::string(name);
}

bool oneLine(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string homeDir() {
  const char *h = std::getenv("HOME");
  if (h && *h) return h;
  if (struct passwd *pw = getpwuid(geteuid())) return pw->pw_dir;
  return "/tmp";
}

// systemd expands '%' specifiers in every setting and '$' variables in
// ExecStart: both are doubled so the text stays as given.
std::string unitValue(std::string_view text, bool command) {
  std::string out;
  for (char c : text) {
    if (c == '%') out += "%%";
    else if (command && c == '$') out += "$$";
    else out.push_back(c);
  }
  return out;
}

// One ExecStart word: in double quotes, with backslash and quote escaped.
std::string unitWord(std::string_view word) {
  std::string out = "\"";
  for (char c : unitValue(word, true)) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

reg::Status readText(const reg::Key &key, std::string_view value, std::string &out) {
  uint32_t size = 0;
  reg::Status s = key.queryValue(value, nullptr, nullptr, &size);
  if (s != reg::Status::Success) return s;
  std::vector<char> buf(size + 1, '\0');
  uint32_t got = size;
  s = key.queryValue(value, nullptr, buf.data(), &got);
  if (s != reg::Status::Success) return s;
  out.assign(buf.data(), strnlen(buf.data(), got));
  return s;
}

std::vector<std::string> splitMulti(const std::vector<uint8_t> &bytes) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t end = i;
    while (end < bytes.size() && bytes[end] != 0) ++end;
    if (end == i) break;  // the empty string ends the list
    out.emplace_back(reinterpret_cast<const char *>(bytes.data()) + i, end - i);
    i = end + 1;
  }
  return out;
}

std::string joinMulti(const std::vector<std::string> &items) {
  std::string out;
  for (const std::string &s : items) {
    out += s;
    out.push_back('\0');
  }
  out.push_back('\0');
  return out;
}

bool validStartType(StartType t) {
  return t == StartType::automatic || t == StartType::demand || t == StartType::disabled;
}

Error checkConfig(const ServiceConfig &c) {
  if (!validName(c.name)) return Error::InvalidName;
  if (c.program.empty() || c.program.front() != '/' || !oneLine(c.program))
    return Error::InvalidParameter;
  if (!oneLine(c.displayName) || !oneLine(c.description)) return Error::InvalidParameter;
  for (const std::string &a : c.arguments)
    if (!oneLine(a) || a.empty()) return Error::InvalidParameter;
  if (!validStartType(c.startType)) return Error::InvalidParameter;
  return Error::None;
}

}  // namespace

const char *toString(Error e) {
  switch (e) {
    case Error::None: return "The operation completed.";
    case Error::FileNotFound: return "The service's program could not be started.";
    case Error::AccessDenied: return "The service's process could not be signalled: access denied.";
    case Error::WriteFault: return "The service's pid file or unit file could not be written.";
    case Error::InvalidParameter: return "A setting of the service is not valid.";
    case Error::InvalidName: return "The service name is not valid.";
    case Error::StoreFailed: return "The service records could not be read or written.";
    case Error::RequestTimeout: return "The service did not stop in time and was killed.";
    case Error::DatabaseLocked: return "The service is locked by another operation.";
    case Error::AlreadyRunning: return "The service is already running.";
    case Error::ServiceDisabled: return "The service is disabled and cannot be started.";
    case Error::DoesNotExist: return "The service is not installed.";
    case Error::NotActive: return "The service is not running.";
    case Error::LogonFailed: return "The service is installed for another user.";
    case Error::ServiceExists: return "The service is already installed.";
  }
  return "Unknown service error.";
}

bool validName(std::string_view name) {
  if (name.empty() || name.size() > kMaxName) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string unitFolder() {
  std::string root = paths::root();
  if (!root.empty()) return paths::join(root, "systemd/user");
  const char *x = std::getenv("XDG_CONFIG_HOME");
  if (x && *x) return paths::join(x, "systemd/user");
  return paths::join(homeDir(), ".config/systemd/user");
}

std::string unitFile(std::string_view name) {
  return paths::join(unitFolder(), std::string(name) + ".service");
}

std::string unitText(const ServiceConfig &c) {
  std::string t;
  if (!c.description.empty()) t += "# " + c.description + "\n";
  t += "[Unit]\n";
  t += "Description=" + unitValue(c.displayName, false) + "\n";
  t += "\n[Service]\n";
  t += "Type=simple\n";
  t += "ExecStart=" + unitWord(c.program);
  for (const std::string &a : c.arguments) t += " " + unitWord(a);
  t += "\n";
  t += "Restart=no\n";
  // Every unit can be enabled (systemctl --user enable refuses one without
  // the section); a demand-start service is simply not enabled. The unit
  // may stand in for a packaged one of the same name, which has it too.
  t += "\n[Install]\n";
  t += "WantedBy=default.target\n";
  return t;
}

std::string pidFile(std::string_view name) {
  std::string folder = paths::runtimeFolder("service");
  if (folder.empty()) return folder;
  return paths::join(folder, std::string(name) + ".pid");
}

Error install(const ServiceConfig &config) {
  Error bad = checkConfig(config);
  if (bad != Error::None) {
    detail::logFailure("install", config.name, toString(bad));
    return bad;
  }
  sync::NamedMutex lock;
  if (Error e = detail::lockService(config.name, lock); e != Error::None) return e;

  reg::Key key;
  reg::Status s = reg::openKey(reg::Hive::Machine, recordPath(config.name), key);
  if (s == reg::Status::Success) return Error::ServiceExists;
  if (s != reg::Status::NotFound) {
    detail::logFailure("install", config.name, std::string("machine hive: ") + reg::toString(s));
    return Error::StoreFailed;
  }

  ServiceConfig c = config;
  c.user = process::userName();
  uint32_t type = kServiceOwnProcess | (c.interactive ? kServiceInteractive : 0);
  std::string args = joinMulti(c.arguments);

  reg::Transaction tx(reg::Hive::Machine);
  if (!tx.valid()) {
    detail::logFailure("install", c.name, std::string("machine hive: ") + reg::toString(tx.status()));
    return Error::StoreFailed;
  }
  bool ok = reg::createKey(reg::Hive::Machine, recordPath(c.name), key) == reg::Status::Success &&
            key.writeString("ImagePath", c.program) == reg::Status::Success &&
            key.setValue("Arguments", reg::REG_MULTI_SZ, args.data(),
                         static_cast<uint32_t>(args.size())) == reg::Status::Success &&
            key.writeString("DisplayName", c.displayName) == reg::Status::Success &&
            key.writeString("Description", c.description) == reg::Status::Success &&
            key.writeDword("Start", static_cast<uint32_t>(c.startType)) == reg::Status::Success &&
            key.writeDword("Type", type) == reg::Status::Success &&
            key.writeString("ObjectName", c.user) == reg::Status::Success;
  if (!ok) {
    detail::logFailure("install", c.name, "the record could not be written to the machine hive");
    return Error::StoreFailed;  // the transaction rolls back
  }
  // The unit file goes first so a failure leaves no record behind.
  if (!paths::ensureFolder(unitFolder(), 0700) ||
      !detail::writeFileAtomically(unitFile(c.name), unitText(c), 0600)) {
    detail::logFailure("install", c.name, "cannot write " + unitFile(c.name) + ": " + std::strerror(errno));
    return Error::WriteFault;
  }
  if (tx.commit() != reg::Status::Success) {
    ::unlink(unitFile(c.name).c_str());
    detail::logFailure("install", c.name, "the machine hive refused the record");
    return Error::StoreFailed;
  }
  return Error::None;
}

Error readConfig(std::string_view name, ServiceConfig &config) {
  if (!validName(name)) return Error::InvalidName;
  reg::Key key;
  reg::Status s = reg::openKey(reg::Hive::Machine, recordPath(name), key);
  if (s == reg::Status::NotFound) return Error::DoesNotExist;
  if (s != reg::Status::Success) return Error::StoreFailed;
  ServiceConfig c;
  c.name = std::string(name);
  uint32_t start = 0, type = 0;
  std::vector<uint8_t> args;
  if (readText(key, "ImagePath", c.program) != reg::Status::Success ||
      key.readDword("Start", start) != reg::Status::Success)
    return Error::StoreFailed;
  (void)readText(key, "DisplayName", c.displayName);
  (void)readText(key, "Description", c.description);
  (void)readText(key, "ObjectName", c.user);
  if (key.readBinary("Arguments", args) == reg::Status::Success) c.arguments = splitMulti(args);
  (void)key.readDword("Type", type);
  c.startType = static_cast<StartType>(start);
  c.interactive = (type & kServiceInteractive) != 0;
  config = std::move(c);
  return Error::None;
}

Error uninstall(std::string_view name, int stopTimeoutMs) {
  if (!validName(name)) return Error::InvalidName;
  sync::NamedMutex lock;
  if (Error e = detail::lockService(name, lock); e != Error::None) return e;

  reg::Key key;
  reg::Status s = reg::openKey(reg::Hive::Machine, recordPath(name), key);
  if (s == reg::Status::NotFound) return Error::DoesNotExist;
  if (s != reg::Status::Success) return Error::StoreFailed;
  key.close();

  detail::PidRecord r;
  // A run in the foreground ("/debug") is someone's own run, not the
  // installed service: it goes on, and keeps its pid file.
  const bool alive = detail::readPidFile(name, r) && detail::recordAlive(r);
  const bool foreground = alive && r.foreground != 0;
  if (alive && !foreground) {
    Error e = detail::stopLocked(name, stopTimeoutMs);
    // A service that had to be killed is gone all the same; one that could
    // not be signalled still runs and keeps its record.
    if (e == Error::AccessDenied) return e;
  }
  if (reg::deleteKey(reg::Hive::Machine, recordPath(name)) != reg::Status::Success) {
    detail::logFailure("uninstall", name, "the record could not be removed from the machine hive");
    return Error::StoreFailed;
  }
  ::unlink(unitFile(name).c_str());
  if (!foreground) detail::removePidFile(name);
  return Error::None;
}

namespace {

int switchExit(const char *failure) {
  if (failure == nullptr) return 0;
  std::fprintf(stderr, "Error: %s\n", failure);
  return 1;
}

const char *installFailure(std::string_view name, std::string_view displayName, std::string_view description) {
  ServiceConfig config;
  config.name = std::string(name);
  config.displayName = std::string(displayName);
  config.description = std::string(description);
  config.program = platform::paths::programPath();
  config.startType = StartType::demand;
  if (config.program.empty()) return "Unable to locate home path";
  const Error e = install(config);
  if (e == Error::None || e == Error::ServiceExists) return nullptr;
  return e == Error::StoreFailed || e == Error::DatabaseLocked ? "Unable to open service manager"
                                                                             : "Unable to create service";
}

}  // namespace

int installThisProgram(std::string_view name, std::string_view displayName, std::string_view description) {
  return switchExit(installFailure(name, displayName, description));
}

int uninstallThisProgram(std::string_view name) {
  return switchExit(uninstall(name) == Error::None ? nullptr : "Unable to delete service");
}

Error query(std::string_view name, ServiceStatus &status) {
  status = ServiceStatus{};
  if (!validName(name)) return Error::InvalidName;
  reg::Key key;
  reg::Status s = reg::openKey(reg::Hive::Machine, recordPath(name), key);
  if (s == reg::Status::NotFound) return Error::DoesNotExist;
  if (s != reg::Status::Success) return Error::StoreFailed;
  uint32_t start = 0, type = 0;
  if (key.readDword("Start", start) != reg::Status::Success) return Error::StoreFailed;
  (void)key.readDword("Type", type);
  status.installed = true;
  status.startType = static_cast<int32_t>(start);
  status.interactive = (type & kServiceInteractive) != 0;
  detail::PidRecord r;
  bool alive = detail::readPidFile(name, r) && detail::recordAlive(r);
  status.state = detail::stateOf(r, alive);
  status.pid = alive ? r.pid : 0;
  return Error::None;
}

namespace detail {

std::string formatPidRecord(const PidRecord &r) {
  std::string text = std::to_string(r.pid) + "\n" + std::to_string(r.startTime) + "\n" + std::to_string(r.state) + "\n";
  if (r.foreground != 0) text += std::to_string(r.foreground) + "\n";
  return text;
}

bool parsePidRecord(std::string_view text, PidRecord &out) {
  PidRecord r;
  auto field = [&text](auto &value) {
    size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return false;
    std::string_view f = text.substr(0, nl);
    text.remove_prefix(nl + 1);
    auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), value);
    return ec == std::errc() && end == f.data() + f.size() && !f.empty();
  };
  if (!field(r.pid) || r.pid <= 0) return false;
  // A bare pid (a pid file of the usual form) is accepted too.
  if (!text.empty() && (!field(r.startTime) || !field(r.state))) return false;
  // The foreground mark, written only when set.
  if (!text.empty() && !field(r.foreground)) return false;
  out = r;
  return true;
}

ServiceState stateOf(const PidRecord &r, bool alive) {
  if (!alive) return ServiceState::stopped;
  switch (r.state) {
    case 0: return ServiceState::running;  // a process that reports nothing runs once it exists
    case 1: return ServiceState::stopPending;  // reported stopped, not yet ended
    case 2: return ServiceState::startPending;
    case 3: return ServiceState::stopPending;
    default: return ServiceState::running;
  }
}

}  // namespace detail

}  // namespace platform::service
