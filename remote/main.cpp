// Remote: the remote agent service.
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/process.h"
#include "remote/agent_service.h"

int main(int argc, char **argv) {
  platform::process::raiseOpenFileLimit();
  int rc = remote::AgentMain(std::vector<std::string>(argv + 1, argv + argc));
  // Plug-in threads that have not seen their stop message yet may still run:
  // leave without tearing down static objects under them.
  std::fflush(nullptr);
  _exit(rc);
}
