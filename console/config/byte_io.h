// Little-endian byte helpers of the store's stored records and files.
//
// ByteWriter appends to a growing buffer (or writes at fixed offsets of a
// record); ByteReader reads at fixed offsets of a record that the caller has
// sized; ByteCursor walks a whole file image and refuses every read that
// would run past its end, so no count or length taken from a file can make a
// reader leave the bytes it was given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace config {

// Fixed-offset access to a record image.
class RecordBytes {
 public:
  explicit RecordBytes(uint8_t *b) : b_(b) {}
  void i32(size_t off, int32_t v) { u32(off, static_cast<uint32_t>(v)); }
  void u32(size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b_[off + i] = uint8_t(v >> (8 * i));
  }
  void u8(size_t off, uint8_t v) { b_[off] = v; }
  void f32(size_t off, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    u32(off, u);
  }
  void f64(size_t off, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) b_[off + i] = uint8_t(u >> (8 * i));
  }
  void raw(size_t off, const void *p, size_t n) { std::memcpy(b_ + off, p, n); }

 private:
  uint8_t *b_;
};

class RecordView {
 public:
  explicit RecordView(const uint8_t *b) : b_(b) {}
  int32_t i32(size_t off) const { return static_cast<int32_t>(u32(off)); }
  uint32_t u32(size_t off) const {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(b_[off + i]) << (8 * i);
    return v;
  }
  uint8_t u8(size_t off) const { return b_[off]; }
  float f32(size_t off) const {
    const uint32_t u = u32(off);
    float v;
    std::memcpy(&v, &u, 4);
    return v;
  }
  double f64(size_t off) const {
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= uint64_t(b_[off + i]) << (8 * i);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
  }
  void raw(size_t off, void *p, size_t n) const { std::memcpy(p, b_ + off, n); }
  // A fixed text field: its bytes, with a NUL forced into the last one.
  template <size_t N>
  void text(size_t off, std::array<char, N> &field) const {
    std::memcpy(field.data(), b_ + off, N);
    field[N - 1] = 0;
  }

 private:
  const uint8_t *b_;
};

// Appends to a file image.
class ByteSink {
 public:
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(v >> (8 * i)));
  }
  void u8(uint8_t v) { out_.push_back(v); }
  void raw(const void *p, size_t n) {
    const auto *b = static_cast<const uint8_t *>(p);
    out_.insert(out_.end(), b, b + n);
  }
  template <size_t N>
  void raw(const std::array<uint8_t, N> &a) { raw(a.data(), N); }
  // A LayoutString: int32 length, then the bytes without terminator; an
  // empty text is the length 0 alone.
  void str(std::string_view s) {
    i32(static_cast<int32_t>(s.size()));
    raw(s.data(), s.size());
  }
  std::vector<uint8_t> &bytes() { return out_; }

 private:
  std::vector<uint8_t> out_;
};

// Reads a file image front to back.
class ByteCursor {
 public:
  ByteCursor(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
  size_t remaining() const { return static_cast<size_t>(end_ - p_); }
  size_t offset(const uint8_t *base) const { return static_cast<size_t>(p_ - base); }
  // Copies n bytes out; false (nothing consumed) when fewer remain.
  bool take(void *out, size_t n) {
    if (n > remaining()) return false;
    if (n != 0) std::memcpy(out, p_, n);
    p_ += n;
    return true;
  }
  // A view of the next n bytes; null (nothing consumed) when fewer remain.
  const uint8_t *view(size_t n) {
    if (n > remaining()) return nullptr;
    const uint8_t *at = p_;
    p_ += n;
    return at;
  }
  bool i32(int32_t &v) {
    uint8_t b[4];
    if (!take(b, 4)) return false;
    v = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                             uint32_t(b[3]) << 24);
    return true;
  }
  bool u8(uint8_t &v) { return take(&v, 1); }
  // A LayoutString. A length of 0 or less is a missing text (nothing more
  // read); a length beyond the bytes left is a short read: a missing text,
  // and the cursor stands at the end. Returns false only when the length
  // word itself cannot be read.
  bool str(std::string &s) {
    s.clear();
    int32_t n = 0;
    if (!i32(n)) return false;
    if (n <= 0) return true;
    if (static_cast<size_t>(n) > remaining()) {
      p_ = end_;
      return true;
    }
    s.assign(reinterpret_cast<const char *>(p_), static_cast<size_t>(n));
    p_ += n;
    // A text is read up to its first NUL, as the C reader of the format did.
    const size_t nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return true;
  }

 private:
  const uint8_t *p_;
  const uint8_t *end_;
};

}  // namespace config
