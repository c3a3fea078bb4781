// Counter paths, queries and listings over the catalogue.
#include "platform/perf.h"

#include <cctype>
#include <chrono>
#include <cstring>

#include "platform/net.h"
#include "platform/perf_catalogue.h"

namespace platform::perf {
namespace {

using detail::catalogue;
using detail::InstanceValues;
using detail::Kind;

bool sameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

int findObject(std::string_view name) {
  const auto &c = catalogue();
  for (size_t i = 0; i < c.size(); ++i)
    if (sameNoCase(c[i].Name, name)) return static_cast<int>(i);
  return -1;
}

int findCounter(size_t object, std::string_view name) {
  const auto &counters = catalogue()[object].Counters;
  for (size_t i = 0; i < counters.size(); ++i)
    if (sameNoCase(counters[i].Name, name)) return static_cast<int>(i);
  return -1;
}

struct ParsedPath {
  std::string Machine;  // "" when the path has none
  std::string Object;
  bool HasInstance = false;
  std::string Instance;
  std::string Counter;
};

// "\\machine\Object(instance)\Counter", machine and instance optional. The
// instance runs from the first '(' of the object part to its last ')', so
// process names holding parentheses survive.
bool parsePath(std::string_view path, ParsedPath &out) {
  if (path.size() < 2 || path[0] != '\\') return false;
  if (path[1] == '\\') {
    size_t end = path.find('\\', 2);
    if (end == std::string_view::npos || end == 2) return false;
    out.Machine = std::string(path.substr(2, end - 2));
    path.remove_prefix(end);
  }
  path.remove_prefix(1);  // the '\' before the object
  size_t last = path.rfind('\\');
  if (last == std::string_view::npos || last == 0 || last + 1 >= path.size()) return false;
  out.Counter = std::string(path.substr(last + 1));
  std::string_view object = path.substr(0, last);
  size_t open = object.find('(');
  if (open != std::string_view::npos) {
    if (object.back() != ')' || open == 0) return false;
    out.HasInstance = true;
    out.Instance = std::string(object.substr(open + 1, object.size() - open - 2));
    object = object.substr(0, open);
  } else if (object.find(')') != std::string_view::npos) {
    return false;
  }
  out.Object = std::string(object);
  return !out.Object.empty();
}

void appendMulti(std::string &list, std::string_view name) {
  list.append(name);
  list.push_back('\0');
}

// Copies a multi-string (with its final NUL) into a caller's buffer.
Status fill(const std::string &multi, char *buffer, uint32_t *size) {
  uint32_t needed = static_cast<uint32_t>(multi.size() + 1);
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    return kMoreData;
  }
  std::memcpy(buffer, multi.data(), multi.size());
  buffer[multi.size()] = '\0';
  *size = needed;
  return kSuccess;
}

// The instance list of this thread's last sizing call, so the call that
// fills the buffers lists the same instances even while processes come and go.
struct ItemListing {
  std::string Object;
  std::string Instances;
  std::chrono::steady_clock::time_point Taken;
};
thread_local ItemListing lastListing;

std::string instanceList(size_t object) {
  std::string multi;
  if (!catalogue()[object].HasInstances) return multi;
  for (const InstanceValues &v : detail::readObject(object)) appendMulti(multi, v.Name);
  return multi;
}

}  // namespace

Status connectMachine(std::string_view machine) {
  return isLocalMachine(machine) ? kSuccess : kNoMachine;
}

Status enumObjects(std::string_view machine, char *list, uint32_t *size, bool /*refresh*/) {
  if (size == nullptr) return kInvalidArgument;
  if (!isLocalMachine(machine)) return kNoMachine;
  std::string multi;
  for (const auto &object : catalogue()) appendMulti(multi, object.Name);
  return fill(multi, list, size);
}

Status enumObjectItems(std::string_view machine, std::string_view object, char *counters,
                       uint32_t *counterSize, char *instances, uint32_t *instanceSize,
                       uint32_t /*detailLevel*/) {
  if (counterSize == nullptr || instanceSize == nullptr) return kInvalidArgument;
  if (!isLocalMachine(machine)) return kNoMachine;
  int index = findObject(object);
  if (index < 0) return kNoObject;
  std::string counterList;
  for (const auto &c : catalogue()[index].Counters) appendMulti(counterList, c.Name);
  if (!catalogue()[index].HasInstances) {
    // No instance list at all: the counters' size alone decides.
    Status s = fill(counterList, counters, counterSize);
    *instanceSize = 0;
    return s;
  }
  const bool sizing = counters == nullptr || instances == nullptr;
  auto now = std::chrono::steady_clock::now();
  if (sizing || lastListing.Object != catalogue()[index].Name ||
      now - lastListing.Taken > std::chrono::seconds(10)) {
    lastListing = {catalogue()[index].Name, instanceList(index), now};
  }
  const std::string &instanceMulti = lastListing.Instances;
  uint32_t cNeed = static_cast<uint32_t>(counterList.size() + 1);
  uint32_t iNeed = static_cast<uint32_t>(instanceMulti.size() + 1);
  if (sizing || *counterSize < cNeed || *instanceSize < iNeed) {
    *counterSize = cNeed;
    *instanceSize = iNeed;
    return kMoreData;
  }
  fill(counterList, counters, counterSize);
  fill(instanceMulti, instances, instanceSize);
  lastListing = {};
  return kSuccess;
}

// One counter of a query and its last two readings.
struct Counter {
  size_t Object = 0;
  size_t Index = 0;
  std::string Instance;  // "" for objects without instances
  std::string Path;
  bool Have[2] = {false, false};  // [0] last collection, [1] the one before
  detail::RawValue Raw[2];
  double Time[2] = {0, 0};  // seconds, monotonic
};

struct Query::State {
  std::vector<Counter> Counters;
  int Collections = 0;
};

Query::Query() = default;
Query::~Query() = default;
Query::Query(Query &&) noexcept = default;
Query &Query::operator=(Query &&) noexcept = default;

bool Query::valid() const { return state_ != nullptr; }

Status openQuery(Query &out) {
  out.state_ = std::make_unique<Query::State>();
  return kSuccess;
}

Status closeQuery(Query &query) {
  if (!query.state_) return kInvalidHandle;
  query.state_.reset();
  return kSuccess;
}

Status Query::addCounter(std::string_view path, CounterHandle &out) {
  out = -1;
  if (!state_) return kInvalidHandle;
  ParsedPath p;
  if (!parsePath(path, p)) return kBadCounterName;
  if (!p.Machine.empty() && !isLocalMachine(p.Machine)) return kNoMachine;
  int object = findObject(p.Object);
  if (object < 0) return kNoObject;
  int counter = findCounter(object, p.Counter);
  if (counter < 0) return kNoCounter;
  // The console stores the path of an object without instances with empty
  // parentheses ("\Memory()\Available Bytes"): that names no instance.
  if (!catalogue()[object].HasInstances && p.HasInstance && p.Instance.empty()) p.HasInstance = false;
  if (p.HasInstance != catalogue()[object].HasInstances || (p.HasInstance && p.Instance.empty()))
    return kNoInstance;
  Counter c;
  c.Object = static_cast<size_t>(object);
  c.Index = static_cast<size_t>(counter);
  c.Instance = p.Instance;
  std::string machine = platform::net::hostName();
  c.Path = "\\\\" + machine + "\\" + catalogue()[object].Name +
           (p.HasInstance ? "(" + p.Instance + ")" : std::string()) + "\\" +
           catalogue()[object].Counters[counter].Name;
  state_->Counters.push_back(std::move(c));
  out = static_cast<CounterHandle>(state_->Counters.size() - 1);
  return kSuccess;
}

Status Query::collect() {
  if (!state_) return kInvalidHandle;
  const double now =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  std::vector<bool> read(catalogue().size(), false);
  std::vector<std::vector<InstanceValues>> snapshots(catalogue().size());
  for (Counter &c : state_->Counters) {
    if (!read[c.Object]) {
      snapshots[c.Object] = detail::readObject(c.Object);
      read[c.Object] = true;
    }
    c.Have[1] = c.Have[0];
    c.Raw[1] = c.Raw[0];
    c.Time[1] = c.Time[0];
    c.Have[0] = false;
    for (const InstanceValues &v : snapshots[c.Object]) {
      if (catalogue()[c.Object].HasInstances && !sameNoCase(v.Name, c.Instance)) continue;
      if (c.Index < v.Values.size()) {
        c.Raw[0] = v.Values[c.Index];
        c.Have[0] = true;
      }
      break;
    }
    c.Time[0] = now;
  }
  ++state_->Collections;
  return kSuccess;
}

Status Query::formattedValue(CounterHandle counter, uint32_t /*format*/, double &value) const {
  if (!state_ || counter < 0 || static_cast<size_t>(counter) >= state_->Counters.size())
    return kInvalidHandle;
  const Counter &c = state_->Counters[counter];
  const detail::CounterDef &def = catalogue()[c.Object].Counters[c.Index];
  if (!c.Have[0]) return kInvalidData;
  switch (def.kind) {
    case Kind::Raw:
      value = c.Raw[0].A * def.Scale;
      return kSuccess;
    case Kind::Fraction:
      value = c.Raw[0].B > 0 ? 100.0 * c.Raw[0].A / c.Raw[0].B : 0.0;
      return kSuccess;
    case Kind::Rate: {
      if (!c.Have[1]) return kInvalidData;
      double dA = c.Raw[0].A - c.Raw[1].A, dt = c.Time[0] - c.Time[1];
      if (dA < 0) return kCalcNegativeValue;
      value = dt > 0 ? def.Scale * dA / dt : 0.0;
      return kSuccess;
    }
    case Kind::Ratio: {
      if (!c.Have[1]) return kInvalidData;
      double dA = c.Raw[0].A - c.Raw[1].A, dB = c.Raw[0].B - c.Raw[1].B;
      if (dA < 0 || dB < 0) return kCalcNegativeValue;
      value = dB > 0 ? 100.0 * dA / dB : 0.0;
      if (value > 100.0) value = 100.0;
      return kSuccess;
    }
  }
  return kInvalidData;
}

Status Query::counterInfo(CounterHandle counter, CounterInfo &info) const {
  if (!state_ || counter < 0 || static_cast<size_t>(counter) >= state_->Counters.size())
    return kInvalidHandle;
  const Counter &c = state_->Counters[counter];
  const detail::CounterDef &def = catalogue()[c.Object].Counters[c.Index];
  info.Type = def.Type;
  info.FullPath = c.Path;
  info.ExplainText = def.Explain;
  return kSuccess;
}

}  // namespace platform::perf
