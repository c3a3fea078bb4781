// What the console does first, before RunConsole: it needs no right of its
// own (its network tools send ICMP through ping sockets or the ICMP helper,
// platform/net.h), so a console given one anyway (a file capability set on
// it) drops every capability before it does anything else, and never starts
// itself again while it holds one (platform::process::useHugePageHeap,
// which RunConsole calls too, starts a program given a right only once).
#pragma once

namespace console {

// Drops every capability the program was started with, then starts the
// program again where it asks for huge pages. False when the capabilities
// cannot be dropped (said on the standard error): the program must end.
bool DropRights();

}  // namespace console
