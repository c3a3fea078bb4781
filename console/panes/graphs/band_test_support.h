// Samples for the band tests: what a target's ring and summary files hold.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/fake_graph_data.h"

namespace graphs::testing {

// 360 samples in ring `ring`, one a second back from `tick`, and 360 in
// each of target `target`'s four summary files, a record's length apart
// (300, 1800, 10800, 64800 seconds) back from `wall`. `k`, the target's
// place in its graph, shifts its curves from the others'.
inline void FillBandSamples(FakeGraphData &data, int32_t target, int32_t ring, int k, uint32_t tick, uint32_t wall) {
  auto &samples = data.rings[ring];
  for (int i = 0; i < 360; ++i)
    samples.push_back({tick - uint32_t(i) * 1000, FakeDouble(50 + 30 * std::sin((i + 40 * k) / 15.0))});
  const uint32_t spacing[5] = {0, 300, 1800, 10800, 64800};
  for (uint8_t level = 1; level <= 4; ++level)
    for (int i = 0; i < 360; ++i)
      data.files[{target, level}].push_back(
          {wall - uint32_t(i) * spacing[level], FakeDouble(20 + 10 * std::cos((i + 30 * k) / 20.0))});
}

}  // namespace graphs::testing
