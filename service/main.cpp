// KeltraneService: the monitoring service.
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "service/service_hooks.h"
#include "service/service_host.h"
#include "service/web_handlers.h"
#include "service/web_model.h"
#include "service/web_pipe_server.h"

int main(int argc, char **argv) {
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
