// Small typed reads and writes of single registry values, with the store's
// rules: a reader takes its default when the value is missing or longer than
// its buffer (types are never checked), and a shorter stored value fills only
// the first bytes of the caller's default.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace config {

// Fills `out` (size bytes, holding the caller's default) from the value;
// true when read.
inline bool ReadRawValue(const platform::registry::Key &key, std::string_view name, void *out,
                         uint32_t size) {
  std::vector<uint8_t> buf(size);
  std::memcpy(buf.data(), out, size);
  uint32_t n = size;
  if (key.queryValue(name, nullptr, buf.data(), &n) != platform::registry::Status::Success) return false;
  std::memcpy(out, buf.data(), size);
  return true;
}
inline uint32_t ReadU32Value(const platform::registry::Key &key, std::string_view name, uint32_t def) {
  uint32_t v = def;
  return key.readDword(name, v) == platform::registry::Status::Success ? v : def;
}
inline int32_t ReadI32Value(const platform::registry::Key &key, std::string_view name, int32_t def) {
  return static_cast<int32_t>(ReadU32Value(key, name, static_cast<uint32_t>(def)));
}
inline uint8_t ReadU8Value(const platform::registry::Key &key, std::string_view name, uint8_t def) {
  uint8_t v = def;
  return ReadRawValue(key, name, &v, 1) ? v : def;
}
// A text read into a buffer of `maxBytes` (its NUL included): true with the
// stored bytes up to their first NUL, false (text untouched) when missing or
// too long.
inline bool ReadTextValue(const platform::registry::Key &key, std::string_view name, std::string &text,
                          uint32_t maxBytes) {
  return key.readString(name, text, maxBytes) == platform::registry::Status::Success;
}
// A text of any length: the stored bytes, ended after them (a value stored
// without a NUL reads whole). False when missing.
inline bool ReadAnyText(const platform::registry::Key &key, std::string_view name, std::string &text) {
  std::vector<uint8_t> bytes;
  if (key.readBinary(name, bytes) != platform::registry::Status::Success) return false;
  text.assign(bytes.begin(), bytes.end());
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return true;
}

inline platform::registry::Status WriteU8Value(const platform::registry::Key &key, std::string_view name,
                                               uint8_t v, uint32_t type = platform::registry::REG_BINARY) {
  return key.setValue(name, type, &v, 1);
}
inline platform::registry::Status WriteBinary4(const platform::registry::Key &key, std::string_view name,
                                               uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return key.writeBinary(name, b, 4);
}
// Writes the text, or deletes the value when it is empty.
inline platform::registry::Status WriteTextOrDelete(const platform::registry::Key &key, std::string_view name,
                                                    std::string_view text) {
  if (text.empty()) {
    key.deleteValue(name);
    return platform::registry::Status::Success;
  }
  return key.writeString(name, text);
}

}  // namespace config
