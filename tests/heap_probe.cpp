// Helper process for the huge-page heap test: starts as the console does
// (platform::process::useHugePageHeap first), builds 64 MB of small objects,
// then prints one line each of what the test checks and "end":
//   pid P                  its process id
//   name N                 its name as ps shows it (/proc/self/comm)
//   arg [A]                each argument after the program name, in order
//   tunables T             GLIBC_TUNABLES as its environment holds it now,
//                          "<unset>" when it holds none
//   marker set|unset       whether the restart's own variable is left over
//   heap advised 0|1       whether a mapping of its heap is marked for huge
//                          pages (VmFlags "hg" in /proc/self/smaps)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"

namespace {

bool heapAdvised() {
  std::ifstream in("/proc/self/smaps");
  bool inHeap = false;
  for (std::string line; std::getline(in, line);) {
    // A mapping's first line: "start-end perms offset dev inode [path]".
    if (!line.empty() && line.find(':') > line.find(' ') && line.find('-') < line.find(' ')) {
      inHeap = line.size() >= 6 && line.compare(line.size() - 6, 6, "[heap]") == 0;
      continue;
    }
    if (inHeap && line.rfind("VmFlags:", 0) == 0 && (line + " ").find(" hg ") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  platform::process::useHugePageHeap();
  std::vector<std::unique_ptr<char[]>> rows;
  for (int i = 0; i < (64 << 20) / 256; ++i) {
    rows.emplace_back(new char[256]);
    std::memset(rows.back().get(), i & 0xff, 256);
  }
  std::printf("pid %d\n", static_cast<int>(getpid()));
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  std::printf("name %s\n", name.c_str());
  for (int i = 1; i < argc; ++i) std::printf("arg [%s]\n", argv[i]);
  const char *tunables = std::getenv("GLIBC_TUNABLES");
  std::printf("tunables %s\n", tunables != nullptr ? tunables : "<unset>");
  std::printf("marker %s\n", std::getenv("KELTRANE_TUNABLES_BEFORE") != nullptr ? "set" : "unset");
  std::printf("heap advised %d\n", heapAdvised() ? 1 : 0);
  std::printf("end\n");
  return 0;
}
