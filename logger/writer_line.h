// One line into today's daily log from a program that has no log writer to
// send it to: one that stops on a store it cannot read, one that cannot use
// its runtime folder, one beside which no log writer is installed. The line
// takes the log writer's own path, never a second appender: it is sent to
// the log writer of this user when one runs; where none runs, this program
// writes it as the log writer does (LogStore: the file opened through its
// held folder, the whole line in one write, a part the disk refused taken
// back), holding the log writer's single-instance lock meanwhile, so no log
// writer starts to write the file at the same time.
//
// Threads: any thread; blocks for at most a few seconds (a pipe connect and
// write, or one write to the file).
#pragma once

#include <string>
#include <string_view>

namespace ktlog {

// "KeltraneLoggerMutexString" followed by `userName`: the log writer's
// single-instance lock, held for as long as it runs.
std::string LogWriterLockName(const std::string &userName);

// True when a log writer of this user runs now (its lock is held).
bool LogWriterRuns();

// True when the last line of today's daily log file has the text `text`
// (read through the file's held folder; false when there is no such file).
bool TodaysLogEndsWith(std::string_view text);

// Puts the line of `level`, `source` and `text` into today's file by the
// log writer's path, unless today's file ends with a line of that text
// already (a program started again and again says its reason once). False
// when the line could not be stored or handed on.
bool WriteLineOnceByLogWriterPath(int level, int source, std::string_view text);

}  // namespace ktlog
