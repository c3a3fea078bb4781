// The KELTRANE_ROOT of a fuzz run: a fresh folder on memory-backed storage
// (the targets' work writes, renames and commits on every input, which on a
// disk's file system waits for its journal), removed with the root's runtime
// folder when the run ends, whatever threads of the run still hold.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/paths.h"

namespace ktfuzz {

inline std::string &RootFolder() {
  static std::string *root = new std::string;
  return *root;
}

inline void RemoveRoot() {
  const std::string runtime = platform::paths::runtimeFolder();
  (void)std::system(("rm -rf '" + RootFolder() + "' '" + runtime + "'").c_str());
}

// Makes the root (once) and returns it; aborts when it cannot be made.
inline const std::string &UseFuzzRoot(const char *name) {
  if (!RootFolder().empty()) return RootFolder();
  std::string tmpl = std::string("/dev/shm/") + name + "XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) std::abort();
  RootFolder() = tmpl;
  setenv("KELTRANE_ROOT", tmpl.c_str(), 1);
  std::atexit(RemoveRoot);
  return RootFolder();
}

}  // namespace ktfuzz
