// Seeds of the store fuzzer: an aquirer with one to three targets whose
// records and action lists are whole, short, empty or missing.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"

namespace {

using Bytes = std::vector<uint8_t>;

void piece(Bytes &out, const Bytes &bytes) {
  out.push_back(static_cast<uint8_t>(bytes.size()));
  out.push_back(static_cast<uint8_t>(bytes.size() >> 8));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

Bytes le32(std::initializer_list<int32_t> values) {
  Bytes b;
  for (int32_t v : values)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  return b;
}

// A target record: id at 4, source type at 14, role 15, action count at
// 3372 (of 3384 bytes).
Bytes record(int32_t id, uint8_t source, int32_t actions, size_t size = 3384) {
  Bytes r(3384, 0);
  std::memcpy(r.data() + 4, &id, 4);
  r[14] = source;
  r[15] = 1;
  std::memcpy(r.data() + 3372, &actions, 4);
  r.resize(size);
  return r;
}

std::vector<Bytes> Seeds() {
  std::vector<Bytes> seeds;
  for (int targets = 1; targets <= 3; ++targets) {
    Bytes s;
    piece(s, le32({1}));
    piece(s, le32({1}));
    piece(s, le32({targets}));
    Bytes ids;
    for (int i = 1; i <= targets; ++i) ids.push_back(static_cast<uint8_t>(i)), ids.insert(ids.end(), 3, 0);
    piece(s, ids);
    for (int i = 1; i <= 3; ++i) piece(s, record(i, static_cast<uint8_t>(i - 1), i == 1 ? 2 : 0, i == 3 ? 100 : 3384));
    piece(s, {7, 0, 0, 0, 1, 1, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0});
    piece(s, {});
    seeds.push_back(s);
  }
  Bytes garbled;
  piece(garbled, le32({0x7fffffff}));
  piece(garbled, le32({1, 2}));
  piece(garbled, le32({0x3fffffff}));
  piece(garbled, le32({1}));
  seeds.push_back(garbled);
  return seeds;
}

}  // namespace

int main(int argc, char **argv) { return ktfuzz::SeedMain(argc, argv, Seeds(), 41, 200); }
