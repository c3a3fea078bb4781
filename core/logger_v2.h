// The logging client: every process that loads the core library sends its
// log lines to the per-user log writer (KeltraneLogger) over the pipe
// "KeltraneLogger%s" (%s the user name).
//
// LoggerMessage, one pipe message:
//   byte 0   kind: 1 log line, 2 re-read the log settings, 3 quit
//   byte 1.. kind 1: the line (at most 1022 characters) and one zero byte;
//            kinds 2 and 3: one zero byte
// A line is "%s\t%s\t%s\t%s\n": level word, source word, "time date"
// (platform::clock::timeText, a blank, platform::clock::shortDate) and the
// text with carriage returns, line feeds and tabs made blanks.
//
// How it differs from Windows: the pipe is platform::pipe (a Unix-domain
// socket in the user's private runtime folder, peer uid checked), so there is
// no overlapped write and no message-mode switch; the log writer is the
// program "KeltraneLogger" (no .exe) of the home folder, started detached.
//
// Threads: Log and ClientLog may be called from any thread after Init; the
// logger lock serialises the pipe within a process. Nothing a logging call
// does is reported to its caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Log levels and sources.
enum LogLevel { LogInfo = 1, LogWarning = 2, LogError = 3, LogDebug = 4 };
enum LogSource { LogSourceAquirer = 1, LogSourceAlarm = 2, LogSourceClient = 3 };

// Message kinds of LoggerMessage.
enum LoggerMessageKind : uint8_t { LoggerLine = 1, LoggerSettingsChanged = 2, LoggerQuit = 3 };

// Longest message the log writer reads.
inline constexpr int kLoggerMaxMessage = 1376;

// "Info", "Warning", "Error", "Debug"; anything else "Unknown".
const char *LoggerLevelWord(int level);
// "Aquirer", "Alarm", "Client"; anything else "Unknown".
const char *LoggerSourceWord(int source);

// What LoggerV2::Check found of the log writer.
struct LoggerCheck {
  bool connected = false;  // a connection to a log writer is open
  // Connected, but the log writer has read none of our bytes for a few
  // seconds (stopped, hung): lines wait in the program.
  bool stalled = false;
  int64_t since = 0;  // stalled: wall-clock seconds since it read nothing
  // A connection to a log writer broke since the last Check: it ended (it
  // may already run again, started by this or another program).
  bool ended = false;
  int32_t pid = 0;  // the log writer connected to (0 when none)
  // The log writer runs but cannot write its file (a full disk, a folder
  // made read-only): it keeps the lines. Since when, and the system's error.
  bool cannotWrite = false;
  int64_t cannotWriteSince = 0;
  int writeError = 0;
};

class LoggerV2 {
 public:
  // Reads the log settings into DebugLogging and connects (a failed connect
  // is not reported). Returns 0.
  int Init();
  // Formats and sends one line. A Debug line is dropped at once unless
  // DebugLogging is set. Waits at most 200 ms for room in the pipe (none
  // while the log writer took nothing since such a wait ran out: the line
  // is kept then), and after a broken pipe up to 500 ms for the first
  // reconnect of the system.
  // A line of a thread that serves a peer goes through the peer gate
  // (platform/peer_lines.h).
  void Log(int level, int source, const char *format, ...) __attribute__((format(printf, 4, 5)));
  // Re-reads the log settings and sends kind 2. Result of WriteMessage.
  int SettingsChanged();
  // Sends kind 3 (the log writer quits). Result of WriteMessage.
  int Close();
  // Writes one message. 0 written (or written again after a reconnect),
  // 1 failed (no connection could be made, or another pipe error). A log
  // line (kind 1) that fails is kept, up to 2000 of them (older ones beyond
  // are dropped and counted), and goes out before the next message once the
  // log writer can be reached: a log writer that died or is still starting
  // loses no line. Lines written that a dying log writer left unread in its
  // pipe are kept again, ahead of the lines kept since; a line it read but
  // had not yet stored when it died is lost, and lines written in a burst
  // just before it died may be stored twice (those it read before it died
  // cannot be told from those it dropped until the pipe reads empty).
  // Other kinds are never kept (a quit must not reach the next log writer).
  int WriteMessage(const void *message, int length);
  // WriteMessage for several messages in their order, in one hold of the
  // connection's lock and, while the log writer takes them, one gather
  // write; a message that fails goes the way WriteMessage takes it, and so
  // do the ones after it. 0 when all were written.
  int WriteMessages(std::span<const std::string> messages);
  // Keeps the connection alive without a line to send: when the log writer
  // has gone (its end of the pipe closed) or lines are kept, starts it as a
  // broken pipe does (at most once in 10 s for the system), connects and
  // sends the kept lines. When nothing went out since the last Check, sends
  // an empty message (the log writer passes over it) to see it read on.
  // 0 when connected with nothing kept and the log writer reading, 1
  // otherwise; `keptLines` (when given) receives how many lines still wait,
  // `state` what was found. Blocks no longer than one connect attempt and
  // the bounded wait of the kept lines' writes.
  int Check(size_t *keptLines = nullptr, LoggerCheck *state = nullptr);
  // Connects to the log writer's pipe without waiting. 0 connected, 1 not.
  int Connect();
  // Starts the log writer when its mutex "KeltraneLoggerMutexString%s" is
  // absent, at most once in 10 s for the whole system (LoggerStartTime).
  // Always 0.
  int StartLoggerProcess();
};

// Reads LogSettingsDebugEnabled, LogSettingsDeleteOld and
// LogSettingsDeleteOlderThan (default 30) of "SOFTWARE\Keltrane\App". 0 when
// the key opened, 1 when not (the outputs are then unchanged).
// Lines gathered to go to the log writer together (a round's status
// changes, logged by a thousand aquirer threads at once): write() sends them
// in their order with one hold of the connection's lock, as Log would one by
// one, instead of one hold (and queue) per line.
class LogBatch {
 public:
  // Formats a line as LoggerV2::Log does; a Debug line is dropped at once
  // unless DebugLogging is set.
  void add(int level, int source, const char *format, ...) __attribute__((format(printf, 4, 5)));
  // Sends the lines gathered so far (CTargets::m_Log.WriteMessages) and
  // forgets them.
  void write();
  bool empty() const { return messages_.empty(); }

 private:
  std::vector<std::string> messages_;
};

int ReadLoggerSettings(bool &debugEnabled, bool &deleteOld, int &deleteOlderThan);

// Forgets a start of the log writer (LoggerStartTime) that another process
// made, so that it no longer holds back a start by this one; a start this
// process made stays. For the first app of a run: the limit is for the apps
// of one run, and the apps of the last run have all ended.
void LoggerForgetEarlierStart();

// Drops this process's connection to the log writer (tests switch roots).
void LoggerResetForTesting();
