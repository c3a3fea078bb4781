// The checks of the listener settings dialogs, without widgets: numbers
// typed into edits, the shared secret's length, and whether a network and a
// netmask make an access-list entry (and which question comes first).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// The number at the start of `text` as the C library's atoi reads it
// (leading blanks, an optional sign, decimal digits); no digits give 0, and
// values beyond 32 bits are clamped.
int32_t LeadingNumber(std::string_view text);

// A listener port: 1 to 65534.
bool IsListenerPort(int32_t port);
// A shared secret: 6 to 49 characters.
bool IsSharedSecretLength(std::string_view secret);

// What the Add of an access list decides for a network and a netmask, in the
// order the checks run.
enum class AccessCheck {
  Missing,        // a text is blank or not a dotted address (four decimal parts)
  BadNetmask,     // the netmask's bits change value more than once
  NotANetwork,    // the network has bits outside the netmask
  AllOpen,        // netmask 0.0.0.0: every address (ask, where the dialog asks)
  LargeBlock,     // 65536 addresses or more (ask)
  Fine,
};
// The decision for the pair. The netmask is checked before the network
// within it, so that a broken netmask is named as such and no question is
// asked about a block it does not make. AllOpen is only given when
// `askAllOpen`; otherwise the all-open netmask is a LargeBlock.
AccessCheck CheckAccessEntry(std::string_view network, std::string_view netmask, bool askAllOpen);

}  // namespace console
