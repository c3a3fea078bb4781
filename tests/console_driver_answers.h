// What the cross-process tests ask ktconsoledriver's "survive" step
// (tests/console_driver.cpp) on its standard input, and how they read its
// answers. Every wait is bounded.
#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_root.h"

namespace kttest::driver {

// Sends `command` to the console and returns the first line of its answer
// that starts with `prefix` ("" when no line came for `ms`: 20 s, more for a
// command that walks through windows).
inline std::string answer(Child &console, const std::string &command, const std::string &prefix, int ms = 20000) {
  if (!console.writeLine(command)) return "";
  for (int i = 0; i < 400; ++i) {
    const std::string line = console.nextLine(ms);
    if (line.rfind(prefix, 0) == 0) return line;
    if (line.empty()) return "";
  }
  return "";
}

// The state lines of the console, by name.
inline std::map<std::string, std::string> state(Child &console) {
  std::map<std::string, std::string> out;
  if (!console.writeLine("state")) return out;
  for (int i = 0; i < 50; ++i) {
    const std::string line = console.nextLine(20000);
    if (line.empty() || line == "state end") break;
    const size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

// The ticks of target `id`'s ring as the console's graphs read it, newest
// first; empty without a ring.
inline std::vector<uint32_t> ring(Child &console, int32_t id) {
  const std::string line = answer(console, "ring " + std::to_string(id), "ring " + std::to_string(id) + " ");
  std::vector<uint32_t> ticks;
  const size_t at = line.find("ticks=");
  if (at == std::string::npos) return ticks;
  std::istringstream in(line.substr(at + 6));
  std::string t;
  while (std::getline(in, t, ','))
    if (!t.empty()) ticks.push_back(static_cast<uint32_t>(std::stoul(t)));
  return ticks;
}

// What a person's Add Graph made ("addgraph ..." of the survive step): its
// graph, target and aquirer, each -1 when the wizard failed; `Said` is the
// answer line.
struct MadeGraph {
  int32_t Graph = -1, Target = -1, Aquirer = -1;
  std::string Said;
};
inline MadeGraph addGraph(Child &console, const std::string &args) {
  MadeGraph made;
  made.Said = answer(console, "addgraph " + args, "addgraph ", 180000);
  std::istringstream in(made.Said);
  std::string word;
  in >> word;
  while (in >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos || word.find_first_not_of("-0123456789", eq + 1) != std::string::npos) continue;
    const int32_t value = static_cast<int32_t>(std::stol(word.substr(eq + 1)));
    const std::string name = word.substr(0, eq);
    if (name == "graph") made.Graph = value;
    else if (name == "target") made.Target = value;
    else if (name == "aquirer") made.Aquirer = value;
  }
  return made;
}

}  // namespace kttest::driver
