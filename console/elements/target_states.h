// What the element logic reads of running targets: their slots, newest
// samples, alarm times and aquirer modes. CoreTargetStates() answers from the
// core library of this process (CTargets); tests hand in their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/sample_value.h"

namespace elements {

class TargetStates {
 public:
  virtual ~TargetStates() = default;
  // The running target's slot in this process, -1 when none.
  virtual int TargetIDtoSeq(int32_t targetId) = 0;
  // TargetIDtoSeq of each id (states that can answer many at once do).
  virtual void TargetIDstoSeqs(std::span<const int32_t> targetIds, std::span<int32_t> seqIds) {
    for (size_t k = 0; k < targetIds.size() && k < seqIds.size(); ++k) seqIds[k] = TargetIDtoSeq(targetIds[k]);
  }
  // Whether a cached slot still holds the target.
  virtual bool VerifySeqID(int32_t targetId, int seqId) = 0;
  // The sample `stepsBack` before the newest: 0 found, 1 not (the sample is
  // then the no-value sample).
  virtual int PullValueV2(SampleValueStruct &sample, int seqId, int stepsBack) = 0;
  // The aquirer's mode (0 active, 1 five-minute, 2 off).
  virtual uint32_t AquirerMode(int32_t aquirerId) = 0;
  // The time of the target's last condition change, 0 when it never had one.
  virtual int64_t LastConditionTime(int seqId) = 0;
  // True when the queries above may be asked from several threads at once
  // (the core library's answers); a long pass may then share its rows out.
  virtual bool AnswersFromAnyThread() const { return false; }

  // For the console's target state rows; the defaults answer from the
  // queries above.
  // The aquirer's state (1 running, 2 stopping, 3 reloading, 4 stopped,
  // 5 immediate check) with its mode.
  virtual int ThreadState(int32_t aquirerId, uint32_t &mode) {
    mode = AquirerMode(aquirerId);
    return 4;
  }
  // The newest sample with its millisecond stamp (0: none).
  virtual int PullNewest(SampleValueStruct &sample, uint32_t &tick, int seqId) {
    tick = 0;
    return PullValueV2(sample, seqId, 0);
  }
  // The alarm word and the time of the last condition change.
  virtual void AlarmInfo(int seqId, uint32_t &word, int64_t &time) {
    word = 0;
    time = LastConditionTime(seqId);
  }
  // The target's status text in the core library, null when none.
  virtual const char *InfoText(int seqId) {
    (void)seqId;
    return nullptr;
  }
  // What to show of a target that has no slot in this process because its
  // history ring could not be mapped here (the kernel's mapping limit or
  // memory); null when that is not why.
  virtual const char *RingFailure(int32_t targetId) {
    (void)targetId;
    return nullptr;
  }
  // Why the aquirer does not poll (a script the engine refused, an agent
  // not connected, a person's Stop, a round that overruns), as every app
  // reads it; null when nothing keeps it from polling.
  virtual const char *WhyNotPolling(int32_t aquirerId) {
    (void)aquirerId;
    return nullptr;
  }
};

// The core library's answers (CTargets of this process).
TargetStates &CoreTargetStates();

}  // namespace elements
