#include "platform/shared_secret.h"

#include <cstdint>
#include <sys/random.h>

namespace platform::secret {

std::string makeSharedSecret() {
  uint8_t bits[16];
  size_t got = 0;
  while (got < sizeof bits) {
    const ssize_t n = getrandom(bits + got, sizeof bits - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string secret;
  for (uint8_t b : bits) {
    secret.push_back(kHex[b >> 4]);
    secret.push_back(kHex[b & 15]);
  }
  return secret;
}

std::string shortSecretWarning(size_t length) {
  return "A secret of " + std::to_string(length) +
         " characters is short: any address the access list admits can ask for a digest of it and test guesses "
         "offline. Use at least " +
         std::to_string(kShortSecretChars) + " random characters.";
}

}  // namespace platform::secret
