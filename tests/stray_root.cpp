// Linked into every test program: a test program started by hand, outside
// ctest, runs on the build folder's stray root as each case does under ctest.
// Without it, whatever such a run stores or logs lands in the operator's own
// store (the home folder's): it made ~/.config/keltrane/user.db, so that a
// later `make run` took that store, and it wrote its log lines into the log of
// a `make run` open beside it.
// A variable the person set (even to the home store's folder) is kept.
//
// A case that lets go of a root of its own (unsetenv at its end) goes back
// to the root the program started with, never to none: a line its threads
// or the fixture's end still log would otherwise start a log writer of the
// user's own system, which no removed folder ever ends, and store into the
// user's store. A case that means to run without a root says so by setting
// the variable empty.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const std::string &startRoot() {
  static const std::string root = [] {
    setenv("KELTRANE_ROOT", KT_STRAY_ROOT, /*overwrite=*/0);
    const char *set = std::getenv("KELTRANE_ROOT");
    return std::string(set != nullptr ? set : KT_STRAY_ROOT);
  }();
  return root;
}

const bool kStrayRootInPlace = [] {
  startRoot();
  return true;
}();

}  // namespace

extern "C" int unsetenv(const char *name) noexcept {
  if (std::strcmp(name, "KELTRANE_ROOT") == 0) return setenv(name, startRoot().c_str(), 1);
  using Unset = int (*)(const char *);
  static const Unset system = reinterpret_cast<Unset>(dlsym(RTLD_NEXT, "unsetenv"));
  return system != nullptr ? system(name) : -1;
}
