// A small app for the cross-process tests: joins the core library's app
// table the way every program does and answers questions on stdin.
//
//   ktapp WINDOW KIND        WINDOW in hexadecimal (ffffffff = the service's -1)
//
// Prints "recovery=R", "startup=S", and when joined "complete=C", then
// "slot=N aquirer=A count=D" and "ready". Commands, one per line:
//   state           prints "slot=N aquirer=A count=D"
//   appid HEX       prints "appid=N" (CTargets::GetAppID)
//   startup         runs CTargets::Startup again, prints "startup=S"
//   quit            CTargets::CloseApp(window, keep logger) and exit 0
// End of input or SIGTERM ends it without leaving the table; after 120 s it
// ends by itself.
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "core/targets.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void say(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ktapp WINDOW KIND\n");
    return 2;
  }
  int32_t window = static_cast<int32_t>(std::strtoul(argv[1], nullptr, 16));
  uint8_t kind = static_cast<uint8_t>(std::atoi(argv[2]));
  std::signal(SIGTERM, [](int) { g_stop = 1; });

  auto state = [window] {
    say("slot=%i aquirer=%i count=%i", CTargets::GetAppID(window), CTargets::IsAppAquirer() ? 1 : 0,
        CTargets::GetDllCount());
  };

  say("recovery=%i", CTargets::CleanAppList() ? 1 : 0);
  int started = CTargets::Startup(window, kind);
  say("startup=%i", started);
  if (started == 0) {
    // Stands in for the open-client-pipe request the app sends the aquirer
    // app, which opens its pipe to this app.
    CTargets::OpenClientPipe(window);
    say("complete=%i", CTargets::StartupComplete());
  }
  state();
  say("ready");

  std::string pending;
  for (int waited = 0; !g_stop && waited < 120000;) {
    struct pollfd p{0, POLLIN, 0};
    int r = poll(&p, 1, 100);
    if (r == 0) {
      waited += 100;
      continue;
    }
    if (r < 0) continue;  // a signal: the loop test decides
    char buf[256];
    ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string cmd = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (cmd == "state") {
        state();
      } else if (cmd.rfind("appid ", 0) == 0) {
        say("appid=%i", CTargets::GetAppID(static_cast<int32_t>(std::strtoul(cmd.c_str() + 6, nullptr, 16))));
      } else if (cmd == "startup") {
        say("startup=%i", CTargets::Startup(window, kind));
      } else if (cmd == "quit") {
        say("closed=%i", CTargets::CloseApp(window, true));
        return 0;
      }
    }
  }
  return 0;
}
