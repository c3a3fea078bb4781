// Calls into parts of the library that are not built yet: the SNMP
// aquirer's own steps. Each does the least (says the kind is not built);
// the part that owns it replaces the body.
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

namespace ktcore {
std::unique_ptr<AquirerKind> MakeSnmpAquirer() { return nullptr; }
}  // namespace ktcore

void CTargets::LoadTypes() {}

namespace ktcore::pending {

// Callers hold the map lock while they use the blocks.
SummaryState *globalSlotSummaryState(int seq) {
  GlobalMapSlot *slot = ktcore::maps::globalSlot(seq);
  return slot ? slot->SummaryState : nullptr;
}

}  // namespace ktcore::pending
