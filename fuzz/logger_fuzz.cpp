// Fuzz entry of the log writer's pipe: the bytes a client writes on it, below
// the pipe's framing (length words and messages, any kind byte, texts with or
// without their zero byte, messages longer than the log writer reads), read
// by the real pipe server into the day's file. The run keeps its files in a
// memory-backed root of its own, with a fixed date.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz/fuzz_root.h"
#include "fuzz/raw_pipe.h"
#include "logger/log_pipe_server.h"
#include "logger/log_store.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace {

struct Setup {
  Setup() {
    ktfuzz::UseFuzzRoot("ktfzlog");
    platform::clock::install(&clock);
    store.Init();
    if (!server.start(platform::process::userName())) std::abort();
    name = logger::LoggerPipeName(platform::process::userName());
  }
  std::string name;
  platform::clock::TestClock clock;
  logger::LogStore store;
  logger::LogPipeServer server{store};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Setup *setup = new Setup;  // the server's threads outlive static destruction
  static unsigned runs = 0;
  if (!ktfuzz::SendRawToPipe([] { return setup->name; }, data, size)) std::abort();
  // The day's file would grow without end: start it afresh now and then.
  if (++runs % 4096 == 0) unlink(setup->store.currentPath().c_str());
  return 0;
}
