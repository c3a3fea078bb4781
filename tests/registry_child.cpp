// Helper process for the registry's cross-process tests. It runs in the
// KELTRANE_ROOT it inherits:
//   registry_child write             writes sample values, prints "written"
//   registry_child watch             prints "ready", waits (10 s at most) for
//                                    App\Flag and prints "seen <value>"
//   registry_child hammer <tag> <n>  waits for the file "<root>/go", then n
//                                    times writes App\<tag><i> and adds one to
//                                    App\Counter in a transaction; prints
//                                    "done <failures>"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/registry.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace platform::registry;

namespace {

constexpr const char *kApp = "SOFTWARE\\Keltrane\\App";

int writeSamples() {
  Key app, machine;
  if (createKey(Hive::User, kApp, app) != Status::Success) return 1;
  if (createKey(Hive::Machine, "SOFTWARE\\Keltrane", machine) != Status::Success) return 1;
  const unsigned char one = 0x07;
  const char picture[] = "C:\\pics\\map.bmp";
  const unsigned char wide[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  bool ok = app.setValue("PassiveEnabled", REG_DWORD, &one, 1) == Status::Success &&
            app.setValue("BackgroundPicture", REG_DWORD, picture, sizeof picture) == Status::Success &&
            app.writeBinary("MapRef0Coord", wide, sizeof wide) == Status::Success &&
            app.writeString("PassiveSharedSecret", "s3cret") == Status::Success &&
            app.writeDword("AlerterTCPPort", 12346) == Status::Success &&
            machine.writeString("PipePath", "/run/keltrane/web") == Status::Success;
  if (!ok) return 1;
  std::printf("written\n");
  return 0;
}

int watch() {
  Key app;
  if (createKey(Hive::User, kApp, app) != Status::Success) return 1;
  uint32_t flag = 0;
  if (app.readDword("Flag", flag) != Status::NotFound) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  for (int i = 0; i < 2000; ++i) {
    if (app.readDword("Flag", flag) == Status::Success) {
      std::printf("seen %u\n", flag);
      return 0;
    }
    platform::clock::sleepMs(5);
  }
  return 2;
}

int hammer(const std::string &tag, int n) {
  std::string go = platform::paths::join(platform::paths::root(), "go");
  for (int i = 0; i < 2000 && access(go.c_str(), F_OK) != 0; ++i) platform::clock::sleepMs(5);
  int failures = 0;
  for (int i = 0; i < n; ++i) {
    Key app;
    if (createKey(Hive::User, kApp, app) != Status::Success) {
      ++failures;
      continue;
    }
    if (app.writeDword(tag + std::to_string(i), static_cast<uint32_t>(i)) != Status::Success) ++failures;
    Transaction tx(Hive::User);
    uint32_t count = 0;
    (void)app.readDword("Counter", count);
    if (app.writeDword("Counter", count + 1) != Status::Success || tx.commit() != Status::Success) ++failures;
  }
  std::printf("done %d\n", failures);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "write") return writeSamples();
  if (cmd == "watch") return watch();
  if (cmd == "hammer" && argc > 3) return hammer(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr, "usage: registry_child write | watch | hammer <tag> <n>\n");
  return 64;
}
