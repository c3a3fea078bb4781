// Failures said by their caller: while a QuietFailures lives, this thread's
// failed writes and failed transactions write no line to stderr (the caller
// says them its own way, once, with a count); lastFailure() and
// lastFailureCause() still tell each one.
#pragma once

namespace platform::registry {

class QuietFailures {
 public:
  QuietFailures();
  ~QuietFailures();
  QuietFailures(const QuietFailures &) = delete;
  QuietFailures &operator=(const QuietFailures &) = delete;

 private:
  bool outer_;
};

}  // namespace platform::registry
