// Little-endian byte strings written field by field: requests the tests send
// and replies they expect, as the wire tables lay them out. Header-only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kttest {

class LeBytes {
 public:
  LeBytes() = default;
  // A request: its code byte first.
  explicit LeBytes(uint8_t code) { v.push_back(code); }

  LeBytes &u8(uint8_t x) {
    v.push_back(x);
    return *this;
  }
  LeBytes &i32(int64_t x) { return le(static_cast<uint64_t>(x), 4); }
  LeBytes &i64(int64_t x) { return le(static_cast<uint64_t>(x), 8); }
  LeBytes &f32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return le(u, 4);
  }
  LeBytes &f64(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return le(u, 8);
  }
  LeBytes &pad(size_t n) {
    v.insert(v.end(), n, 0);
    return *this;
  }
  // The text and its NUL.
  LeBytes &text(const std::string &s) {
    v.insert(v.end(), s.begin(), s.end());
    v.push_back(0);
    return *this;
  }
  LeBytes &raw(const void *p, size_t n) {
    const auto *b = static_cast<const uint8_t *>(p);
    v.insert(v.end(), b, b + n);
    return *this;
  }
  LeBytes &add(const LeBytes &o) { return raw(o.v.data(), o.v.size()); }

  std::vector<uint8_t> bytes() const { return v; }
  operator std::vector<uint8_t>() const { return v; }

  std::vector<uint8_t> v;

 private:
  LeBytes &le(uint64_t x, int n) {
    for (int i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return *this;
  }
};

}  // namespace kttest
