// Calls the app table and the pipes make into parts of the library that are
// not built yet: the aquirer threads. Each does
// the least that lets apps join, hand over and leave, and reports success;
// the parts that own them replace these bodies.
#include "core/app_state.h"
#include "core/map_slots.h"
#include "core/map_state.h"
#include "core/targets.h"

namespace {

template <typename... Args>
void logLine(int level, const char *format, Args... args) {
  CTargets::m_Log.Log(level, LogSourceAquirer, format, args...);
}

int notAvailable(const char *what) {
  logLine(LogDebug, "%s: no aquirer threads in this build", what);
  return 0;
}

}  // namespace

int CTargets::ThreadStartAll() { return notAvailable("ThreadStartAll"); }
int CTargets::TargetSignalHelper(int32_t, int32_t) { return notAvailable("TargetSignalHelper"); }
int CTargets::SignalThreadStop(int32_t) { return notAvailable("SignalThreadStop"); }
int CTargets::SignalThreadStart(int32_t, uint32_t) { return notAvailable("SignalThreadStart"); }
int CTargets::SignalThreadReload(int32_t) { return notAvailable("SignalThreadReload"); }
int CTargets::SignalThreadRestart(int32_t) { return notAvailable("SignalThreadRestart"); }
int CTargets::SignalAllThreadStop() { return notAvailable("SignalAllThreadStop"); }
int CTargets::StopAllThreads(int) { return notAvailable("StopAllThreads"); }
int CTargets::SignalThreadImmediateCheck(int32_t) { return notAvailable("SignalThreadImmediateCheck"); }
int CTargets::SignalThreadModeChange(int32_t, uint32_t) { return notAvailable("SignalThreadModeChange"); }

void FreeHostCache() {}

void CTargets::LoadTypes() {}

namespace ktcore::pending {

// Callers hold the map lock while they use the blocks.
SummaryState *globalSlotSummaryState(int seq) {
  GlobalMapSlot *slot = ktcore::maps::globalSlot(seq);
  return slot ? slot->SummaryState : nullptr;
}

}  // namespace ktcore::pending
