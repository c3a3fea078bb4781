#include "logger/store_refusal.h"

#include <cstdio>
#include <string>

#include "logger/daily_log.h"
#include "logger/writer_line.h"

namespace ktlog {

std::optional<platform::registry::UnreadableStore> RefuseUnreadableStore(std::string_view program,
                                                                         std::string_view outcome) {
  std::optional<platform::registry::UnreadableStore> store = platform::registry::checkUserStore();
  if (!store) return store;
  const std::string line = platform::registry::unreadableStoreLine(program, outcome, *store);
  std::fprintf(stderr, "%s\n", line.c_str());
  WriteLineOnceByLogWriterPath(kLevelError, kSourceClient, line);
  return store;
}

}  // namespace ktlog
