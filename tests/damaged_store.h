// Damaged user stores for the programs that must refuse them: a store with
// enough pages that cutting it loses some, and the three ways it comes
// damaged (cut in half, a garbled header, zero length) with the reason the
// store's check gives for each.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace kttest {

struct DamagedStore {
  const char *name;
  std::string bytes;
  const char *reason;
};

inline std::string readWholeFile(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fills the user store of the current root with about 700 kB of records and
// gives its file folded (no journal) and the damaged forms of its bytes.
inline std::vector<DamagedStore> damagedStores() {
  namespace reg = platform::registry;
  {
    reg::Key cur;
    EXPECT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur), reg::Status::Success);
    std::vector<uint8_t> record(3384, 0x5a);
    for (int i = 1; i < 200; ++i)
      cur.writeBinary("Target" + std::to_string(i), record.data(), static_cast<uint32_t>(record.size()));
  }
  reg::releaseThreadConnections();  // the last connection folds the journal into the file
  const std::string whole = readWholeFile(reg::hiveFile(reg::Hive::User));
  EXPECT_GT(whole.size(), 400000u);
  std::string garbled = whole;
  for (size_t i = 0; i < 100 && i < garbled.size(); ++i) garbled[i] = static_cast<char>(0xA5 ^ i);
  return {
      {"cut", whole.substr(0, whole.size() / 2), "database disk image is malformed"},
      {"garbled", garbled, "file is not a database"},
      {"empty", std::string(), "the file is empty"},
  };
}

}  // namespace kttest
