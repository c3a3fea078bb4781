// The refusal of a user store that cannot be read, for every program that
// stops on one: said on stderr and once in today's daily log, by the log
// writer's path (logger/writer_line.h: no log writer starts on such a store,
// it refuses the store as well).
#pragma once

#include <optional>
#include <string_view>

#include "platform/store_check.h"

namespace ktlog {

// Checks the user store. Sound (or missing: a new one is made): nothing.
// Otherwise the program's line (platform::registry::unreadableStoreLine)
// goes to stderr and, unless today's file ends with it already, into
// today's daily log file (WriteLineOnceByLogWriterPath); the store is left as it is and returned, so a
// program with a display can show it in a box too.
std::optional<platform::registry::UnreadableStore> RefuseUnreadableStore(std::string_view program,
                                                                         std::string_view outcome);

}  // namespace ktlog
