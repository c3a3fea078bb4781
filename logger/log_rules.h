// The rules by which the log readers judge a daily log line (the console's
// log viewer and bottom bar, the service's web log reader): the cut of an
// over-long line, its four fields, the level, source and target filters,
// and the state mark of an alarm status-change line. Qt-free and without
// state; any thread.
//
// A line is judged whole, its line end included: one longer than 1023 bytes
// is cut to its first 1022 bytes (never inside a UTF-8 character), then its
// trailing carriage returns and line feeds go. Its fields are split on tabs;
// empty fields are skipped, so a run of tabs counts as one separator, and a
// line must hold exactly four.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ktlog {

// Longest line (line end included) judged as it stands, and the length a
// longer one is cut to.
inline constexpr size_t kLogLineMax = 1023, kLogLineCut = 1022;

// The first `limit` bytes of `text`, fewer when that would split a UTF-8
// character (the cut goes back to the character's first byte).
std::string_view CutUtf8(std::string_view text, size_t limit);

// A whole line cut as above and without its trailing CR / LF.
std::string_view CutLogLine(std::string_view line);

// The non-empty tab-separated fields of `line` (at most 5 are stored: a
// count of 5 means "more than four").
int SplitLogFields(std::string_view line, std::string_view (&fields)[5]);

// Level words: "Info" 1, "Warning" 2, "Error" 3, "Debug" 4 compared exactly;
// -1 for any other word.
int LogLevelOf(std::string_view word);

// The mask tests (bit 0 Info, 1 Warning, 2 Error, 3 Debug; bit 0 Aquirer,
// 1 Alarm, 2 Client; -1 all). The words match ignoring case; other words
// always pass.
bool LogLevelPasses(std::string_view word, int32_t mask);
bool LogSourcePasses(std::string_view word, int32_t mask);

// What the target filter needs of a target: its workspace and host. False
// when there is no target of that id.
using LogTargetLookup = std::function<bool(int32_t targetId, int32_t &workspace, std::string &host)>;

struct LogTargetFilter {
  int32_t Workspace = -1;          // -1 none
  int32_t Target = -1;             // -1 none
  std::vector<std::string> Hosts;  // any one matches (ignoring case); empty none
  LogTargetLookup Lookup;
  bool Active() const { return Workspace != -1 || Target != -1 || !Hosts.empty(); }
};

// The non-empty parts of a host list separated by '\'.
std::vector<std::string> SplitHostList(std::string_view list);

// True when the filter is not active, or when the text names a target (the
// decimal id after its first '{') that the lookup knows and that matches
// every filter given.
bool LogTargetPasses(std::string_view text, const LogTargetFilter &filter);

// State marks of a row: 0 none, 8 OK, 16 Critical, 32 Warning, 64 Unknown.
inline constexpr int32_t kMarkNone = 0, kMarkOk = 8, kMarkCritical = 16, kMarkWarning = 32, kMarkUnknown = 64;
// The mark of a line of source `source` (exactly "Alarm", else none) with
// message `text`: the new state of "status changed to '<state>'" or of the
// core's own "status changed from '<old>' to '<state>'".
int32_t LogStateMark(std::string_view source, std::string_view text);

}  // namespace ktlog
