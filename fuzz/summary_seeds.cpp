// Seeds of the summary file fuzzer: a new (all-zero) file, files with their
// head at the start, the middle and the last record and records of each
// sample kind, a head outside 0-359, and files cut short or too long.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/summary_file.h"
#include "fuzz/seed_main.h"

namespace {

std::vector<uint8_t> file(uint8_t level, uint8_t steps, int32_t head, size_t size) {
  std::vector<uint8_t> s{level, steps};
  std::vector<uint8_t> body(summary::kFileSize, 0);
  std::memcpy(body.data(), &head, 4);
  for (int i = 0; i < 360; ++i) {
    SummaryRecord r{};
    r.Time = 1796860800 - 300 * (360 - i);
    const uint64_t v = static_cast<uint64_t>(i) * 1000;
    const double d = i * 0.5;
    std::memcpy(r.Sample.Value, i % 2 ? static_cast<const void *>(&v) : static_cast<const void *>(&d), 8);
    r.Sample.Kind = i % 3 == 0 ? kSampleKindUInt64 : (i % 3 == 1 ? 0x40 : 0x20);
    std::memcpy(body.data() + summary::recordOffset(i), &r, sizeof r);
  }
  body.resize(size);
  s.insert(s.end(), body.begin(), body.end());
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  const size_t whole = summary::kFileSize;
  const std::vector<std::vector<uint8_t>> seeds = {
      file(0, 0, 0, whole),          // level 1
      file(1, 3, 359, whole),        // level 2, head at the last record
      file(2, 12, 180, whole),       // level 3
      file(3, 255, 1, whole),        // level 4
      file(4, 5, 42, whole),         // alarm summary
      file(0, 7, 360, whole),        // a head outside 0-359
      file(1, 9, -1, whole),
      file(2, 1, 10, whole / 2),     // cut short
      file(3, 2, 10, whole + 24),    // too long
      file(0x80, 6, 100, 100),       // made whole by byte 0
      std::vector<uint8_t>{4, 0},    // an empty alarm summary
  };
  return ktfuzz::SeedMain(argc, argv, seeds, 9182, 300);
}
