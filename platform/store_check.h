// The check a program makes of the user store before it reads or writes it.
#pragma once

#include <string>
#include <string_view>

namespace platform::registry {

// checkHive on the user hive for a program that must not run on a store it
// cannot read: empty when the store is sound (a missing one is made), else
// the one line the program says, "<program>: cannot read the store <file>
// (<reason>), <outcome>." (no line feed). The file is left as it is.
std::string unreadableUserStore(std::string_view program, std::string_view outcome);

}  // namespace platform::registry
