// The running process and starting others.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::process {

// The user name of the process (the Windows user name in the names of the
// system's named objects): the passwd entry of the effective uid, or the uid
// in decimal when there is none. At most 256 characters.
std::string userName();

// What becomes of a started program's error stream.
enum class ChildErrors {
  discarded,  // /dev/null
  // A pipe whose bytes a thread of this process copies to its own stderr
  // while this process runs, so what the child says of its trouble is read
  // where this program's own lines are. Once this process ends the child's
  // writes there fail (EPIPE): a child that outlives its starter must
  // ignore SIGPIPE. No descriptor of this process's own stderr is handed
  // on, so nothing that reads it to its end waits for the child.
  relayed,
};

// Starts `program` with `args` as a detached process: its own session, its
// standard input and output on /dev/null, its error stream as `errors`
// says. Returns the child's pid, or -1 when it could not be started (the
// program missing or not executable). Does not block beyond the fork.
// The child is reaped by this process as soon as it ends (a thread waits
// on its pidfd), so an ended child never stays a zombie under a starter
// that runs on, and a later look at its pid finds it gone at once.
pid_t startDetached(const std::string &program, const std::vector<std::string> &args = {},
                    ChildErrors errors = ChildErrors::discarded);

// Raises the open-file soft limit to the hard limit, so a program with
// many connections, stores and sockets is held back only by what the
// administrator set. The soft limit in force afterwards.
unsigned long raiseOpenFileLimit();

// Starts this program again in its own process (its pid, its arguments as
// the kernel keeps them, its descriptors; by its own file name, so ps, pgrep
// and the service manager know it) with `setting`, a C library tunable
// ("glibc.malloc.tcache_count=0"), added to GLIBC_TUNABLES, which the C
// library reads only as a program starts. The program started again calls
// it too, first thing in main as the first one did, and it returns there:
// it does nothing where GLIBC_TUNABLES names the tunable already (the
// setting added, or the user's own choice). With ThisProgramOnly the program
// started again gets GLIBC_TUNABLES back as it was, so the programs it
// starts get their environment unchanged; with ThisProgramAndItsChildren
// they inherit the setting. Call it before any thread starts. When the new
// start fails the program goes on as it was. A program started with a right
// (a file capability, set-user-ID: the kernel's secure mode) is never
// started again.
enum class TunableFor { ThisProgramOnly, ThisProgramAndItsChildren };
void startAgainWithTunable(const std::string &setting, TunableFor children);

// Where the kernel gives transparent huge pages only to memory that asks for
// them ("[madvise]" in /sys/kernel/mm/transparent_hugepage/enabled), starts
// this program again with the C library's malloc asking for them
// (glibc.malloc.hugetlb=1, this program only). For a program that builds
// hundreds of megabytes of small objects at once: each new 4 KB page is a
// fault, and under a hypervisor that keeps its own page tables a fault costs
// ~13 us; in 2 MB pages there are 512 times fewer. Does nothing where the
// kernel gives huge pages to all memory or to none. Only the first call of a
// process does anything: a program that must do something once, in the
// process that goes on, calls it before.
void useHugePageHeap();

// True while a process with `pid` exists (zombies count as gone when they are
// our own children: they are reaped here).
bool isAlive(pid_t pid);

// This process's id.
pid_t currentId();
// The calling thread's id (the kernel's, as /proc/self/task names it).
pid_t currentThreadId();
// Where thread `tid` of this process waits in the kernel, for a log line
// about a thread that did not end when asked: the kernel function it sleeps
// in and its system call ("do_sys_poll, system call 7"), "running" when it
// runs, "" when the thread is gone or cannot be read.
std::string threadWaitText(pid_t tid);
// Ends process `pid` at once (SIGKILL: a stopped or hung process cannot
// refuse it). False when there is no such process or it may not be ended.
bool killNow(pid_t pid);

}  // namespace platform::process
