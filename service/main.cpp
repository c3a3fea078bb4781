// KeltraneService: the monitoring service.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/logger_leave.h"
#include "core/targets.h"
#include "platform/held_folder.h"
#include "platform/privileges.h"
#include "platform/process.h"
#include "platform/usage.h"
#include "service/service_hooks.h"
#include "service/service_host.h"
#include "service/web_handlers.h"
#include "service/web_model.h"
#include "service/web_pipe_server.h"

constexpr char kUsage[] =
    "usage: KeltraneService [/install | /uninstall | /debug]\n"
    "  /install    registers the monitoring service with the service manager\n"
    "  /uninstall  removes it\n"
    "  /debug      runs the service in the foreground (Ctrl-C stops it)\n"
    "  Without an option it runs as the service manager starts it.\n";

namespace {

// glibc keeps a cache of freed blocks per thread (up to 7 of each size below
// 1 KiB) for that thread's next allocations. With one thread per aquirer the
// caches held about 20 KiB per thread between rounds: 20 MB at 1 000
// aquirers, freed memory no other thread could take. An aquirer's round
// allocates little, so it goes to the shared arenas directly. The cache is
// sized only through GLIBC_TUNABLES: unless it already names the cache, the
// service starts itself again in place with the setting added. Programs the
// service starts inherit the setting.
void startWithoutThreadCaches() {
  platform::process::startAgainWithTunable("glibc.malloc.tcache_count=0",
                                           platform::process::TunableFor::ThisProgramAndItsChildren);
}

}  // namespace

int main(int argc, char **argv) {
  startWithoutThreadCaches();
  if (platform::AnswerUsage(argc, argv, kUsage)) return 0;
  platform::process::raiseOpenFileLimit();
  // A data folder another user could swap or write is not used at all: the
  // service (root, often) would write and run what they put there.
  if (const std::string why = platform::held::dataFolderRefusal(); !why.empty()) {
    std::fprintf(stderr, "KeltraneService: the data folder is refused: %s.\n", why.c_str());
    return 1;
  }
  // A hundred aquirer threads would otherwise each get an allocator arena of
  // their own that keeps its freed memory; one arena a core (two at least,
  // eight at most) and a fixed threshold for giving freed memory back keep
  // the resident size near what is in use. The threshold leaves an arena
  // 1 MiB of free room at its top. With two arenas a thousand aquirer
  // threads queued on their locks: on 8 cores at 50 000 targets every
  // target was first polled after 13.8 s instead of 8.9 s, and a stored
  // value cost 3.6 us of CPU instead of 2.7 us, for 9 MB less resident.
  // net-snmp takes a 64 KiB receive buffer for every answer it reads (a
  // polling round reads its own answers; walks, SETs and the library's other
  // requests still go through it) and frees it after parsing; with hundreds
  // of aquirer threads reading at once
  // those buffers piled up in the two shared arenas (about 20 KiB resident
  // per thread that no thread used between rounds). From 64 KiB on, blocks
  // are mapped on their own and handed back when freed; an answer touches
  // only the pages it fills.
  mallopt(M_ARENA_MAX, static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u)));
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
  // One thread per aquirer: at 1 000 aquirers the default 8 MiB stacks
  // reserve 8 GB of address space. An SNMP or counter aquirer touches at most
  // 32 KiB of its stack (measured at 10 000 targets); 1 MiB leaves a script
  // aquirer's engine room for its nested calls.
  pthread_attr_t stack;
  if (pthread_attr_init(&stack) == 0) {
    if (pthread_attr_setstacksize(&stack, 1024 * 1024) == 0) pthread_setattr_default_np(&stack);
    pthread_attr_destroy(&stack);
  }
  // The web model, the web pipe's handlers over it and its server; they live
  // as long as the process (KillService stops the server).
  auto *model = new ktservice::WebModel;
  auto *handlers = new ktservice::WebHandlers(*model, ktservice::CoreWebAccess());
  auto *web = new ktservice::WebPipeServer(
      [handlers](const uint8_t *request, size_t size, ktservice::WebReply &reply) {
        handlers->Dispatch(request, size, reply);
      });
  ktservice::setServiceHooks({model, nullptr, web});
  // A library left out for the program's rights (a service given a
  // capability) is said on the standard error, which nobody reads when the
  // console started the service: the daily log says it too, once, with why
  // and what to do.
  platform::privileges::setRefusalHandler([](const platform::privileges::Refusal &refusal) {
    std::string text = platform::privileges::refusalText(refusal);
    std::replace(text.begin(), text.end(), '\n', ' ');
    CTargets::ClientLog(LogError, "%s", text.c_str());
  });
  int rc = ktservice::ServiceProgramMain(std::vector<std::string>(argv + 1, argv + argc));
  // The log writer quits after the service's last line, when the service
  // was the last app to leave.
  LoggerLeave();
  // Threads of the core library (logging, history) may still run: leave
  // without tearing down static objects under them.
  std::fflush(nullptr);
  _exit(rc);
}
