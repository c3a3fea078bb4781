#include "console/elements/target_states.h"

#include <mutex>
#include <string>
#include <unordered_set>

#include "core/aquirer_why.h"
#include "core/targets.h"

namespace elements {

namespace {

class CoreStates : public TargetStates {
 public:
  bool AnswersFromAnyThread() const override { return true; }
  int TargetIDtoSeq(int32_t targetId) override { return CTargets::TargetIDtoSeq(targetId); }
  void TargetIDstoSeqs(std::span<const int32_t> targetIds, std::span<int32_t> seqIds) override {
    CTargets::TargetIDstoSeqs(targetIds, seqIds);
  }
  bool VerifySeqID(int32_t targetId, int seqId) override { return CTargets::VerifySeqID(targetId, seqId); }
  int PullValueV2(SampleValueStruct &sample, int seqId, int stepsBack) override {
    uint32_t tick = 0;
    return CTargets::PullValueV2(sample, tick, seqId, stepsBack);
  }
  uint32_t AquirerMode(int32_t aquirerId) override {
    int32_t word16 = 0;
    uint32_t mode = 2;
    CTargets::GetThreadState(aquirerId, word16, mode);
    return mode;
  }
  int64_t LastConditionTime(int seqId) override {
    uint32_t count = 0;
    int64_t time = 0;
    CTargets::GetTargetAlarmInfo(seqId, count, time);
    return time;
  }
  int ThreadState(int32_t aquirerId, uint32_t &mode) override {
    int32_t word16 = 0;
    mode = 3;
    return CTargets::GetThreadState(aquirerId, word16, mode);
  }
  int PullNewest(SampleValueStruct &sample, uint32_t &tick, int seqId) override {
    return CTargets::PullValueV2(sample, tick, seqId, 0);
  }
  void AlarmInfo(int seqId, uint32_t &word, int64_t &time) override {
    CTargets::GetTargetAlarmInfo(seqId, word, time);
  }
  const char *InfoText(int seqId) override {
    const char *text = nullptr;
    CTargets::GetTargetInfoStr(seqId, text);
    return text;
  }
  // The texts are kept once each for the process's life (a handful of
  // distinct reasons), so a row may keep pointing at one, as it does at a
  // slot's own text.
  const char *WhyNotPolling(int32_t aquirerId) override {
    std::string text;
    if (ktcore::WhyNotPolling(aquirerId, &text) == ktcore::WhyKind::None) return nullptr;
    static std::mutex lock;
    static auto *kept = new std::unordered_set<std::string>;  // never freed: rows may point at them at exit
    std::lock_guard<std::mutex> guard(lock);
    return kept->insert(std::move(text)).first->c_str();
  }
  const char *RingFailure(int32_t targetId) override {
    const char *text = nullptr;
    CTargets::GetRingFailureStr(targetId, text);
    return text;
  }
};

}  // namespace

TargetStates &CoreTargetStates() {
  static CoreStates states;
  return states;
}

}  // namespace elements
