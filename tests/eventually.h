// The one bounded poll of the tests.
#pragma once

#include <chrono>
#include <thread>

namespace kttest {

// Calls `done` every `stepMs` until it answers true (true) or `ms` pass
// (then the last answer). For conditions that have no event to wait on:
// another process's table entry, a file's contents, a count of log lines.
template <typename F>
bool eventually(F done, int ms = 10000, int stepMs = 10) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
  }
  return done();
}

}  // namespace kttest
