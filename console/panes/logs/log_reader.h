// The daily log file reader of the console's log panes (the log viewer
// window and the bottom bar's log list). Qt-free: it hands each accepted
// line as a LogRow to a LogRowList, which the log list control implements.
//
// It reads a file in 4096-byte chunks, backwards from a position (newest
// lines first) or forwards from one (oldest first), joins the lines the
// chunks cut, judges each whole line by the daily log's rules
// (logger/log_rules.h) and stops after a line limit, reporting where it
// stopped so the caller can page on. Either way the newest line read ends
// up as the list's top row: backward appends at the bottom, forward inserts
// at the top.
//
// Positions: a backward read's first position is the start of the oldest
// line it handled and its last position where it started; a forward read's
// first position is where it started and its last position the line feed
// that ended the last line it took (the file's end when the file ended the
// read). A forward read leaves a last line still without its line feed (the
// writer is mid-line) to a later read: it then ends at that line's start.
// Paging backward from a first position or forward from a last position
// therefore shows every line once. The file's length is taken once, when a
// read starts. A file that cannot be read gives no rows and no message.
//
// Any thread; the reader keeps no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logger/log_rules.h"

namespace console::logs {

// The item data of a log row: the state mark (ktlog::kMark...) and the byte
// offset of the line's start (live lines only; -1 for rows read from a file).
struct LogRowData {
  int32_t StateMark = 0;
  int64_t FilePosition = -1;
};

// One row of a log list: the icon (level - 1; -2 none) and the four texts.
// A LogRowView's texts point into the reader's buffers and last only for
// the call that hands it over.
struct LogRowView {
  int32_t Image = -2;
  std::string_view Type, Time, Source, Message;
  LogRowData Data;
};
struct LogRow {
  int32_t Image = -2;
  std::string Type, Time, Source, Message;
  LogRowData Data;
  LogRow() = default;
  explicit LogRow(const LogRowView &v)
      : Image(v.Image), Type(v.Type), Time(v.Time), Source(v.Source), Message(v.Message), Data(v.Data) {}
};

// What receives the rows.
class LogRowList {
 public:
  virtual ~LogRowList() = default;
  virtual void AppendRow(const LogRowView &row) = 0;       // at the bottom
  virtual void InsertRowAtTop(const LogRowView &row) = 0;  // at index 0
};

// A list in memory (tests).
class LogRowVector : public LogRowList {
 public:
  std::vector<LogRow> Rows;
  void AppendRow(const LogRowView &row) override { Rows.emplace_back(row); }
  void InsertRowAtTop(const LogRowView &row) override { Rows.emplace(Rows.begin(), row); }
};

// Mask bits of the type mask (bit 0 Info ... bit 3 Debug) and the source
// mask (bit 0 Aquirer, 1 Alarm, 2 Client); -1 all, 0 nothing.
struct LogReadRequest {
  int32_t LineLimit = 1000;
  std::string FilePath;
  int64_t StartPosition = -1;  // -1: the end (backward) or the start (forward)
  int64_t FirstPosition = -1;  // out
  int64_t LastPosition = -1;   // out
  bool AtStart = true;         // out: the first position is 0
  bool AtEnd = true;           // out: the read reached the file's end
  int32_t TypeMask = -1;
  int32_t SourceMask = -1;
  int32_t WorkspaceFilter = -1;
  int32_t TargetFilter = -1;
  std::string HostList;  // names and addresses separated by '\'; "" none
  // The console's target table: a target's workspace and host.
  ktlog::LogTargetLookup Lookup;
  LogRowList *List = nullptr;
};

// Both return the number of rows inserted.
int32_t ReadLogBackward(LogReadRequest &request);
int32_t ReadLogForward(LogReadRequest &request);

enum class LogDirection { Backward, Forward };

// Judges one line, `piece` joined with the text `carried` over from the
// neighbouring chunk (backward: piece then carried; forward: carried then
// piece), and inserts its row (backward at the bottom, forward at the top).
// A line longer than kLogLineMax is judged in kLogLineCut-byte pieces, each
// a record of its own (earlier logging clients glued the record after a cut
// one onto it). The number of rows inserted.
int32_t ParseLogLine(LogRowList &list, LogDirection direction, std::string_view piece, std::string_view carried,
                  int32_t typeMask, int32_t sourceMask, const ktlog::LogTargetFilter &filter);

// The row of one accepted line (the four fields): icon from the level, state
// mark from the source and message.
LogRowView MakeLogRow(std::string_view type, std::string_view source, std::string_view time,
                      std::string_view message);

}  // namespace console::logs
