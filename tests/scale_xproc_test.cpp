// KeltraneService at a few thousand SNMP targets against a real snmpd on
// loopback: every target is polled, its value is stored in its own history
// ring (found by name, as every program finds it), and the service maps the
// rings through a few slab mappings, not one mapping per target.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/aquirer_data.h"
#include "core/map_slots.h"
#include "core/map_state.h"
#include "core/shared_app_table.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/shm.h"
#include "tests/snmpd_fixture.h"
#include "tests/test_root.h"
#include "tests/xproc_fixture.h"

namespace {

using kttest::Child;
namespace reg = platform::registry;

constexpr int kAquirers = 100;
constexpr int kPerAquirer = 30;
constexpr int kTargets = kAquirers * kPerAquirer;
constexpr int32_t kWorkspace = 4;
constexpr const char *kPrefix = ".1.3.6.1.4.1.8072.9999.9998.";

void put32(std::vector<uint8_t> &b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

std::vector<uint8_t> idList(const std::vector<int32_t> &ids) {
  std::vector<uint8_t> b(ids.size() * 4);
  for (size_t i = 0; i < ids.size(); ++i) put32(b, i * 4, ids[i]);
  return b;
}

// The value the agent gives object n (1-based) of an aquirer.
uint64_t valueOf(int object) { return 5000u + static_cast<uint64_t>(object); }

// Target t (0-based) of aquirer a is target id a * kPerAquirer + t and reads
// object t + 1 as a gauge every 2 s, on a workspace whose aquirers run
// without viewers.
void defineTargets(const std::string &agent) {
  namespace rec = ktcore::target_record;
  reg::Key cur;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", cur), reg::Status::Success);
  reg::Key notifications;
  ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Notifications", notifications), reg::Status::Success);
  reg::Transaction tx(reg::Hive::User);
  cur.writeDword("WorkspaceCount", 1);
  auto nos = idList({kWorkspace});
  cur.writeBinary("WorkspaceNos", nos.data(), static_cast<uint32_t>(nos.size()));
  cur.writeDword("Workspace4SettingModeOffViewers", 0);
  std::vector<int32_t> threads;
  for (int a = 0; a < kAquirers; ++a) threads.push_back(a + 1);
  cur.writeDword("NumberThreads", kAquirers);
  auto th = idList(threads);
  cur.writeBinary("ThreadIDs", th.data(), static_cast<uint32_t>(th.size()));
  for (int a = 0; a < kAquirers; ++a) {
    const int32_t aquirer = a + 1;
    std::vector<int32_t> ids;
    for (int t = 0; t < kPerAquirer; ++t) {
      const int32_t id = a * kPerAquirer + t;
      ids.push_back(id);
      std::vector<uint8_t> r(rec::kSize, 0);
      put32(r, 0, -1);
      put32(r, 4, id);
      put32(r, rec::kWorkspace, kWorkspace);
      r[rec::kValueKind] = kSampleKindUInt64;
      r[rec::kSourceType] = 1;
      r[rec::kGraphType] = 1;  // gauge: every round stores its value
      put32(r, rec::kTimeout, 2000);
      put32(r, rec::kRefreshRate, 2000);
      const std::string object = kPrefix + std::to_string(t + 1) + ".0";
      std::memcpy(r.data() + rec::kHost, agent.data(), agent.size());
      std::memcpy(r.data() + rec::kCommunity, "public", 6);
      std::memcpy(r.data() + rec::kObjectId, object.data(), object.size());
      put32(r, 3204, aquirer);
      put32(r, 3208, -1);
      put32(r, 3160, 360);
      cur.writeBinary("Target" + std::to_string(id), r.data(), static_cast<uint32_t>(r.size()));
    }
    cur.writeDword("Thread" + std::to_string(aquirer) + "NumTargets", kPerAquirer);
    auto l = idList(ids);
    cur.writeBinary("Thread" + std::to_string(aquirer) + "TargetIDs", l.data(), static_cast<uint32_t>(l.size()));
  }
  ASSERT_EQ(tx.commit(), reg::Status::Success);
}

// Mappings of process `pid` whose path holds `part`.
int mappingsOf(pid_t pid, const std::string &part) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  int n = 0;
  while (std::getline(in, line))
    if (line.find(part) != std::string::npos) ++n;
  return n;
}

class ScaleXproc : public kttest::XprocTest {
 protected:
  void SetUp() override {
    XprocTest::SetUp();
    if (HasFatalFailure()) return;
    // Thousands of targets: the Debug lines of each would only slow the run.
    reg::Key key;
    ASSERT_EQ(reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", key), reg::Status::Success);
    key.writeDword("LogSettingsDebugEnabled", 0);
  }
};

// What a program that maps the service's maps finds for each target.
struct Stored {
  int loaded = 0;     // targets with a global slot
  int polled = 0;     // of them, with the right newest value in their ring
  std::string firstMissing;
};

Stored readStored() {
  Stored out;
  SharedAppTable *t = GetSharedAppTable();
  if (t == nullptr || t->MaxGlobalSize <= 0) return out;
  platform::shm::SharedMap global = platform::shm::SharedMap::open(ktcore::maps::globalMapName(t->MapId));
  if (!global.valid()) return out;
  platform::shm::SlabPool rings = platform::shm::SlabPool::open(ktcore::maps::historyPoolName(t->MapId), 1);
  const int slots = std::min<int>(t->MaxGlobalSize, static_cast<int>(global.size() / sizeof(GlobalMapSlot)));
  std::set<int32_t> seen;
  for (int seq = 0; seq < slots; ++seq) {
    const GlobalMapSlot &g = static_cast<const GlobalMapSlot *>(global.data())[seq];
    const int32_t id = g.TargetId;
    if (id < 0 || id >= kTargets || !seen.insert(id).second) continue;
    ++out.loaded;
    platform::shm::SlabMap ring = rings.open(ktcore::maps::historyRingName(seq, t->MapId));
    const int32_t head = __atomic_load_n(&g.RingHead, __ATOMIC_ACQUIRE);
    bool ok = false;
    if (ring.valid() && ring.size() == 360 * sizeof(HistoryItem) && head > 0 && head <= 360) {
      const HistoryItem &item = static_cast<const HistoryItem *>(ring.data())[head - 1];
      uint64_t v = 0;
      std::memcpy(&v, item.Sample.Value, 8);
      ok = (item.Sample.Kind & kSampleKindUInt64) != 0 && v == valueOf(id % kPerAquirer + 1);
    }
    if (ok)
      ++out.polled;
    else if (out.firstMissing.empty())
      out.firstMissing = "target " + std::to_string(id) + " (slot " + std::to_string(seq) + ", head " +
                         std::to_string(head) + ", ring " + (ring.valid() ? "found" : "missing") + "): " +
                         std::string(g.InfoText, strnlen(g.InfoText, sizeof g.InfoText));
  }
  return out;
}

TEST_F(ScaleXproc, EveryOfThreeThousandTargetsIsPolledAndStoredInItsRing) {
  kttest::SnmpAgent agent;
  std::string overrides;
  for (int t = 1; t <= kPerAquirer; ++t)
    overrides += "override " + std::string(kPrefix) + std::to_string(t) + ".0 uinteger " + std::to_string(valueOf(t)) + "\n";
  agent.setExtraConfig(overrides);
  ASSERT_TRUE(agent.start()) << agent.log();
  defineTargets(agent.address());
  if (HasFatalFailure()) return;

  auto service = std::make_unique<Child>("KeltraneService", std::vector<std::string>{"/debug"});
  ASSERT_TRUE(log_->waitFor("ServiceExecutionThread: Service is up and running.", 60000));
  // The rings are read once every aquirer has started: a reader that came
  // first would make the ring pool's index itself, sized for its own single
  // map instead of the service's 3 000.
  EXPECT_EQ(log_->waitForCount("AquirerProcSNMP, Starting SNMP for Aquirer", kAquirers, 120000), kAquirers);
  // Not its speed: a loaded machine gets two minutes for a round of 3 000.
  Stored s;
  for (int waited = 0; waited < 120000; waited += 500) {
    s = readStored();
    if (s.polled == kTargets) break;
    platform::clock::sleepMs(500);
  }
  EXPECT_EQ(s.loaded, kTargets);
  EXPECT_EQ(s.polled, kTargets) << s.firstMissing;
  if (s.polled != kTargets) {
    // What the service said went wrong, for a run that shows no more.
    int shown = 0;
    for (const char *level : {"Error", "Warning"})
      for (const std::string &line : log_->matching(level))
        if (shown++ < 40) ADD_FAILURE() << "service log: " << line;
  }

  // 3 000 rings of 8 640 bytes: one 64 MB slab and the ring index, where one
  // mapping per target would be 3 000.
  EXPECT_LE(mappingsOf(service->pid(), "KtrTargetHistory"), 2);
  EXPECT_GE(mappingsOf(service->pid(), "KtrTargetHistory"), 1);

  service->kill(SIGTERM);
  EXPECT_NE(service->wait(60000), -1);
  agent.stop();
}

}  // namespace
