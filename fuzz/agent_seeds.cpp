// Seeds of the agent fuzzer: replies split and joined, a download with its
// end mark, an error line instead of a download, and commands.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::string_literals;

Bytes input(uint8_t kinds, const std::string &data, const std::string &commands) {
  Bytes b = {kinds, static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8)};
  b.insert(b.end(), data.begin(), data.end());
  b.insert(b.end(), commands.begin(), commands.end());
  return b;
}

std::vector<Bytes> Seeds() {
  return {
      input(0, "0123456789ABCDEF0123456789ABCDEF\r\n\0OK\r\n\0"s, "Start 0\0Stop 1\0"s),
      input(0, "12.5\0\r\n\0<<Error>>\r\n\0"s, "Reload 3\0EndConnection\r\n\0"s),
      input(1, "main() { echo 1; }\r\n\x01\r\n\0"s, "RunAction 2 0 a b\0"s),
      input(1, "<<Error>>\r\n\0"s, "Stop"s),
      input(2, "shell\r\n\0#!/bin/sh\nexit 0\n\x01\r\n\0\0"s, ""s),
  };
}

}  // namespace

int main(int argc, char **argv) { return ktfuzz::SeedMain(argc, argv, Seeds(), 43, 300); }
