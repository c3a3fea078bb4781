// The summary-file members of CTargets: each finds the target's global slot
// by sequence id and hands its four SummaryState blocks to the engine
// (core/summary_file.h).
#include <algorithm>
#include <mutex>
#include <span>
#include <vector>

#include "core/app_state.h"
#include "core/aquirer_thread.h"
#include "core/map_state.h"
#include "core/summary_file.h"
#include "core/target_identity.h"
#include "core/targets.h"

namespace {

// The engine's view of global slot `seq`; false without a global map or for
// a slot outside it. The slot's blocks are then guarded by the map lock.
bool summaryTarget(int seq, summary::SummaryTarget &out) {
  ktcore::ProcessState &s = ktcore::state();
  const ktcore::MapsHeld held;
  GlobalMapSlot *g = held.globalSlot(seq);
  if (g == nullptr) return false;
  out.targetId = g->TargetId;
  out.state = std::span<SummaryState, 4>(g->SummaryState);
  out.mapLock = summary::LockRef(s.mapLock);
  return true;
}

// The engine's view of each listed global slot that holds a target, in one
// hold of the map lock; `taken` gets the indexes in `seqIds` of those found.
std::vector<summary::SummaryTarget> summaryTargets(std::span<const int32_t> seqIds, std::vector<size_t> &taken) {
  std::vector<summary::SummaryTarget> targets;
  targets.reserve(seqIds.size());
  taken.clear();
  ktcore::ProcessState &s = ktcore::state();
  const ktcore::MapsHeld held;
  for (size_t i = 0; i < seqIds.size(); ++i) {
    GlobalMapSlot *g = held.globalSlot(seqIds[i]);
    if (g == nullptr) continue;
    targets.push_back(summary::SummaryTarget{g->TargetId, std::span<SummaryState, 4>(g->SummaryState),
                                             summary::LockRef(s.mapLock)});
    taken.push_back(i);
  }
  return targets;
}

// A target with no state blocks until summaryTarget fills it.
summary::SummaryTarget emptyTarget() {
  static SummaryState none[4]{};
  return summary::SummaryTarget{-1, std::span<SummaryState, 4>(none), {}};
}

}  // namespace

bool CTargets::RRDPushValue(int seqId, const SampleValueStruct &sample, uint8_t kind, bool rate, uint8_t mode) {
  summary::SummaryTarget t = emptyTarget();
  if (!summaryTarget(seqId, t)) return false;
  return summary::pushValue(t, sample, kind, rate, mode);
}

void CTargets::HandleGauge(int seqId, const SampleValueStruct &sample, bool rate, uint8_t mode) {
  PushValueV2(sample, seqId);
  RRDPushValue(seqId, sample, summary::kPushPlain, rate, mode);
}

void CTargets::HandleCoord(int seqId, double first, double second) {
  SampleValueStruct v{};
  PackCoordinate(first, second, v);
  PushValueV2(v, seqId);
  RRDPushValue(seqId, v, summary::kPushCoordinate, false, 0);
}

bool CTargets::RRDDoPush(int seqId, const SampleValueStruct &sample, uint8_t level) {
  summary::SummaryTarget t = emptyTarget();
  if (!summaryTarget(seqId, t)) return false;
  return summary::doPush(t, sample, level);
}

void CTargets::RRDCreate(uint8_t level, int seqId) {
  summary::SummaryTarget t = emptyTarget();
  if (summaryTarget(seqId, t)) summary::create(t, level);
}

void CTargets::RRDLoadTypeV2(int count, const int32_t *seqIds, const uint8_t *alarmFlags, uint8_t level) {
  if (seqIds == nullptr || alarmFlags == nullptr) return;
  for (int i = 0; i < count && seqIds[i] != -1; ++i) {
    summary::SummaryTarget t = emptyTarget();
    if (summaryTarget(seqIds[i], t)) summary::loadLevel(t, alarmFlags[i] == 1, level);
  }
}

void CTargets::RRDLoadV2(int count, const int32_t *seqIds, const uint8_t *alarmFlags) {
  if (seqIds == nullptr || alarmFlags == nullptr) return;
  // The targets' slots in one hold of the map lock, up to the first without
  // an id; then their levels together (a thousand aquirers starting at once
  // would otherwise take the map lock and the file lock once a file each).
  int listed = 0;
  while (listed < count && seqIds[listed] != -1) ++listed;
  std::vector<size_t> taken;
  const std::vector<summary::SummaryTarget> targets =
      summaryTargets(std::span<const int32_t>(seqIds, static_cast<size_t>(listed)), taken);
  std::vector<uint8_t> alarms;
  alarms.reserve(taken.size());
  for (size_t i : taken) alarms.push_back(alarmFlags[i]);
  summary::loadLevels(targets, alarms);
}

summary::SummaryFile *CTargets::RRDOpen(int32_t targetId, uint8_t level, SampleValueStruct &, int32_t &head) {
  // Summary files carry the stamp of the target they were made for: files
  // of another target under this id (the id used again, another layout
  // opened, files left by a run before stamps) are never read for it.
  if (ktcore::ReadHistoryIdentity(targetId) != ktcore::ReadTargetStamp(targetId)) return nullptr;
  summary::SummaryFile f = summary::SummaryFile::open(targetId, level, head);
  if (!f.valid()) return nullptr;
  return new summary::SummaryFile(std::move(f));
}

int CTargets::RRDPullValue(summary::SummaryFile *file, uint8_t level, SampleValueStruct &sample, uint32_t &time,
                           int seqId, int stepsBack, int32_t head) {
  int32_t live = summary::kPullUseHead;
  {
    const ktcore::MapsHeld held;
    if (seqId != -1 && held.ringMapped(seqId)) {
      GlobalMapSlot *g = held.globalSlot(seqId);
      int block = level == summary::kAlarmLevel ? 0 : level - 1;
      if (g == nullptr || block < 0 || block > 3)
        live = summary::kPullNotFound;
      else
        live = g->SummaryState[block].NextIndex;
    }
  }
  return summary::pull(file, sample, time, live, stepsBack, head);
}

bool CTargets::RRDClose(summary::SummaryFile *file) {
  delete file;
  return true;
}

void CTargets::RRDClearTarget(int32_t targetId) { summary::clearTarget(targetId); }

void ktcore::PushAlarmRecords(std::span<const int32_t> seqIds, std::span<const SampleValueStruct> samples) {
  std::vector<size_t> taken;
  const std::vector<summary::SummaryTarget> targets =
      summaryTargets(seqIds.first(std::min(seqIds.size(), samples.size())), taken);
  std::vector<SampleValueStruct> values;
  values.reserve(taken.size());
  for (size_t i : taken) values.push_back(samples[i]);
  summary::pushAlarms(targets, values);
}
