// Remote: the remote agent service.
#include <string>
#include <vector>

#include "platform/process.h"
#include "remote/agent_service.h"

int main(int argc, char **argv) {
  platform::process::raiseOpenFileLimit();
  return remote::AgentMain(std::vector<std::string>(argv + 1, argv + argc));
}
