// A temporary KELTRANE_ROOT for one test, and the children it starts.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kttest {

// Creates a fresh root under /tmp (short, for socket paths), sets
// KELTRANE_ROOT to it for this process and its children, and removes it
// again on destruction, restoring the KELTRANE_ROOT the process had.
class TestRoot {
 public:
  TestRoot();
  ~TestRoot();
  TestRoot(const TestRoot &) = delete;
  TestRoot &operator=(const TestRoot &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;  // KELTRANE_ROOT before this root, restored after
};

// The first of `count` ports in a row that are free on every address for TCP
// (and UDP with `udp`), picked outside the kernel's ephemeral range so that no
// other process's socket is given one of them before the program under test
// binds it; 0 when none was found.
uint16_t FreePorts(int count, bool udp);
// FreePorts(2, false): the passive listeners take a port and the next one.
uint16_t FreePortPair();

// A TCP socket listening on 127.0.0.1 at a free port, which `port` receives;
// -1 on failure.
int ListenLoopback(uint16_t &port, int backlog = 8);
// A TCP socket connected to 127.0.0.1:`port`; -1 when that fails.
int ConnectLoopback(uint16_t port);

// Path of a program built into the project's bin folder.
std::string binPath(const std::string &name);

// Starts a program of the bin folder with arguments; stdout is kept in a
// pipe that output() reads. Every wait is bounded.
class Child {
 public:
  Child(const std::string &program, const std::vector<std::string> &args);
  ~Child();  // kills the child if it still runs
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;
  pid_t pid() const { return pid_; }
  // Waits up to `ms` for the child to end; its exit code, or -1 on time-out
  // or when it was killed by a signal.
  int wait(int ms = 20000);
  // Reads stdout until a line equal to `line` arrives (true) or `ms` pass.
  bool waitForLine(const std::string &line, int ms = 20000);
  // The next line of stdout (without its line feed), or "" after `ms`.
  std::string nextLine(int ms = 20000);
  void kill(int sig);
  // Writes `line` and a line feed to the child's stdin; false when the child
  // no longer reads it.
  bool writeLine(const std::string &line);
  // Closes the child's stdin (it reads end of file).
  void closeInput();
  std::string output() const { return out_; }

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  int inFd_ = -1;
  bool reaped_ = false;
  std::string out_;
  std::string pending_;
};

}  // namespace kttest
