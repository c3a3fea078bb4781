// The daily log file's name and line format, shared by everything that writes
// or reads it: the core library's logging client formats the lines, the log
// writer (KeltraneLogger) names and appends to the files, and the service's
// web log reader lists and parses them. Depends on the platform layer only,
// so the log writer does not link the core library.
//
// A line: level word, source word, "time date", text, separated by tabs and
// ended by a line feed. Tabs, carriage returns and line feeds in the text are
// made blanks. Texts about a target name it as "TargetID {%i}", so the first
// '{' of a text starts the target's id.
//
// A file: "log" + the short date (MM/DD/YYYY) with '\' and '/' made '-' +
// ".txt", in the Logs folder of the per-user data folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ktlog {

// Level and source codes of a line (the core library's LogLevel and
// LogSource have the same values).
inline constexpr int kLevelInfo = 1, kLevelWarning = 2, kLevelError = 3, kLevelDebug = 4;
inline constexpr int kSourceAquirer = 1, kSourceAlarm = 2, kSourceClient = 3;

// "Info", "Warning", "Error", "Debug"; anything else "Unknown".
const char *LogLevelWord(int level);
// "Aquirer", "Alarm", "Client"; anything else "Unknown".
const char *LogSourceWord(int source);

// "log<MM-DD-YYYY>.txt" for the local date of `wallSeconds`.
std::string DailyLogFileName(int64_t wallSeconds);
// "<dataFolder>/Logs".
std::string DailyLogFolder();
// DailyLogFolder() + "/" + DailyLogFileName(wallSeconds).
std::string DailyLogFilePath(int64_t wallSeconds);

// One line, its line feed included: "<level>\t<source>\t<time> <date>\t<text>\n"
// with `wallSeconds`' local time and short date.
std::string FormatDailyLogLine(int level, int source, int64_t wallSeconds, std::string_view text);

// The four fields of a line (views into it; the line's ending, "\n" or
// "\r\n", is not part of the text).
struct DailyLogFields {
  std::string_view Level, Source, When, Text;
};
// False when the line has fewer than three tabs.
bool ParseDailyLogLine(std::string_view line, DailyLogFields &fields);
// The target id of a text that names one ("... TargetID {12} ..."): the
// number after its first '{'; -1 when there is no '{' or no digits follow it.
int32_t DailyLogTargetId(std::string_view text);

}  // namespace ktlog
