// Seeds of the alerter protocol fuzzer (fuzz/seed_main.h has the modes).
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"

namespace {

std::vector<uint8_t> seed(uint8_t mode, const std::string &bytes) {
  std::vector<uint8_t> s(bytes.size() + 1, mode);
  std::copy(bytes.begin(), bytes.end(), s.begin() + 1);
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string nul(1, '\0');
  const std::vector<std::vector<uint8_t>> seeds = {
      seed(0, "GetState\n" + nul + "OK\n" + nul + "State 1\n" + nul + "Auth Failed\n" + nul),
      seed(0, "getstate and more\n" + nul + "Sta" + "te 2\n" + nul + "State\n" + nul),
      seed(0, std::string(1100, 'x') + "\n" + nul),
      seed(1, std::string("\x05\x00\x00\x00hello", 9) + std::string("\x00\x00\x00\x00", 4) +
                  std::string("\xff\xff\xff\x7f", 4)),
      seed(1, std::string("\x10\x27\x00\x00", 4) + std::string(100, 'a')),
  };
  return ktfuzz::SeedMain(argc, argv, seeds, 2718, 1000);
}
