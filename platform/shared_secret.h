// The shared secret of the agents' link: how strong a new one is made, and
// when a typed one is too short. An agent address the access list admits can
// ask the service for a digest of the secret ("SendSalt <nonce>") and test
// guesses against it offline, so only a secret of many random characters is
// safe; the settings offer one and warn of a short one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::secret {

// 128 random bits (getrandom) as 32 lower-case hexadecimal characters.
std::string makeSharedSecret();
// Fewer characters than this are warned of: 128 bits take 22 characters
// even of letters, digits and signs chosen at random.
inline constexpr size_t kShortSecretChars = 22;
inline bool isShortSharedSecret(std::string_view secret) { return secret.size() < kShortSecretChars; }
// The warning the settings show beside a short secret.
std::string shortSecretWarning(size_t length);

}  // namespace platform::secret
