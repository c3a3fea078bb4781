// The log writer's daily files.
//
// Every process of the user sends its log lines to the log writer
// (KeltraneLogger) as `LoggerMessage` records: a kind byte (1 log line,
// 2 re-read the log settings, 3 quit) and a zero-ended text. LogStore appends
// each line to the day's file "<dataFolder>/Logs/log<MM-DD-YYYY>.txt", deletes
// old daily files by the log settings and holds the program's quit flag.
//
// How it differs from Windows:
// - The date in the file name is platform::clock::shortDate (MM/DD/YYYY, the
//   same in every process, whatever the locale) with slashes made hyphens.
// - The file keeps the Windows text-mode bytes: each line feed of a line is
//   stored as a carriage return and a line feed, so the console's and the
//   service's log readers read the same bytes on both systems.
// - Log files are created with mode 0600 in folders made 0700. The log's
//   folder is opened by the folder walk of platform/held_folder.h (each
//   folder on the way the user's or root's and written by nobody else unless
//   sticky, "Keltrane" and "Logs" real folders of the user's own), and the
//   file from the held folder without following a link; a refused folder is
//   said on stderr with its reason, and the lines are kept as for any write
//   failure.
// - A day changes when the year, month or day changes (not the day of the
//   month alone), and the purge compares real dates read from the file
//   names. A file whose name is not exactly "log<MM-DD-YYYY>.txt" with a
//   valid date is never deleted, and neither is today's file.
//
// Time is the process's platform::clock (wallTime), so a test steps the date
// with a TestClock.
//
// The day's file stays open for appending; each batch of lines (what one
// client's reader found waiting, or one Dispatch) goes out in one write, so
// other programs read every line as soon as the batch is received, and
// nothing waits in memory past the batch. Before each batch the path is
// looked up once: a file deleted or renamed from outside is closed and the
// batch goes into a new file at the path. A failed write closes the file and
// is tried once more on a freshly opened one; the next batch opens it again.
//
// Threads: Dispatch and Write may be called from any number of threads at
// once; the log store lock serialises the day check, the day change with its
// purge and each batch's write, so lines never interleave.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "logger/writer_outage.h"

namespace logger {

// Message kinds of `LoggerMessage`.
inline constexpr uint8_t kLogLine = 1;
inline constexpr uint8_t kReadSettings = 2;
inline constexpr uint8_t kQuit = 3;
// Longest message the log writer reads; a longer one ends its connection.
inline constexpr size_t kMaxLoggerMessage = 1376;

// The per-user registry key of the log settings.
inline constexpr const char *kAppKey = "SOFTWARE\\Keltrane\\App";

// A local calendar date; day 0 means "not set".
struct LogDate {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  friend bool operator==(const LogDate &, const LogDate &) = default;
  friend auto operator<=>(const LogDate &, const LogDate &) = default;
};

// The local date of `wallSeconds` (seconds since 1970, UTC).
LogDate localDate(int64_t wallSeconds);

// "<dataFolder>/Logs/log<MM-DD-YYYY>.txt" for the local date of `wallSeconds`:
// the short date with every backslash and slash made a hyphen.
std::string GetDailyLogFilePath(int64_t wallSeconds);

// Reads the date of a daily log file's name "logMM-DD-YYYY.txt" (the name
// only, no folder). False for any other name: other letters, digits in the
// wrong places, a month outside 1-12 or a day outside the month.
bool ParseLogFileName(std::string_view fileName, LogDate *date);

// Creates the folders of `path` (everything before its last '/'), mode 0700.
// The last part, the file name, is not created. True when they exist after.
bool CreatePathFolders(const std::string &path);

// The three log settings under "SOFTWARE\Keltrane\App" of the user hive.
struct LogSettings {
  bool debugEnabled = false;       // LogSettingsDebugEnabled: kept, not used here
  bool deleteOld = false;          // LogSettingsDeleteOld
  int32_t deleteOlderThan = 30;    // LogSettingsDeleteOlderThan, days
};

// Reads the log settings into `settings`: a flag is true when its 4-byte read
// succeeds with a non-zero value; the age limit is read over the value it
// had, and is 30 when the read fails. Returns 0, or 1 when the key cannot be
// opened (then `settings` is left as it was).
int ReadLoggerSettings(LogSettings &settings);

class LogStore {
 public:
  LogStore() = default;
  ~LogStore();  // closes the day's file
  LogStore(const LogStore &) = delete;
  LogStore &operator=(const LogStore &) = delete;

  // Reads the settings, makes today's file the current one (the file itself
  // is not created) and purges old files by the settings. Call once, before
  // the first Dispatch.
  void Init();

  // Re-reads the log settings (kind 2). Lock-free: a purge running at the
  // same time may use the old values. Returns ReadLoggerSettings' result.
  int ReadSettings();

  // Handles one message of `length` bytes: kind 1 appends its text (from the
  // second byte up to the first zero byte or the end) to today's file, kind 2
  // re-reads the settings, kind 3 sets the quit flag; other kinds and empty
  // messages are ignored. A line whose file cannot be opened is dropped.
  // Blocks while another thread writes its line.
  void Dispatch(const void *message, size_t length);

  // When `message` is a log line (kind 1), appends its text as the file
  // stores it (up to the first zero byte, each LF as CR LF) to `batch` and
  // returns true; false for any other message, which goes to Dispatch.
  static bool CollectLine(std::string &batch, const void *message, size_t length);

  // Appends `bytes` (whole stored lines) to today's file in one write,
  // changing the day first when the date moved. Empty bytes still make the
  // day's file. Lines that cannot be written (a full disk, a folder made
  // read-only) are kept, the oldest dropped beyond kHeldMaxBytes and
  // counted; the first such failure is said once on stderr. The kept lines
  // go to the file first when it can be written again (at the next batch or
  // FlushHeld), followed by a line that says how many were kept since when,
  // and how many were lost.
  void Write(std::string_view bytes);
  // One line of the log writer's own, formatted as every line is.
  void WriteLine(int level, int source, const std::string &text);

  static constexpr size_t kHeldMaxBytes = 4u << 20;
  // Tries to write the kept lines (the log writer's loop calls it every
  // few seconds). True when none is left.
  bool FlushHeld();
  // The kept lines' bytes, and the lines dropped over the bound since the
  // last time the file could be written.
  size_t heldBytes() const;
  uint64_t droppedLines() const;
  // While lines are kept: since when, why, how many, the file; nullopt
  // while the file is written.
  std::optional<ktlog::WriterOutage> outage() const;
  // From now on the outage is noted beside the pipes (PublishWriterOutage)
  // each time what is kept changes, within the write that changed it: a
  // log writer killed at any moment leaves the count of what it kept. The
  // log writer program turns it on; a program writing one line as the log
  // writer does not.
  void publishOutages();

  // Deletes the daily files dated on or before today less `days` (0 or less
  // counts as 1) when deleting old files is on. Today's file and files of
  // other names stay. Errors of single deletions are ignored.
  void Purge(int32_t days);

  // True when the daily file `fileName` is dated on or before the cut-off
  // day, month (1-12) and four-digit year. False for a name that is not a
  // daily file's (see ParseLogFileName).
  static bool IsFileOlder(int day, int month, int year, std::string_view fileName);

  // Opens `path` for appending (a path not beginning with '/' is relative to
  // the program's folder), creating the file and, after a first failure, its
  // folders. Returns 0 with the descriptor in `*fd`, or 1.
  // Opens the file through its held folder (platform/held_folder.h); 1 when
  // it cannot, `why` (when given) saying why a folder or the file was
  // refused ("" for another failure).
  static int OpenFile(const std::string &path, bool append, int *fd, std::string *why = nullptr);

  // The quit flag: set by a kind-3 message or by requestQuit() (a failure of
  // the pipe server). waitForQuit blocks up to `timeoutMs` (real time) and
  // returns the flag.
  void requestQuit();
  bool quitRequested() const { return quit_.load(); }
  bool waitForQuit(int timeoutMs);

  LogSettings settings() const;
  std::string currentPath() const;
  LogDate currentDate() const;

 private:
  // Switches to the daily file of `today`, creating it, and purges. Leaves
  // the current date unset when the file cannot be created, so the next line
  // tries again. Caller holds lock_.
  void NewDay(int64_t now, const LogDate &today);
  void storeSettings(const LogSettings &s);
  // Opens currentPath_ for appending and remembers which file it is. False
  // when it cannot be opened. Caller holds lock_.
  bool openCurrent();
  // Closes the day's file. Caller holds lock_.
  void closeCurrent();
  // True when the open file is still the one at currentPath_. Caller holds lock_.
  bool stillAtPath() const;
  // Writes as much of `bytes` as the day's file takes (opening it, once
  // more afresh after a failure); the count written. Caller holds lock_.
  size_t writeSome(std::string_view bytes);
  // Writes `bytes` to the open file whole lines at a time: the count of
  // whole lines' bytes written (a line cut by a failure is taken off the
  // file again). Caller holds lock_.
  size_t writeLines(std::string_view bytes);
  // Keeps `bytes` after a failure, within the bound. Caller holds lock_.
  void hold(std::string_view bytes, int err);
  // Writes the kept lines and the line that tells of them. Caller holds lock_.
  bool flushHeldLocked();
  std::optional<ktlog::WriterOutage> outageLocked() const;
  // Notes the outage when publishing and it changed. Caller holds lock_.
  void noteOutageLocked();

  mutable std::mutex lock_;
  std::string currentPath_;
  std::string refusal_;  // why the last open of currentPath_ was refused ("" when not)
  LogDate currentDate_;
  int fd_ = -1;  // currentPath_ open for appending, or -1
  uint64_t dev_ = 0, ino_ = 0;
  // Lines kept while the file cannot be written: their bytes, the lines
  // dropped over the bound, since when, and why (errno of the first failure).
  std::string held_;
  uint64_t dropped_ = 0;
  uint64_t heldLines_ = 0;
  int64_t heldSince_ = 0;
  int heldErrno_ = 0;
  bool publish_ = false;
  std::optional<ktlog::WriterOutage> published_;

  std::atomic<bool> debugEnabled_{false};
  std::atomic<bool> deleteOld_{false};
  std::atomic<int32_t> deleteOlderThan_{30};

  std::atomic<bool> quit_{false};
  std::mutex quitLock_;
  std::condition_variable quitCv_;
};

}  // namespace logger
