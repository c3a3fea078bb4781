// Little-endian 32-bit fields of the pipes' messages and the stored records,
// read and written byte by byte (no alignment or host byte order assumed).
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

inline uint32_t getLeU32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

inline int32_t getLe32(const uint8_t *p) { return static_cast<int32_t>(getLeU32(p)); }

inline void putLe32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void appendLe32(std::vector<uint8_t> &out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace platform
