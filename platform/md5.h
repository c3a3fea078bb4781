// MD5 digests (RFC 1321) as 32 upper-case hexadecimal digits.
//
// The console keeps its edit-lock passwords as these digests, and the passive
// agents' log-on and script checks compare them on both sides of the
// connection: the core library and the remote agent reach this one class
// through the platform base, so the agent needs no core library for it.
// MD5 is what those peers and stored values speak; it is no protection of
// its own beyond that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// One object is used by one thread at a time. The result text belongs to the
// object: every digest call overwrites it and returns a pointer to it, valid
// until the next digest call on the same object or its destruction.
class cMD5 {
 public:
  cMD5();
  virtual ~cMD5();
  cMD5(const cMD5 &) = delete;
  cMD5 &operator=(const cMD5 &) = delete;

  // The digest of the text's bytes up to (not including) its NUL.
  const char *DigestString(const char *text);
  // The digest of any bytes (NULs included).
  const char *DigestBytes(const void *data, size_t size);
  // The digest of a file's bytes, read in pieces of 1,000,000 bytes; "" when
  // the file cannot be opened or a read fails.
  const char *DigestFile(const char *path);

  // The upper-case hex digest of `data` in one call.
  static std::string Hex(std::string_view data);

 private:
  struct State {
    uint32_t a, b, c, d;
    uint64_t bits;
    uint8_t block[64];
  };
  static void init(State &s);
  static void update(State &s, const uint8_t *data, size_t size);
  static void transform(State &s, const uint8_t *block);
  void finish(State &s);

  char result_[33] = {};
  std::unique_ptr<uint8_t[]> fileBuffer_;
};
