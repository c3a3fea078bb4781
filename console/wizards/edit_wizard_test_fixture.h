// The store fixture of the type change wizard's tests: the stored bytes of a
// record read field by field, the aquirer list as stored, and a fresh store
// with the console's target table and the wizard's shared state cleared
// around each test. Qt-free. Header-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/config/config_test_fixture.h"
#include "console/config/console_model.h"
#include "console/config/target_table.h"
#include "console/wizards/edit_wizard_core.h"
#include "platform/byte_order.h"

namespace wizards::testing {

// The little-endian int32 at `at` of stored bytes.
inline int32_t le32(const std::vector<uint8_t> &b, size_t at) { return platform::getLe32(b.data() + at); }
// The text of a field of `width` bytes at `at` (up to its first NUL).
inline std::string textAt(const std::vector<uint8_t> &b, size_t at, size_t width) {
  std::string t;
  for (size_t i = at; i < at + width && b[i] != 0; ++i) t.push_back(char(b[i]));
  return t;
}

class EditWizardStoreTest : public config::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    console::EditWizardShared() = {};
  }
  void TearDown() override {
    config::Model().Targets = {};
    StoreTest::TearDown();
  }
  // Reads the stored targets into `table` (the console's own by default)
  // and forgets what the store asked of the services so far.
  void load(config::TargetTable &table = config::Model().Targets) {
    config::ReloadTargetTable(table);
    fake.log.clear();
  }
  // The aquirer ids as stored ("ThreadIDs").
  std::vector<int32_t> threads() {
    std::vector<int32_t> ids;
    const std::vector<uint8_t> b = Raw("ThreadIDs");
    for (size_t i = 0; i + 4 <= b.size(); i += 4) ids.push_back(le32(b, i));
    return ids;
  }
};

}  // namespace wizards::testing
