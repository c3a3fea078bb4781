// A script or action run: a child process whose output the agent collects.
//
// The child is "/bin/sh -c '<interpreter> "$1"; s=$?; rm -f -- "$2"; exit $s'" with the
// script file and its marker file as the positional arguments, started in a
// working folder of the caller's choice (the agent's own folder): the
// interpreter command line comes from the command map (the operator's own
// setting), the two paths never pass through the shell's parser, and the
// marker is removed when the script ends, which is how the agent notices the
// end (on Windows the agent runs "cmd.exe /C ... & del <marker>"); the
// shell then ends with the interpreter's exit status.
//
// How it differs from Windows: the child leads its own process group (its id
// is the child's pid); breaking a run off sends SIGKILL to the whole group
// (on Windows it sends CTRL-BREAK). Standard output and standard error both go
// to one pipe; standard input is /dev/null. The pipe is read while the child
// runs, so a script that writes more than the pipe holds never blocks: the
// first 4096 bytes are kept and the rest is read and dropped.
//
// Threads: a ScriptChild belongs to the agent's main-loop thread.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace remote {

inline constexpr size_t kScriptOutputLimit = 4096;

struct ScriptChild {
  pid_t pid = 0;    // 0 = none; also the process group id
  int readFd = -1;  // read end of the output pipe
  std::string output;  // the first kScriptOutputLimit bytes read so far
};

// Starts the run in `workFolder` (scriptPath and markerPath may be relative
// to it). False (and `child` unchanged) when the pipe or the process could
// not be created.
bool CreateScriptChild(const std::string &interpreter, const std::string &workFolder, const std::string &scriptPath,
                       const std::string &markerPath, ScriptChild &child);
// The same, started in the open folder `workFolder` (fchdir to the
// descriptor, so the run's working folder is the folder checked, whatever
// its path names now). False when `workFolder` is -1.
bool CreateScriptChild(const std::string &interpreter, int workFolder, const std::string &scriptPath,
                       const std::string &markerPath, ScriptChild &child);

// Reads what the pipe holds without blocking.
void DrainScriptOutput(ScriptChild &child);

// Reads what is left, closes the pipe and returns the kept output (empty
// when the child has no pipe). The process is left to ReapScriptChildren().
std::string ReadScriptOutput(ScriptChild &child);

// Waits up to `ms` for the child's end and reaps it: the interpreter's exit
// status (0-255), or -1 when it did not end in time, was ended by a signal
// or is not there. A reaped child needs no ReapScriptChildren().
int WaitScriptExit(ScriptChild &child, int ms);

// Sends SIGKILL to the child's process group. False when the signal could not
// be sent (the group is gone already).
bool KillScriptChild(const ScriptChild &child);

// Forgets the child: its pipe is closed and its process will be reaped.
void ReleaseScriptChild(ScriptChild &child);

// Reaps every released child that has ended. Call once per pass.
void ReapScriptChildren();

// Waits up to `ms` for output on any of `children` or for `stopFd` (may be
// -1), reading what arrives. Returns early only when `stopFd` is readable.
void WaitDrainingOutput(const std::vector<ScriptChild *> &children, int stopFd, int ms);

}  // namespace remote
