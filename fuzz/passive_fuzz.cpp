// libFuzzer target of the passive-agent protocol: every input is a byte
// stream an agent sends on its data connection, cut into reads, before and
// (when the first byte says so) after a successful log-on. The session runs
// against an empty passive store in a temporary KELTRANE_ROOT, with a
// stepped clock so the protocol's waits cost nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <arpa/inet.h>

#include "platform/md5.h"
#include "core/passive.h"
#include "platform/clock.h"
#include "platform/registry.h"

namespace {

constexpr const char *kSalt = "0123456789ABCDEF0123456789ABCDEF";
constexpr const char *kSecret = "fuzz secret";

struct Setup {
  Setup() {
    char tmpl[] = "/tmp/ktfzXXXXXX";
    root = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root.c_str(), 1);
    platform::clock::install(&clock);
    platform::registry::Key key;
    platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", key);
    key.writeString("HomePath", root + "/");
  }
  ~Setup() { (void)std::system(("rm -rf '" + root + "'").c_str()); }
  std::string root;
  platform::clock::TestClock clock;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Setup setup;
  if (size == 0) return 0;
  // Byte 0: bit 0 logs on first; the other bits choose the size of the reads.
  const uint8_t mode = data[0];
  ++data;
  --size;
  std::string answers;
  ktcore::passive::PassiveSession session(-1, htonl(INADDR_LOOPBACK), kSecret, kSalt, [&](const std::string &bytes) {
    if (answers.size() < (1u << 20)) answers += bytes;
  });
  if (mode & 1) {
    const std::string logOn = "Authenticate " + cMD5::Hex(std::string(kSalt) + kSecret) + std::string("\r\n\0", 3);
    session.Receive(logOn.data(), logOn.size());
    if (!session.Authenticated()) std::abort();
  }
  const size_t piece = 1 + (mode >> 1) * 17u;
  for (size_t at = 0; at < size && session.Running(); at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    session.Receive(reinterpret_cast<const char *>(data) + at, n);
  }
  session.End();
  return 0;
}
