// Live log lines: what the log folder watch (log_tail.h) hands to the bottom
// bar and the bottom bar re-posts to each log viewer window, and how those
// windows make a row of one. Qt-free.
//
// Live lines travel as the payload of a posted MsgLogLine (9801), every line
// of one read of the file in one message: the posted event owns them, so
// lines whose window has gone are freed with the event, never leaked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/panes/logs/log_reader.h"

namespace console::logs {

// MsgLogLine: wParam 0, lParam 0, payload a LiveLogLines.
inline constexpr uint32_t MsgLogLine = 9801;

struct LiveLogLine {
  std::string Text;          // the piece as read, its line feed included when it had one
  int64_t FilePosition = 0;  // byte offset of its start in the file
};
// The lines of one read, oldest first.
using LiveLogLines = std::vector<LiveLogLine>;

// The row of a live line, split without the reader's rules: a final line
// feed (and carriage return) goes; the type is the text up to the first tab,
// the source the text up to the next (shown as " <source>"), the time the
// text up to the next, the message the rest up to the next tab or the end,
// without line feeds. A line without tabs is all message. The level icon
// comes from the exact type word; the state mark only for the source
// " Alarm". The texts are owned by the row.
LogRow SplitLiveLine(const LiveLogLine &line);

// The level of a row (1 Info ... 4 Debug, -1 other) from its image.
inline int32_t RowLevel(const LogRow &row) { return row.Image + 1; }

// The target id a message names by ending in "{<digits>}": -1 when it does
// not end so.
int32_t TrailingTargetId(std::string_view message);

// The bottom bar's and the log viewer's type switches.
struct LogShowFlags {
  bool Alarms = true, Info = true, Warning = true, Error = true, Debug = false;
  // The type mask of a file read: bits of the levels shown, -1 for all four.
  int32_t TypeMask() const;
  // The source mask of a file read: -1 with alarms shown, else Aquirer and
  // Client (5).
  int32_t SourceMask() const { return Alarms ? -1 : 5; }
  // Whether the bottom bar keeps a row of this level and state mark: a
  // marked row needs Alarms or Info; a row of level 1-4 needs its level's
  // switch; other levels pass.
  bool BarKeeps(int32_t level, int32_t stateMark) const;
};

}  // namespace console::logs
