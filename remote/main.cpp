// Remote: the remote agent service.
#include <string>
#include <vector>

#include "remote/agent_service.h"

int main(int argc, char **argv) { return remote::AgentMain(std::vector<std::string>(argv + 1, argv + argc)); }
