// ktstorevalue: prints one text value of the user store of KELTRANE_ROOT, as
// a process started after the one that wrote it reads it.
//
//   ktstorevalue KEY NAME   prints the value's text and a line feed; exit
//                           code 1 (and the status on stderr) when it cannot
//                           be read
#include <cstdio>
#include <string>

#include "platform/registry.h"

int main(int argc, char **argv) {
  namespace reg = platform::registry;
  if (argc != 3) {
    std::fprintf(stderr, "usage: ktstorevalue KEY NAME\n");
    return 2;
  }
  reg::Key key;
  reg::Status s = reg::openKey(reg::Hive::User, argv[1], key);
  std::string text;
  if (s == reg::Status::Success) s = key.readString(argv[2], text, 4096);
  if (s != reg::Status::Success) {
    std::fprintf(stderr, "ktstorevalue: %s\n", reg::toString(s));
    return 1;
  }
  std::printf("%s\n", text.c_str());
  return 0;
}
