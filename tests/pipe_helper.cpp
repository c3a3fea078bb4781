// A second process for the pipe tests. Prints one line per step on stdout.
//
//   pipe_helper send NAME WAITMS SIZE...   connect, send one message of each
//                                          size (pipeTestPattern), then wait
//                                          for one reply and print "sent"
//   pipe_helper echo NAME                  serve NAME (unlimited), print
//                                          "ready", echo one client's
//                                          messages until it leaves
//   pipe_helper hold NAME one|unlimited [GID]
//                                          serve NAME, print "ready", accept
//                                          clients for up to 20 s
//   pipe_helper connect NAME WAITMS        connect, print "connected", print
//                                          "got TEXT" for one message
//   pipe_helper asuser USER COMMAND...     drop to USER's ids, then COMMAND
// Failures print "error N" with the pipe error number and exit 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/pipe.h"
#include "tests/pipe_pattern.h"

namespace {

using platform::pipe::Error;
using platform::pipe::Pipe;
using platform::pipe::Server;

int fail(Error e) {
  std::printf("error %u\n", platform::pipe::number(e));
  return 1;
}

int sendMessages(const std::string &name, uint32_t waitMs, const std::vector<size_t> &sizes) {
  Error e;
  Pipe p = Pipe::connect(name, waitMs, &e);
  if (!p.valid()) return fail(e);
  std::printf("connected\n");
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::vector<uint8_t> m = kttest::pipeTestPattern(sizes[i], static_cast<unsigned>(i));
    e = p.write(m.data(), m.size(), 20000);
    if (e != Error::None) return fail(e);
  }
  std::vector<uint8_t> reply;
  e = p.read(&reply, 64, 20000);
  if (e != Error::None) return fail(e);
  std::printf("sent\n");
  return 0;
}

int echo(const std::string &name) {
  Error e;
  Server s = Server::create(name, {platform::pipe::Instances::Unlimited, -1}, &e);
  if (!s.valid()) return fail(e);
  std::printf("ready\n");
  std::fflush(stdout);
  Pipe p;
  e = s.accept(&p, 20000);
  if (e != Error::None) return fail(e);
  std::vector<uint8_t> m;
  for (;;) {
    e = p.read(&m, 1 << 20, 20000);
    if (e == Error::BrokenPipe) break;
    if (e != Error::None) return fail(e);
    e = p.write(m.data(), m.size(), 20000);
    if (e != Error::None) return fail(e);
  }
  std::printf("ended\n");
  return 0;
}

int hold(const std::string &name, const std::string &mode, long gid) {
  Error e;
  platform::pipe::ServerOptions opt;
  opt.instances = mode == "one" ? platform::pipe::Instances::One : platform::pipe::Instances::Unlimited;
  opt.allowGid = gid;
  Server s = Server::create(name, opt, &e);
  if (!s.valid()) return fail(e);
  std::printf("ready\n");
  std::fflush(stdout);
  std::vector<Pipe> clients;
  for (int i = 0; i < 40 && s.valid(); ++i) {
    Pipe p;
    if (s.accept(&p, 500) == Error::None) {
      std::printf("accepted\n");
      std::fflush(stdout);
      clients.push_back(std::move(p));
    }
  }
  return 0;
}

int connectOne(const std::string &name, uint32_t waitMs) {
  Error e;
  Pipe p = Pipe::connect(name, waitMs, &e);
  if (!p.valid()) return fail(e);
  std::printf("connected\n");
  std::fflush(stdout);
  std::vector<uint8_t> m;
  e = p.read(&m, 2048, 20000);
  if (e != Error::None) return fail(e);
  std::printf("got %s\n", std::string(m.begin(), m.end()).c_str());
  return 0;
}

int run(std::vector<std::string> args) {
  if (args.size() >= 3 && args[0] == "asuser") {
    struct passwd *pw = getpwnam(args[1].c_str());
    if (!pw || setgroups(0, nullptr) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0) {
      std::printf("setuid failed\n");
      return 2;
    }
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() >= 3 && args[0] == "send") {
    std::vector<size_t> sizes;
    for (size_t i = 3; i < args.size(); ++i) sizes.push_back(std::strtoul(args[i].c_str(), nullptr, 10));
    return sendMessages(args[1], static_cast<uint32_t>(std::strtoul(args[2].c_str(), nullptr, 10)), sizes);
  }
  if (args.size() == 2 && args[0] == "echo") return echo(args[1]);
  if (args.size() >= 3 && args[0] == "hold")
    return hold(args[1], args[2], args.size() > 3 ? std::strtol(args[3].c_str(), nullptr, 10) : -1);
  if (args.size() == 3 && args[0] == "connect")
    return connectOne(args[1], static_cast<uint32_t>(std::strtoul(args[2].c_str(), nullptr, 10)));
  std::printf("usage\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  return run(std::vector<std::string>(argv + 1, argv + argc));
}
