// Seeds of the web request fuzzer: one request of every code as the web
// image object sends it, and a few malformed ones. With --write <folder>
// writes them as a corpus; with --smoke runs the fuzz entry over them and a
// few thousand deterministic mutations.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"

namespace {

struct Bytes {
  std::vector<uint8_t> v;
  explicit Bytes(uint8_t code) { v.push_back(code); }
  Bytes &i32(int32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * i)));
    return *this;
  }
  Bytes &i64(int64_t x) {
    for (int i = 0; i < 8; ++i) v.push_back(static_cast<uint8_t>(static_cast<uint64_t>(x) >> (8 * i)));
    return *this;
  }
  Bytes &u8(uint8_t x) {
    v.push_back(x);
    return *this;
  }
  Bytes &text(const std::string &s) {
    v.insert(v.end(), s.begin(), s.end());
    v.push_back(0);
    return *this;
  }
};

std::vector<std::vector<uint8_t>> Seeds() {
  return {
      Bytes(1).i32(0).i32(-1).u8(0).v,
      Bytes(2).u8(0).v,
      Bytes(3).i32(3).u8(0).v,
      Bytes(4).i32(-1).u8(0).v,
      Bytes(5).i32(-1).text("host1").text("10.0.0.1").u8(0).v,
      Bytes(6).i32(12).u8(0).v,
      Bytes(7).i32(12).u8(0).v,
      Bytes(8).i32(0).u8(0).v,
      Bytes(9).i32(2).u8(0).v,
      Bytes(10).i32(12).i32(1).i32(0).u8(0).v,
      Bytes(11).i32(15).i32(7).i32(-1).i32(12).text("host1\\host2").u8(1).i64(-1).text("log12-11-2026.txt").v,
      Bytes(12).u8(0).v,
      Bytes(13).i32(12).u8(0).v,
      Bytes(14).i32(12).u8(0).v,
      Bytes(15).i32(12).i32(3).u8(1).u8(1).u8(0).v,
      Bytes(16).i32(0).i32(4).u8(31).u8(0).v,
      Bytes(5).i32(0).u8('x').v,  // a text without its NUL
      Bytes(11).i32(1).v,         // shorter than its fields
      Bytes(17).v,
  };
}

}  // namespace

int main(int argc, char **argv) { return ktfuzz::SeedMain(argc, argv, Seeds(), 9137, 2000); }
