// The SNMP aquirer: one round of 100 objects against a local snmpd beside a
// raw net-snmp GET of the same 100 objects.
//
//   SnmpRound100   one round of the SNMP aquirer (its kind's sample step, as
//                  the thread calls it) over 100 graph targets loaded from
//                  their stored records: the GET, the conversion, the info
//                  texts, and each sample pushed into its ring and summary
//                  files
//   RawGet100      snmp_sess_synch_response of the same 100 variables,
//                  the answer freed unread
//
// The agent serves the objects from "override" lines (no script per
// request). The ratio of the two is printed at the end; the goal is 1.2 at
// most.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/raw_snmp.h"
#include "bench/timing_reporter.h"
#include "core/app_state.h"
#include "core/aquirer_data.h"
#include "core/aquirer_thread.h"
#include "core/logger_v2.h"
#include "core/map_slots.h"
#include "core/map_state.h"
#include "core/shared_app_table.h"
#include "core/snmp_aquirer.h"
#include "core/targets.h"
#include "platform/registry.h"
#include "platform/snmp.h"
#include "tests/snmpd_fixture.h"

namespace {

constexpr int kObjects = 100;
constexpr const char *kPrefix = ".1.3.6.1.4.1.8072.9999.9998.";

kttest::SnmpAgent *g_agent = nullptr;

std::string objectId(int i) { return kPrefix + std::to_string(i + 1) + ".0"; }

// Stores "Target<id>" with the fields the SNMP aquirer reads of it.
void writeRecord(int32_t targetId, const std::string &objectId) {
  namespace rec = ktcore::target_record;
  std::vector<uint8_t> r(rec::kSize, 0);
  auto put32 = [&](size_t off, uint32_t v) { std::memcpy(r.data() + off, &v, 4); };
  auto text = [&](size_t off, const std::string &t) { std::memcpy(r.data() + off, t.data(), t.size()); };
  put32(4, static_cast<uint32_t>(targetId));
  r[rec::kValueKind] = kSampleKindUInt64;
  r[rec::kSourceType] = 1;
  r[rec::kGraphType] = 2;  // counter
  put32(rec::kTimeout, 2000);
  put32(rec::kRefreshRate, 1000);
  text(rec::kHost, g_agent->address());
  text(rec::kCommunity, "public");
  text(rec::kObjectId, objectId);
  platform::registry::Key key;
  platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", key);
  key.writeBinary("Target" + std::to_string(targetId), r.data(), static_cast<uint32_t>(r.size()));
}

// The aquirer app's side of the round, set up once: an app with its maps,
// 100 graph targets with rings and summary files, and the SNMP kind loaded
// and opened as the aquirer thread does it.
struct RoundSetup {
  ktcore::AquirerTargets targets;
  std::unique_ptr<ktcore::AquirerKind> kind;
  char info[ktcore::kInfoTextSize] = "Pending";

  bool open() {
    CTargets::CleanAppList();
    if (CTargets::Startup(0x5B, 1) != 0) return false;
    int th = CTargets::FindNextThreadSeqID();
    if (th < 0) return false;
    {
      std::lock_guard lock(ktcore::state().mapLock);
      ThreadMapSlot *t = ktcore::maps::threadSlot(th);
      t->AquirerId = 7;
      t->Signal = kSignalRun;
      t->ThreadHandle = 0x7001;
    }
    for (int i = 0; i < kObjects; ++i) {
      int seq = CTargets::FindNextTargetSeqID();
      if (seq < 0) return false;
      {
        std::lock_guard lock(ktcore::state().mapLock);
        GlobalMapSlot *g = ktcore::maps::globalSlot(seq);
        ktcore::maps::setSlotTarget(seq, 100 + i);
        g->AquirerId = 7;
        g->AquirerSeqId = th;
      }
      CTargets::AddTargetToHistoryList(seq);
      writeRecord(100 + i, objectId(i));
      targets.TargetIds.push_back(100 + i);
      targets.SeqIds.push_back(seq);
    }
    targets.AquirerId = 7;
    if (ktcore::LoadTargetSettings(targets) != 0) return false;
    CTargets::RRDLoadV2(kObjects, targets.SeqIds.data(), targets.AlarmFlags.data());
    kind = ktcore::MakeSnmpAquirer();
    if (!kind) return false;
    kind->load(targets);
    kind->open(targets, info);
    return std::strcmp(info, "Pending") == 0;
  }
  void close() {
    kind->close(targets);
    CTargets::UnmapAllHistoryMaps(0);
    CTargets::CloseHistoryList();
    CTargets::DestroyAllMaps();
    CTargets::CloseApp(0x5B, true);
  }
};
RoundSetup *g_round = nullptr;

void SnmpRound100(benchmark::State &state) {
  const char *text = nullptr;
  for (auto _ : state) g_round->kind->sample(g_round->targets, g_round->info, false);
  CTargets::GetTargetInfoStr(g_round->targets.SeqIds[0], text);
  if (std::strncmp(text, "Result :", 8) != 0) state.SkipWithError(text);
}
BENCHMARK(SnmpRound100)->Unit(benchmark::kMicrosecond);

void RawGet100(benchmark::State &state) {
  std::vector<std::string> objects;
  for (int i = 0; i < kObjects; ++i) objects.push_back(objectId(i));
  ktbench::RawGetter getter(g_agent->address(), objects);
  if (!getter.valid()) std::abort();
  for (auto _ : state)
    if (!getter.get()) state.SkipWithError("raw GET failed");
}
BENCHMARK(RawGet100)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  char tmpl[] = "/tmp/ktsbXXXXXX";
  std::string root = mkdtemp(tmpl);
  setenv("KELTRANE_ROOT", root.c_str(), 1);
  platform::registry::Key key;
  platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", key);
  key.writeString("HomePath", root + "/");  // no log writer to start
  platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Notifications", key);

  kttest::SnmpAgent agent;
  std::string lines;
  for (int i = 0; i < kObjects; ++i)
    lines += "override " + objectId(i) + " uinteger " + std::to_string(1000 + i) + "\n";
  agent.setExtraConfig(lines);
  if (!agent.start("public")) {
    std::fprintf(stderr, "snmpd did not start:\n%s\n", agent.log().c_str());
    return 1;
  }
  g_agent = &agent;
  RoundSetup round;
  if (!round.open()) {
    std::fprintf(stderr, "the aquirer app's maps or session could not be set up\n");
    return 1;
  }
  g_round = &round;

  auto times = ktbench::RunBenchmarks(argc, argv);
  round.close();
  agent.stop();
  (void)std::system(("rm -rf '" + root + "'").c_str());

  auto ours = times.find("SnmpRound100");
  auto raw = times.find("RawGet100");
  if (ours != times.end() && raw != times.end() && raw->second > 0)
    std::printf("SNMP round / raw GET of %d objects: %.2f (goal at most 1.2)\n", kObjects, ours->second / raw->second);
  return 0;
}
