#include "platform/privileges.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

namespace platform::privileges {

namespace {

// The three 64-bit sets of the calling thread, as capget gives them.
bool currentSets(uint64_t &effective, uint64_t &permitted, uint64_t &inheritable) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  effective = uint64_t(data[1].effective) << 32 | data[0].effective;
  permitted = uint64_t(data[1].permitted) << 32 | data[0].permitted;
  inheritable = uint64_t(data[1].inheritable) << 32 | data[0].inheritable;
  return true;
}

// One entry on the way to a library: root's, and writable by root alone.
std::string entryRefusal(const std::string &path, bool follow) {
  struct stat st;
  if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0)
    return path + " cannot be read (errno " + std::to_string(errno) + ")";
  if (S_ISLNK(st.st_mode)) {
    // A link is only as safe as its folder, checked with the path; its
    // target is checked along the resolved path.
    return "";
  }
  if (st.st_uid != 0) return path + " belongs to user " + std::to_string(st.st_uid) + ", not to root";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    return path + " can be written by users other than root (mode " + mode + ")";
  }
  return "";
}

// "/" and every longer prefix of the absolute `path`, up to the whole.
std::string chainRefusal(const std::string &path, bool follow) {
  if (std::string why = entryRefusal("/", true); !why.empty()) return why;
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (prefix.size() > 1)
      if (std::string why = entryRefusal(prefix, follow); !why.empty()) return why;
    if (slash == std::string::npos) return "";
  }
}

}  // namespace

bool elevated() {
  uint64_t effective = 0, permitted = 0, inheritable = 0;
  if (!currentSets(effective, permitted, inheritable)) return true;  // unknown: take the careful way
  return (effective | permitted) != 0 && getuid() != 0;
}

bool dropAll() {
  prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0);
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capset, &header, data) != 0) return false;
  uint64_t effective = 1, permitted = 1, inheritable = 1;
  return currentSets(effective, permitted, inheritable) && effective == 0 && permitted == 0 && inheritable == 0;
}

bool readCapabilities(const std::string &pid, std::string &effective, std::string &permitted) {
  std::ifstream in("/proc/" + pid + "/status");
  if (!in) return false;
  bool haveEff = false, havePrm = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("CapEff:", 0) == 0) {
      effective = line.substr(line.find_first_not_of(" \t", 7));
      haveEff = true;
    } else if (line.rfind("CapPrm:", 0) == 0) {
      permitted = line.substr(line.find_first_not_of(" \t", 7));
      havePrm = true;
    }
  }
  return haveEff && havePrm;
}

std::string libraryRefusal(const std::string &path) {
  if (path.empty() || path.front() != '/') return "\"" + path + "\" is not an absolute path";
  if (std::string why = chainRefusal(path, false); !why.empty()) return why;
  char buf[PATH_MAX];
  if (!realpath(path.c_str(), buf)) return path + " cannot be resolved (errno " + std::to_string(errno) + ")";
  return chainRefusal(buf, true);
}

std::string refusalText(const Refusal &refusal) {
  const std::string said = "Library " + refusal.What + " not loaded: " + refusal.Why + ".\n";
  if (refusal.ForRights)
    return said +
           "Its objects are not made while this program holds capabilities (setcap).\nRegister it from a folder "
           "only root can write, or setcap only a program root owns in a tree only root can write.";
  const std::string user = "user " + std::to_string(geteuid());
  return said + "Its objects are not made: another user could change what this program (" + user +
         ") would run.\nPut the library in a folder that only root or " + user +
         " owns and can write, reached without another user's folder or link, and register it from there again "
         "(ktregsvr <library>).";
}

namespace {
struct Refusals {
  std::mutex lock;
  std::vector<Refusal> noted;
  std::function<void(const Refusal &)> handler;
};
Refusals &refusals() {
  static Refusals r;
  return r;
}
}  // namespace

bool noteRefusal(const Refusal &refusal) {
  Refusals &r = refusals();
  std::function<void(const Refusal &)> handler;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    for (const Refusal &n : r.noted)
      if (n.What == refusal.What) return false;
    r.noted.push_back(refusal);
    handler = r.handler;
  }
  // Outside the lock: the handler may ask for anything.
  if (handler) handler(refusal);
  return true;
}

void setRefusalHandler(std::function<void(const Refusal &)> handler) {
  Refusals &r = refusals();
  std::vector<Refusal> earlier;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    r.handler = handler;
    earlier = r.noted;
  }
  if (handler)
    for (const Refusal &n : earlier) handler(n);
}

}  // namespace platform::privileges
