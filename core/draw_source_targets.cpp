// The default graph data source: the core library's own readers of the
// history rings and summary files.
#include "core/graph_data_source.h"
#include "core/summary_file.h"
#include "core/targets.h"

namespace {

class TargetsGraphData final : public GraphDataSource {
 public:
  int PullValueV2(SampleValueStruct &out, uint32_t &tick, int32_t seqId, int32_t stepsBack) override {
    return CTargets::PullValueV2(out, tick, seqId, stepsBack);
  }
  SummaryFileHandle RRDOpen(int32_t targetId, uint8_t level, SampleValueStruct &sample, int32_t &head) override {
    return CTargets::RRDOpen(targetId, level, sample, head);
  }
  int RRDPullValue(SummaryFileHandle file, uint8_t level, SampleValueStruct &out, uint32_t &time, int32_t seqId,
                   int32_t stepsBack, int32_t head) override {
    return CTargets::RRDPullValue(static_cast<summary::SummaryFile *>(file), level, out, time, seqId, stepsBack,
                                  head);
  }
  bool RRDClose(SummaryFileHandle file) override {
    return CTargets::RRDClose(static_cast<summary::SummaryFile *>(file));
  }
};

}  // namespace

GraphDataSource &defaultGraphDataSource() {
  static TargetsGraphData source;
  return source;
}
