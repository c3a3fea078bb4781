#include "console/shell/console_rights.h"

#include <cstdio>

#include "platform/privileges.h"
#include "platform/process.h"

namespace console {

bool DropRights() {
  if (platform::privileges::elevated() && !platform::privileges::dropAll()) {
    std::fprintf(stderr, "Keltrane: cannot drop the capabilities this program was started with\n");
    return false;
  }
  platform::process::useHugePageHeap();
  return true;
}

}  // namespace console
