// A small service program for the service manager tests. It appends one line
// per step to OUT ("started <pid> <args...>", "ended <signal>") and prints
// the same lines on stdout. Every wait is bounded so a forgotten child ends
// by itself.
//
//   service_child term OUT [ARGS...]   runs until SIGTERM or SIGINT
//   service_child stubborn OUT         ignores SIGTERM (ends after 60 s)
//   service_child service OUT NAME     claims NAME, reports start pending
//                                      until the file OUT.go exists, then
//                                      running; on SIGTERM stop pending
//   service_child debug OUT NAME       the "/debug" foreground run of NAME
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/service.h"
#include "platform/sync.h"

namespace {

namespace svc = platform::service;
using platform::sync::Event;
using platform::sync::WaitResult;

std::string gOut;

void say(const std::string &line) {
  if (FILE *f = std::fopen(gOut.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string startedLine(int argc, char **argv) {
  std::string line = "started " + std::to_string(getpid());
  for (int i = 3; i < argc; ++i) line += std::string(" ") + argv[i];
  return line;
}

int untilStopped(Event &stop) {
  if (stop.wait(60000) != WaitResult::acquired) return 3;
  say("ended " + std::to_string(svc::lastStopSignal()));
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  std::string mode = argv[1];
  gOut = argv[2];
  if (mode == "term") {
    Event stop = Event::create(Event::Reset::manual);
    if (!svc::catchStopSignals(stop)) return 2;
    say(startedLine(argc, argv));
    return untilStopped(stop);
  }
  if (mode == "stubborn") {
    std::signal(SIGTERM, SIG_IGN);
    say(startedLine(argc, argv));
    for (int i = 0; i < 600; ++i) platform::clock::sleepMs(100);
    return 0;
  }
  if (argc < 4) return 2;
  std::string name = argv[3];
  if (mode == "service") {
    svc::ServiceInstance inst = svc::ServiceInstance::claim(name);
    if (!inst.valid()) return 4;
    Event stop = Event::create(Event::Reset::manual);
    if (!svc::catchStopSignals(stop)) return 2;
    inst.reportState(svc::ServiceState::startPending);
    say(startedLine(argc, argv));
    struct stat st;
    std::string go = gOut + ".go";
    for (int i = 0; i < 3000 && stat(go.c_str(), &st) != 0 && !stop.take(); ++i) platform::clock::sleepMs(10);
    inst.reportState(svc::ServiceState::running);
    say("running");
    if (stop.wait(60000) != WaitResult::acquired) return 3;
    inst.reportState(svc::ServiceState::stopPending);
    say("ended " + std::to_string(svc::lastStopSignal()));
    return 0;
  }
  if (mode == "debug") {
    svc::Error e = svc::Error::None;
    int rc = svc::runForeground(name, [&](Event &stop) {
      say(startedLine(argc, argv));
      return untilStopped(stop);
    }, &e);
    if (e != svc::Error::None) say(std::string("refused ") + std::to_string(svc::number(e)));
    return rc;
  }
  return 2;
}
