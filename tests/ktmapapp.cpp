// An app for the cross-process map tests: joins the app table like every
// program, then works on the shared maps and history rings on command.
//
//   ktmapapp WINDOW KIND        WINDOW in hexadecimal
//
// Prints "slot=N aquirer=A" and "ready" once joined. Commands, one per line:
//   load TID        as an aquirer start: a running thread slot for aquirer 1,
//                   a free global slot for target TID, its ring mapped here
//                   only; prints "seq=S ring=NAME"
//   add SEQ         AddTargetToHistoryList(SEQ); prints "added users=M"
//   push SEQ V      PushValueV2 of the integer V; prints "push=R"
//   pull SEQ N      PullValueV2 N steps back; prints "pull=R value=V kind=K"
//   slot SEQ        prints "target=T users=M head=H size=Z"
//   unmapall        UnmapAllHistoryMaps of this app; prints "unmapped"
//   quit            CloseApp and exit 0
// End of input ends it; after 120 s it ends by itself.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>

#include "core/app_state.h"
#include "core/map_state.h"
#include "core/targets.h"
#include "tests/app_join.h"
#include "tests/command_input.h"

namespace {

ktcore::AppPipeServer g_appPipe;

void say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void say(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  std::fflush(stdout);
}

int load(int32_t targetId) {
  int th = CTargets::ThreadIDToSeq(1);
  if (th == -1) th = CTargets::FindNextThreadSeqID();
  // The slot an aquirer's start gives the target (the one that kept its
  // ring, else a never-used one).
  int seq = ktcore::TakeTargetSeq(targetId);
  if (th == -1 || seq == -1) return -1;
  {
    std::lock_guard lock(ktcore::state().mapLock);
    ThreadMapSlot *t = ktcore::maps::threadSlot(th);
    t->AquirerId = 1;
    t->Signal = kSignalRun;
    t->ThreadHandle = 0x7001;
    GlobalMapSlot *g = ktcore::maps::globalSlot(seq);
    ktcore::maps::setSlotTarget(seq, targetId);
    g->AquirerId = 1;
    g->AquirerSeqId = th;
  }
  CTargets::AddTargetToHistoryList(seq);
  return seq;
}

void showSlot(int seq) {
  std::lock_guard lock(ktcore::state().mapLock);
  GlobalMapSlot *g = ktcore::maps::globalSlot(seq);
  if (g == nullptr) {
    say("target=none");
    return;
  }
  say("target=%i users=%u head=%i size=%i", g->TargetId, g->MapUsers, g->RingHead, g->RingSize);
}

void run(const std::string &line, int32_t window) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  long long a = 0, b = 0;
  in >> a >> b;
  int seq = static_cast<int>(a);
  if (cmd == "load") {
    int s = load(static_cast<int32_t>(a));
    say("seq=%i ring=%s", s, ktcore::maps::historyRingName(s, GetSharedAppTable()->MapId).c_str());
  } else if (cmd == "add") {
    CTargets::AddTargetToHistoryList(seq);
    std::lock_guard lock(ktcore::state().mapLock);
    GlobalMapSlot *g = ktcore::maps::globalSlot(seq);
    say("added users=%u", g == nullptr ? 0u : g->MapUsers);
  } else if (cmd == "push") {
    SampleValueStruct v{};
    uint64_t value = static_cast<uint64_t>(b);
    std::memcpy(v.Value, &value, 8);
    v.Kind = kSampleKindUInt64;
    say("push=%i", CTargets::PushValueV2(v, seq));
  } else if (cmd == "pull") {
    SampleValueStruct v{};
    uint32_t tick = 0;
    int r = CTargets::PullValueV2(v, tick, seq, static_cast<int>(b));
    uint64_t value;
    std::memcpy(&value, v.Value, 8);
    say("pull=%i value=%llu kind=%u", r, static_cast<unsigned long long>(value), v.Kind);
  } else if (cmd == "slot") {
    showSlot(seq);
  } else if (cmd == "unmapall") {
    CTargets::UnmapAllHistoryMaps(static_cast<uint8_t>(CTargets::GetAppID(window)));
    say("unmapped");
  } else if (cmd == "quit") {
    say("closed=%i", kttest::LeaveAsApp(window, g_appPipe, true));
    std::exit(0);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ktmapapp WINDOW KIND\n");
    return 2;
  }
  int32_t window = static_cast<int32_t>(std::strtoul(argv[1], nullptr, 16));
  uint8_t kind = static_cast<uint8_t>(std::atoi(argv[2]));
  kttest::JoinAsApp(window, kind, g_appPipe);
  say("slot=%i aquirer=%i", CTargets::GetAppID(window), CTargets::IsAppAquirer() ? 1 : 0);
  say("ready");

  kttest::ReadCommands([window](const std::string &line) { run(line, window); });
  return 0;
}
