// KeltraneService: the monitoring service.
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/process.h"
#include "service/service_host.h"

int main(int argc, char **argv) {
  platform::process::raiseOpenFileLimit();
  int rc = ktservice::ServiceProgramMain(std::vector<std::string>(argv + 1, argv + argc));
  // Threads of the core library (logging, history) may still run: leave
  // without tearing down static objects under them.
  std::fflush(nullptr);
  _exit(rc);
}
