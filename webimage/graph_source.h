// Graph drawing from samples that arrived over the web pipe: the core
// library's Draw reads its samples from the installed GraphDataSource, and
// this source answers from the arrays of the graph being drawn on the calling
// thread. Series are numbered by their index: Draw gets the index as both
// its target id (summary modes) and its ring id (live mode). Threads that
// draw nothing of ours are forwarded to the source installed before.
#pragma once

#include <cstdint>
#include <vector>

#include "core/graph_data_source.h"
#include "core/sample_value.h"

namespace webimage {

// One series: stamps and samples, newest first.
struct SeriesSamples {
  const std::vector<uint32_t> *stamps = nullptr;
  const std::vector<SampleValueStruct> *samples = nullptr;
};

// Installs the source once per process; while it lives, Draw on this thread
// reads `series`.
class ScopedSeries {
 public:
  explicit ScopedSeries(const std::vector<SeriesSamples> &series);
  ~ScopedSeries();
  ScopedSeries(const ScopedSeries &) = delete;
  ScopedSeries &operator=(const ScopedSeries &) = delete;

 private:
  const std::vector<SeriesSamples> *previous_;
};

}  // namespace webimage
