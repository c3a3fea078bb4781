#include "platform/net.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/sync.h"

namespace platform::net {

std::vector<LocalAddress> localAddressTable() {
  std::vector<LocalAddress> rows;
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0) return rows;
  for (ifaddrs *it = list; it != nullptr; it = it->ifa_next) {
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
    if ((it->ifa_flags & IFF_UP) == 0) continue;
    LocalAddress row;
    row.Interface = it->ifa_name ? it->ifa_name : "";
    row.Address = reinterpret_cast<const sockaddr_in *>(it->ifa_addr)->sin_addr.s_addr;
    if (it->ifa_netmask != nullptr)
      row.Mask = reinterpret_cast<const sockaddr_in *>(it->ifa_netmask)->sin_addr.s_addr;
    rows.push_back(std::move(row));
  }
  freeifaddrs(list);
  return rows;
}

std::optional<uint32_t> parseDottedQuad(std::string_view text) {
  uint32_t host = 0;
  size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    size_t start = pos;
    unsigned value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
      value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
    }
    if (pos == start || value > 255) return std::nullopt;
    host = (host << 8) | value;
  }
  if (pos != text.size()) return std::nullopt;
  return htonl(host);
}

std::string dottedQuad(uint32_t address) {
  const auto *b = reinterpret_cast<const unsigned char *>(&address);
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return text;
}

std::string hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

namespace {

// The resolver's answer for `name`: every IPv4 address, in its order, once.
std::vector<uint32_t> lookUp(const std::string &name) {
  std::vector<uint32_t> out;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *res = nullptr;
  // wait-ok: the resolver's own thread; its caller waits for it with pollOrStop
  if (getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0) return out;
  for (addrinfo *it = res; it != nullptr; it = it->ai_next) {
    if (it->ai_family != AF_INET) continue;
    uint32_t a = reinterpret_cast<const sockaddr_in *>(it->ai_addr)->sin_addr.s_addr;
    bool seen = false;
    for (uint32_t x : out) seen = seen || x == a;
    if (!seen) out.push_back(a);
  }
  freeaddrinfo(res);
  return out;
}

// One look-up on a thread of its own, for a caller that may be told to stop:
// the resolver itself waits out its own time-outs (seconds per server and
// try) and takes no stop, so the caller waits for the answer or its stop,
// whichever comes first. A stopped caller leaves; the look-up ends on its
// own and only its shared state is left to it.
struct Lookup {
  std::string name;
  std::vector<uint32_t> out;
  std::atomic<bool> done{false};
  int fd = -1;  // an eventfd, readable once done
  ~Lookup() {
    if (fd >= 0) ::close(fd);
  }
};

std::vector<uint32_t> lookUpOrStop(const std::string &name) {
  auto job = std::make_shared<Lookup>();
  job->name = name;
  job->fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (job->fd < 0) return lookUp(name);
  try {
    std::thread([job] {
      job->out = lookUp(job->name);
      job->done.store(true, std::memory_order_release);
      const uint64_t one = 1;
      (void)!::write(job->fd, &one, sizeof one);
    }).detach();
  } catch (const std::system_error &) {
    return lookUp(name);
  }
  for (;;) {
    pollfd p{job->fd, POLLIN, 0};
    const int r = sync::pollOrStop(&p, 1, sync::kInfinite);
    if (job->done.load(std::memory_order_acquire)) return std::move(job->out);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return {};  // stopped (errno ECANCELED)
  }
}

}  // namespace

std::vector<uint32_t> resolveIPv4All(const std::string &name) {
  std::vector<uint32_t> out;
  if (name.empty()) return out;
  if (auto a = parseDottedQuad(name)) {
    out.push_back(*a);
    return out;
  }
  // A thread that can be told to stop (an aquirer, a script within its
  // time-out) waits through its stop; any other asks the resolver itself.
  if (sync::stoppable()) {
    if (sync::stopped()) {
      errno = ECANCELED;
      return out;
    }
    return lookUpOrStop(name);
  }
  return lookUp(name);
}

std::optional<uint32_t> resolveIPv4(const std::string &name) {
  std::vector<uint32_t> all = resolveIPv4All(name);
  if (all.empty()) return std::nullopt;
  return all.front();
}

std::optional<std::string> reverseLookup(uint32_t address) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = address;
  char host[NI_MAXHOST] = {};
  if (getnameinfo(reinterpret_cast<const sockaddr *>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                  NI_NAMEREQD) != 0)
    return std::nullopt;
  return std::string(host);
}

std::vector<uint8_t> neighbourMac(uint32_t address) {
  std::vector<uint8_t> mac;
  FILE *f = std::fopen("/proc/net/arp", "re");
  if (f == nullptr) return mac;
  const std::string wanted = dottedQuad(address);
  char line[256];
  std::fgets(line, sizeof line, f);  // the column titles
  while (std::fgets(line, sizeof line, f) != nullptr) {
    char ip[64], type[16], flags[16], hw[64];
    if (std::sscanf(line, "%63s %15s %15s %63s", ip, type, flags, hw) != 4 || wanted != ip) continue;
    const unsigned long flagValue = std::strtoul(flags, nullptr, 16);
    if ((flagValue & 0x2) == 0) continue;  // ATF_COM: the entry is complete
    std::vector<uint8_t> bytes;
    for (const char *p = hw; *p != 0;) {
      char *end = nullptr;
      const unsigned long b = std::strtoul(p, &end, 16);
      if (end == p || b > 255) break;
      bytes.push_back(static_cast<uint8_t>(b));
      p = *end == ':' ? end + 1 : end;
      if (*end != ':') break;
    }
    if (!bytes.empty() && std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; })) mac = bytes;
    break;
  }
  std::fclose(f);
  return mac;
}

}  // namespace platform::net
