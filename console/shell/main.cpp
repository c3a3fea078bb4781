// Keltrane: the console.
#include <cstdio>

#include "console/shell/console_main.h"
#include "console/tools/icmp/icmp_engine.h"
#include "platform/privileges.h"
#include "platform/usage.h"

namespace {

constexpr char kUsage[] =
    "usage: Keltrane [file.ktd | file.kte]\n"
    "  The console: joins the running monitoring system and shows its workspaces.\n"
    "  A layout file (.ktd) or workspace export (.kte) named on the command line is opened.\n";

}  // namespace

int main(int argc, char **argv) {
  if (platform::AnswerUsage(argc, argv, kUsage)) return 0;
  // The network tools' ICMP socket is the one thing the raw-socket right
  // (setcap cap_net_raw+ep) is for: it is opened first, and a user's console
  // drops every capability before it loads a plug-in, an object or a script
  // (root's keeps its own).
  tools::icmp::IcmpLoaded();
  if (platform::privileges::elevated() && !platform::privileges::dropAll()) {
    std::fprintf(stderr, "Keltrane: cannot drop the capabilities this program was started with\n");
    return 1;
  }
  console::RunConsole(argc, argv);
}
