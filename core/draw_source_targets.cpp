// The default graph data source over the core library's history rings and
// summary files: each read is the CTargets reader of the same name with the
// same arguments. This file takes the place of draw_source_none.cpp in the
// build that holds CTargets.
//
// The summary file that CTargets::RRDOpen returns is kept in a small box so
// Draw can hold it as an opaque handle whatever its type is; a file that
// tests false is "missing". The integer types of the out-arguments (tick,
// time, head) are taken from the CTargets declarations.
#include <cstddef>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/graph_data_source.h"
#include "core/targets.h"

namespace {

template <typename>
struct Signature;
template <typename R, typename... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  template <std::size_t I>
  using Arg = std::remove_cvref_t<std::tuple_element_t<I, std::tuple<A...>>>;
};

using PullSignature = Signature<decltype(&CTargets::PullValueV2)>;
using OpenSignature = Signature<decltype(&CTargets::RRDOpen)>;
using RrdPullSignature = Signature<decltype(&CTargets::RRDPullValue)>;
using RrdFile = OpenSignature::Result;

struct OpenFile {
  RrdFile file;
};

class TargetsGraphData final : public GraphDataSource {
 public:
  int PullValueV2(SampleValueStruct &out, uint32_t &tick, int32_t seqId, int32_t stepsBack) override {
    PullSignature::Arg<1> stamp = 0;
    int result = CTargets::PullValueV2(out, stamp, seqId, stepsBack);
    tick = uint32_t(stamp);
    return result;
  }

  SummaryFileHandle RRDOpen(int32_t targetId, uint8_t level, SampleValueStruct &sample, int32_t &head) override {
    OpenSignature::Arg<3> h = 0;
    RrdFile file = CTargets::RRDOpen(targetId, level, sample, h);
    if (!file) return nullptr;
    head = int32_t(h);
    return new OpenFile{std::move(file)};
  }

  int RRDPullValue(SummaryFileHandle handle, uint8_t level, SampleValueStruct &out, uint32_t &time, int32_t seqId,
                   int32_t stepsBack, int32_t head) override {
    RrdPullSignature::Arg<3> stamp = 0;
    int result = handle ? CTargets::RRDPullValue(static_cast<OpenFile *>(handle)->file, level, out, stamp, seqId,
                                                 stepsBack, head)
                        : CTargets::RRDPullValue(RrdFile{}, level, out, stamp, seqId, stepsBack, head);
    time = uint32_t(stamp);
    return result;
  }

  bool RRDClose(SummaryFileHandle handle) override {
    if (!handle) return true;
    std::unique_ptr<OpenFile> open(static_cast<OpenFile *>(handle));
    return CTargets::RRDClose(open->file);
  }
};

}  // namespace

GraphDataSource &defaultGraphDataSource() {
  static TargetsGraphData source;
  return source;
}
