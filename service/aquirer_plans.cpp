#include "service/aquirer_plans.h"

#include <arpa/inet.h>
#include <strings.h>

#include "core/aquirer_thread.h"
#include "core/logger_v2.h"
#include "core/pipes.h"
#include "core/targets.h"
#include "service/service_pipe_helper.h"
#include "service/service_state.h"

namespace ktservice {

namespace {

PlanEntry *find(std::vector<PlanEntry> &plan, int32_t aquirer) {
  for (PlanEntry &e : plan)
    if (e.AquirerId == aquirer) return &e;
  return nullptr;
}

const PlanWorkspace *findWorkspace(const PlanInput &input, int32_t number) {
  for (const PlanWorkspace &w : input.Workspaces)
    if (w.Number == number) return &w;
  return nullptr;
}

bool ownsBandGraph(const PlanTarget &t, int32_t bandGraphId) { return bandGraphId != -1 && t.GraphId == bandGraphId; }

// Asks the aquirer app to start an aquirer. A request the server pipe did not
// take within its write time-out (an aquirer app busy starting a thousand
// aquirers) is sent again, for up to a minute, so that no aquirer stays
// unstarted for it; a start of an aquirer that already runs changes nothing.
void startAquirer(int32_t aquirer, int32_t mode) {
  constexpr int kAttempts = 12;
  for (int attempt = 1; attempt <= kAttempts; ++attempt)
    if (ServicePipeHelper::SignalThreadStart(aquirer, mode) == 0) return;
  CTargets::ClientLog(LogError, "Aquirer %i is not started: the aquirer app took none of %i start requests", aquirer,
                      kAttempts);
}

}  // namespace

std::vector<PlanEntry> BuildWorkspaceStartPlan(const PlanInput &input, int32_t bandGraphId) {
  std::vector<PlanEntry> plan;
  for (const PlanWorkspace &w : input.Workspaces) {
    for (const PlanTarget &t : input.Targets) {
      if (t.Workspace != w.Number) continue;
      PlanEntry *e = find(plan, t.AquirerId);
      if (e == nullptr) {
        plan.push_back({t.AquirerId, ownsBandGraph(t, bandGraphId) ? 0 : w.SettingModeOffViewers});
      } else if (w.SettingModeOffViewers == 0) {
        e->Mode = 0;
      }
    }
  }
  return plan;
}

std::vector<PlanEntry> BuildWorkspaceModePlan(const PlanInput &input, int32_t bandGraphId, int32_t otherWorkspace,
                                              int32_t workspace, int32_t otherMode, int32_t mode) {
  std::vector<PlanEntry> plan;
  auto set = [&plan](int32_t aquirer, int32_t m) {
    if (PlanEntry *e = find(plan, aquirer))
      e->Mode = m;
    else
      plan.push_back({aquirer, m});
  };
  for (const PlanTarget &t : input.Targets) {
    bool listed = find(plan, t.AquirerId) != nullptr;
    if (ownsBandGraph(t, bandGraphId)) {
      set(t.AquirerId, 0);
      continue;
    }
    if (t.Workspace == workspace) set(t.AquirerId, mode);
    // No other workspace (-1) collects nothing: the targets without a
    // workspace would otherwise be sent mode -1.
    if (otherWorkspace != -1 && t.Workspace == otherWorkspace && !listed) plan.push_back({t.AquirerId, otherMode});
  }
  return plan;
}

std::vector<int32_t> RemoteHostAquirers(const PlanInput &input, uint32_t address, const char *name) {
  std::vector<int32_t> out;
  for (const PlanTarget &t : input.Targets) {
    if (!ktcore::RemoteHostIsAgent(t.RemoteHost, address, name)) continue;
    bool listed = false;
    for (int32_t a : out) listed = listed || a == t.AquirerId;
    if (!listed) out.push_back(t.AquirerId);
  }
  return out;
}

int32_t AquirerWorkspaceMode(const PlanInput &input, int32_t aquirer, int32_t bandGraphId) {
  const PlanWorkspace *last = nullptr;
  for (const PlanTarget &t : input.Targets) {
    if (t.AquirerId != aquirer) continue;
    if (ownsBandGraph(t, bandGraphId) || t.Workspace == -1) return 0;
    if (const PlanWorkspace *w = findWorkspace(input, t.Workspace)) last = w;
  }
  return last != nullptr ? last->SettingModeOffViewers : 3;
}

std::vector<PlanEntry> WorkspaceAquirerStarts() {
  PlanInput input = serviceHooks().Model->Plans();
  std::vector<PlanEntry> starts;
  for (const PlanEntry &e : BuildWorkspaceStartPlan(input, globals().ServiceBandGraphId))
    if (e.Mode != kModeOff) starts.push_back(e);
  starts.resize(static_cast<size_t>(ktcore::AquirersTheLimitHolds(static_cast<int>(starts.size()), "StartWorkspaceAquirers")));
  return starts;
}

void SendAquirerStarts(const std::vector<PlanEntry> &starts) {
  for (const PlanEntry &e : starts) startAquirer(e.AquirerId, e.Mode);
}

void StartWorkspaceAquirers() { SendAquirerStarts(WorkspaceAquirerStarts()); }

void StartRemoteHostAquirers(uint32_t address, const char *name) {
  PlanInput input = serviceHooks().Model->Plans();
  for (int32_t aquirer : RemoteHostAquirers(input, address, name))
    StartAquirerWithWorkspaceMode(aquirer);
}

void StartAquirerWithWorkspaceMode(int32_t aquirer) {
  int32_t mode = AquirerWorkspaceMode(serviceHooks().Model->Plans(), aquirer, globals().ServiceBandGraphId);
  if (mode != kModeOff) startAquirer(aquirer, mode);
}

}  // namespace ktservice

namespace ktservice {

void ApplyWorkspaceMode(int32_t otherWorkspace, int32_t workspace, int32_t otherMode, int32_t mode) {
  PlanInput input = serviceHooks().Model->Plans();
  for (const PlanEntry &e :
       BuildWorkspaceModePlan(input, globals().ServiceBandGraphId, otherWorkspace, workspace, otherMode, mode))
    ServicePipeHelper::SignalModeChange(e.AquirerId, e.Mode);
}

}  // namespace ktservice
