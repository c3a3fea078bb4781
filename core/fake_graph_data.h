// A graph data source filled by hand, for tests and the sample renderings:
// rings by sequence id and summary files by target id and level, each a list
// of (stamp, sample) with the newest first. It answers as the real readers
// do: a ring read past its end is "not found" (kind 0x02); a missing summary
// file opens as none.
#pragma once

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "core/graph_data_source.h"

struct FakeSample {
  uint32_t stamp;
  SampleValueStruct value;
};

inline SampleValueStruct FakeDouble(double v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, sizeof v);
  s.Kind = kSampleKindDouble;
  return s;
}

inline SampleValueStruct FakeInt(uint64_t v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, sizeof v);
  s.Kind = kSampleKindUInt64;
  return s;
}

class FakeGraphData : public GraphDataSource {
 public:
  std::map<int32_t, std::vector<FakeSample>> rings;                        // by sequence id, newest first
  std::map<std::pair<int32_t, uint8_t>, std::vector<FakeSample>> files;  // by (target id, level), newest first
  int opened = 0;
  int closed = 0;

  int PullValueV2(SampleValueStruct &out, uint32_t &tick, int32_t seqId, int32_t stepsBack) override {
    auto it = rings.find(seqId);
    if (it == rings.end() || stepsBack < 0 || size_t(stepsBack) >= it->second.size()) {
      out = SampleValueStruct{};
      out.SetKind(kSampleKindNoValue);
      tick = 0;
      return 1;
    }
    out = it->second[size_t(stepsBack)].value;
    tick = it->second[size_t(stepsBack)].stamp;
    return 0;
  }

  SummaryFileHandle RRDOpen(int32_t targetId, uint8_t level, SampleValueStruct &, int32_t &head) override {
    auto it = files.find({targetId, level});
    if (it == files.end()) return nullptr;
    ++opened;
    head = int32_t(it->second.size()) - 1;
    return &it->second;
  }

  int RRDPullValue(SummaryFileHandle file, uint8_t, SampleValueStruct &out, uint32_t &time, int32_t, int32_t stepsBack,
                   int32_t) override {
    auto *records = static_cast<std::vector<FakeSample> *>(file);
    if (!records || stepsBack < 0 || size_t(stepsBack) >= records->size()) {
      out = SampleValueStruct{};
      time = 0;
      return 1;
    }
    out = (*records)[size_t(stepsBack)].value;
    time = (*records)[size_t(stepsBack)].stamp;
    return 0;
  }

  bool RRDClose(SummaryFileHandle file) override {
    if (file) ++closed;
    return true;
  }
};
