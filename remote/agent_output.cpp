#include "remote/agent_output.h"

#include <cstdarg>
#include <cstdio>

namespace remote {

void say(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fflush(stdout);
}

}  // namespace remote
