// Seeds of the log writer's pipe fuzzer: framed messages of every kind as
// clients write them, a text without its zero byte, an empty message, one
// longer than the log writer reads, a length word promising more than comes.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"
#include "logger/log_store.h"

namespace {

// One framed message: the little-endian length word and the bytes.
void frame(std::vector<uint8_t> &out, const std::string &message) {
  const uint32_t n = static_cast<uint32_t>(message.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  out.insert(out.end(), message.begin(), message.end());
}

std::vector<uint8_t> frames(const std::vector<std::string> &messages) {
  std::vector<uint8_t> out;
  for (const std::string &m : messages) frame(out, m);
  return out;
}

std::string line(const std::string &text) { return std::string("\x01", 1) + text + std::string("\0", 1); }

}  // namespace

int main(int argc, char **argv) {
  const std::vector<std::vector<uint8_t>> seeds = {
      frames({line("Info\tAquirer\t3:46:45 PM 12/11/2026\tCleanAppList: Preparing\n")}),
      frames({line("Error\tClient\t1:02:03 AM 01/02/2027\t0 two\nlines\r\n"), line("next"), std::string("\x02\0", 2)}),
      frames({std::string("\x01no zero byte"), std::string(), std::string("\x07\0", 2), line("after")}),
      frames({line(std::string(logger::kMaxLoggerMessage + 10, 'x')), line("after a long one")}),
      frames({std::string("\x03\0", 2), line("after quit")}),
      {0xff, 0xff, 0x00, 0x00, 0x01, 'h', 'i'},
  };
  return ktfuzz::SeedMain(argc, argv, seeds, 5151, 300);
}
