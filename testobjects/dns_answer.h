// The DNS object's reading of an answer message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvix {

// Reads a DNS answer message: 0 with `details` holding "%s: %s (%s); " (type
// name, data text, owner) for every record of its answer section, or an
// error number: 9001-9005 and up for the server's response codes, 9501 when
// the answer holds no record, 9502 for a message that cannot be read
// (`details` then empty).
uint32_t formatDnsAnswer(const uint8_t *message, size_t size, std::string &details);

}  // namespace quorvix
