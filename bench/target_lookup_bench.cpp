// Finding a target's slot by its id (CTargets::TargetIDtoSeq) in a process
// beside a large system: a global map of `targets` loaded targets (100 000 by
// default), of which this process maps the rings of `held` (10 000), as a
// console does while the aquirer app still starts the rest. Every target is
// looked up once, one by one and as one list; beside it the raw cost of the
// same answers: the slot fields that decide them read in a plain loop from a
// known slot, and one pass over the map's slots (what each answer without a
// slot here cost when every miss passed over the map). Then the first miss
// after another process changed a slot (the index is built again once).
//
//   bench_target_lookup [targets] [held]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/load_average.h"
#include "core/app_state.h"
#include "core/map_slots.h"
#include "core/map_state.h"
#include "core/targets.h"
#include "platform/registry.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kWindow = 0x43;
constexpr int32_t kAquirer = 1;
constexpr int32_t kFirstTarget = 1000;

double usSince(Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); }

using ktbench::loadAverage;

// Joins as the only app with a global map for `targets`, gives every target
// a slot of one running aquirer and maps the rings of the first `held`.
bool setUp(const std::string &root, int targets, int held) {
  namespace reg = platform::registry;
  reg::Key app, current;
  reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", app);
  app.writeString("HomePath", root + "/");  // no log writer to start
  reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\Current", current);
  current.writeDword("NumberThreads", 1);
  current.writeBinary("ThreadIDs", &kAquirer, 4);
  current.writeDword("Thread1NumTargets", static_cast<uint32_t>(targets));
  CTargets::CleanAppList();
  if (CTargets::Startup(kWindow, 1) != 0) return false;
  const int th = CTargets::FindNextThreadSeqID();
  if (th == -1) return false;
  {
    std::lock_guard lock(ktcore::state().mapLock);
    if (ktcore::maps::globalCount() < targets) return false;
    ThreadMapSlot *t = ktcore::maps::threadSlot(th);
    t->AquirerId = kAquirer;
    t->Signal = kSignalRun;
    t->ThreadHandle = 0x7001;
    for (int seq = 0; seq < targets; ++seq) {
      ktcore::maps::setSlotTarget(seq, kFirstTarget + seq);
      ktcore::maps::globalSlot(seq)->AquirerId = kAquirer;
      ktcore::maps::globalSlot(seq)->AquirerSeqId = th;
    }
  }
  for (int seq = 0; seq < held; ++seq) CTargets::AddTargetToHistoryList(seq);
  return CTargets::TargetIDtoSeq(kFirstTarget) == 0;
}

}  // namespace

int main(int argc, char **argv) {
  const int targets = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int held = argc > 2 ? std::atoi(argv[2]) : 10000;
  char tmpl[] = "/tmp/ktlookupXXXXXX";
  const std::string root = mkdtemp(tmpl);
  setenv("KELTRANE_ROOT", root.c_str(), 1);
  if (targets <= 0 || held < 0 || held > targets || !setUp(root, targets, held)) {
    std::fprintf(stderr, "target lookup bench: could not set up %d targets with %d rings\n", targets, held);
    return 1;
  }

  std::vector<int32_t> ids(static_cast<size_t>(targets)), seqs(ids.size());
  for (int i = 0; i < targets; ++i) ids[static_cast<size_t>(i)] = kFirstTarget + i;

  // One by one, as the console's lists ask for each row.
  auto t0 = Clock::now();
  int found = 0;
  for (int32_t id : ids) found += CTargets::TargetIDtoSeq(id) != -1;
  const double oneByOne = usSince(t0);
  t0 = Clock::now();
  const int foundInList = CTargets::TargetIDtoSeq(targets, ids.data(), seqs.data());
  const double asList = usSince(t0);

  // The raw cost of the same answers: the fields that decide them, read from
  // a known slot in a plain loop.
  int plainFound = 0;
  int slots = 0;
  double plain = 0, pass = 0;
  {
    std::lock_guard lock(ktcore::state().mapLock);
    slots = ktcore::maps::globalCount();
    t0 = Clock::now();
    int n = 0;
    for (int i = 0; i < targets; ++i) {
      const GlobalMapSlot *g = ktcore::maps::globalSlot(i);
      const ThreadMapSlot *t = ktcore::maps::threadSlot(g->AquirerSeqId);
      n += g->TargetId == ids[static_cast<size_t>(i)] && t->AquirerId == g->AquirerId && (g->MapUsers & 1) != 0 &&
           ktcore::maps::ringMapped(i);
    }
    plain = usSince(t0);
    plainFound = n;
    // One pass over every slot's TargetId.
    t0 = Clock::now();
    int match = 0;
    for (int i = 0; i < slots; ++i) match += ktcore::maps::globalSlot(i)->TargetId == -7;
    pass = usSince(t0);
    benchmark::DoNotOptimize(match);
  }

  // Another process changes a slot: the next miss builds the index again.
  {
    std::lock_guard lock(ktcore::state().mapLock);
    std::atomic_ref<uint32_t>(ktcore::maps::globalSlot(1)->Unused1044).fetch_add(1);
  }
  t0 = Clock::now();
  const int missAfterChange = CTargets::TargetIDtoSeq(kFirstTarget + targets - 1);
  const double rebuild = usSince(t0);
  t0 = Clock::now();
  const int missAgain = CTargets::TargetIDtoSeq(kFirstTarget + targets - 1);
  const double missNext = usSince(t0);

  const std::string load = loadAverage();
  std::printf("%d targets in %d slots, this process maps the rings of %d (%s)\n", targets, slots, held, load.c_str());
  std::printf("every target looked up one by one: %.2f ms, %.3f us each, %d found; as one list %.2f ms, %d found\n",
              oneByOne / 1000.0, oneByOne / targets, found, asList / 1000.0, foundInList);
  std::printf("the same answers from known slots in a plain loop: %.2f ms (%d found); ratio %.1f one by one, %.1f as a "
              "list (goal: at most 5)\n",
              plain / 1000.0, plainFound, plain > 0 ? oneByOne / plain : -1.0, plain > 0 ? asList / plain : -1.0);
  std::printf("one pass over the %d slots: %.1f us; a pass for each of the %d targets without a ring here would take "
              "%.1f s\n",
              slots, pass, targets - held, pass * (targets - held) / 1e6);
  std::printf("after another process changed a slot: first miss %.1f us (one pass builds the index), the next %.2f us "
              "(%s)\n",
              rebuild, missNext, missAfterChange == -1 && missAgain == -1 ? "both -1, right" : "WRONG answer");

  CTargets::UnmapAllHistoryMaps(0);
  CTargets::CloseHistoryList();
  CTargets::DestroyAllMaps();
  CTargets::CloseApp(kWindow, true);
  (void)std::system(("rm -rf '" + root + "'").c_str());
  return found == held && foundInList == held ? 0 : 1;
}
