#include "console/config/perf_browse.h"

#include <mutex>
#include <optional>
#include <vector>

#include "core/logger_v2.h"
#include "core/targets.h"
#include "platform/text.h"

namespace config {
namespace {

namespace perf = platform::perf;

constexpr size_t kPageBuffer = 1024;

struct BrowseState {
  std::mutex lock;
  std::string host;
  PdhErrorPresenter presenter;
};

BrowseState &browse() {
  static BrowseState s;
  return s;
}

std::string machineOf(const std::string &host) {
  std::optional<std::string> machine = perf::PerfMachineName(host);
  return machine ? *machine : std::string();
}

// Calls `each` for every non-empty name of a multi-string that lies wholly
// inside `size` characters; stops when `each` returns false.
template <typename F>
void walkMulti(const char *list, uint32_t size, F each) {
  uint32_t i = 0;
  while (i < size && list[i] != '\0') {
    uint32_t end = i;
    while (end < size && list[end] != '\0') ++end;
    if (end >= size) return;  // runs past the returned size
    if (!each(std::string(list + i, end - i))) return;
    i = end + 1;
  }
}

std::string pageText(const std::string &name) {
  return std::string(platform::text::cutUtf8(name, kPageBuffer - 1));
}

}  // namespace

void SetPerfBrowseHost(const std::string &host) {
  std::lock_guard<std::mutex> g(browse().lock);
  browse().host = host;
}

std::string PerfBrowseHost() {
  std::lock_guard<std::mutex> g(browse().lock);
  return browse().host;
}

void SetPdhErrorPresenter(PdhErrorPresenter presenter) {
  std::lock_guard<std::mutex> g(browse().lock);
  browse().presenter = std::move(presenter);
}

void ShowPdhError(perf::Status status, const std::string &function) {
  std::string text = perf::PdhStatusText(status, function, perf::StatusTable::Console);
  text.resize(platform::text::cutUtf8(text, kPageBuffer - 1).size());
  PdhErrorPresenter presenter;
  {
    std::lock_guard<std::mutex> g(browse().lock);
    presenter = browse().presenter;
  }
  if (presenter)
    presenter(text, "Warning", 16);
  else
    CTargets::ClientLog(LogWarning, "%s", text.c_str());
}

int EnumPerfObjectsThread(std::shared_ptr<PerfPageWindow> window) {
  if (!window || !window->Exists()) return 0;
  window->Post({kMsgPerfListing, 0, 1, {}});
  const std::string machine = machineOf(PerfBrowseHost());
  uint32_t size = 0;
  perf::Status s = perf::enumObjects(machine, nullptr, &size, true);
  if (s != perf::kSuccess && s != perf::kMoreData) return 1;
  std::vector<char> list(size + 2, '\0');
  s = perf::enumObjects(machine, list.data(), &size, false);
  if (s == perf::kSuccess) {
    walkMulti(list.data(), size, [&](const std::string &name) {
      if (!window->Exists()) return false;
      window->Post({kMsgPerfObjectName, name.size(), 0, name});
      return true;
    });
  }
  if (window->Exists()) window->Post({kMsgPerfListing, 0, 0, {}});
  return 0;
}

int EnumPerfObjectItems(PerfPageWindow &window, const std::string &object) {
  if (window.Exists()) window.Send({kMsgPerfListing, 0, 1, {}});
  const std::string machine = machineOf(PerfBrowseHost());
  uint32_t counterSize = 0, instanceSize = 0;
  perf::Status s = perf::enumObjectItems(machine, object, nullptr, &counterSize, nullptr, &instanceSize,
                                         perf::kDetailWizard);
  if (s != perf::kSuccess && s != perf::kMoreData) {
    ShowPdhError(s, "PdhEnumObjectItems");
  } else {
    std::vector<char> counters(counterSize + 1, '\0'), instances(instanceSize + 1, '\0');
    s = perf::enumObjectItems(machine, object, counters.data(), &counterSize, instances.data(), &instanceSize,
                              perf::kDetailWizard);
    if (s != perf::kSuccess) {
      ShowPdhError(s, "PdhEnumObjectItems");
    } else {
      walkMulti(instances.data(), instanceSize, [&](const std::string &name) {
        if (!window.Exists()) return false;
        window.Send({kMsgPerfInstanceName, 0, 0, pageText(name)});
        return true;
      });
      walkMulti(counters.data(), counterSize, [&](const std::string &name) {
        if (!window.Exists()) return false;
        window.Send({kMsgPerfCounterName, 0, 0, pageText(name)});
        return true;
      });
    }
  }
  if (window.Exists()) window.Send({kMsgPerfListing, 0, 0, {}});
  return 0;
}

bool ConnectPerfMachine(const std::string &host, std::string &error) {
  perf::Status s = perf::connectMachine(machineOf(host));
  if (s == perf::kSuccess) return true;
  error = perf::PdhStatusText(s, "PdhConnectMachine", perf::StatusTable::Console);
  return false;
}

int ConnectPerfMachineThread(std::shared_ptr<PerfPageWindow> window) {
  if (!window) return 0;
  std::string error;
  bool connected = ConnectPerfMachine(PerfBrowseHost(), error);
  if (window->Exists()) window->Send({kMsgPerfConnectResult, 0, connected ? 1 : 0, {}});
  return 0;
}

int TestPerfCounterType(const std::string &host, const std::string &counterPath) {
  std::optional<std::string> machine = perf::PerfMachineName(host);
  std::string path = machine ? "\\\\" + *machine + counterPath : counterPath;
  perf::Query query;
  perf::openQuery(query);
  perf::CounterHandle counter = -1;
  perf::CounterInfo info;
  int result = 0;
  if (query.addCounter(path, counter) == perf::kSuccess && query.counterInfo(counter, info) == perf::kSuccess &&
      (info.Type & perf::kCounterTypeText) != 0)
    result = -1;
  perf::closeQuery(query);
  return result;
}

void PickNetworkInterface(const char *instances, uint32_t size,
                          const std::function<bool(const std::string &)> &skip, std::string &name) {
  walkMulti(instances, size, [&](const std::string &instance) {
    if (instance.find("Loopback interface") == std::string::npos &&
        instance.find("802.11") == std::string::npos && !(skip && skip(instance)))
      name = instance;
    return true;
  });
}

int GetFirstNetworkInterface(const std::string &host, std::string &name) {
  std::string error;
  if (!ConnectPerfMachine(host, error)) return 1;
  const std::string machine = machineOf(host);
  uint32_t counterSize = 0, instanceSize = 0;
  perf::Status s = perf::enumObjectItems(machine, "Network Interface", nullptr, &counterSize, nullptr,
                                         &instanceSize, perf::kDetailWizard);
  if (s != perf::kSuccess && s != perf::kMoreData) return 1;
  std::vector<char> counters(counterSize + 1, '\0'), instances(instanceSize + 1, '\0');
  s = perf::enumObjectItems(machine, "Network Interface", counters.data(), &counterSize, instances.data(),
                            &instanceSize, perf::kDetailWizard);
  if (s != perf::kSuccess) return 1;
  // Linux names its interfaces "lo", "wlan0": the interface's own kind tells.
  PickNetworkInterface(instances.data(), instanceSize,
                       [](const std::string &n) { return perf::isLoopbackOrWireless(n); }, name);
  return 0;
}

}  // namespace config
