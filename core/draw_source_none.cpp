// The default graph data source of a build without history rings and summary
// files: every read finds nothing, so graphs draw their frame and no values.
// The build that holds them uses draw_source_targets.cpp in this file's place.
#include "core/graph_data_source.h"

namespace {

class NoGraphData final : public GraphDataSource {
 public:
  int PullValueV2(SampleValueStruct &out, uint32_t &tick, int32_t, int32_t) override {
    out = SampleValueStruct{};
    out.SetKind(kSampleKindNoValue);
    tick = 0;
    return 1;
  }
  SummaryFileHandle RRDOpen(int32_t, uint8_t, SampleValueStruct &, int32_t &) override { return nullptr; }
  int RRDPullValue(SummaryFileHandle, uint8_t, SampleValueStruct &out, uint32_t &time, int32_t, int32_t,
                   int32_t) override {
    out = SampleValueStruct{};
    time = 0;
    return 1;
  }
  bool RRDClose(SummaryFileHandle) override { return true; }
};

}  // namespace

GraphDataSource &defaultGraphDataSource() {
  static NoGraphData source;
  return source;
}
