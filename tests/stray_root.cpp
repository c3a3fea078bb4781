// Linked into every test program: a test program started by hand, outside
// ctest, runs on the build folder's stray root as each case does under ctest.
// Without it, whatever such a run stores or logs lands in the operator's own
// store (the home folder's): it made ~/.config/keltrane/user.db, so that a
// later `make run` took that store, and it wrote its log lines into the log of
// a `make run` open beside it.
// A variable the person set (even to the home store's folder) is kept.
#include <cstdlib>

namespace {

const bool kStrayRootInPlace = [] {
  setenv("KELTRANE_ROOT", KT_STRAY_ROOT, /*overwrite=*/0);
  return true;
}();

}  // namespace
