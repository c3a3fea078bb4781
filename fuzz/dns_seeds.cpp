// Seeds of the DNS answer fuzzer: answers of the record types the DNS object
// reads, with compressed names, and a failed answer.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seed_main.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Header (id 1, response, one question, `count` answers), question
// "a.test" of `type`, then the records' bytes.
Bytes answer(uint16_t type, uint8_t count, const Bytes &records, uint8_t rcode = 0) {
  Bytes m = {0, 1, 0x81, static_cast<uint8_t>(0x80 | rcode), 0, 1, 0, count, 0, 0, 0, 0,
             1, 'a', 4, 't', 'e', 's', 't', 0, static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type), 0, 1};
  m.insert(m.end(), records.begin(), records.end());
  return m;
}

// A record owned by the question's name (a pointer to offset 12).
Bytes record(uint16_t type, const Bytes &data) {
  Bytes r = {0xC0, 12, static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type), 0, 1, 0, 0, 0x0E, 0x10,
             static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())};
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

std::vector<Bytes> Seeds() {
  const Bytes ns = {2, 'n', 's', 0xC0, 12};        // ns.a.test
  const Bytes admin = {5, 'a', 'd', 'm', 'i', 'n', 0xC0, 12};
  Bytes soa = ns;
  soa.insert(soa.end(), admin.begin(), admin.end());
  for (int i = 0; i < 20; ++i) soa.push_back(static_cast<uint8_t>(i));
  Bytes mx = {0, 10};
  mx.insert(mx.end(), ns.begin(), ns.end());
  Bytes two = record(1, {10, 0, 0, 1});
  const Bytes second = record(1, {10, 0, 0, 2});
  two.insert(two.end(), second.begin(), second.end());
  Bytes minfo = ns;
  minfo.insert(minfo.end(), admin.begin(), admin.end());
  return {
      answer(1, 2, two),
      answer(6, 1, record(6, soa)),
      answer(15, 1, record(15, mx)),
      answer(14, 1, record(14, minfo)),
      answer(16, 1, record(16, {5, 'h', 'e', 'l', 'l', 'o', 2, 'h', 'i'})),
      answer(11, 1, record(11, {10, 9, 8, 7, 6, 0xFF})),
      answer(28, 1, record(28, Bytes(16, 1))),
      answer(1, 0, {}, 3),
  };
}

}  // namespace

int main(int argc, char **argv) { return ktfuzz::SeedMain(argc, argv, Seeds(), 5353, 3000); }
