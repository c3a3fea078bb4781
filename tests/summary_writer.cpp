// A summary-file writer for the cross-process tests: it loads (or creates)
// the four summary levels of one target and then pushes one sample per
// level-1 interval for ever, on a test clock, until it is killed. The sample
// pushed at time t is (t - base) / 300, so every record says when it was
// written. Prints "ready" once 400 records are written, then "mapped <n>"
// with the number of its files it writes through a mapping. Its log lines go
// to stdout as "log <level> <text>".
//
//   summary_writer <target id> [no-room]
//
// With "no-room" the process gets no address space beyond what it holds once
// its files are loaded, so no file can be mapped and every record goes
// through pwrite.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include "core/summary_file.h"
#include "platform/clock.h"

namespace {
constexpr std::int64_t kBase = 1796860800;

void printLog(int level, const std::string& text) {
  std::printf("log %d %s\n", level, text.c_str());
  std::fflush(stdout);
}

// Caps the address space at what the process has mapped now.
bool leaveNoRoom() {
  // The allocator's arena grows first and is never given back, so the heap
  // needs no new pages later and frees none that a mapping could take.
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
  std::vector<void*> blocks;
  for (int i = 0; i < 4096; ++i) blocks.push_back(std::malloc(256));
  for (void* b : blocks) std::free(b);
  std::FILE* f = std::fopen("/proc/self/statm", "re");
  if (!f) return false;
  unsigned long pages = 0;
  int got = std::fscanf(f, "%lu", &pages);
  std::fclose(f);
  if (got != 1) return false;
  struct rlimit rl {};
  rl.rlim_cur = rl.rlim_max = pages * static_cast<unsigned long>(::sysconf(_SC_PAGESIZE));
  return ::setrlimit(RLIMIT_AS, &rl) == 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::int32_t id = std::atoi(argv[1]);
  const bool noRoom = argc > 2 && std::strcmp(argv[2], "no-room") == 0;
  summary::setLogSink(&printLog);
  platform::clock::TestClock clock;
  platform::clock::install(&clock);

  std::array<SummaryState, 4> state{};
  summary::SummaryTarget t{id, std::span<SummaryState, 4>(state), {}};
  for (std::uint8_t level = 1; level <= 4; ++level) summary::loadLevel(t, false, level);
  summary::waitForLoadedFiles();  // made before the room runs out
  // Continue from the newest level-1 record (a new file starts at the base).
  clock.setWallSeconds(state[0].IntervalStart > kBase ? state[0].IntervalStart : kBase);
  std::printf("loaded\n");  // stdout has its buffer before the room runs out
  std::fflush(stdout);
  if (noRoom && !leaveNoRoom()) return 3;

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
      std::printf("ready\nmapped %zu\n", summary::mappedFileCount());
      std::fflush(stdout);
    }
  }
}
