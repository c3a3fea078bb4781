// KeltraneService: the monitoring service.
#include <cstdio>
#include <malloc.h>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <vector>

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

int main(int argc, char **argv) {
  if (platform::AnswerUsage(argc, argv, kUsage)) return 0;
  platform::process::raiseOpenFileLimit();
  // A hundred aquirer threads would otherwise each get an allocator arena of
  // their own that keeps its freed memory; two arenas and a fixed threshold
  // for giving freed memory back keep the resident size near what is in use.
  // The threshold leaves an arena 1 MiB of free room at its top: every SNMP
  // request takes and frees 64 KiB buffers there, and a lower one had the
  // arena shrunk and grown again (system calls, fresh pages) every round.
  mallopt(M_ARENA_MAX, 2);
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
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
  int rc = ktservice::ServiceProgramMain(std::vector<std::string>(argv + 1, argv + argc));
  // Threads of the core library (logging, history) may still run: leave
  // without tearing down static objects under them.
  std::fflush(nullptr);
  _exit(rc);
}
