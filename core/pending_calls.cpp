// Calls the app table and the pipes make into parts of the library that are
// not built yet: the shared maps, the history rings, the aquirer threads and
// the passive-agent server. Each does the least that lets apps join, hand
// over and leave, and reports success; the parts that own them replace these
// bodies.
#include <atomic>

#include "core/app_state.h"
#include "core/targets.h"
#include "platform/clock.h"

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

void CTargets::OpenHistoryList() {}

void CTargets::CloseHistoryList() {}

void CTargets::AddTargetToHistoryList(int) {}

void CTargets::RemoveTargetFromHistoryList(int, uint8_t) {}

void CTargets::ClearHistory(int) {}

void CTargets::UnmapAllHistoryMaps(uint8_t) {}

void CTargets::GlobalMapOpen() {}

void CTargets::ThreadMapOpen() {}

void CTargets::InitThreadArray() {}

int CTargets::TargetIDtoSeq(int32_t) { return -1; }

// Without maps only the wait for the message counters and the flag remain.
void CTargets::DestroyAllMaps() {
  SharedAppTable *t = ktcore::table();
  if (t == nullptr) return;
  auto balanced = [t] {
    return std::atomic_ref<int32_t>(t->PostsSent).load() == std::atomic_ref<int32_t>(t->PostsRec).load() &&
           std::atomic_ref<int32_t>(t->PipesSent).load() == std::atomic_ref<int32_t>(t->PipesRec).load();
  };
  for (int i = 0; i < 10 && !balanced(); ++i) platform::clock::sleepMs(500);
  if (!balanced()) {
    logLine(LogError, "Destroy Maps, Messages out of sync, PostsSent %i, PostsRec %i, PipesSent %i, PipesRec %i",
            t->PostsSent, t->PostsRec, t->PipesSent, t->PipesRec);
    t->PostsSent = 0;
    t->PostsRec = 0;
    t->PipesSent = 0;
    t->PipesRec = 0;
  }
  t->MapsNew = 1;
}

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

int CTargets::StartupPassive(bool) { return 0; }

void CTargets::LoadTypes() {}

namespace ktcore::pending {

int32_t globalSlotTargetId(int) { return -1; }

void freeAllGlobalSlots() {}

void resetPassiveState() {}

SummaryState *globalSlotSummaryState(int) { return nullptr; }

void closePassiveDataSocket() {}

void signalPassiveStop() {}

void closePassiveStopEvent() {}

void freePassiveLists() {}

std::vector<RemoteClientEntry> passiveClientList() { return {}; }

}  // namespace ktcore::pending
