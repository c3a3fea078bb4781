// cMD5: MD5 digests (RFC 1321) of a text or a file, as 32 upper-case
// hexadecimal digits. The console digests edit-lock passwords with it, the
// core library the passive agents' challenges and files.
//
// An object is used by one thread at a time. The result text belongs to the
// object: every digest call overwrites it and returns a pointer to it, valid
// until the next digest call on the object or its destruction.
#pragma once

#include <cstddef>
#include <cstdint>

class cMD5 {
 public:
  cMD5();
  virtual ~cMD5();
  cMD5(const cMD5 &) = delete;
  cMD5 &operator=(const cMD5 &) = delete;

  // The digest of the text's bytes up to (not including) its NUL.
  const char *DigestString(const char *text);
  // The digest of the file's bytes, read in chunks of 1,000,000 bytes; an
  // empty text when the file cannot be opened or a read fails.
  const char *DigestFile(const char *path);

  // The digest of `size` bytes (the shared work of both calls).
  const char *DigestBytes(const void *data, size_t size);

  static constexpr size_t kFileChunk = 1000000;

 private:
  void Init();
  void Update(const uint8_t *data, size_t size);
  void Final();
  void Transform(const uint8_t block[64]);

  uint32_t state_[4];
  uint32_t count_[2];  // bits digested, low word first
  uint8_t buffer_[64];
  char result_[33];
  uint8_t *fileBuffer_ = nullptr;
};
