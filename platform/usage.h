// The programs' answer to a request for their usage: "/?", "-h" or "--help"
// anywhere on the command line prints the usage on standard output, and the
// program ends with exit code 0 before it opens, starts or writes anything.
#pragma once

#include <cstdio>
#include <cstring>

namespace platform {

inline bool AsksForUsage(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "/?") == 0 || std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)
      return true;
  }
  return false;
}

// AsksForUsage, and when it does, `usage` printed on standard output.
inline bool AnswerUsage(int argc, char **argv, const char *usage) {
  if (!AsksForUsage(argc, argv)) return false;
  std::fputs(usage, stdout);
  std::fflush(stdout);
  return true;
}

}  // namespace platform
