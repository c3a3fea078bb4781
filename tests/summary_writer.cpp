// A summary-file writer for the cross-process tests: it loads (or creates)
// the four summary levels of one target and then pushes one sample per
// level-1 interval for ever, on a test clock, until it is killed. The sample
// pushed at time t is (t - base) / 300, so every record says when it was
// written. Prints "ready" once 400 records are written.
//
//   summary_writer <target id>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/summary_file.h"
#include "platform/clock.h"

namespace {
constexpr std::int64_t kBase = 1796860800;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::int32_t id = std::atoi(argv[1]);
  platform::clock::TestClock clock;
  platform::clock::install(&clock);

  std::array<SummaryState, 4> state{};
  summary::SummaryTarget t{id, std::span<SummaryState, 4>(state), {}};
  for (std::uint8_t level = 1; level <= 4; ++level) summary::loadLevel(t, false, level);
  // Continue from the newest level-1 record (a new file starts at the base).
  clock.setWallSeconds(state[0].IntervalStart > kBase ? state[0].IntervalStart : kBase);

  for (long n = 1;; ++n) {
    clock.setWallSeconds(clock.wallSeconds() + 300);
    SampleValueStruct v{};
    std::uint64_t k = static_cast<std::uint64_t>((clock.wallSeconds() - kBase) / 300);
    std::memcpy(v.Value, &k, 8);
    v.Kind = kSampleKindUInt64;
    if (!summary::pushValue(t, v, summary::kPushPlain, false, summary::kModeMaximum)) {
      std::printf("push failed\n");
      std::fflush(stdout);
      return 1;
    }
    if (n == 400) {
      std::printf("ready\n");
      std::fflush(stdout);
    }
  }
}
