#include "console/dialogs/access_list_rules.h"

#include <arpa/inet.h>

#include <cctype>
#include <limits>

#include "console/config/host_helpers.h"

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

std::optional<uint32_t> ParseDotted(std::string_view text) {
  uint32_t hostOrder = 0;
  size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
    size_t digits = 0;
    uint32_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3) {
      v = v * 10 + static_cast<uint32_t>(text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || v > 255) return std::nullopt;
    hostOrder = (hostOrder << 8) | v;
  }
  if (i != text.size()) return std::nullopt;
  return htonl(hostOrder);
}

std::string DottedText(uint32_t address) {
  const uint32_t h = ntohl(address);
  return std::to_string(h >> 24) + "." + std::to_string((h >> 16) & 255) + "." + std::to_string((h >> 8) & 255) +
         "." + std::to_string(h & 255);
}

AccessCheck CheckAccessEntry(std::string_view network, std::string_view netmask, bool askAllOpen) {
  const std::optional<uint32_t> n = ParseDotted(network), m = ParseDotted(netmask);
  if (!n || !m) return AccessCheck::Missing;
  if (!config::IsValidNetmask(std::string(netmask))) return AccessCheck::BadNetmask;
  if ((*n & ~*m) != 0) return AccessCheck::NotANetwork;
  const uint32_t block = ntohl(~*m);  // addresses in the block, less one
  if (block == 0xFFFFFFFFu && askAllOpen) return AccessCheck::AllOpen;
  if (block >= 65535) return AccessCheck::LargeBlock;
  return AccessCheck::Fine;
}

}  // namespace console
