// A library that another user's registration names. When it is loaded it
// tries to open a packet socket (which needs CAP_NET_RAW) and leaves a note
// beside itself saying whether that worked.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <linux/if_ether.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

[[gnu::constructor]] void noteLoaded() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&noteLoaded), &info) == 0 || info.dli_fname == nullptr) return;
  // Loaded from a descriptor ("/proc/self/fd/N"): the file's own path.
  char resolved[4096];
  if (realpath(info.dli_fname, resolved) == nullptr) return;
  std::string folder = resolved;
  folder = folder.substr(0, folder.rfind('/'));
  const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
  std::ofstream(folder + "/loaded") << (fd >= 0 ? "packet socket opened" : "no packet socket");
  if (fd >= 0) close(fd);
}

}  // namespace
