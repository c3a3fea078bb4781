// What the console does first, before RunConsole: the network tools' ICMP
// socket is the one thing the raw-socket right (setcap cap_net_raw+ep) is
// for, so it is opened first, and a user's console drops every capability
// before it loads a plug-in, an object or a script (root's keeps its own).
// While that socket is open, object libraries (platform/com.cpp) and Qt
// plug-ins come only from folders only root can write: a plug-in folder
// named by the environment (QT_PLUGIN_PATH, QT_QPA_PLATFORM_PLUGIN_PATH) or
// the command line (-platformpluginpath), or open to users, is left out.
// Each one left out is said on the standard error at once and noted
// (platform::privileges::noteRefusal) for the status bar, which shows it
// once the main frame is up (console/shell/library_watch.h).
#pragma once

namespace console {

// Starts the program again first where it asks for huge pages
// (platform::process::useHugePageHeap, which RunConsole calls too), then
// opens the ICMP socket, drops the capabilities and keeps Qt's plug-in
// folders to root's ones while the socket is open (argc and argv lose the
// -platformpluginpath arguments). False when the capabilities cannot be
// dropped (said on the standard error): the program must end.
bool OpenRawSocketAndDropRights(int &argc, char **argv);

}  // namespace console
