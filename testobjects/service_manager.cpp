// "Quorvix.ServiceManager": the state of a service, and stop and start.
// A service is one of the system's service records (platform/service), or,
// where systemd runs, one of its units ("name" or "name.service"). Only this
// computer's services are reachable: another host cannot be opened.
#include <unistd.h>

#include "platform/clock.h"
#include "platform/service.h"
#include "testobjects/automation.h"
#include "testobjects/objects.h"
#include "testobjects/run_program.h"
#include "testobjects/system_objects.h"

namespace quorvix {

namespace {

namespace svc = platform::service;

// The results of opening a service.
constexpr int32_t kOpened = 0;
constexpr int32_t kNoService = 1;
constexpr int32_t kNoManager = 2;

bool systemdRuns() { return access("/run/systemd/system", F_OK) == 0; }

std::string unitName(const std::string &name) {
  return name.find('.') == std::string::npos ? name + ".service" : name;
}

}  // namespace

uint32_t unitStateOf(std::string_view show) {
  auto property = [show](std::string_view name) -> std::string_view {
    for (size_t at = 0; at < show.size();) {
      size_t end = show.find('\n', at);
      if (end == std::string_view::npos) end = show.size();
      std::string_view line = show.substr(at, end - at);
      if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == '=')
        return line.substr(name.size() + 1);
      at = end + 1;
    }
    return {};
  };
  const std::string_view load = property("LoadState"), active = property("ActiveState");
  if (load.empty() || load == "not-found" || active.empty()) return 0;
  if (active == "activating") return 2;
  if (active == "deactivating") return 3;
  if (active == "active" || active == "reloading") return 4;
  return 1;  // inactive, failed, maintenance
}

namespace {

// The state number of a systemd unit, 0 when systemd does not know it.
uint32_t unitState(const std::string &name) {
  std::string output;
  if (runProgram({"systemctl", "show", "--property=LoadState,ActiveState", "--", unitName(name)}, &output) != 0)
    return 0;
  return unitStateOf(output);
}

// Where a service lives: its record, a systemd unit, or nowhere (the
// open result).
struct OpenService {
  int32_t result = kNoService;
  bool record = false;
  uint32_t state = 0;
};

OpenService openService(const std::string &host, const std::string &name) {
  OpenService s;
  if (!isLocalComputer(host)) {
    s.result = kNoManager;
    return s;
  }
  svc::ServiceStatus status;
  if (svc::validName(name) && svc::query(name, status) == svc::Error::None && status.installed) {
    s.result = kOpened;
    s.record = true;
    s.state = static_cast<uint32_t>(status.state);
    return s;
  }
  if (!name.empty() && name.front() != '-' && systemdRuns()) {
    s.state = unitState(name);
    if (s.state != 0) s.result = kOpened;
  }
  return s;
}

const char *stateText(uint32_t state) {
  switch (state) {
    case 1: return "Stopped";
    case 2: return "Start Pending";
    case 3: return "Stop Pending";
    case 4: return "Running";
    case 5: return "Continue Pending";
    case 6: return "Pause Pending";
    case 7: return "Paused";
    default: return "Unknown???";
  }
}

constexpr Member kServiceMembers[] = {
    {"RunStatus", 1, 4}, {"ServiceStop", 2, 2}, {"ServiceStart", 3, 2}, {"Sleep", 4, 1}};

class ServiceManager : public AutomationObject {
 public:
  ServiceManager() : AutomationObject(kServiceMembers) {}

 protected:
  HResult call(DispId id, InvokeKind, std::span<Variant> args, Variant &retval) override {
    if (id == 4) {
      auto ms = int32Of(args[0]);
      if (!ms) return com::kDispETypeMismatch;
      // A stop of the script's thread (its aquirer stops) ends the wait.
      com::sleepOrStop(static_cast<uint32_t>(std::max(*ms, 0)));
      return com::kSOk;
    }
    auto host = textOf(args[0]);
    auto name = textOf(args[1]);
    if (!host || !name) return com::kDispETypeMismatch;
    if (host->size() > kMaxNameLength || name->size() > kMaxNameLength) return com::kSFalse;
    OpenService service = openService(*host, *name);
    if (id == 1) {
      if (service.result != kOpened) {
        args[2] = i4(0);
        args[3] = text("");
        retval = i4(service.result);
        return com::kSOk;
      }
      args[2] = i4(service.state);
      args[3] = text(stateText(service.state));
      retval = i4(0);
      return com::kSOk;
    }
    if (service.result != kOpened) {
      retval = i4(1);
      return com::kSOk;
    }
    bool done = false;
    if (service.record) {
      done = (id == 2 ? svc::stop(*name) : svc::start(*name)) == svc::Error::None;
    } else {
      done = runProgram({"systemctl", "--no-ask-password", id == 2 ? "stop" : "start", "--", unitName(*name)}) == 0;
    }
    retval = i4(done ? 0 : 2);
    return com::kSOk;
  }

 private:
  LiveObject live_;
};

}  // namespace

std::shared_ptr<com::Dispatch> createServiceManager() { return std::make_shared<ServiceManager>(); }

}  // namespace quorvix
