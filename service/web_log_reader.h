// The web pipe's log reader: lists the daily log files and pages through one
// of them, forwards or backwards from a byte position, 250 lines at most,
// filtered by level, source, workspace, target and host.
//
// The files are the log writer's (logger/daily_log.h): one line per record,
// "level\tsource\ttime date\ttext\n". The reader takes a file's length once,
// when the page starts; the writer may append meanwhile, and what it writes
// later belongs to later pages. Positions handed back are always line starts,
// so a client pages on by sending a page's first position (backward) or end
// position (forward) and gets no line twice and none lost. A last line still
// without its line end (the writer is mid-line) is left for a later page.
//
// A page that has taken more than a second stops at the next half-hour
// boundary of log time (backward: the start of the half hour of the first line
// read after that second; forward: its end), and tells the client the
// boundary as its time of day.
//
// The rules by which a line is judged are the daily log's own
// (logger/log_rules.h), shared with the console's log panes.
//
// Threads: any; the reader keeps no state and takes no lock. The target
// look-up of the text filter is the caller's (the service answers it from its
// model under the model's lock).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "logger/log_rules.h"
#include "service/web_protocol.h"

namespace ktservice {

// Most lines of one page.
inline constexpr int32_t kLogPageLines = 250;

// What the text filter needs of a target: its workspace and host. False when
// the model holds no target of that id.
using LogTargetLookup = ktlog::LogTargetLookup;

struct LogPageRequest {
  std::string Path;  // the file to read
  int32_t LevelMask = 0;
  int32_t SourceMask = 0;
  int32_t WorkspaceFilter = -1;  // -1 none
  int32_t TargetFilter = -1;     // -1 none
  std::string HostFilter;        // names separated by '\', "" none
  bool Backward = false;
  int64_t StartPosition = -1;  // -1: the end (backward) or the start (forward)
  LogTargetLookup Lookup;      // may be empty when no text filter is given
  // The millisecond tick of the half-hour rule (platform::clock::tickCount
  // when empty).
  std::function<uint32_t()> Tick;
};

// Reads one page: appends its lines as texts to `reply` (after a header the
// caller has reserved) and returns the header. A file that cannot be opened,
// or a level or source mask of 0, gives an empty page: no lines, positions
// -1, both flags 1, time 0.
WebLogPageHeader ReadLogPage(const LogPageRequest &request, WebReply &reply);

// Seconds after midnight of a time text "h:mm:ss AM" / "h:mm:ss PM" (or
// 24-hour "h:mm:ss"), with anything after it ignored; 0 when the text does
// not start with a time.
int32_t LogTimeOfDay(std::string_view text);

// The Logs folder and today's daily log file.
std::string LogFolder();
std::string TodayLogFilePath();

// The path of a log file a client named: a bare file name ending in ".txt"
// (any case) of a regular file in the Logs folder, as GetLogFiles lists them;
// "" for any other name. An empty name is today's file.
std::string LogFilePathFor(std::string_view name);

// GetLogFiles: count, today's 1-based position (-1 when today's file is not
// there), then every ".txt" file of the Logs folder: the daily log files
// ("logMM-DD-YYYY.txt") oldest first by the date in their names, then the
// other names in text order.
void WriteLogFileList(WebReply &reply);

}  // namespace ktservice
