// Calls the app table makes into parts of the library that are not built
// yet: the server pipe and the client pipes. Each
// does the least that lets apps join and reports success; the parts that
// own them replace these bodies.
#include "core/app_state.h"
#include "core/targets.h"

int CTargets::StartupServerPipe() { return 0; }

// Until the app pipes exist, "opening" the pipe to an app only sets its
// slot's marker, so StartupComplete of that app returns.
int CTargets::OpenClientPipe(int32_t hWnd) {
  SharedAppTable *t = ktcore::table();
  int slot = GetAppID(hWnd);
  if (t == nullptr || slot == -1) {
    m_Log.Log(LogError, LogSourceAquirer, "OpenClientPipe: Failed to locate app (0x%x) opening ClientPipe, AppCount: %i",
              static_cast<unsigned>(hWnd), GetDllCount());
    return 1;
  }
  t->AppMessageSeq[slot] = 0;
  t->AppPipe[slot] = ktcore::pipeMarker(slot);
  return 0;
}

void CTargets::LoadTypes() {}
