// The machine's load averages (1, 5, 15 minutes) as "load a b c", printed
// beside a benchmark's figures since other work on the machine moves them.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

namespace ktbench {

inline std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  double a = 0, b = 0, c = 0;
  in >> a >> b >> c;
  char text[64];
  std::snprintf(text, sizeof text, "load %.2f %.2f %.2f", a, b, c);
  return text;
}

}  // namespace ktbench
