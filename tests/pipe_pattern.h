// Message contents the pipe tests send between processes: every message of a
// run differs in its bytes, so a lost, cut or reordered one shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kttest {

inline std::vector<uint8_t> pipeTestPattern(size_t size, unsigned index) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>((i * 31 + index * 17 + (i >> 9)) & 0xff);
  return v;
}

}  // namespace kttest
