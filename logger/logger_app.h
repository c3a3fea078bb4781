// The life of the log writer program KeltraneLogger: one per user, no
// window, no command line.
//
// How it differs from Windows: the single-instance mutex
// "KeltraneLoggerMutexString<user>" is platform::sync's lock file, released by
// the kernel when the program dies; the program waits for its quit flag on an
// event (at most 5 s at a time) and so ends as soon as the flag is set; before
// it ends it stops its pipe server and reader threads.
#pragma once

#include <string>

namespace logger {

// "KeltraneLoggerMutexString" followed by `userName`.
std::string LoggerMutexName(const std::string &userName);

class LogStore;
// Says in `store` how many lines a log writer before this one kept when it
// died (its note beside the pipes), once, and removes its note. Call while
// holding the single-instance mutex.
void SayLinesLostBefore(LogStore &store);

// The user name of the process (at most 256 characters).
std::string LoadLoggerUserName();

// Creates the data folder when missing and writes `HomePath` under
// "SOFTWARE\Keltrane\App" (the program's own folder, ending in '/') when
// the value is missing. Returns 0, or 1 when the key cannot be opened.
int InitHomePath();

// True when the user store can be read. When it cannot (a cut file, a
// garbled header or pages, an empty file), says so in one line on stderr and
// as an error line in today's log file (once: not again while that is the
// file's last line), and returns false; the store is not written.
bool LoggerStoreReadable();

class CLoggerApp {
 public:
  // The whole life of the program: returns when another log writer of this
  // user runs, when the store cannot be read, or after the quit flag was set
  // (a quit message, or the pipe server failing). Always false: the program
  // ends.
  bool InitInstance();
  // The program's exit code: 1 when the store could not be read, else 0.
  int ExitCode() const { return exitCode_; }

 private:
  int exitCode_ = 0;
};

}  // namespace logger
