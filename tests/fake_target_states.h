// A test double of the core's answers about running targets, for the element
// logic's tests: slots, histories (newest first), aquirer modes and alarm
// times set by the test.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "console/elements/target_states.h"

namespace kttest {

class FakeTargetStates : public elements::TargetStates {
 public:
  std::map<int32_t, int> seqs;                            // target id -> slot
  std::map<int, std::vector<SampleValueStruct>> history;  // slot -> samples, newest first
  std::map<int32_t, uint32_t> modes;                      // aquirer id -> mode (default 0)
  std::map<int, int64_t> changeTimes;                     // slot -> last change (default 0)
  std::set<int> invalidSeqs;                              // slots VerifySeqID refuses

  void setSeq(int32_t targetId, int seq) { seqs[targetId] = seq; }
  void setHistory(int seq, std::vector<SampleValueStruct> samples) { history[seq] = std::move(samples); }
  // A running target with a condition change at time 1000 and this newest code.
  void setCondition(int32_t targetId, int seq, int32_t code) {
    setSeq(targetId, seq);
    SampleValueStruct s{};
    s.SetInt32(code);
    setHistory(seq, {s});
    changeTimes[seq] = 1000;
  }
  static SampleValueStruct coordinate(double lon, double lat) {
    SampleValueStruct s{};
    PackCoordinate(lon, lat, s);
    return s;
  }

  int TargetIDtoSeq(int32_t targetId) override {
    auto it = seqs.find(targetId);
    return it == seqs.end() ? -1 : it->second;
  }
  bool VerifySeqID(int32_t, int seqId) override { return invalidSeqs.count(seqId) == 0; }
  int PullValueV2(SampleValueStruct &sample, int seqId, int stepsBack) override {
    auto it = history.find(seqId);
    if (it == history.end() || stepsBack < 0 || static_cast<size_t>(stepsBack) >= it->second.size()) {
      sample = SampleValueStruct{};
      sample.SetKind(kSampleKindNoValue);
      return 1;
    }
    sample = it->second[static_cast<size_t>(stepsBack)];
    return 0;
  }
  uint32_t AquirerMode(int32_t aquirerId) override {
    auto it = modes.find(aquirerId);
    return it == modes.end() ? 0 : it->second;
  }
  int64_t LastConditionTime(int seqId) override {
    auto it = changeTimes.find(seqId);
    return it == changeTimes.end() ? 0 : it->second;
  }
};

}  // namespace kttest
