// Fuzz entry of summary files read back: a file left by a killed writer, an
// older layout, another program or a damaged disk, read by the graphs
// (open, pull), loaded when an aquirer starts and written on by the next
// records.
//
// Input: byte 0 chooses the level (bits 0-2: 1, 2, 3, 4 or the alarm
// summary) and, with bit 7, makes the file exactly a summary file's size;
// byte 1 chooses how far back the reads go and which pushes follow; the rest
// is the file's bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/summary_file.h"
#include "fuzz/fuzz_root.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace {

constexpr int32_t kTarget = 7;
constexpr uint8_t kLevels[] = {1, 2, 3, 4, 255};

struct Setup {
  Setup() {
    ktfuzz::UseFuzzRoot("ktfzsum");
    platform::clock::install(&clock);
    summary::setLogSink([](int, const std::string &) {});
    platform::paths::ensureFolder(summary::targetFolder(kTarget), 0700);
  }
  platform::clock::TestClock clock;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Setup setup;
  if (size < 2) return 0;
  const uint8_t level = kLevels[(data[0] & 7) % 5];
  const bool exact = (data[0] & 0x80) != 0;
  const uint8_t steps = data[1];
  setup.clock.setWallSeconds(1796860800);
  std::vector<uint8_t> bytes(data + 2, data + size);
  if (exact) bytes.resize(summary::kFileSize);
  const std::string path = summary::filePath(kTarget, level);
  {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(fd);
  }

  // The graphs' reads.
  int32_t head = -1;
  summary::SummaryFile file = summary::SummaryFile::open(kTarget, level, head);
  const int32_t backs[] = {0, 1, steps, 359, 360, -1, static_cast<int32_t>(steps) * 3};
  const int32_t lives[] = {summary::kPullUseHead, summary::kPullNotFound, steps % 360, steps};
  for (int32_t back : backs) {
    for (int32_t live : lives) {
      SampleValueStruct out{};
      uint32_t time = 0;
      summary::pull(file.valid() ? &file : nullptr, out, time, live, back, head);
    }
  }
  SummaryRecord record{};
  if (file.valid()) file.readRecord(steps % 361, record);

  // An aquirer starting on the file, then its next records.
  SummaryState blocks[4] = {};
  summary::SummaryTarget target{kTarget, std::span<SummaryState, 4>(blocks, 4), summary::LockRef()};
  summary::loadLevel(target, level == 255, level);
  setup.clock.advanceMs(static_cast<uint32_t>(steps) * 60000u);
  SampleValueStruct sample = record.Sample;
  if (steps & 1) summary::doPush(target, sample, level);
  summary::pushValue(target, sample, level == 255 ? summary::kPushAlarm : (steps & 2 ? summary::kPushCoordinate : 0),
                     (steps & 4) != 0, static_cast<uint8_t>((steps >> 3) % 4));
  summary::closeTarget(kTarget);
  return 0;
}
