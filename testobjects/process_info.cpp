// "Quorvix.ProcessInfo": how many copies of a program run, from /proc.
#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "testobjects/automation.h"
#include "testobjects/objects.h"
#include "testobjects/system_objects.h"

namespace quorvix {

namespace {

std::string baseName(std::string path) {
  constexpr std::string_view deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

std::optional<std::string> processInstanceName(int pid) {
  const std::string folder = "/proc/" + std::to_string(pid);
  char target[PATH_MAX];
  ssize_t n = readlink((folder + "/exe").c_str(), target, sizeof target - 1);
  if (n > 0) return baseName(std::string(target, static_cast<size_t>(n)));
  // Another user's process (without the right to read its program) or a
  // kernel thread: the first argument, else the kernel's name.
  std::ifstream cmdline(folder + "/cmdline");
  std::string first;
  if (cmdline && std::getline(cmdline, first, '\0') && !first.empty()) return baseName(first);
  std::ifstream stat(folder + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  return line.substr(open + 1, close - open - 1);
}

std::optional<int> countProcesses(std::string_view name) {
  DIR *proc = opendir("/proc");
  if (!proc) return std::nullopt;
  int count = 0;
  while (dirent *entry = readdir(proc)) {
    char *end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    if (name.empty()) {
      ++count;
      continue;
    }
    auto instance = processInstanceName(static_cast<int>(pid));
    if (instance && *instance == name) ++count;
  }
  closedir(proc);
  return count;
}

namespace {

constexpr Member kProcessMembers[] = {{"ProcessCount", 1, 3}};

class ProcessInfo : public AutomationObject {
 public:
  ProcessInfo() : AutomationObject(kProcessMembers) {}

 protected:
  // ProcessCount(ComputerName, name, [out] NumFound).
  HResult call(DispId, InvokeKind, std::span<Variant> args, Variant &retval) override {
    auto computer = textOf(args[0]);
    auto name = textOf(args[1]);
    if (!computer || !name) return com::kDispETypeMismatch;
    std::optional<int> count;
    // Only this computer's processes can be counted.
    if (computer->size() <= 255 && isLocalComputer(*computer)) count = countProcesses(*name);
    args[2] = i4(count.value_or(0));
    retval = i4(count ? 0 : 1);
    return com::kSOk;
  }

 private:
  LiveObject live_;
};

}  // namespace

std::shared_ptr<com::Dispatch> createProcessInfo() { return std::make_shared<ProcessInfo>(); }

}  // namespace quorvix
