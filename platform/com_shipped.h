// The in-process servers the system ships, registered on first use.
#pragma once

namespace platform::com {

// The servers this system ships (the script test objects, the band, the web
// image object) are registered without a person's step. When a class cannot
// be created or found because its records are missing or name a library that
// is gone, and the shipped servers have not been registered on this root from
// the present library folder (platform/layout.h), ktregsvr registers each
// shipped server of that folder, in a process of its own (so this one loads
// none of them), and the lookup is tried again. The folder is noted in the
// machine hive (kShippedServersKey, value "Folder"); a removal
// (registerServer with `unregister`, "ktregsvr /u") registers them first, so
// a server an operator removed stays removed until the programs move. True
// when they were registered now.
inline constexpr const char *kShippedServersKey = "SOFTWARE\\Keltrane\\Servers";
bool registerShippedServers();

}  // namespace platform::com
