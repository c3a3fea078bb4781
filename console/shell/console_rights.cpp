#include "console/shell/console_rights.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/tools/icmp/icmp_engine.h"
#include "platform/privileges.h"
#include "platform/process.h"

namespace console {

namespace {

void keepPlugInsToRootsFolders(int &argc, char **argv) {
  if (!platform::privileges::holdsCapabilitySocket()) return;
  namespace priv = platform::privileges;
  auto leftOut = [](const std::string &what, const std::string &why) {
    if (!priv::noteRefusal({priv::Refusal::Kind::PlugInFolder, what, why, false})) return;
    const std::string said = why.empty() ? what : what + " (" + why + ")";
    std::fprintf(stderr,
                 "Keltrane: %s: no Qt plug-in is loaded from there while the network tools hold a raw socket "
                 "opened through this program's capability\n",
                 said.c_str());
  };
  for (const char *name : {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"}) {
    if (const char *value = std::getenv(name)) {
      leftOut(std::string(name) + "=" + value, "");
      unsetenv(name);
    }
  }
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if ((std::strcmp(argv[i], "-platformpluginpath") == 0 || std::strcmp(argv[i], "--platformpluginpath") == 0) &&
        i + 1 < argc) {
      leftOut(std::string(argv[i]) + " " + argv[i + 1], "");
      ++i;
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
  QStringList folders;
  for (const QString &folder : QCoreApplication::libraryPaths()) {
    const std::string why = priv::libraryRefusal(folder.toStdString());
    if (why.empty())
      folders << folder;
    else
      leftOut(folder.toStdString(), why);
  }
  QCoreApplication::setLibraryPaths(folders);
}

}  // namespace

bool OpenRawSocketAndDropRights(int &argc, char **argv) {
  // The console starts itself again for huge pages (RunConsole): that is
  // done first, so that what follows is done once, in the process that
  // goes on (a plug-in folder left out is noted there).
  platform::process::useHugePageHeap();
  tools::icmp::IcmpLoaded();
  if (platform::privileges::elevated() && !platform::privileges::dropAll()) {
    std::fprintf(stderr, "Keltrane: cannot drop the capabilities this program was started with\n");
    return false;
  }
  keepPlugInsToRootsFolders(argc, argv);
  return true;
}

}  // namespace console
