#include "console/dialogs/access_list_rules.h"

#include <arpa/inet.h>

#include <cctype>
#include <limits>

#include "console/config/host_helpers.h"
#include "platform/net.h"

namespace console {

int32_t LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) value = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

bool IsListenerPort(int32_t port) { return port >= 1 && port <= 65534; }

bool IsSharedSecretLength(std::string_view secret) { return secret.size() >= 6 && secret.size() <= 49; }

AccessCheck CheckAccessEntry(std::string_view network, std::string_view netmask, bool askAllOpen) {
  const std::optional<uint32_t> n = platform::net::parseDottedQuad(network), m = platform::net::parseDottedQuad(netmask);
  if (!n || !m) return AccessCheck::Missing;
  if (!config::IsValidNetmask(std::string(netmask))) return AccessCheck::BadNetmask;
  if ((*n & ~*m) != 0) return AccessCheck::NotANetwork;
  const uint32_t block = ntohl(~*m);  // addresses in the block, less one
  if (block == 0xFFFFFFFFu && askAllOpen) return AccessCheck::AllOpen;
  if (block >= 65535) return AccessCheck::LargeBlock;
  return AccessCheck::Fine;
}

}  // namespace console
