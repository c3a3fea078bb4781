// Keltrane: the console.
#include "console/shell/console_main.h"
#include "console/shell/console_rights.h"
#include "platform/usage.h"

namespace {

constexpr char kUsage[] =
    "usage: Keltrane [file.ktd | file.kte]\n"
    "  The console: joins the running monitoring system and shows its workspaces.\n"
    "  A layout file (.ktd) or workspace export (.kte) named on the command line is opened.\n";

}  // namespace

int main(int argc, char **argv) {
  if (platform::AnswerUsage(argc, argv, kUsage)) return 0;
  // Every capability dropped before anything is loaded
  // (console/shell/console_rights.h).
  if (!console::DropRights()) return 1;
  console::RunConsole(argc, argv);
}
