// The live tail of today's daily log file: a watch thread waits for changes
// in the Logs folder (inotify; a stop eventfd beside it) and after each one
// hands every line added to today's file since the last read to a poster,
// each a LiveLogLine with the offset of its start, all the lines of one read
// in one call (oldest first). Qt-free.
//
// How it reads:
// - It starts at the end of today's file: lines already there are not
//   handed on. A file that appears later (the writer's first line of the
//   day, a new day, a file deleted and made again) is read from its start.
// - Before it moves to another file it reads what the old one still holds,
//   so the last lines of a day and of a replaced file arrive too; nothing
//   written between two reads is lost. A file cut shorter is read again from
//   its start.
// - A line arrives in pieces of at most 1022 bytes (never cut inside a UTF-8
//   character), the last with the line feed. A line the writer has not
//   finished yet waits for its line feed, so each piece is whole.
// - It watches the folder for writes, creations, renames, deletions and
//   attribute changes, never for reads (its own reads would wake it).
//
// Threads: the poster runs on the watch thread. Start and Stop on one thread
// (the console's user-interface thread); Stop waits for the thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>

#include "console/panes/logs/live_log.h"

namespace console::logs {

class LogTail {
 public:
  using Poster = std::function<void(LiveLogLines &&lines)>;
  // `todayPath` names today's file (default: the daily log file of the
  // platform clock's date).
  explicit LogTail(Poster poster, std::function<std::string()> todayPath = {});
  ~LogTail();
  LogTail(const LogTail &) = delete;
  LogTail &operator=(const LogTail &) = delete;

  // Opens today's file at its end and starts the watch thread (the Logs
  // folder is made when missing). False when it runs already or the folder
  // cannot be watched.
  bool Start();
  // Stops the thread and waits for it; nothing when it does not run.
  void Stop();
  bool Running() const { return thread_.joinable(); }

  // One read: what the thread does after each change (tests call it while
  // the thread does not run).
  void ReadNewLines();
  // Opens today's file at its end (1 when it is not there).
  int OpenTodayLogAtEnd();

 private:
  void run(int notify, int stop);
  // Reads what is new into read_ (moving to today's file when it changed).
  void readFiles();
  bool openFile(const std::string &path, bool atEnd);
  void closeFile();
  // Hands on the lines [pos_, end of file) of the open file.
  void readOpenFile();
  void post(std::string &&piece, int64_t at);

  Poster poster_;
  std::function<std::string()> todayPath_;
  std::thread thread_;
  int stopFd_ = -1;
  int fd_ = -1;
  std::string path_;
  ino_t inode_ = 0;
  dev_t device_ = 0;
  int64_t pos_ = 0;      // where the next read starts
  std::string pending_;  // an unfinished line (from pos_ on)
  LiveLogLines read_;    // the lines of the read under way
};

// The console's one tail (LogHelper): started once when the view is first
// shown, stopped when it is destroyed. A second start while it runs does
// nothing.
void StartLogWatchThread(LogTail::Poster poster);
void StopLogWatchThread();

}  // namespace console::logs
