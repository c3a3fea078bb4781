// Calls into parts of the library that are not built yet: the passive-agent
// server, back-end actions and the SNMP, performance-counter and script
// aquirers' own steps. Each does the least (logs and reports success, or
// says the kind is not built); the parts that own them replace these bodies.
#include "core/app_state.h"
#include "core/aquirer_thread.h"
#include "core/map_slots.h"
#include "core/map_state.h"
#include "core/targets.h"

namespace {

template <typename... Args>
void logLine(int level, const char *format, Args... args) {
  CTargets::m_Log.Log(level, LogSourceAquirer, format, args...);
}

int notAvailable(const char *what, int32_t aquirerId) {
  logLine(LogDebug, "%s: no passive agents in this build, Aquirer %i", what, aquirerId);
  return 0;
}

}  // namespace

bool CTargets::IsThreadPassive(int32_t) { return false; }
int CTargets::PassiveUDPStartThread(int32_t id, uint32_t) { return notAvailable("PassiveUDPStartThread", id); }
int CTargets::PassiveUDPStopThread(int32_t id) { return notAvailable("PassiveUDPStopThread", id); }
int CTargets::PassiveUDPReloadThread(int32_t id) { return notAvailable("PassiveUDPReloadThread", id); }
int CTargets::PassiveUDPImmediateCheckThread(int32_t id) { return notAvailable("PassiveUDPImmediateCheckThread", id); }
int CTargets::PassiveUDPChangeMode(int32_t id, uint32_t) { return notAvailable("PassiveUDPChangeMode", id); }
int CTargets::PassiveUDPRequestClientConnect(int32_t id) { return notAvailable("PassiveUDPRequestClientConnect", id); }

void CTargets::ActionStartThread(const std::string &, int32_t seqId, const SampleValueStruct &,
                                 const SampleValueStruct &, const char *, const char *, bool,
                                 const ktcore::TargetActionStruct &action, uint32_t, bool) {
  logLine(LogDebug, "ActionStartThread: actions are not run in this build, TargetSeq %i, Notification %i", seqId,
          action.ActionId);
}

namespace ktcore {
std::unique_ptr<AquirerKind> MakePerfAquirer() { return nullptr; }
std::unique_ptr<AquirerKind> MakeSnmpAquirer() { return nullptr; }
std::unique_ptr<AquirerKind> MakeScriptAquirer() { return nullptr; }
}  // namespace ktcore

int CTargets::StartupPassive(bool) { return 0; }

void CTargets::LoadTypes() {}

namespace ktcore::pending {

void resetPassiveState() {}

// Callers hold the map lock while they use the blocks.
SummaryState *globalSlotSummaryState(int seq) {
  GlobalMapSlot *slot = ktcore::maps::globalSlot(seq);
  return slot ? slot->SummaryState : nullptr;
}

void closePassiveDataSocket() {}

void signalPassiveStop() {}

void closePassiveStopEvent() {}

void freePassiveLists() {}

std::vector<RemoteClientEntry> passiveClientList() { return {}; }

}  // namespace ktcore::pending
