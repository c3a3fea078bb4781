// A process that leaves while a pipe instance thread sets aquirers up: the
// aquirer app's server pipe keeps receiving "AquirerStartAll", each starts
// sixteen aquirers (whose threads end at once and free their slots again),
// and the process calls exit() in the middle of it. The exit handlers must
// destroy nothing those threads still use. Each round runs in a child
// process of its own and must exit with 0: under AddressSanitizer
// (scripts/core-sanitizers.sh) a use of a destroyed object is a report and
// exit code 1; in the ordinary build the round shows that the process still
// leaves with its own exit code.
#include "core/aquirer_test_fixture.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/pipes.h"
#include "platform/paths.h"
#include "platform/pipe.h"
#include "tests/test_root.h"

namespace {

using namespace kttest;

constexpr int32_t kWindow = 0x4b;
constexpr int kAquirers = 16;
constexpr int kRounds = 12;

// A kind that is not available: the aquirer's thread logs, frees its slots
// and ends, so the next "AquirerStartAll" sets it up again.
std::unique_ptr<ktcore::AquirerKind> noKind() { return nullptr; }

// The child's whole life: join as the aquirer app, ask for every aquirer's
// start over the server pipe without pause, leave by exit() while the
// requests are carried out.
[[noreturn]] void startFromPipeAndExit(const std::string &root) {
  reg::Key key;
  reg::createKey(reg::Hive::User, "SOFTWARE\\Keltrane\\App", key);
  key.writeString("HomePath", root + "/");  // no log writer to start
  for (int a = 1; a <= kAquirers; ++a) writeAquirer(a, {{.id = 100 + a}});
  for (uint8_t k = 0; k < 3; ++k) ktcore::OverrideAquirerKind(k, noKind);

  static ktcore::AppPipeServer *server = new ktcore::AppPipeServer;  // its threads outlive exit()
  if (server->start(kWindow, [](const ktcore::AppMessage &) {}) != 0) std::_Exit(3);
  CTargets::CleanAppList();
  if (CTargets::Startup(kWindow, 2) != 0 || CTargets::OpenClientPipe(kWindow) != 0) std::_Exit(4);

  static std::atomic<int> sent{0};
  std::thread([] {
    platform::pipe::Error e;
    platform::pipe::Pipe p =
        platform::pipe::Pipe::connect(ktcore::serverPipeName(CTargets::GetServerPipeCount()), 5000, &e);
    if (!p.valid()) std::_Exit(5);
    const std::vector<uint8_t> startAll = ktcore::buildRequest(ktcore::ReqAquirerStartAll);
    for (;;) {
      if (p.write(startAll.data(), startAll.size(), 5000) != platform::pipe::Error::None) return;
      sent.fetch_add(1);
    }
  }).detach();
  // Leave once the pipe thread is well into its work: some requests have
  // been carried out, more are waiting.
  while (sent.load() < 50) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::exit(0);
}

TEST(AquirerExit, AProcessLeavingWhileAPipeThreadStartsAquirersDestroysNothingItsThreadsUse) {
  for (int round = 0; round < kRounds; ++round) {
    const TestRoot root;
    // The child forks from this thread alone (no thread of the library runs
    // here), so the fast death-test style is safe.
    EXPECT_EXIT(startFromPipeAndExit(root.path()), ::testing::ExitedWithCode(0), "") << "round " << round;
    // The child's pipes, maps and locks.
    (void)std::system(("rm -rf '" + platform::paths::runtimeFolder() + "'").c_str());
  }
}

}  // namespace
