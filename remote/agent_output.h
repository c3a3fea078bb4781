// The agent's console trace: printf to standard output, flushed at once so
// a supervisor reading the stream sees every line as it happens.
#pragma once

namespace remote {

[[gnu::format(printf, 1, 2)]] void say(const char *format, ...);

}  // namespace remote
