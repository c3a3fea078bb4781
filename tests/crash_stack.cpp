// Linked into every test program: a case that dies of a fault signal
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) writes the faulting thread's
// stack to stderr before it ends as it would have, so a crash seen once in a
// whole run under ctest leaves more than "SegFault" in the output: the
// functions of the shared libraries by name, the program's own as offsets
// (addr2line -e <program> <offset> on the same build), and the mapped
// objects. The default action follows (a core where the system keeps them).
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

namespace {

void say(const char *text) {
  for (size_t left = strlen(text); left > 0;) {
    const ssize_t n = ::write(2, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

// Only async-signal-safe calls: write, backtrace_symbols_fd (no allocation
// once backtrace was loaded at start), open/read of /proc/self/maps.
void onFault(int signal, siginfo_t *info, void *) {
  char head[160];
  std::snprintf(head, sizeof head, "\n*** %s (signal %d) at address %p in thread %ld; its stack:\n",
                sigdescr_np(signal) != nullptr ? sigdescr_np(signal) : "fault", signal, info->si_addr,
                static_cast<long>(::syscall(SYS_gettid)));
  say(head);
  void *frames[64];
  const int n = backtrace(frames, 64);
  backtrace_symbols_fd(frames, n, 2);
  say("*** mapped objects (for the offsets above):\n");
  const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps >= 0) {
    // The project's executable mappings only (lines with " r-xp ", not of the
    // system's libraries, whose functions the stack names), a line at a time.
    char line[512];
    size_t used = 0;
    char c;
    while (::read(maps, &c, 1) == 1) {
      if (used < sizeof line) line[used++] = c;
      if (c != '\n') continue;
      if (memmem(line, used, " r-xp ", 6) != nullptr && memmem(line, used, " /usr/lib/", 10) == nullptr &&
          memmem(line, used, " /lib/", 6) == nullptr)
        (void)::write(2, line, used);
      used = 0;
    }
    ::close(maps);
  }
  // The default action of the same signal, as without this handler.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(signal, &dfl, nullptr);
  raise(signal);
}

const bool kCrashStackInPlace = [] {
  // backtrace loads its unwinder on first use: load it now, not in the handler.
  void *warm[2];
  (void)backtrace(warm, 2);
  static char altStack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = altStack;
  ss.ss_size = sizeof altStack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_sigaction = onFault;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(s, &sa, nullptr);
  return true;
}();

}  // namespace
