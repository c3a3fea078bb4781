// A program that asks for a huge-page heap as it starts (the console) is
// started again in its own process, under its own name, where the kernel gives huge pages only on
// request: its heap is then marked for them, and it keeps its pid, its
// arguments and the environment it was given, which its own children
// inherit. Where the kernel gives them to all memory or none, or where the
// caller named the setting, it runs as started.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/test_root.h"

namespace {

bool kernelGivesHugePagesOnRequest() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  std::getline(in, line);
  return line.find("[madvise]") != std::string::npos;
}

// GLIBC_TUNABLES of this process for the children it starts, restored after.
class TunablesForChildren {
 public:
  explicit TunablesForChildren(const char *value) {
    if (const char *now = std::getenv("GLIBC_TUNABLES")) saved_ = now;
    if (value != nullptr) setenv("GLIBC_TUNABLES", value, 1);
    else unsetenv("GLIBC_TUNABLES");
  }
  ~TunablesForChildren() {
    if (saved_) setenv("GLIBC_TUNABLES", saved_->c_str(), 1);
    else unsetenv("GLIBC_TUNABLES");
  }

 private:
  std::optional<std::string> saved_;
};

TEST(HugePageHeap, TheProgramKeepsItsPidArgumentsAndEnvironment) {
  const bool onRequest = kernelGivesHugePagesOnRequest();
  struct Case {
    const char *tunables;  // as the caller sets them; null: unset
    bool advised;          // the heap marked for huge pages
  };
  const Case cases[] = {
      {nullptr, onRequest},
      {"glibc.malloc.arena_max=8", onRequest},
      {"", onRequest},
      // The caller's own choice stands.
      {"glibc.malloc.hugetlb=0", false},
  };
  const std::vector<std::string> args = {"two words", "", "--last"};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tunables != nullptr ? std::string("GLIBC_TUNABLES=") + c.tunables : "GLIBC_TUNABLES unset");
    const TunablesForChildren tunables(c.tunables);
    kttest::Child probe("heap_probe", args);
    ASSERT_TRUE(probe.waitForLine("end")) << probe.output();
    EXPECT_EQ(probe.wait(), 0);
    std::string expected = "pid " + std::to_string(probe.pid()) + "\nname heap_probe\n";
    for (const std::string &a : args) expected += "arg [" + a + "]\n";
    expected += std::string("tunables ") + (c.tunables != nullptr ? c.tunables : "<unset>") + "\n";
    expected += "marker unset\n";
    expected += std::string("heap advised ") + (c.advised ? "1" : "0") + "\nend\n";
    EXPECT_EQ(probe.output(), expected);
  }
}

}  // namespace
