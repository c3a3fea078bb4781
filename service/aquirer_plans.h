// Which aquirers the service starts, and in which aquirer mode: when it is
// the only app at start-up and when the aquirer app asks it to start all
// threads (StartWorkspaceAquirers), and when a remote host comes online
// (StartRemoteHostAquirers); and which aquirer modes follow when a web page
// sets a workspace's mode (ApplyWorkspaceMode). Each builds a plan of
// (aquirer, mode) pairs from the model and sends it as start or mode-change
// requests (ServicePipeHelper); nothing in the model changes. Callers hold
// ModelLock (shared is enough).
//
// "Owns the desk band's graph" is never true of a target without a graph
// while the band shows none (both -1): alarm targets have no graph, and
// their aquirers would otherwise stay in mode 0 whatever the workspace says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "service/service_hooks.h"

namespace ktservice {

// The aquirer modes: 0 and 1 run, 2 off.
inline constexpr int32_t kModeOff = 2;

struct PlanEntry {
  int32_t AquirerId = -1;
  int32_t Mode = 0;
  bool operator==(const PlanEntry &) const = default;
};

// StartWorkspaceAquirers' plan, before the mode-2 pairs are left out.
std::vector<PlanEntry> BuildWorkspaceStartPlan(const PlanInput &input, int32_t bandGraphId);
// The aquirers whose targets' remote host names the agent that came online
// from `address` (network byte order) as `name` (null: none sent), as
// ktcore::RemoteHostIsAgent tells; in order of first appearance.
std::vector<int32_t> RemoteHostAquirers(const PlanInput &input, uint32_t address, const char *name);
// ApplyWorkspaceMode's plan: every aquirer of the targets in `workspace`
// gets `mode`, of the band graph's targets 0; with `otherWorkspace` not -1,
// the aquirers of that workspace not listed before get `otherMode`.
std::vector<PlanEntry> BuildWorkspaceModePlan(const PlanInput &input, int32_t bandGraphId, int32_t otherWorkspace,
                                              int32_t workspace, int32_t otherMode, int32_t mode);
// The mode StartAquirerWithWorkspaceMode starts `aquirer` with.
int32_t AquirerWorkspaceMode(const PlanInput &input, int32_t aquirer, int32_t bandGraphId);

// Send the start requests of the plans.
void StartWorkspaceAquirers();
// StartWorkspaceAquirers in two steps: the plan, read from the model (under
// ModelLock), and its requests, sent without the lock. A thousand requests
// take the aquirer app a while to read, and the aquirers they start announce
// their targets to this service meanwhile, whose pipe reader takes ModelLock
// for each announcement: sent under the lock, every start waited for the
// last request.
std::vector<PlanEntry> WorkspaceAquirerStarts();
void SendAquirerStarts(const std::vector<PlanEntry> &starts);
void StartRemoteHostAquirers(uint32_t address, const char *name);
void StartAquirerWithWorkspaceMode(int32_t aquirer);
// Sends a mode change for every pair of BuildWorkspaceModePlan, whatever its
// mode.
void ApplyWorkspaceMode(int32_t otherWorkspace, int32_t workspace, int32_t otherMode, int32_t mode);

}  // namespace ktservice
