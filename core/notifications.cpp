// Back-end actions: the run record, its thread with the host wait, the local
// "DoAction" run and the console's test call.
#include "core/notifications.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

#include "core/alarm.h"
#include "core/app_state.h"
#include "core/map_state.h"
#include "core/notification_struct.h"
#include "core/passive_internal.h"
#include "core/script_host.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/layout.h"
#include "platform/paths.h"
#include "platform/sync.h"
#include "platform/text.h"

namespace {

namespace com = platform::com;
namespace script = platform::script;
namespace maps = ktcore::maps;

constexpr int kHostWaitSteps = 360;
constexpr uint32_t kHostWaitStepMs = 1000;

constexpr int32_t kHostStateNoWait = -4;
constexpr int32_t kHostStateNone = -3;
constexpr int32_t kHostStateChanged = -2;
constexpr int32_t kHostStateUnreadable = -1;

// The copies below cut at a character boundary: a stored name never ends
// in half a UTF-8 character.
template <size_t N>
void copyText(char (&field)[N], const char *text) {
  platform::text::copyCutUtf8(field, N, text == nullptr ? std::string_view() : std::string_view(text, strnlen(text, N)));
}

template <size_t N>
void copyText(char (&field)[N], const std::string &text, size_t max) {
  platform::text::copyCutUtf8(field, std::min(max + 1, N), text);
  std::memset(field + std::min(max + 1, N), 0, N - std::min(max + 1, N));
}

void setText(char *text, const std::string &s) {
  platform::text::copyCutUtf8(text, static_cast<size_t>(kScriptTextSize), s);
}

bool isLocal(const char *onHost) {
  return onHost == nullptr || onHost[0] == '\0' || strcasecmp(onHost, "<Local>") == 0;
}

// The host test's condition code, or -1 when its ring cannot be read.
int32_t readHostState(int32_t hostSeq) {
  SampleValueStruct s;
  uint32_t tick;
  if (CTargets::PullValueV2(s, tick, hostSeq, 0) != 0) return kHostStateUnreadable;
  return s.AsInt32();
}

// The host state handed to the action, after the wait the action asks for.
// False when the global map vanished during the wait.
bool hostStateFor(const NotificationStruct &n, int32_t &hostState) {
  hostState = kHostStateNoWait;
  if (n.WaitForHost != 1 || n.HostTest == 1) return true;
  hostState = kHostStateNone;
  const int32_t hostSeq = ktcore::FindHostCheck(n.Host, n.Workspace);
  if (hostSeq == -1) return true;
  if (n.HostChanged == 1) {
    hostState = readHostState(hostSeq);
    return true;
  }
  // The host test's aquirer writes LastRoundTime at the start of each
  // round; once set, the host test has a state of its own.
  for (int step = 0;; ++step) {
    {
      const ktcore::MapsHeld held;
      if (held.globalCount() == 0) return false;
      GlobalMapSlot *g = held.globalSlot(hostSeq);
      if (g != nullptr && g->LastRoundTime != 0) break;
    }
    if (step == kHostWaitSteps) return true;  // ran out: stays -3
    // The thread's stop or change ends the wait: the state stays -3.
    if (platform::sync::sleepOrStop(kHostWaitStepMs)) return true;
  }
  hostState = ktcore::FindHostCheck(n.Host, n.Workspace) == hostSeq ? readHostState(hostSeq) : kHostStateChanged;
  return true;
}

std::string failureText(com::HResult hr, const CActiveScriptSite *site, const char *step) {
  char code[16];
  std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
  std::string text = code;
  if (auto message = com::hresultText(hr)) text += " ( " + *message + ")";
  if (site != nullptr) text += " (" + site->m_ErrorText + ")";
  text += " during '";
  text += step;
  text += "'";
  return text;
}

}  // namespace

namespace ktcore {

std::string ActionScriptPath(const std::string &file) {
  std::string path = platform::paths::fromStored(file);
  if (path.empty()) return path;
  ProcessState &s = state();
  if (s.homePath.empty()) InitHomePath();
  std::string home = s.homePath;
  if (!home.empty() && home.back() != '/') home.push_back('/');
  if (path.front() != '/') path = home + "ScriptsActions/" + path;
  // A shipped script the operator has not replaced in the home folder.
  return platform::paths::shippedFallback(path, home);
}

int RunActionScript(const char *file, const char *language, const char *title, int32_t targetId, const char *host,
                    int condition, int previousCondition, char *text, const char *extras, uint32_t count,
                    bool hostTest, int32_t hostState, bool hostChanged, uint32_t timeoutMs) {
  if (language == nullptr || language[0] == '\0' || file == nullptr || file[0] == '\0') return 1;
  const std::string path = ActionScriptPath(file);
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return 1;

  auto number = [](long long v) { return com::Variant::fromString(std::to_string(v)); };
  std::vector<com::Variant> arguments = {
      com::Variant::fromString(title ? title : ""), com::Variant::fromString(host ? host : ""),
      number(targetId), number(condition), number(previousCondition),
      com::Variant::fromString(extras ? extras : ""), number(count), number(hostTest ? 1 : 0),
      number(hostState), number(hostChanged ? 1 : 0)};

  std::unique_ptr<CActiveScriptSite> site;
  std::unique_ptr<script::Engine> engine;
  std::shared_ptr<com::Dispatch> dispatch;
  com::Variant result;
  const char *step = "";
  com::HResult hr = com::kSOk;
  auto run = [&]() -> int {
    step = "ID for Script Language";
    script::EngineClass engineClass;
    std::string languageName(language);
    if (languageName.size() > 256) languageName.resize(256);
    if (com::failed(hr = script::findEngineClass(languageName, engineClass))) return 1;
    site = std::make_unique<CActiveScriptSite>(timeoutMs);
    step = "CoCreateInstance of ScriptParse";
    if (com::failed(hr = script::createEngine(engineClass, engine))) return 1;
    step = "Setting Script Site";
    if (com::failed(hr = engine->setSite(site.get()))) return 1;
    step = "Initialize Script State";
    if (com::failed(hr = engine->initNew())) return 1;
    step = "Setting Script State to Started";
    if (com::failed(hr = engine->setState(script::ScriptState::Started))) return 1;
    // A file that cannot be read is not parsed; the lookup of "DoAction"
    // then fails.
    if (std::optional<std::string> source = ReadScriptText(path)) {
      step = "Parse Script Text";
      if (com::failed(hr = engine->parseScriptText(*source))) return 1;
    }
    step = "Setting Script State to Connected";
    if (com::failed(hr = engine->setState(script::ScriptState::Connected))) return 1;
    step = "Locating Dispatch interface for Notification Function";
    if (com::failed(hr = engine->getScriptDispatch(dispatch))) return 1;
    com::DispId id = -1;
    if (com::failed(hr = dispatch->getIdOfName("DoAction", id))) return 1;
    step = "Executing Function";
    if (com::failed(hr = dispatch->invoke(id, com::InvokeKind::Method, arguments, &result))) return 1;
    return 0;
  };
  int rc = run();
  if (rc != 0) {
    setText(text, failureText(hr, site.get(), step));
  } else if (result.isEmpty()) {
    setText(text, "Empty Response");
  } else if (result.type() == com::VarType::Null) {
    setText(text, "Null Response");
  } else if (result.type() == com::VarType::BStr) {
    if (!result.nullString()) setText(text, result.stringValue());
  } else {
    setText(text, result.toText().value_or("non displayable response"));
  }
  arguments.clear();
  result = com::Variant();
  dispatch.reset();
  if (engine) {
    engine->setState(script::ScriptState::Disconnected);
    engine->close();
    engine.reset();
  }
  site.reset();
  return rc;
}

}  // namespace ktcore

void CTargets::ActionStartThread(const std::string &name, int32_t seqId, const SampleValueStruct &condition,
                                 const SampleValueStruct &before, const char *host, const char *info, bool hostTest,
                                 const ktcore::TargetActionStruct &action, uint32_t workspace, bool hostChanged) {
  auto n = std::make_unique<NotificationStruct>();
  {
    const ktcore::MapsHeld held;
    if (GlobalMapSlot *g = held.globalSlot(seqId)) {
      n->TargetId = g->TargetId;
      copyText(n->Info, g->InfoText);
      n->Count = static_cast<int32_t>(g->AlarmCount);
    }
  }
  n->ActionId = static_cast<uint32_t>(action.ActionId);
  copyText(n->ScriptFile, action.File, 259);
  copyText(n->Language, action.Language, 19);
  copyText(n->Extras, action.Extras, 511);
  n->WaitForHost = action.WaitForHost;
  copyText(n->OnHost, action.OnHost, 254);
  copyText(n->Title, name, 254);
  copyText(n->Host, std::string(host ? host : ""), 254);
  n->Workspace = workspace;
  n->HostTest = hostTest ? 1 : 0;
  n->HostChanged = hostChanged ? 1 : 0;
  n->Condition = condition.AsInt32();
  n->PreviousCondition = before.AsInt32();

  m_Log.Log(LogInfo, LogSourceAlarm,
            "Starting Notification Script for Target '%s' on host '%s', status '%s', info '%s', TargetID {%i}",
            name.c_str(), host ? host : "", AlarmCondToText(condition).c_str(), info ? info : "", n->TargetId);
  try {
    NotificationStruct *record = n.get();
    std::thread([record] { StartNotification(record); }).detach();
    n.release();
  } catch (const std::system_error &) {
    // n frees the record
  }
}

int CTargets::StartNotification(void *notification) {
  std::unique_ptr<NotificationStruct> n(static_cast<NotificationStruct *>(notification));
  int32_t hostState;
  if (!hostStateFor(*n, hostState)) return 1;
  if (!isLocal(n->OnHost)) {
    PassiveUDPStartAction(n->ActionId, n->OnHost, *n, hostState);
    return 0;
  }
  if (ktcore::RunActionScript(n->ScriptFile, n->Language, n->Title, n->TargetId, n->Host, n->Condition,
                              n->PreviousCondition, n->Info, n->Extras, static_cast<uint32_t>(n->Count),
                              n->HostTest == 1, hostState, n->HostChanged == 1) == 0)
    m_Log.Log(LogInfo, LogSourceAlarm, "Notification Result: %s", n->Info);
  else
    m_Log.Log(LogError, LogSourceAquirer, "Notification failed: %s", n->Info);
  return 0;
}

int CTargets::TestNotification(const char *file, const char *language, const char *title, int32_t targetId,
                               const char *host, int condition, int previousCondition, char *text, const char *extras,
                               uint32_t count, const char *onHost, uint32_t actionId, int32_t workspace, bool hostTest,
                               int32_t hostState, bool hostChanged) {
  if (!isLocal(onHost)) {
    NotificationStruct n;
    n.ActionId = actionId;
    copyText(n.ScriptFile, file);
    copyText(n.Language, language);
    copyText(n.Title, title);
    n.TargetId = targetId;
    copyText(n.Host, host);
    n.Condition = condition;
    n.PreviousCondition = previousCondition;
    copyText(n.Info, text);
    copyText(n.Extras, extras);
    n.Count = static_cast<int32_t>(count);
    n.Workspace = static_cast<uint32_t>(workspace);
    n.HostTest = hostTest ? 1 : 0;
    n.HostChanged = hostChanged ? 1 : 0;
    // The agent runs the action on its own and answers nothing here: what
    // the test shows is whether the hand-over failed, never the test's own
    // info text as if the action had returned it.
    std::string failure;
    const int r = ktcore::passive::StartRemoteAction(actionId, onHost, n, hostState, &failure);
    setText(text, r == 0 ? "The action was handed to the remote agent." : failure);
    return r;
  }
  return ktcore::RunActionScript(file, language, title, targetId, host, condition, previousCondition, text, extras,
                                 count, hostTest, hostState, hostChanged);
}
