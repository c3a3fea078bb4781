// Test fixture of the store: a fresh KELTRANE_ROOT per test, recording fakes
// of the services the store calls, and raw registry helpers that read and
// write values byte for byte under the Current key.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "console/config/config_keys.h"
#include "console/config/store_services.h"
#include "platform/registry.h"
#include "tests/test_root.h"

namespace config::testing {

struct Recorded {
  std::string What;  // "dirty", "restart", "stop", "reload", "check", "view"
  int32_t Id = 0;
  int32_t Change = 0;
  bool operator==(const Recorded &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const Recorded &r) {
  return os << r.What << "(" << r.Id << "," << r.Change << ")";
}

class FakeServices : public AquirerSignals, public CoreQueries, public ViewNotifier {
 public:
  void SignalItemDirty(const ItemDirtyChange &c) override {
    const int32_t id = c.TargetId != -1 ? c.TargetId : c.ElementIndex != -1 ? c.ElementIndex : c.GraphId;
    log.push_back({"dirty", id, c.Change});
  }
  void SignalThreadRestart(int32_t a) override { log.push_back({"restart", a, 0}); }
  void SignalThreadStop(int32_t a) override { log.push_back({"stop", a, 0}); }
  void SignalThreadReload(int32_t a) override { log.push_back({"reload", a, 0}); }
  void SignalImmediateCheck(int32_t a) override { log.push_back({"check", a, 0}); }
  void PostTargetsDeleted(int32_t t) override { log.push_back({"view", t, 0}); }
  int32_t GetMaxAvailThreads() override { return maxThreads; }
  bool DirtyThreadTest(int32_t a) override { return dirtyThreads.count(a) != 0; }
  bool DirtyTargetTest(int32_t t) override { return dirtyTargets.count(t) != 0; }
  void RRDClearTarget(int32_t t) override { cleared.push_back(t); }

  std::vector<Recorded> log;
  int32_t maxThreads = 1003;
  std::set<int32_t> dirtyThreads;
  std::set<int32_t> dirtyTargets;
  std::vector<int32_t> cleared;
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override { setStoreServices({&fake, &fake, &fake}); }
  void TearDown() override { setStoreServices({}); }

  platform::registry::Key Current() {
    platform::registry::Key key;
    EXPECT_EQ(platform::registry::createKey(platform::registry::Hive::User, ConfigKeyPaths::Current, key),
              platform::registry::Status::Success);
    return key;
  }
  // The stored bytes of a value under Current; `exists` false when missing.
  std::vector<uint8_t> Raw(std::string_view name, bool *exists = nullptr) {
    std::vector<uint8_t> bytes;
    const bool ok = Current().readBinary(name, bytes) == platform::registry::Status::Success;
    if (exists != nullptr) *exists = ok;
    return bytes;
  }
  bool Exists(std::string_view name) {
    bool e = false;
    Raw(name, &e);
    return e;
  }
  uint32_t RawDword(std::string_view name) {
    uint32_t v = 0xDEADBEEF;
    Current().readDword(name, v);
    return v;
  }
  // Little-endian int32 bytes of a list.
  static std::vector<uint8_t> Ids(std::initializer_list<int32_t> ids) {
    std::vector<uint8_t> out;
    for (int32_t id : ids) {
      const uint32_t v = static_cast<uint32_t>(id);
      for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    }
    return out;
  }
  void PutList(std::string_view countName, std::string_view arrayName, std::initializer_list<int32_t> ids) {
    auto key = Current();
    const auto bytes = Ids(ids);
    key.writeDword(countName, static_cast<uint32_t>(ids.size()));
    key.writeBinary(arrayName, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

  kttest::TestRoot root;
  FakeServices fake;
};

}  // namespace config::testing
