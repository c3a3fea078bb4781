// An app for the performance-counter tests: joins the app table the way
// every program does and runs the built aquirer kinds when it is the
// aquirer app.
//
//   ktperfapp WINDOW KIND    WINDOW in hexadecimal
//   ktperfapp burn SECONDS   keeps every processor busy, then exits 0
//
// Prints "startup=S", "ready". Commands, one per line:
//   request C [A [B]]   sends request code C with its fields, prints "sent=R"
//   pull ID             the newest item of target ID's ring in this app:
//                       "pull id=ID rc=R kind=K value=V" (V a double for
//                       kind 64, else an integer)
//   info ID             "info id=ID text=<the target's InfoText>"
//   quit                leaves in the system's order and exits 0
// End of input ends it without leaving; after 120 s it ends by itself.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/app_state.h"
#include "core/map_state.h"
#include "core/pipes.h"
#include "core/targets.h"
#include "tests/app_join.h"
#include "tests/command_input.h"

namespace {

void say(const std::string &line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int burn(int seconds) {
  // Every processor of the machine, also when the test runner was confined
  // to a few of them (taskset): the counter is the machine's total.
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  cpu_set_t all;
  CPU_ZERO(&all);
  for (long i = 0; i < online && i < CPU_SETSIZE; ++i) CPU_SET(static_cast<int>(i), &all);
  sched_setaffinity(0, sizeof all, &all);  // the threads below inherit it
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  unsigned n = online > 0 ? static_cast<unsigned>(online) : std::thread::hardware_concurrency();
  for (unsigned i = 0; i < (n == 0 ? 1 : n); ++i)
    workers.emplace_back([&stop] {
      volatile uint64_t x = 0;
      while (!stop.load(std::memory_order_relaxed)) x = x + 1;
    });
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (std::thread &w : workers) w.join();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  if (std::strcmp(argv[1], "burn") == 0) return burn(std::atoi(argv[2]));
  int32_t window = static_cast<int32_t>(std::strtoul(argv[1], nullptr, 16));
  uint8_t kind = static_cast<uint8_t>(std::atoi(argv[2]));
  ktcore::AppPipeServer appPipe;
  say("startup=" + std::to_string(kttest::JoinAsApp(window, kind, appPipe)));
  say("ready");
  ktcore::ServerPipeClient &client = ktcore::ServerPipeClient::instance();

  kttest::ReadCommands([&](const std::string &line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "request") {
      say("sent=" + std::to_string(client.send(kttest::RequestOfWords(in))));
    } else if (word == "pull") {
      int32_t id = 0;
      in >> id;
      SampleValueStruct s{};
      uint32_t tick;
      int rc = CTargets::PullValueV2(s, tick, CTargets::TargetIDtoSeq(id), 0);
      char value[64];
      if (s.Kind == kSampleKindDouble) {
        double d;
        std::memcpy(&d, s.Value, 8);
        std::snprintf(value, sizeof value, "%.3f", d);
      } else {
        uint64_t v;
        std::memcpy(&v, s.Value, 8);
        std::snprintf(value, sizeof value, "%llu", static_cast<unsigned long long>(v));
      }
      say("pull id=" + std::to_string(id) + " rc=" + std::to_string(rc) + " kind=" + std::to_string(s.Kind) +
          " value=" + value);
    } else if (word == "info") {
      int32_t id = 0;
      in >> id;
      int seq = CTargets::TargetIDtoSeq(id);
      std::string text;
      {
        std::lock_guard lock(ktcore::state().mapLock);
        if (GlobalMapSlot *g = ktcore::maps::globalSlot(seq)) text = g->InfoText;
      }
      say("info id=" + std::to_string(id) + " text=" + text);
    } else if (word == "quit") {
      kttest::LeaveAsApp(window, appPipe, true);
      std::fflush(stdout);
      _exit(0);
    }
  });
  std::fflush(stdout);
  _exit(0);
}
