// What the element logic reads of running targets: their slots, newest
// samples, alarm times and aquirer modes. CoreTargetStates() answers from the
// core library of this process (CTargets); tests hand in their own.
#pragma once

#include <cstdint>

#include "core/sample_value.h"

namespace elements {

class TargetStates {
 public:
  virtual ~TargetStates() = default;
  // The running target's slot in this process, -1 when none.
  virtual int TargetIDtoSeq(int32_t targetId) = 0;
  // Whether a cached slot still holds the target.
  virtual bool VerifySeqID(int32_t targetId, int seqId) = 0;
  // The sample `stepsBack` before the newest: 0 found, 1 not (the sample is
  // then the no-value sample).
  virtual int PullValueV2(SampleValueStruct &sample, int seqId, int stepsBack) = 0;
  // The aquirer's mode (0 active, 1 five-minute, 2 off).
  virtual uint32_t AquirerMode(int32_t aquirerId) = 0;
  // The time of the target's last condition change, 0 when it never had one.
  virtual int64_t LastConditionTime(int seqId) = 0;
};

// The core library's answers (CTargets of this process).
TargetStates &CoreTargetStates();

}  // namespace elements
