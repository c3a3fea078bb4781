// Alarm evaluation: thresholds, the condition history of alarm targets, the
// announcement of a changed condition and the choice of back-end actions.
#include "core/alarm.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/app_state.h"
#include "core/map_state.h"
#include "core/targets.h"
#include "platform/clock.h"

namespace {

SampleValueStruct conditionSample(int64_t code) {
  SampleValueStruct s{};
  uint64_t v = static_cast<uint64_t>(code);
  std::memcpy(s.Value, &v, 8);
  s.Kind = kSampleKindUInt64;
  return s;
}

uint64_t rawValue(const SampleValueStruct &s) {
  uint64_t v;
  std::memcpy(&v, s.Value, 8);
  return v;
}

void pushCondition(int32_t seqId, const SampleValueStruct &condition, bool rate, uint8_t consolidation) {
  CTargets::PushValueV2(condition, seqId);
  CTargets::RRDPushValue(seqId, condition, 1, rate, consolidation);
}

}  // namespace

const char *AlarmConditionWord(int64_t code) {
  switch (code) {
    case kConditionOk: return "OK";
    case kConditionCritical: return "Critical";
    case kConditionWarning: return "Warning";
    case kConditionStopped: return "Stopped";
    case kConditionStarting: return "Starting";
    default: return "Unknown";
  }
}

std::string CTargets::AlarmCondToText(const SampleValueStruct &condition) {
  if ((condition.Kind & (kSampleKindDouble | kSampleKindUInt64)) == 0) return "OK";
  return AlarmConditionWord(condition.AsInt64());
}

int CTargets::AlarmState(const SampleValueStruct &value, const SampleValueStruct &warning,
                         const SampleValueStruct &critical, uint8_t op, int32_t mask) {
  if (value.Kind & kSampleKindNoValue) return kConditionWarning;
  SampleValueStruct v = value;
  if (mask != 0) {
    uint32_t masked = static_cast<uint32_t>(value.AsInt32()) & static_cast<uint32_t>(mask);
    v = conditionSample(masked);
  }
  bool (*compare)(SampleValueStruct, SampleValueStruct);
  switch (op) {
    case '!': compare = SampleValueNotEqual; break;
    case '<': compare = SampleValueLess; break;
    case '=': compare = SampleValueEqual; break;
    case '>': compare = SampleValueGreater; break;
    default: return kConditionOk;
  }
  if (compare(v, critical)) return kConditionCritical;
  if (compare(v, warning)) return kConditionWarning;
  return kConditionOk;
}

void CTargets::HandleAlarm(bool first, const std::string &name, int32_t seqId, const SampleValueStruct &value,
                           const char *host, const SampleValueStruct &warning, const SampleValueStruct &critical,
                           uint8_t op, const char *info, bool hostTest, ktcore::ActionStoreStruct &actions,
                           uint32_t workspace, bool rate, uint8_t consolidation, int32_t mask, int condition) {
  if (condition == kConditionEvaluate) condition = AlarmState(value, warning, critical, op, mask);
  const char *hostText = host == nullptr ? "" : host;

  SampleValueStruct previous;
  uint32_t tick;
  PullValueV2(previous, tick, seqId, 0);

  // Seconds of the 64-bit tick: a wrap of the 32-bit tick adds nothing.
  uint32_t now = static_cast<uint32_t>(platform::clock::tickCount64() / 1000);
  {
    const ktcore::MapsHeld held;
    GlobalMapSlot *g = held.globalSlot(seqId);
    if (g == nullptr) return;
    if (g->LastAlarmTime != 0 && condition >= kConditionOk && condition < kConditionStopped)
      g->Uptime[condition] += now - g->LastAlarmTime;
    g->LastAlarmTime = now;
  }

  SampleValueStruct current = conditionSample(condition);
  if (first) {
    pushCondition(seqId, current, rate, consolidation);
    PipeTargetStatus(name, seqId, current, conditionSample(kConditionStarting), hostText, info, workspace);
  }

  bool changed = !(previous.Kind == kSampleKindUInt64 && rawValue(previous) == static_cast<uint64_t>(condition));

  bool hostChanged = false;
  int32_t hostSeq = ktcore::FindHostCheck(hostText, workspace);
  if (hostSeq != -1) {
    SampleValueStruct hostCondition;
    PullValueV2(hostCondition, tick, hostSeq, 0);
    int32_t state = hostCondition.AsInt32();
    const ktcore::MapsHeld held;
    if (GlobalMapSlot *g = held.globalSlot(seqId)) {
      hostChanged = state != g->HostCheckValue;
      g->HostCheckValue = state;
    }
  }

  if (changed && !first) {
    pushCondition(seqId, current, rate, consolidation);
    PipeTargetStatus(name, seqId, current, previous, hostText, info, workspace);
  }

  uint32_t count = 0;
  {
    const ktcore::MapsHeld held;
    if (GlobalMapSlot *g = held.globalSlot(seqId)) {
      if (changed || condition == kConditionOk)
        g->AlarmCount = condition == kConditionOk ? 0 : 1;
      else
        ++g->AlarmCount;
      count = g->AlarmCount;
    }
  }

  for (ktcore::TargetActionStruct &entry : actions.Actions) {
    if (entry.Enabled != 1) continue;
    bool run;
    SampleValueStruct before;
    if (condition != kConditionOk) {
      PullValueV2(before, tick, seqId, 1);
      // Elapsed time as a 64-bit difference: never negative, never wrapped.
      uint64_t renotify = static_cast<uint64_t>(std::max(entry.ReNotifyMins, 0)) * 60000u;
      run = count == static_cast<uint32_t>(entry.OnAttempt) || hostChanged ||
            (entry.LastRun != 0 && platform::clock::tickCount64() - entry.LastRun >= renotify);
    } else {
      run = changed;
      before = previous;
    }
    if (!run) continue;
    ActionStartThread(name, seqId, current, before, hostText, info, hostTest, entry, workspace, hostChanged);
    entry.LastRun = platform::clock::tickCount64();
  }
}

void CTargets::HandleFailure(bool first, const std::string &name, int32_t seqId, const char *host, uint8_t role,
                             const SampleValueStruct &warning, const SampleValueStruct &critical, uint8_t op,
                             const char *info, bool hostTest, ktcore::ActionStoreStruct &actions, uint32_t workspace,
                             bool rate, uint8_t consolidation, int32_t mask) {
  if (role != 1) return;
  HandleAlarm(first, name, seqId, conditionSample(kConditionUnknown), host, warning, critical, op, info, hostTest,
              actions, workspace, rate, consolidation, mask, kConditionUnknown);
}

int CTargets::PipeTargetStatus(const std::string &name, int32_t seqId, const SampleValueStruct &newCondition,
                               const SampleValueStruct &oldCondition, const char *host, const char *info,
                               uint32_t workspace) {
  AlarmNotificationStruct n;
  std::memset(&n, 0, sizeof n);
  {
    const ktcore::MapsHeld held;
    GlobalMapSlot *g = held.globalSlot(seqId);
    if (g == nullptr) return 1;
    n.TargetId = g->TargetId;
    n.LastRoundTime = g->LastRoundTime;
    n.AlarmCount = static_cast<int32_t>(g->AlarmCount);
    std::memcpy(n.InfoText, g->InfoText, sizeof n.InfoText - 1);
  }
  n.Condition = static_cast<double>(rawValue(newCondition));
  const char *hostText = host == nullptr ? "" : host;
  std::strncpy(n.Host, hostText, 253);
  // The previous condition's push is the item before the one just pushed;
  // its stamp tells how long that condition lasted.
  SampleValueStruct before;
  uint32_t stamp = 0;
  if (PullValueV2(before, stamp, seqId, 1) == 0 && stamp != 0)
    n.ElapsedSeconds = (platform::clock::tickCount() - stamp) / 1000;
  n.Workspace = workspace;

  m_Log.Log(LogInfo, LogSourceAlarm, "Target '%s' on host '%s' status changed from '%s' to '%s', info '%s', TargetID {%i}",
            name.c_str(), hostText, AlarmCondToText(oldCondition).c_str(), AlarmCondToText(newCondition).c_str(),
            info == nullptr ? "" : info, n.TargetId);
  PipeNotification(&n);
  return 0;
}
