// Remote: the remote agent service.
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/process.h"
#include "platform/usage.h"
#include "remote/agent_service.h"

constexpr char kUsage[] =
    "usage: Remote [/install | /uninstall | /debug]\n"
    "  /install    registers the remote agent with the service manager\n"
    "  /uninstall  removes it\n"
    "  /debug      runs the agent in the foreground (Ctrl-C stops it)\n"
    "  Without an option it runs as the service manager starts it. RemoteConfig edits its settings.\n";

int main(int argc, char **argv) {
  if (platform::AnswerUsage(argc, argv, kUsage)) return 0;
  platform::process::raiseOpenFileLimit();
  int rc = remote::AgentMain(std::vector<std::string>(argv + 1, argv + argc));
  // Plug-in threads that have not seen their stop message yet may still run:
  // leave without tearing down static objects under them.
  std::fflush(nullptr);
  _exit(rc);
}
