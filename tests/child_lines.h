// Waiting for the lines a test program (kttest::Child) prints. Every wait is
// bounded.
#pragma once

#include <string>

#include "tests/test_root.h"

namespace kttest {

// True once the line `line` stands in the child's output, whenever it came
// (before the call too); false after about `ms`.
inline bool SeenLine(Child &c, const std::string &line, int ms) {
  for (int waited = 0; waited <= ms; waited += 100) {
    if (("\n" + c.output()).find("\n" + line + "\n") != std::string::npos) return true;
    c.waitForLine(line, 100);
  }
  return false;
}

// Writes `cmd` every 100 ms until the child answers with the line `answer`
// (true); false after about `ms`.
inline bool AskUntil(Child &c, const std::string &cmd, const std::string &answer, int ms) {
  for (int waited = 0; waited < ms; waited += 100) {
    c.writeLine(cmd);
    if (c.waitForLine(answer, 100)) return true;
  }
  return false;
}

}  // namespace kttest
