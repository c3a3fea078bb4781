// Stress run of the web model's locking: the service's app pipe server takes
// alarm notifications and item-dirty signals (kinds 0-5) from a second
// process while threads of this one reload the whole model, read it for the
// start plans and work out action levels and tracked devices. Built and run
// under ThreadSanitizer by scripts/tsan-stress.sh; any data race it reports
// fails the run (exit code 66).
//
//   service_model_stress [messages]      (default 20000 messages from the sender)
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/pipes.h"
#include "platform/pipe.h"
#include "platform/registry.h"
#include "service/service_pipe_helper.h"
#include "service/service_state.h"
#include "service/web_model_fixture.h"
#include "tests/test_root.h"

extern char **environ;

namespace {

using namespace ktservice;

void put32(std::vector<uint8_t> &m, uint32_t v) {
  for (int i = 0; i < 4; ++i) m.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The second process: connects to the service's app pipe and writes the
// messages the aquirer app would.
int sender(int count) {
  platform::pipe::Error e = platform::pipe::Error::None;
  platform::pipe::Pipe pipe = platform::pipe::Pipe::connect(ktcore::appPipeName(kServiceWindow), 10000, &e);
  if (!pipe.valid()) {
    std::fprintf(stderr, "sender: cannot connect (%u)\n", static_cast<unsigned>(e));
    return 1;
  }
  const char *hosts[] = {"dev1.example", "10.0.0.1", "10.0.0.2", "DEV2"};
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> m;
    put32(m, static_cast<uint32_t>(i));
    if (i % 3 != 2) {
      m.push_back(3);
      std::vector<uint8_t> n(ktcore::kAlarmNotificationSize, 0);
      int32_t target = 2 + i % 4;
      double condition = static_cast<double>(i % 5);
      int32_t workspace = 1;
      std::memcpy(&n[0], &target, 4);
      std::memcpy(&n[8], &condition, 8);
      std::strcpy(reinterpret_cast<char *>(&n[16]), hosts[i % 4]);
      std::memcpy(&n[1312], &workspace, 4);
      m.insert(m.end(), n.begin(), n.end());
    } else {
      uint8_t kind = static_cast<uint8_t>((i / 3) % 6);
      if (kind == 5 && i % 33 != 2) kind = 3;  // full reloads now and then
      int32_t id = (i / 7) % 8;
      m.insert(m.end(), {16, 16, kind});
      put32(m, static_cast<uint32_t>(id));
      m.push_back(static_cast<uint8_t>(kind == 5 ? 255 : (i % 2)));
    }
    if (pipe.write(m.data(), m.size()) != platform::pipe::Error::None) {
      std::fprintf(stderr, "sender: write %d failed\n", i);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--sender") == 0) return sender(std::atoi(argv[2]));
  int messages = argc >= 2 ? std::atoi(argv[1]) : 20000;

  kttest::TestRoot root;
  config::LayoutSession session;
  session.HomePath = root.path() + "/home/";
  if (config::StoreLayout(fixture::richDefinition(), session) != 0) {
    std::fprintf(stderr, "cannot store the definition\n");
    return 1;
  }
  WebModel model;
  setServiceHooks({&model, nullptr, nullptr});
  ServiceGlobals &g = globals();
  {
    std::lock_guard<std::shared_mutex> lock(g.ModelLock);
    InitItemDirtyQueues();
    model.Load();
    model.LoadServiceGraphsAndElements();
    model.AttachDevicesAndRefresh();
  }
  ServicePipeHelper::StartCommPipe(kServiceWindow);
  while (!ServicePipeHelper::CommPipeReady()) std::this_thread::yield();

  std::string count = std::to_string(messages);
  char *args[] = {argv[0], const_cast<char *>("--sender"), count.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, args, environ) != 0) {
    std::fprintf(stderr, "cannot start the sender\n");
    return 1;
  }

  std::atomic<bool> done{false};
  std::atomic<long> reloads{0}, reads{0}, levels{0};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    platform::registry::Key key;
    platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\Current", key);
    for (int i = 0; !done; ++i) {
      key.writeString("Workspace1Title", "Title " + std::to_string(i));
      std::lock_guard<std::shared_mutex> lock(g.ModelLock);
      model.ReloadWebModel();
      model.AttachDevicesAndRefresh();
      ++reloads;
    }
  });
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([&] {
      while (!done) {
        std::shared_lock<std::shared_mutex> lock(g.ModelLock);
        PlanInput plans = model.Plans();
        size_t n = 0;
        for (const config::ServiceWorkspaceEntry &w : model.workspaces()) n += w.Title.size();
        for (int32_t i = 0; i < model.elements().UsedBound(); ++i)
          if (const config::ElementSlot *s = model.elements().Slot(i); s != nullptr && s->Runtime)
            n += s->Runtime->CriticalIds.size() + s->Runtime->WarningIds.size();
        if (n + plans.Targets.size() > 0) ++reads;
        lock.unlock();
        // wait-ok: the stress tool's own program
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
  }
  threads.emplace_back([&] {
    while (!done) {
      std::lock_guard<std::shared_mutex> lock(g.ModelLock);
      model.ComputeActionLevels(1);
      int32_t at = model.FindWorkspaceIndex(1);
      if (at >= 0) model.UpdateTrackedDevices(at, 1);
      ++levels;
    }
  });

  int status = 0;
  // wait-ok: the stress tool's own program
  waitpid(child, &status, 0);
  done = true;
  // wait-ok: the stress tool's own program
  for (std::thread &t : threads) t.join();
  ServicePipeHelper::CloseCommPipe();
  ServicePipeHelper::JoinCommPipe();
  bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::printf("sender %s: %d messages; %ld reloads, %ld shared reads, %ld action-level passes\n",
              ok ? "done" : "FAILED", messages, reloads.load(), reads.load(), levels.load());
  setServiceHooks({});
  return ok ? 0 : 1;
}
