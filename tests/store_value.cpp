// ktstorevalue: prints one text value of the user store of KELTRANE_ROOT, as
// a process started after the one that wrote it reads it.
//
//   ktstorevalue KEY NAME [SIZE]
//                           prints the value's text and a line feed; exit
//                           code 1 (and the status on stderr) when it cannot
//                           be read through a buffer of SIZE bytes (4096
//                           when not given), as the programs read their
//                           fixed-size texts
//   ktstorevalue KEY NAME dword
//                           prints the value as a 4-byte number, in decimal
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/registry.h"

int main(int argc, char **argv) {
  namespace reg = platform::registry;
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: ktstorevalue KEY NAME [SIZE]\n");
    return 2;
  }
  reg::Key key;
  reg::Status s = reg::openKey(reg::Hive::User, argv[1], key);
  if (argc == 4 && std::string(argv[3]) == "dword") {
    uint32_t value = 0;
    if (s == reg::Status::Success) s = key.readDword(argv[2], value);
    if (s != reg::Status::Success) {
      std::fprintf(stderr, "ktstorevalue: %s\n", reg::toString(s));
      return 1;
    }
    std::printf("%d\n", static_cast<int32_t>(value));
    return 0;
  }
  const uint32_t size = argc == 4 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 4096;
  std::string text;
  if (s == reg::Status::Success) s = key.readString(argv[2], text, size);
  if (s != reg::Status::Success) {
    std::fprintf(stderr, "ktstorevalue: %s\n", reg::toString(s));
    return 1;
  }
  std::printf("%s\n", text.c_str());
  return 0;
}
