#include "platform/md5.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr size_t kFileChunk = 1000000;

uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

cMD5::cMD5() = default;
cMD5::~cMD5() = default;

void cMD5::init(State &s) {
  s.a = 0x67452301;
  s.b = 0xefcdab89;
  s.c = 0x98badcfe;
  s.d = 0x10325476;
  s.bits = 0;
}

void cMD5::transform(State &s, const uint8_t *block) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i)
    m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
           uint32_t(block[i * 4 + 3]) << 24;
  uint32_t a = s.a, b = s.b, c = s.c, d = s.d;
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    uint32_t next = b + rotl(a + f + kSine[i] + m[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  s.a += a;
  s.b += b;
  s.c += c;
  s.d += d;
}

void cMD5::update(State &s, const uint8_t *data, size_t size) {
  size_t used = size_t(s.bits / 8 % 64);
  s.bits += uint64_t(size) * 8;
  while (size > 0) {
    size_t take = 64 - used < size ? 64 - used : size;
    std::memcpy(s.block + used, data, take);
    used += take;
    data += take;
    size -= take;
    if (used == 64) {
      transform(s, s.block);
      used = 0;
    }
  }
}

void cMD5::finish(State &s) {
  uint64_t bits = s.bits;
  uint8_t pad[72] = {0x80};
  size_t used = size_t(bits / 8 % 64);
  size_t padLen = used < 56 ? 56 - used : 120 - used;
  update(s, pad, padLen);
  uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = uint8_t(bits >> (8 * i));
  update(s, len, 8);
  const uint32_t words[4] = {s.a, s.b, s.c, s.d};
  for (int w = 0; w < 4; ++w)
    for (int i = 0; i < 4; ++i) std::snprintf(result_ + (w * 4 + i) * 2, 3, "%02X", (words[w] >> (8 * i)) & 0xff);
}

const char *cMD5::DigestBytes(const void *data, size_t size) {
  State s;
  init(s);
  update(s, static_cast<const uint8_t *>(data), size);
  finish(s);
  return result_;
}

const char *cMD5::DigestString(const char *text) { return DigestBytes(text, text ? std::strlen(text) : 0); }

const char *cMD5::DigestFile(const char *path) {
  result_[0] = 0;
  FILE *f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return result_;
  if (!fileBuffer_) fileBuffer_ = std::make_unique<uint8_t[]>(kFileChunk);
  State s;
  init(s);
  for (;;) {
    size_t got = std::fread(fileBuffer_.get(), 1, kFileChunk, f);
    if (got > 0) update(s, fileBuffer_.get(), got);
    if (got < kFileChunk) {
      if (std::ferror(f)) {
        std::fclose(f);
        result_[0] = 0;
        return result_;
      }
      break;
    }
  }
  std::fclose(f);
  finish(s);
  return result_;
}

std::string cMD5::Hex(std::string_view data) {
  cMD5 md5;
  return md5.DigestBytes(data.data(), data.size());
}
