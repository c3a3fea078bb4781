// The daily log reader over real files: the chunk boundary cases, the
// positions for paging, the filters, and a random file paged both ways.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "console/panes/logs/live_log.h"
#include "console/panes/logs/log_reader.h"
#include "tests/test_root.h"

namespace console::logs {
namespace {

class LogReaderTest : public ::testing::Test {
 protected:
  std::string write(const std::string &bytes) {
    const std::string path = root_.path() + "/log" + std::to_string(files_++) + ".txt";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Every row read in one direction from `start`.
  std::vector<LogRow> read(const std::string &path, bool backward, LogReadRequest &r, int64_t start = -1,
                           int32_t limit = 1000) {
    LogRowVector rows;
    r.FilePath = path;
    r.StartPosition = start;
    r.LineLimit = limit;
    r.List = &rows;
    if (backward)
      ReadLogBackward(r);
    else
      ReadLogForward(r);
    return rows.Rows;
  }
  kttest::TestRoot root_;
  int files_ = 0;
};

// "Info\tAquirer\t<time>\t<text>" with CR LF.
std::string line(const std::string &text, const char *level = "Info", const char *source = "Aquirer",
                 const char *end = "\r\n") {
  return std::string(level) + "\t" + source + "\t3:46:45 PM 12/11/2026\t" + text + end;
}

// A line whose bytes (line end included) number exactly `size`.
std::string lineOfSize(size_t size, char fill, const char *end = "\r\n") {
  std::string head = line("", "Info", "Aquirer", "");
  std::string text(size - head.size() - std::strlen(end), fill);
  return head + text + end;
}

TEST_F(LogReaderTest, ChunkBoundariesAndEndingsGiveEveryLineOnceAndWhole) {
  struct Case {
    const char *name;
    std::vector<std::string> lines;
  };
  // Lines placed so that a chunk boundary (4096 bytes before the end for a
  // backward read, 4096 bytes from the start for a forward read) falls
  // inside a line, on its line feed, or right after it.
  std::vector<Case> cases = {
      {"straddles", {lineOfSize(4000, 'a'), lineOfSize(200, 'b'), lineOfSize(4000, 'c')}},
      {"lf last byte of forward chunk", {lineOfSize(4096, 'a'), lineOfSize(100, 'b')}},
      {"lf last byte of backward chunk", {lineOfSize(100, 'a'), lineOfSize(4096, 'b')}},
      {"lf only endings", {lineOfSize(3000, 'a', "\n"), lineOfSize(3000, 'b', "\n"), lineOfSize(3000, 'c', "\n")}},
      {"3000-byte file", {lineOfSize(1000, 'a'), lineOfSize(1000, 'b'), lineOfSize(1000, 'c')}},
      {"one line", {line("only")}},
  };
  for (const Case &c : cases) {
    std::string bytes;
    for (const std::string &l : c.lines) bytes += l;
    const std::string path = write(bytes);
    for (bool backward : {true, false}) {
      LogReadRequest r;
      std::vector<LogRow> rows = read(path, backward, r);
      ASSERT_EQ(rows.size(), c.lines.size()) << c.name << (backward ? " backward" : " forward");
      for (size_t i = 0; i < rows.size(); ++i) {
        // Newest at the top, both ways; a line longer than 1023 bytes with
        // its end shows its first 1022.
        std::string expect = c.lines[c.lines.size() - 1 - i];
        if (expect.size() > 1023) expect.resize(1022);
        while (expect.back() == '\n' || expect.back() == '\r') expect.pop_back();
        expect = expect.substr(expect.rfind('\t') + 1);
        EXPECT_EQ(rows[i].Message, expect) << c.name << " row " << i;
        EXPECT_EQ(rows[i].Type, "Info");
        EXPECT_EQ(rows[i].Time, "3:46:45 PM 12/11/2026");
        EXPECT_EQ(rows[i].Image, 0);
      }
      EXPECT_TRUE(r.AtStart) << c.name;
      EXPECT_TRUE(r.AtEnd) << c.name;
      EXPECT_EQ(r.FirstPosition, 0) << c.name;
      EXPECT_EQ(r.LastPosition, static_cast<int64_t>(bytes.size())) << c.name;
    }
  }
}

TEST_F(LogReaderTest, AnEmptyFileAndMissingFileGiveNothing) {
  for (const std::string &path : {write(""), root_.path() + "/missing.txt"}) {
    for (bool backward : {true, false}) {
      LogReadRequest r;
      EXPECT_TRUE(read(path, backward, r).empty());
      EXPECT_TRUE(r.AtStart);
      EXPECT_TRUE(r.AtEnd);
    }
  }
  LogReadRequest r;
  read(write(""), true, r);
  EXPECT_EQ(r.FirstPosition, 0);
  EXPECT_EQ(r.LastPosition, 0);
}

TEST_F(LogReaderTest, ALongLineIsCutAfterTheJoinOnACharacterBoundary) {
  // An 1100-byte line shows its first 1022 bytes whichever way the chunks
  // cut it (the piece was once cut before the carried text was joined).
  const std::string longLine = lineOfSize(1100, 'x');
  const std::string expected = longLine.substr(0, 1022).substr(line("").size() - 2);
  for (size_t before : {0, 3500, 3700, 4000}) {
    std::string bytes = before == 0 ? "" : lineOfSize(before, 'p');
    bytes += longLine + line("after");
    const std::string path = write(bytes);
    for (bool backward : {true, false}) {
      LogReadRequest r;
      std::vector<LogRow> rows = read(path, backward, r);
      ASSERT_EQ(rows.size(), before == 0 ? 2u : 3u);
      EXPECT_EQ(rows[1].Message, expected) << "before " << before << (backward ? " backward" : " forward");
    }
  }
  // A two-byte character across byte 1022 is left out whole.
  std::string head = line("", "Info", "Aquirer", "");
  std::string text(1021 - head.size(), 'y');
  text += "\xC3\xA9";  // bytes 1021 and 1022
  text += std::string(50, 'z');
  LogReadRequest r;
  std::vector<LogRow> rows = read(write(head + text + "\r\n"), true, r);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Message, text.substr(0, 1021 - head.size()));
}

// Files written by earlier logging clients: a record longer than 1022 bytes
// was cut together with its line end, so the records after it are glued on
// at byte 1022 (and 2044, ...). Each is read as a row of its own, in both
// directions and wherever the chunks fall.
TEST_F(LogReaderTest, RecordsGluedOntoACutRecordAreReadApart) {
  const std::string head = line("", "Warning", "Client", "");
  const std::string cutA = head + std::string(1022 - head.size(), 'a');  // no line end
  const std::string headB = line("", "Error", "Alarm", "");
  const std::string cutB = headB + std::string(1022 - headB.size(), 'b');
  const std::string glued = cutA + cutB + line("third record");  // three records in one line
  for (size_t before : {0, 2500, 3500}) {
    const std::string bytes = (before == 0 ? "" : lineOfSize(before, 'p')) + glued + line("after");
    const std::string path = write(bytes);
    for (bool backward : {true, false}) {
      SCOPED_TRACE(std::to_string(before) + (backward ? " backward" : " forward"));
      LogReadRequest r;
      const std::vector<LogRow> rows = read(path, backward, r);
      ASSERT_EQ(rows.size(), before == 0 ? 4u : 5u);
      EXPECT_EQ(rows[0].Message, "after");
      EXPECT_EQ(rows[1].Message, "third record");
      EXPECT_EQ(rows[1].Type, "Info");
      EXPECT_EQ(rows[2].Type, "Error");
      EXPECT_EQ(rows[2].Source, "Alarm");
      EXPECT_EQ(rows[2].Message, std::string(1022 - headB.size(), 'b'));
      EXPECT_EQ(rows[3].Type, "Warning");
      EXPECT_EQ(rows[3].Message, std::string(1022 - head.size(), 'a'));
      EXPECT_EQ(r.LastPosition, static_cast<int64_t>(bytes.size()));
    }
  }
}

TEST_F(LogReaderTest, FiltersAsATable) {
  const std::string file = line("plain") + line("warn", "WARNING") + line("err", "Error") + line("dbg", "Debug") +
                           line("odd", "Unknown") + line("target 7 TargetID {7}") +
                           line("target 8 TargetID {8}") + line("no id") + line("alarm", "Info", "Alarm") +
                           line("client", "Info", "Client") + "Info\tAquirer\tthree fields\r\n" +
                           "Info\tAquirer\t3:00:00 PM 12/11/2026\t\r\n" + "a\tb\tc\td\te\r\n";
  const std::string path = write(file);
  auto lookup = [](int32_t id, int32_t &ws, std::string &host) {
    if (id == 7) {
      ws = 2;
      host = "Alpha";
      return true;
    }
    if (id == 8) {
      ws = 3;
      host = "beta";
      return true;
    }
    return false;
  };
  struct Case {
    const char *name;
    int32_t type, source, workspace, target;
    std::string hosts;
    std::vector<std::string> messages;  // newest first
  };
  const std::vector<Case> cases = {
      {"all", -1, -1, -1, -1, "", {"client", "alarm", "no id", "target 8 TargetID {8}", "target 7 TargetID {7}", "odd",
                                   "dbg", "err", "warn", "plain"}},
      {"no warning (any case)", ~2, -1, -1, -1, "", {"client", "alarm", "no id", "target 8 TargetID {8}",
                                                     "target 7 TargetID {7}", "odd", "dbg", "err", "plain"}},
      {"errors only: unknown types pass", 4, -1, -1, -1, "", {"odd", "err"}},
      {"no alarm source", -1, 5, -1, -1, "", {"client", "no id", "target 8 TargetID {8}", "target 7 TargetID {7}",
                                              "odd", "dbg", "err", "warn", "plain"}},
      {"type mask 0", 0, -1, -1, -1, "", {}},
      {"source mask 0", -1, 0, -1, -1, "", {}},
      {"workspace 2", -1, -1, 2, -1, "", {"target 7 TargetID {7}"}},
      {"target 8", -1, -1, -1, 8, "", {"target 8 TargetID {8}"}},
      {"hosts ignore case", -1, -1, -1, -1, "x\\\\BETA", {"target 8 TargetID {8}"}},
  };
  for (const Case &c : cases) {
    LogReadRequest r;
    r.TypeMask = c.type;
    r.SourceMask = c.source;
    r.WorkspaceFilter = c.workspace;
    r.TargetFilter = c.target;
    r.HostList = c.hosts;
    r.Lookup = lookup;
    for (bool backward : {true, false}) {
      std::vector<LogRow> rows = read(path, backward, r);
      std::vector<std::string> got;
      for (const LogRow &row : rows) got.push_back(row.Message);
      // "warn" is written "WARNING": it is still a Warning line for the
      // mask, and gets no icon (the icon needs the exact word).
      EXPECT_EQ(got, c.messages) << c.name << (backward ? " backward" : " forward");
    }
  }
  LogReadRequest r;
  std::vector<LogRow> rows = read(path, true, r);
  EXPECT_EQ(rows[5].Image, -2);  // "Unknown": no icon
  EXPECT_EQ(rows[8].Image, -2);  // "WARNING": no icon
}

TEST_F(LogReaderTest, AlarmLinesGetStateMarksInBothForms) {
  struct Case {
    const char *source;
    std::string text;
    int32_t mark;
  };
  const std::vector<Case> cases = {
      {"Alarm", "Target 'disk' on host 'h' status changed from 'OK' to 'Critical', info 'x', TargetID {4}", 16},
      {"Alarm", "Target 'disk' on host 'h' status changed from 'Critical' to 'OK', info 'x', TargetID {4}", 8},
      {"Alarm", "Target 'disk' on host 'h' status changed from 'OK' to 'Warning', info '', TargetID {4}", 32},
      {"Alarm", "Target 'disk' on host 'h' status changed from 'OK' to 'Unknown', info '', TargetID {4}", 64},
      {"Alarm", "Target 'disk' on host 'h' status changed from 'OK' to 'Stopped', info '', TargetID {4}", 0},
      {"Alarm", "x status changed to 'Critical'", 16},
      {"Alarm", "x status changed to 'OK' then status changed to 'Warning'", 32},
      {"alarm", "x status changed to 'Critical'", 0},
      {"Aquirer", "Target status changed from 'OK' to 'Critical'", 0},
  };
  for (const Case &c : cases) {
    LogReadRequest r;
    std::vector<LogRow> rows = read(write(line(c.text, "Info", c.source)), true, r);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Data.StateMark, c.mark) << c.text;
    LiveLogLine live{line(c.text, "Info", c.source), 10};
    EXPECT_EQ(SplitLiveLine(live).Data.StateMark, c.mark) << c.text;
  }
}

TEST_F(LogReaderTest, LiveLinesSplitWithoutTheReadersRules) {
  LogRow row = SplitLiveLine({"Warning\tAlarm\t1:00:00 AM 12/11/2026\ttext {12}\r\n", 77});
  EXPECT_EQ(row.Type, "Warning");
  EXPECT_EQ(row.Source, " Alarm");
  EXPECT_EQ(row.Time, "1:00:00 AM 12/11/2026");
  EXPECT_EQ(row.Message, "text {12}");
  EXPECT_EQ(row.Image, 1);
  EXPECT_EQ(row.Data.FilePosition, 77);
  EXPECT_EQ(TrailingTargetId(row.Message), 12);
  row = SplitLiveLine({"no tabs at all\n", 0});
  EXPECT_EQ(row.Message, "no tabs at all");
  EXPECT_EQ(row.Type, "");
  EXPECT_EQ(row.Image, -2);
  EXPECT_EQ(TrailingTargetId("id {12} later"), -1);
}

TEST_F(LogReaderTest, PagingARandomFileBothWaysShowsEveryLineOnceInOrder) {
  // About 5 MB of lines of random lengths (up to 950 text bytes, some with
  // multi-byte characters), CR LF and LF endings mixed.
  std::mt19937 rng(20261213);
  std::string bytes;
  std::vector<std::string> texts;
  while (bytes.size() < 5 * 1024 * 1024) {
    const size_t n = 1 + rng() % 950;
    std::string text = "n" + std::to_string(texts.size()) + " ";
    while (text.size() < n) text += (rng() % 7 == 0) ? "\xC3\xA9" : std::string(1, char('a' + rng() % 26));
    texts.push_back(text);
    bytes += line(text, "Info", "Aquirer", rng() % 3 == 0 ? "\n" : "\r\n");
  }
  const std::string path = write(bytes);
  for (int32_t limit : {1000, 997}) {
    // Backward from the end, page by page.
    std::vector<std::string> seen;
    LogReadRequest r;
    int64_t from = -1;
    for (;;) {
      std::vector<LogRow> rows = read(path, true, r, from, limit);
      for (const LogRow &row : rows) seen.push_back(row.Message);
      if (r.AtStart) break;
      ASSERT_EQ(rows.size(), static_cast<size_t>(limit));
      from = r.FirstPosition;
    }
    ASSERT_EQ(seen.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(seen[i], texts[texts.size() - 1 - i]) << i;
    // Forward from the start, page by page (each page newest first).
    seen.clear();
    from = -1;
    for (;;) {
      std::vector<LogRow> rows = read(path, false, r, from, limit);
      for (auto it = rows.rbegin(); it != rows.rend(); ++it) seen.push_back(it->Message);
      if (r.AtEnd) break;
      from = r.LastPosition;
    }
    ASSERT_EQ(seen.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(seen[i], texts[i]) << i;
  }
}

TEST_F(LogReaderTest, AForwardReadLeavesALineStillBeingWritten) {
  const std::string done = line("done");
  const std::string path = write(done + "Info\tAquirer\t3:46:45 PM 12/11/2026\thalf");
  LogReadRequest r;
  std::vector<LogRow> rows = read(path, false, r);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(r.LastPosition, static_cast<int64_t>(done.size()));
  std::ofstream(path, std::ios::binary | std::ios::app) << " written\r\n";
  rows = read(path, false, r, r.LastPosition);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Message, "half written");
}

}  // namespace
}  // namespace console::logs
