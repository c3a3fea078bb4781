// Keltrane: the console.
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/shell/console_main.h"
#include "console/tools/icmp/icmp_engine.h"
#include "platform/privileges.h"
#include "platform/usage.h"

namespace {

constexpr char kUsage[] =
    "usage: Keltrane [file.ktd | file.kte]\n"
    "  The console: joins the running monitoring system and shows its workspaces.\n"
    "  A layout file (.ktd) or workspace export (.kte) named on the command line is opened.\n";

// While the network tools hold a raw socket opened through this program's
// capability, Qt loads its plug-ins only from folders only root can write:
// folders named by the environment or the command line, or open to users,
// are the user's choice, and a plug-in loaded from there would find the
// socket open. Each folder left out is said on the standard error.
void keepPlugInsToRootsFolders(int &argc, char **argv) {
  if (!platform::privileges::holdsCapabilitySocket()) return;
  auto leftOut = [](const std::string &what) {
    std::fprintf(stderr,
                 "Keltrane: %s: no Qt plug-in is loaded from there while the network tools hold a raw socket "
                 "opened through this program's capability\n",
                 what.c_str());
  };
  for (const char *name : {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"}) {
    if (const char *value = std::getenv(name)) {
      leftOut(std::string(name) + "=" + value);
      unsetenv(name);
    }
  }
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if ((std::strcmp(argv[i], "-platformpluginpath") == 0 || std::strcmp(argv[i], "--platformpluginpath") == 0) &&
        i + 1 < argc) {
      leftOut(std::string(argv[i]) + " " + argv[i + 1]);
      ++i;
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
  QStringList folders;
  for (const QString &folder : QCoreApplication::libraryPaths()) {
    const std::string why = platform::privileges::libraryRefusal(folder.toStdString());
    if (why.empty())
      folders << folder;
    else
      leftOut(folder.toStdString() + " (" + why + ")");
  }
  QCoreApplication::setLibraryPaths(folders);
}

}  // namespace

int main(int argc, char **argv) {
  if (platform::AnswerUsage(argc, argv, kUsage)) return 0;
  // The network tools' ICMP socket is the one thing the raw-socket right
  // (setcap cap_net_raw+ep) is for: it is opened first, and a user's console
  // drops every capability before it loads a plug-in, an object or a script
  // (root's keeps its own). While that socket is open, object libraries
  // (platform/com.cpp) and Qt plug-ins come only from root's folders.
  tools::icmp::IcmpLoaded();
  if (platform::privileges::elevated() && !platform::privileges::dropAll()) {
    std::fprintf(stderr, "Keltrane: cannot drop the capabilities this program was started with\n");
    return 1;
  }
  keepPlugInsToRootsFolders(argc, argv);
  console::RunConsole(argc, argv);
}
