// Helper process for the cross-process tests of named mutexes and shared
// maps. Each command prints its outcome as one line on stdout; every wait is
// bounded so a forgotten helper ends by itself.
//
//   hold NAME              take the mutex, print "held" (or "busy"), then
//                          keep it until killed (at most 60 s)
//   probe NAME             print "exists" or "free" (creating it owned, as
//                          the liveness probe does; released on exit)
//   wait NAME MS           wait for the mutex, print the wait's result
//   map NAME SIZE          create or open the map, print "existed=E size=S",
//                          write 0xC1 at offset 1, print "wrote", wait for
//                          0xB2 at offset 0, print "saw"
//   race NAME SIZE TICK    at the millisecond tick TICK create or open the
//                          map, add 1 to the 32-bit counter at offset 8,
//                          print "existed=E"
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/shm.h"
#include "platform/sync.h"

namespace {

using platform::shm::SharedMap;
using platform::sync::NamedMutex;

void say(const std::string &line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int hold(const char *name) {
  NamedMutex m = NamedMutex::create(name, true);
  if (!m.valid()) return 2;
  say(m.owned() ? "held" : "busy");
  for (int i = 0; i < 600; ++i) platform::clock::sleepMs(100);
  return 0;
}

int probe(const char *name) {
  NamedMutex m = NamedMutex::create(name, true);
  if (!m.valid()) return 2;
  say(m.existed() ? "exists" : "free");
  return 0;
}

int waitFor(const char *name, int ms) {
  NamedMutex m = NamedMutex::create(name, false);
  if (!m.valid()) return 2;
  say(platform::sync::toString(m.wait(ms)));
  return 0;
}

int map(const char *name, size_t size) {
  SharedMap m = SharedMap::createOrOpen(name, size);
  if (!m.valid()) {
    say(std::string("error ") + platform::shm::toString(m.error()));
    return 2;
  }
  say("existed=" + std::to_string(m.existed() ? 1 : 0) + " size=" + std::to_string(m.size()));
  auto *bytes = static_cast<unsigned char *>(m.data());
  std::atomic_ref<unsigned char>(bytes[1]).store(0xC1);
  say("wrote");
  for (int i = 0; i < 2000; ++i) {
    if (std::atomic_ref<unsigned char>(bytes[0]).load() == 0xB2) {
      say("saw");
      return 0;
    }
    platform::clock::sleepMs(5);
  }
  return 3;
}

int race(const char *name, size_t size, uint32_t tick) {
  while (static_cast<int32_t>(platform::clock::tickCount() - tick) < 0) {
  }
  SharedMap m = SharedMap::createOrOpen(name, size);
  if (!m.valid()) return 2;
  auto *counter = reinterpret_cast<uint32_t *>(static_cast<unsigned char *>(m.data()) + 8);
  std::atomic_ref<uint32_t>(*counter).fetch_add(1);
  say("existed=" + std::to_string(m.existed() ? 1 : 0));
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return 64;
  std::string cmd = argv[1];
  if (cmd == "hold") return hold(argv[2]);
  if (cmd == "probe") return probe(argv[2]);
  if (cmd == "wait" && argc == 4) return waitFor(argv[2], std::atoi(argv[3]));
  if (cmd == "map" && argc == 4) return map(argv[2], std::strtoul(argv[3], nullptr, 10));
  if (cmd == "race" && argc == 5)
    return race(argv[2], std::strtoul(argv[3], nullptr, 10), static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)));
  return 64;
}
