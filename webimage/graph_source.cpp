#include "webimage/graph_source.h"

#include <mutex>

namespace webimage {

namespace {

thread_local const std::vector<SeriesSamples> *current = nullptr;

class WebGraphSource final : public GraphDataSource {
 public:
  explicit WebGraphSource(GraphDataSource &next) : next_(next) {}

  int PullValueV2(SampleValueStruct &out, uint32_t &tick, int32_t seqId, int32_t stepsBack) override {
    if (!current) return next_.PullValueV2(out, tick, seqId, stepsBack);
    return pull(seqId, stepsBack, out, tick, kSampleKindNoValue);
  }
  SummaryFileHandle RRDOpen(int32_t targetId, uint8_t level, SampleValueStruct &sample, int32_t &head) override {
    if (!current) return next_.RRDOpen(targetId, level, sample, head);
    head = 0;
    if (targetId < 0 || static_cast<size_t>(targetId) >= current->size()) return nullptr;
    return const_cast<SeriesSamples *>(&(*current)[static_cast<size_t>(targetId)]);
  }
  int RRDPullValue(SummaryFileHandle file, uint8_t level, SampleValueStruct &out, uint32_t &time, int32_t seqId,
                   int32_t stepsBack, int32_t head) override {
    if (!current) return next_.RRDPullValue(file, level, out, time, seqId, stepsBack, head);
    const auto *series = static_cast<const SeriesSamples *>(file);
    return take(series, stepsBack, out, time, kSampleKindEmpty);
  }
  bool RRDClose(SummaryFileHandle file) override { return current ? true : next_.RRDClose(file); }

 private:
  static int take(const SeriesSamples *s, int32_t stepsBack, SampleValueStruct &out, uint32_t &stamp, uint8_t none) {
    if (!s || !s->samples || stepsBack < 0 || static_cast<size_t>(stepsBack) >= s->samples->size()) {
      out = SampleValueStruct{};
      out.SetKind(none);
      stamp = 0;
      return 1;
    }
    out = (*s->samples)[static_cast<size_t>(stepsBack)];
    stamp = (*s->stamps)[static_cast<size_t>(stepsBack)];
    return 0;
  }
  int pull(int32_t index, int32_t stepsBack, SampleValueStruct &out, uint32_t &stamp, uint8_t none) {
    const SeriesSamples *s =
        index >= 0 && static_cast<size_t>(index) < current->size() ? &(*current)[static_cast<size_t>(index)] : nullptr;
    return take(s, stepsBack, out, stamp, none);
  }
  GraphDataSource &next_;
};

void installOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    static WebGraphSource source(graphDataSource());
    setGraphDataSource(&source);
  });
}

}  // namespace

ScopedSeries::ScopedSeries(const std::vector<SeriesSamples> &series) : previous_(current) {
  installOnce();
  current = &series;
}

ScopedSeries::~ScopedSeries() { current = previous_; }

}  // namespace webimage
