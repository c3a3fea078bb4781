// Alarm evaluation: thresholds, the condition history of alarm targets, the
// announcement of a changed condition and the choice of back-end actions.
#include "core/alarm.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <span>
#include <vector>

#include "core/app_state.h"
#include "core/logger_v2.h"
#include "core/aquirer_thread.h"
#include "core/map_state.h"
#include "core/pipes.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/text.h"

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

bool isMarker(const SampleValueStruct &s) {
  return s.Kind == kSampleKindUInt64 &&
         (rawValue(s) == kConditionStarting || rawValue(s) == kConditionStopped);
}

// An alarm whose newest condition is the "Starting" or "Stopped" its
// aquirer's start and stop push resumes the condition it was evaluated to
// before them when `condition` is that one: a restart of the aquirer or of
// the service is no change of what the alarm watches, so its count goes on
// and no action runs again. The ring is read back past those marks (bounded
// by its length); a ring that holds nothing before them resumes nothing.
bool resumes(int32_t seqId, const SampleValueStruct &previous, int condition) {
  if (!isMarker(previous)) return false;
  int32_t length = 0;
  {
    const ktcore::MapsHeld held;
    if (const GlobalMapSlot *g = held.globalSlot(seqId)) length = std::min(g->RingSize, kMaxHistorySize);
  }
  SampleValueStruct s;
  uint32_t tick;
  for (int back = 1; back < length && CTargets::PullValueV2(s, tick, seqId, back) == 0; ++back) {
    if (isMarker(s)) continue;
    return s.Kind == kSampleKindUInt64 && rawValue(s) == static_cast<uint64_t>(condition);
  }
  return false;
}

}  // namespace

const char *AlarmConditionWord(int64_t code) {
  switch (code) {
    case kConditionPending: return "Pending";
    case kConditionOk: return "OK";
    case kConditionCritical: return "Critical";
    case kConditionWarning: return "Warning";
    case kConditionStopped: return "Stopped";
    case kConditionStarting: return "Starting";
    case kConditionUnknown: return "Failure";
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
  const bool changed =
      !(previous.Kind == kSampleKindUInt64 && rawValue(previous) == static_cast<uint64_t>(condition));
  // A change that only ends a restart's marks is announced and kept, but
  // counts and acts as the condition going on (read before the first
  // round's push below).
  const bool newCondition = changed && !resumes(seqId, previous, condition);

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
      if (newCondition || condition == kConditionOk)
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
      run = newCondition;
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
  // The failure's text is the target's before its change is announced: the
  // announcement and its log line say what the screen shows.
  ktcore::SetTargetInfoText(seqId, info);
  HandleAlarm(first, name, seqId, conditionSample(kConditionUnknown), host, warning, critical, op, info, hostTest,
              actions, workspace, rate, consolidation, mask, kConditionUnknown);
}

namespace {

// A status change's notification, the slot's part: its target, last round,
// alarm count and info text. Caller holds the map lock.
void takeSlotPart(AlarmNotificationStruct &n, const GlobalMapSlot &g) {
  std::memset(&n, 0, sizeof n);
  n.TargetId = g.TargetId;
  n.LastRoundTime = g.LastRoundTime;
  n.AlarmCount = static_cast<int32_t>(g.AlarmCount);
  std::memcpy(n.InfoText, g.InfoText, sizeof n.InfoText - 1);
}

// The rest of it: the condition, host and workspace, and how long the
// previous condition lasted. The previous condition's push is the item
// before the one just pushed; its stamp tells.
void takeChangePart(AlarmNotificationStruct &n, int32_t seqId, const SampleValueStruct &newCondition,
                    const char *host, uint32_t workspace) {
  n.Condition = static_cast<double>(rawValue(newCondition));
  platform::text::copyCutUtf8(n.Host, 254, host);
  SampleValueStruct before;
  uint32_t stamp = 0;
  if (CTargets::PullValueV2(before, stamp, seqId, 1) == 0 && stamp != 0)
    n.ElapsedSeconds = (platform::clock::tickCount() - stamp) / 1000;
  n.Workspace = workspace;
}

// The line says the words (AlarmConditionWord) and the info text the
// screen shows: the slot's InfoText as the notification carries it, taken
// under the same hold of the map lock, never the aquirer thread's own text
// (which stays "Pending" for an SNMP aquirer whose rounds write each
// target's text).
constexpr const char *kStatusChangedLine =
    "Target '%s' on host '%s' status changed from '%s' to '%s', info '%s', TargetID {%i}";

}  // namespace

int CTargets::PipeTargetStatus(const std::string &name, int32_t seqId, const SampleValueStruct &newCondition,
                               const SampleValueStruct &oldCondition, const char *host, const char *info,
                               uint32_t workspace) {
  AlarmNotificationStruct n;
  {
    const ktcore::MapsHeld held;
    GlobalMapSlot *g = held.globalSlot(seqId);
    if (g == nullptr) return 1;
    takeSlotPart(n, *g);
  }
  const char *hostText = host == nullptr ? "" : host;
  takeChangePart(n, seqId, newCondition, hostText, workspace);
  (void)info;
  m_Log.Log(LogInfo, LogSourceAlarm, kStatusChangedLine, name.c_str(), hostText, AlarmCondToText(oldCondition).c_str(),
            AlarmCondToText(newCondition).c_str(), n.InfoText, n.TargetId);
  PipeNotification(&n);
  return 0;
}

namespace ktcore {

void StatusAnnouncements::add(const std::string &name, int32_t seqId, const SampleValueStruct &newCondition,
                              const SampleValueStruct &oldCondition, const char *host, const char *info,
                              uint32_t workspace) {
  changes_.push_back(Change{&name, seqId, newCondition, oldCondition, host == nullptr ? "" : host,
                            info == nullptr ? "" : info, workspace});
}

void StatusAnnouncements::send() {
  if (changes_.empty()) return;
  // Built in parts of a few dozen: a round's notifications of a hundred
  // targets together (1 320 bytes each) would be a block of the allocator's
  // own mapping, mapped, faulted in page by page and unmapped again on every
  // call, by a thousand aquirers at their starts. The lines then go out
  // together and after them the notifications (a target's line still comes
  // before its notification): each a wait for the log writer and for the
  // apps' pipes once, not once a part.
  constexpr size_t kPart = 32;
  std::vector<AlarmNotificationStruct> notes;
  notes.reserve(std::min(kPart, changes_.size()));
  LogBatch lines;
  AppMessages messages;
  for (size_t from = 0; from < changes_.size(); from += kPart) {
    const size_t to = std::min(changes_.size(), from + kPart);
    notes.assign(to - from, AlarmNotificationStruct{});
    std::array<bool, kPart> held{};  // the slot still holds a target
    {
      const MapsHeld maps;
      for (size_t i = from; i < to; ++i)
        if (GlobalMapSlot *g = maps.globalSlot(changes_[i].seq)) {
          takeSlotPart(notes[i - from], *g);
          held[i - from] = true;
        }
    }
    for (size_t i = from; i < to; ++i) {
      if (!held[i - from]) continue;
      const Change &c = changes_[i];
      AlarmNotificationStruct &n = notes[i - from];
      takeChangePart(n, c.seq, c.newCondition, c.host, c.workspace);
      lines.add(LogInfo, LogSourceAlarm, kStatusChangedLine, c.name->c_str(), c.host,
                CTargets::AlarmCondToText(c.oldCondition).c_str(), CTargets::AlarmCondToText(c.newCondition).c_str(),
                n.InfoText, n.TargetId);
      AddNotificationMessage(messages, &n);
    }
  }
  lines.write();
  PipeToApps(messages);
  changes_.clear();
}

}  // namespace ktcore

namespace ktcore {

void DeliverAlarmRound(AquirerTargets &t, std::span<const AlarmRoundValue> values, const char *info,
                       bool firstRound) {
  if (values.empty() || !HoldsAquirerRole() || SlotHandedOver()) return;
  // What HandleAlarm finds out for one target, step by step.
  struct Step {
    const AlarmRoundValue *value;
    int32_t seq;
    int condition;
    SampleValueStruct previous;
    bool changed;
    bool newCondition = false;  // changed, and not only the end of a restart's marks
    bool gone = false;  // no slot: nothing more is done for it
    int32_t hostSeq = -1;
    int32_t hostState = 0;
    bool hostChanged = false;
    uint32_t count = 0;
  };
  thread_local std::vector<Step> steps;
  steps.clear();
  // The host check of each workspace the round meets: every target of an
  // aquirer has the aquirer's host, so one look-up (and one read of the
  // host check's condition) serves them all.
  struct HostCheck {
    uint32_t workspace;
    int32_t seq;
    int32_t state;
  };
  std::vector<HostCheck> hostChecks;
  const char *host = t.Host.c_str();
  for (const AlarmRoundValue &v : values) {
    const size_t i = v.index;
    if (i >= t.count() || t.AlarmFlags[i] != 1) continue;
    Step s{&v, t.SeqIds[i], kConditionUnknown, {}, false};
    if (!v.failed) s.condition = CTargets::AlarmState(v.sample, t.WarningValues[i], t.CriticalValues[i],
                                                      t.Operators[i], t.Masks[i]);
    uint32_t tick;
    CTargets::PullValueV2(s.previous, tick, s.seq, 0);
    s.changed = !(s.previous.Kind == kSampleKindUInt64 && rawValue(s.previous) == static_cast<uint64_t>(s.condition));
    s.newCondition = s.changed && !resumes(s.seq, s.previous, s.condition);
    auto check = std::find_if(hostChecks.begin(), hostChecks.end(),
                              [&](const HostCheck &h) { return h.workspace == t.Workspaces[i]; });
    if (check == hostChecks.end()) {
      HostCheck h{t.Workspaces[i], FindHostCheck(host, t.Workspaces[i]), 0};
      if (h.seq != -1) {
        SampleValueStruct hostCondition;
        CTargets::PullValueV2(hostCondition, tick, h.seq, 0);
        h.state = hostCondition.AsInt32();
      }
      check = hostChecks.insert(hostChecks.end(), h);
    }
    s.hostSeq = check->seq;
    s.hostState = check->state;
    steps.push_back(s);
  }

  // Seconds of the 64-bit tick: a wrap of the 32-bit tick adds nothing.
  const uint32_t now = static_cast<uint32_t>(platform::clock::tickCount64() / 1000);
  bool anyAnnounced = false;
  {
    const MapsHeld held;
    for (Step &s : steps) {
      GlobalMapSlot *g = held.globalSlot(s.seq);
      if (g == nullptr) {
        s.gone = true;
        continue;
      }
      if (s.value->haveText) {
        const size_t n = std::min(strnlen(s.value->text, sizeof s.value->text), sizeof g->InfoText - 1);
        std::memcpy(g->InfoText, s.value->text, n);
        g->InfoText[n] = '\0';
      }
      if (g->LastAlarmTime != 0 && s.condition >= kConditionOk && s.condition < kConditionStopped)
        g->Uptime[s.condition] += now - g->LastAlarmTime;
      g->LastAlarmTime = now;
      if (s.hostSeq != -1) {
        s.hostChanged = s.hostState != g->HostCheckValue;
        g->HostCheckValue = s.hostState;
      }
      // An announced change carries the count from before it: counted after.
      if (firstRound || s.changed) {
        anyAnnounced = true;
        continue;
      }
      if (s.condition == kConditionOk)
        g->AlarmCount = 0;
      else
        ++g->AlarmCount;
      s.count = g->AlarmCount;
    }
  }

  if (anyAnnounced) {
    StatusAnnouncements changes;
    // Each condition goes into the ring here and into the alarm summary
    // below, all the round's records together, before the announcement.
    std::vector<int32_t> pushedSeqs;
    std::vector<SampleValueStruct> pushed;
    for (Step &s : steps) {
      if (s.gone || !(firstRound || s.changed)) continue;
      const size_t i = s.value->index;
      const SampleValueStruct current = conditionSample(s.condition);
      CTargets::PushValueV2(current, s.seq);
      pushedSeqs.push_back(s.seq);
      pushed.push_back(current);
      changes.add(t.Names[i], s.seq, current, firstRound ? conditionSample(kConditionStarting) : s.previous, host, info,
                  t.Workspaces[i]);
    }
    PushAlarmRecords(pushedSeqs, pushed);
    changes.send();
    const MapsHeld held;
    for (Step &s : steps) {
      if (s.gone || !(firstRound || s.changed)) continue;
      GlobalMapSlot *g = held.globalSlot(s.seq);
      if (g == nullptr) continue;
      if (s.newCondition || s.condition == kConditionOk)
        g->AlarmCount = s.condition == kConditionOk ? 0 : 1;
      else
        ++g->AlarmCount;
      s.count = g->AlarmCount;
    }
  }

  for (Step &s : steps) {
    if (s.gone) continue;
    const size_t i = s.value->index;
    const SampleValueStruct current = conditionSample(s.condition);
    for (TargetActionStruct &entry : t.ActionLists[i].Actions) {
      if (entry.Enabled != 1) continue;
      bool run;
      SampleValueStruct before;
      uint32_t tick;
      if (s.condition != kConditionOk) {
        CTargets::PullValueV2(before, tick, s.seq, 1);
        uint64_t renotify = static_cast<uint64_t>(std::max(entry.ReNotifyMins, 0)) * 60000u;
        run = s.count == static_cast<uint32_t>(entry.OnAttempt) || s.hostChanged ||
              (entry.LastRun != 0 && platform::clock::tickCount64() - entry.LastRun >= renotify);
      } else {
        run = s.newCondition;
        before = s.previous;
      }
      if (!run) continue;
      CTargets::ActionStartThread(t.Names[i], s.seq, current, before, host, info, t.HostChecks[i] != 0, entry,
                                  t.Workspaces[i], s.hostChanged);
      entry.LastRun = platform::clock::tickCount64();
    }
  }
}

}  // namespace ktcore
