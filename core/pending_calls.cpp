// Calls into parts of the library that are not built yet: back-end actions
// and the SNMP, performance-counter and script aquirers' own steps. Each does
// the least (logs, or says the kind is not built); the parts that own them
// replace these bodies.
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

}  // namespace

void CTargets::ActionStartThread(const std::string &, int32_t seqId, const SampleValueStruct &,
                                 const SampleValueStruct &, const char *, const char *, bool,
                                 const ktcore::TargetActionStruct &action, uint32_t, bool) {
  logLine(LogDebug, "ActionStartThread: actions are not run in this build, TargetSeq %i, Notification %i", seqId,
          action.ActionId);
}

namespace ktcore {
std::unique_ptr<AquirerKind> MakePerfAquirer() { return nullptr; }
std::unique_ptr<AquirerKind> MakeScriptAquirer() { return nullptr; }
}  // namespace ktcore

void CTargets::LoadTypes() {}

namespace ktcore::pending {

// Callers hold the map lock while they use the blocks.
SummaryState *globalSlotSummaryState(int seq) {
  GlobalMapSlot *slot = ktcore::maps::globalSlot(seq);
  return slot ? slot->SummaryState : nullptr;
}

}  // namespace ktcore::pending
