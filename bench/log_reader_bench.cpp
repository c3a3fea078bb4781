// The console's daily log reader: 10 000 lines of a daily log file (CR LF
// ended, about 95 bytes each) read back in one page, backward and forward,
// through ReadLogBackward / ReadLogForward into a list that keeps each row's
// texts' sizes, beside the raw cost of the same bytes: read() in 4096-byte
// chunks and memchr for every line feed. Prints the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "bench/timing_reporter.h"
#include "console/panes/logs/log_reader.h"

namespace {

constexpr int kLines = 10000;

const std::string &file() {
  static const std::string path = [] {
    const std::string p = "/tmp/kt-bench-log-" + std::to_string(getpid()) + ".txt";
    FILE *f = std::fopen(p.c_str(), "wb");
    for (int i = 0; i < kLines; ++i)
      std::fprintf(f, "%s\tAquirer\t3:46:45 PM 12/11/2026\tAquirer thread 3: target %d value 42 in 17 ms, TargetID {%d}\r\n",
                   i % 5 == 0 ? "Warning" : "Info", i, i % 300);
    std::fclose(f);
    return p;
  }();
  return path;
}

// Keeps what a list would need of each row: its texts' sizes.
class CountingList : public console::logs::LogRowList {
 public:
  size_t Rows = 0, Bytes = 0;
  void AppendRow(const console::logs::LogRowView &r) override { take(r); }
  void InsertRowAtTop(const console::logs::LogRowView &r) override { take(r); }

 private:
  void take(const console::logs::LogRowView &r) {
    ++Rows;
    Bytes += r.Type.size() + r.Time.size() + r.Source.size() + r.Message.size();
  }
};

void read(benchmark::State &st, bool backward) {
  for (auto _ : st) {
    CountingList list;
    console::logs::LogReadRequest r;
    r.LineLimit = kLines;
    r.FilePath = file();
    r.List = &list;
    if (backward)
      console::logs::ReadLogBackward(r);
    else
      console::logs::ReadLogForward(r);
    if (list.Rows != kLines) st.SkipWithError("rows lost");
    benchmark::DoNotOptimize(list.Bytes);
  }
  st.SetItemsProcessed(st.iterations() * kLines);
}

void ReaderBackward(benchmark::State &st) { read(st, true); }
BENCHMARK(ReaderBackward)->Unit(benchmark::kMicrosecond);
void ReaderForward(benchmark::State &st) { read(st, false); }
BENCHMARK(ReaderForward)->Unit(benchmark::kMicrosecond);

void RawReadMemchr(benchmark::State &st) {
  char chunk[4096];
  for (auto _ : st) {
    const int fd = ::open(file().c_str(), O_RDONLY | O_CLOEXEC);
    size_t lines = 0;
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) {
      const char *p = chunk, *end = chunk + n;
      while (const void *hit = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
        ++lines;
        p = static_cast<const char *>(hit) + 1;
      }
    }
    ::close(fd);
    if (lines != kLines) st.SkipWithError("lines lost");
    benchmark::DoNotOptimize(lines);
  }
  st.SetItemsProcessed(st.iterations() * kLines);
}
BENCHMARK(RawReadMemchr)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  auto times = ktbench::RunBenchmarks(argc, argv);
  const double back = times["ReaderBackward"], fwd = times["ReaderForward"],
               raw = times["RawReadMemchr"];
  if (back > 0 && fwd > 0 && raw > 0)
    std::printf("10 000 log lines through the reader: backward %.0f us, forward %.0f us; raw read() + memchr %.0f us; "
                "ratios %.2f and %.2f (goal 2 or less)\n",
                back, fwd, raw, back / raw, fwd / raw);
  ::unlink(file().c_str());
  return 0;
}
