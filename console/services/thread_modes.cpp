#include "console/services/thread_modes.h"

#include <unordered_map>

#include "console/config/pipe_helper.h"

namespace console {

namespace {

bool isBandTarget(const config::TargetRecord &t, int32_t bandGraphId) {
  return bandGraphId != -1 && t.GraphId == bandGraphId;
}

// A plan's entries by aquirer, in the order they were added: a pass over a
// hundred thousand targets looks each one's aquirer up at once, not along
// the plan.
class PlanIndex {
 public:
  explicit PlanIndex(std::vector<ThreadStart> &plan) : plan_(plan) {}
  ThreadStart *find(int32_t aquirer) {
    const auto it = at_.find(aquirer);
    return it == at_.end() ? nullptr : &plan_[it->second];
  }
  void add(const ThreadStart &s) {
    at_.emplace(s.AquirerId, plan_.size());
    plan_.push_back(s);
  }

 private:
  std::vector<ThreadStart> &plan_;
  std::unordered_map<int32_t, size_t> at_;
};

}  // namespace

std::vector<ThreadStart> StartAllThreadsPlan(const config::ConsoleModel &model,
                                             const std::vector<WorkspaceModes> &modes, int32_t bandGraphId,
                                             bool closing) {
  const config::WorkspaceTable &ws = model.Workspaces;
  std::vector<ThreadStart> plan;
  PlanIndex index(plan);
  auto find = [&index](int32_t aquirer) { return index.find(aquirer); };
  for (size_t i = 0; i < ws.Entries.size(); ++i) {
    const config::WorkspaceEntry &entry = ws.Entries[i];
    WorkspaceModes m = i < modes.size() ? modes[i] : WorkspaceModes{};
    int32_t mode;
    if (closing || ws.ShownNumber == -1) mode = m.ModeOffViewers;
    else mode = entry.Number == ws.ShownNumber ? 0 : m.ModeOffWorkspace;
    for (const config::TargetRecord &t : model.Targets.Records) {
      if (t.Workspace != entry.Number) continue;
      if (ThreadStart *s = find(t.AquirerId)) {
        if (mode == 0) s->Mode = 0;
      } else {
        index.add({t.AquirerId, isBandTarget(t, bandGraphId) ? 0 : mode});
      }
    }
  }
  std::erase_if(plan, [](const ThreadStart &s) { return s.Mode == kModeOff; });
  return plan;
}

int32_t ViewModeForAquirer(const config::ConsoleModel &model, const std::vector<WorkspaceModes> &modes,
                           int32_t bandGraphId, int32_t aquirerId) {
  const config::WorkspaceTable &ws = model.Workspaces;
  std::vector<int32_t> numbers;
  bool band = false;
  for (const config::TargetRecord &t : model.Targets.Records) {
    if (t.AquirerId != aquirerId) continue;
    numbers.push_back(t.Workspace);
    band = band || isBandTarget(t, bandGraphId);
  }
  uint32_t mode = 3;
  for (int32_t n : numbers)
    if (n == ws.ShownNumber) mode = 0;
  if (mode == 3) {
    for (int32_t n : numbers) {
      for (size_t i = 0; i < ws.Entries.size(); ++i) {
        if (ws.Entries[i].Number != n) continue;
        uint32_t off = static_cast<uint32_t>(i < modes.size() ? modes[i].ModeOffWorkspace : 0);
        if (off < mode) mode = off;
        break;
      }
    }
  }
  if (band) mode = 0;
  return static_cast<int32_t>(mode);
}

std::vector<ThreadStart> WorkspaceSwitchPlan(const config::ConsoleModel &model, int32_t bandGraphId,
                                             int32_t oldNumber, int32_t newNumber, int32_t oldMode,
                                             int32_t newMode) {
  std::vector<ThreadStart> plan;
  PlanIndex index(plan);
  auto set = [&](int32_t aquirer, int32_t mode, bool override) {
    if (ThreadStart *s = index.find(aquirer)) {
      if (override) s->Mode = mode;
    } else {
      index.add({aquirer, mode});
    }
  };
  for (const config::TargetRecord &t : model.Targets.Records) {
    if (isBandTarget(t, bandGraphId)) set(t.AquirerId, 0, true);
    else if (t.Workspace == newNumber) set(t.AquirerId, newMode, true);
    else if (oldNumber != -1 && t.Workspace == oldNumber) set(t.AquirerId, oldMode, false);
  }
  return plan;
}

void SetThreadModesForWorkspace(const config::ConsoleModel &model, int32_t bandGraphId, int32_t oldNumber,
                                int32_t newNumber, int32_t oldMode, int32_t newMode) {
  for (const ThreadStart &s : WorkspaceSwitchPlan(model, bandGraphId, oldNumber, newNumber, oldMode, newMode))
    PipeHelper::SignalModeChange(s.AquirerId, s.Mode);
}

int StartAllThreads(const config::ConsoleModel &model, const std::vector<WorkspaceModes> &modes,
                    int32_t bandGraphId, bool closing) {
  for (const ThreadStart &s : StartAllThreadsPlan(model, modes, bandGraphId, closing))
    PipeHelper::SignalThreadStart(s.AquirerId, s.Mode);
  return 0;
}

int StartThreadWithViewMode(const config::ConsoleModel &model, const std::vector<WorkspaceModes> &modes,
                            int32_t bandGraphId, int32_t aquirerId) {
  int32_t mode = ViewModeForAquirer(model, modes, bandGraphId, aquirerId);
  if (mode != kModeOff) PipeHelper::SignalThreadStart(aquirerId, mode);
  return 0;
}

}  // namespace console
