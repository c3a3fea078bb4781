// The web log reader on fixture files: paging both ways across 4096-byte
// blocks, line ends, masks, filters, the half-hour rule and the file list.
#include "service/web_log_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sys/stat.h>

#include "platform/clock.h"
#include "platform/paths.h"
#include "tests/le_bytes.h"
#include "tests/test_root.h"

namespace ktservice {
namespace {

struct Page {
  WebLogPageHeader head;
  std::vector<std::string> lines;
};

class WebLogReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = LogFolder();
    ASSERT_TRUE(platform::paths::ensureFolder(folder_));
    path_ = folder_ + "/log12-11-2026.txt";
  }

  void write(const std::string &text, const std::string &path = "") {
    std::ofstream(path.empty() ? path_ : path, std::ios::binary) << text;
  }
  void append(const std::string &text) { std::ofstream(path_, std::ios::binary | std::ios::app) << text; }
  int64_t length() {
    struct stat st{};
    stat(path_.c_str(), &st);
    return st.st_size;
  }

  Page read(bool backward, int64_t start, LogPageRequest req = {}) {
    if (req.Path.empty()) req.Path = path_;
    if (req.LevelMask == 0 && !zeroMasks_) req.LevelMask = 15;
    if (req.SourceMask == 0 && !zeroMasks_) req.SourceMask = 7;
    req.Backward = backward;
    req.StartPosition = start;
    WebReply reply;
    reply.Pad(kWebLogPageHeaderSize);
    Page p;
    p.head = ReadLogPage(req, reply);
    SetLogPageHeader(reply, p.head);
    // Texts after the header, as a client splits them.
    const auto &b = reply.Bytes();
    size_t at = kWebLogPageHeaderSize;
    while (at < b.size()) {
      size_t end = at;
      while (end < b.size() && b[end] != 0) ++end;
      p.lines.emplace_back(reinterpret_cast<const char *>(b.data()) + at, end - at);
      at = end + 1;
    }
    EXPECT_EQ(static_cast<int32_t>(p.lines.size()), p.head.LineCount);
    return p;
  }

  static std::string line(int i, const char *level = "Info", const char *source = "Client",
                          const std::string &when = "3:46:45 PM 12/11/2026") {
    char text[32];
    std::snprintf(text, sizeof text, "line %04d", i);
    return std::string(level) + "\t" + source + "\t" + when + "\t" + text;
  }

  kttest::TestRoot root_;
  std::string folder_, path_;
  bool zeroMasks_ = false;
};

TEST_F(WebLogReaderTest, TenLinesBackwardFromTheEnd) {
  std::string file;
  for (int i = 0; i < 10; ++i) file += line(i) + "\n";
  write(file);
  Page p = read(true, -1);
  ASSERT_EQ(p.lines.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p.lines[i], line(9 - i));
  EXPECT_EQ(p.head.FirstPosition, 0);
  EXPECT_EQ(p.head.EndPosition, length());
  EXPECT_EQ(p.head.AtStart, 1);
  EXPECT_EQ(p.head.AtEnd, 1);
  EXPECT_EQ(p.head.TimeOfDay, 15 * 3600 + 46 * 60 + 45);  // the afternoon, not 3:46:45
}

TEST_F(WebLogReaderTest, ThreeHundredLinesForwardInTwoPages) {
  std::string file;
  for (int i = 0; i < 300; ++i) file += line(i) + "\n";
  write(file);
  Page a = read(false, -1);
  ASSERT_EQ(a.lines.size(), 250u);
  EXPECT_EQ(a.lines.front(), line(0));
  EXPECT_EQ(a.lines.back(), line(249));
  EXPECT_EQ(a.head.FirstPosition, 0);
  EXPECT_EQ(a.head.AtStart, 1);
  EXPECT_EQ(a.head.AtEnd, 0);
  EXPECT_EQ(a.head.EndPosition, static_cast<int64_t>(250 * (line(0).size() + 1)));
  Page b = read(false, a.head.EndPosition);
  ASSERT_EQ(b.lines.size(), 50u);
  EXPECT_EQ(b.lines.front(), line(250));
  EXPECT_EQ(b.lines.back(), line(299));
  EXPECT_EQ(b.head.AtStart, 0);
  EXPECT_EQ(b.head.AtEnd, 1);
  EXPECT_EQ(b.head.EndPosition, length());
  // And back from the second page's start: the first page again, newest first.
  Page c = read(true, b.head.FirstPosition);
  ASSERT_EQ(c.lines.size(), 250u);
  EXPECT_EQ(c.lines.front(), line(249));
  EXPECT_EQ(c.head.FirstPosition, 0);
  EXPECT_EQ(c.head.AtStart, 1);
  EXPECT_EQ(c.head.AtEnd, 0);
}

// Lines of many lengths (CR LF ends among them) straddle the 4096-byte
// blocks; paging through the whole file either way gives every line once.
TEST_F(WebLogReaderTest, PagingAcrossBlocksLosesAndDoublesNothing) {
  std::string file;
  std::vector<std::string> expect;
  for (int i = 0; i < 1300; ++i) {
    std::string l = line(i) + std::string(static_cast<size_t>((i * 37) % 300), static_cast<char>('a' + i % 26));
    expect.push_back(l);
    file += l + (i % 3 == 0 ? "\r\n" : "\n");
  }
  write(file);
  std::vector<std::string> forward;
  int64_t pos = -1;
  for (int pages = 0; pages < 20; ++pages) {
    Page p = read(false, pos);
    forward.insert(forward.end(), p.lines.begin(), p.lines.end());
    pos = p.head.EndPosition;
    if (p.head.AtEnd) break;
  }
  EXPECT_EQ(forward, expect);
  std::vector<std::string> backward;
  pos = -1;
  for (int pages = 0; pages < 20; ++pages) {
    Page p = read(true, pos);
    backward.insert(backward.end(), p.lines.begin(), p.lines.end());
    pos = p.head.FirstPosition;
    if (p.head.AtStart) break;
  }
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, expect);
}

// The writer is mid-line: the unfinished line is left for a later page, in
// both directions; once it is finished a forward page from the end position
// returns it whole.
TEST_F(WebLogReaderTest, UnfinishedLastLineWaitsForItsEnd) {
  std::string done = line(0) + "\n" + line(1) + "\n";
  write(done + "Info\tClient\t3:46:");
  Page f = read(false, 0);
  EXPECT_EQ(f.lines, (std::vector<std::string>{line(0), line(1)}));
  EXPECT_EQ(f.head.EndPosition, static_cast<int64_t>(done.size()));
  EXPECT_EQ(f.head.AtEnd, 0);
  Page b = read(true, -1);
  EXPECT_EQ(b.lines, (std::vector<std::string>{line(1), line(0)}));
  EXPECT_EQ(b.head.EndPosition, static_cast<int64_t>(done.size()));
  EXPECT_EQ(b.head.AtEnd, 0);
  append("47 PM 12/11/2026\tline 0002\n");
  Page g = read(false, f.head.EndPosition);
  EXPECT_EQ(g.lines, (std::vector<std::string>{line(2, "Info", "Client", "3:46:47 PM 12/11/2026")}));
  EXPECT_EQ(g.head.AtEnd, 1);
}

TEST_F(WebLogReaderTest, LongLineIsJudgedAndSentOnItsFirst1022Characters) {
  std::string longLine = line(1) + std::string(2000, 'x');
  write(line(0) + "\n" + longLine + "\n" + line(2) + "\n");
  for (bool backward : {false, true}) {
    Page p = read(backward, -1);
    ASSERT_EQ(p.lines.size(), 3u);
    EXPECT_EQ(p.lines[1], longLine.substr(0, 1022));
  }
}

TEST_F(WebLogReaderTest, MasksAndFilters) {
  std::string file;
  file += line(0, "Info", "Client") + " TargetID {12}\n";
  file += line(1, "Warning", "Aquirer") + " TargetID {13}\n";
  file += line(2, "Error", "Alarm") + " TargetID {12}\n";
  file += line(3, "Debug", "Unknown") + "\n";
  file += line(4, "Info", "Aquirer") + " TargetID {14}\n";
  file += line(5, "info", "CLIENT") + " TargetID {99}\n";
  file += "Info\tClient\tno fields enough\n";
  write(file);
  // Target 12 on host1 in workspace 0, 13 on HOST2 in workspace 1, 14 on
  // host3 in workspace 1; 99 is not in the model.
  std::map<int32_t, std::pair<int32_t, std::string>> model{{12, {0, "host1"}}, {13, {1, "HOST2"}}, {14, {1, "host3"}}};
  auto lookup = [&](int32_t id, int32_t &ws, std::string &host) {
    auto it = model.find(id);
    if (it == model.end()) return false;
    ws = it->second.first;
    host = it->second.second;
    return true;
  };
  struct Case {
    const char *name;
    int32_t level, source, workspace, target;
    std::string hosts;
    std::vector<int> lines;
  };
  const Case cases[] = {
      {"all", 15, 7, -1, -1, "", {0, 1, 2, 3, 4, 5}},
      {"Info only", 1, 7, -1, -1, "", {0, 4, 5}},
      {"Warning only", 2, 7, -1, -1, "", {1}},
      {"Client and unknown sources", 15, 4, -1, -1, "", {0, 3, 5}},
      {"target 12", 15, 7, -1, 12, "", {0, 2}},
      {"workspace 1", 15, 7, 1, -1, "", {1, 4}},
      {"two hosts", 15, 7, -1, -1, "host2\\HOST3", {1, 4}},
      {"host and target", 15, 7, -1, 13, "host1\\host2", {1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LogPageRequest req;
    req.LevelMask = c.level;
    req.SourceMask = c.source;
    req.WorkspaceFilter = c.workspace;
    req.TargetFilter = c.target;
    req.HostFilter = c.hosts;
    req.Lookup = lookup;
    Page p = read(false, 0, req);
    std::vector<int> got;
    for (const std::string &l : p.lines) got.push_back(std::stoi(l.substr(l.find("line ") + 5, 4)));
    EXPECT_EQ(got, c.lines);
  }
  zeroMasks_ = true;
  for (auto masks : {std::pair{0, 7}, std::pair{15, 0}}) {
    LogPageRequest req;
    req.LevelMask = masks.first;
    req.SourceMask = masks.second;
    Page p = read(false, 0, req);
    EXPECT_EQ(p.head.LineCount, 0);
    EXPECT_EQ(p.head.FirstPosition, -1);
    EXPECT_EQ(p.head.EndPosition, -1);
    EXPECT_EQ(p.head.AtStart, 1);
    EXPECT_EQ(p.head.AtEnd, 1);
    EXPECT_EQ(p.head.TimeOfDay, 0);
  }
  LogPageRequest missing;
  missing.Path = folder_ + "/log01-01-2000.txt";
  EXPECT_EQ(read(false, 0, missing).head.FirstPosition, -1);
}

TEST(LogTimeOfDay, ReadsTwelveAndTwentyFourHourTimes) {
  struct Case {
    const char *text;
    int32_t seconds;
  };
  const Case cases[] = {
      {"3:46:45 PM 12/11/2026", 15 * 3600 + 46 * 60 + 45},
      {"3:46:45 AM 12/11/2026", 3 * 3600 + 46 * 60 + 45},
      {"12:00:01 AM 12/11/2026", 1},
      {"12:30:00 PM", 12 * 3600 + 1800},
      {"11:59:59 PM", 86399},
      {"15:46:45 12/11/2026", 15 * 3600 + 46 * 60 + 45},
      {"12:00:00 AM 1/1/2026", 0},
      {"13:00:00 PM", 0},
      {"3:61:00 PM", 0},
      {"12/11/2026 3:46:45 PM", 0},
      {"", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(LogTimeOfDay(c.text), c.seconds) << c.text;
}

// After a second a page stops at the half-hour boundary of the first line it
// then reads; a line without a time ends the page after it.
TEST_F(WebLogReaderTest, HalfHourRuleAndLinesWithoutTime) {
  std::string file;
  std::vector<std::string> lines;
  for (int m = 10; m <= 90; m += 10) {
    char when[40];
    std::snprintf(when, sizeof when, "%d:%02d:00 AM 12/11/2026", 10 + m / 60, m % 60);
    lines.push_back(line(m, "Info", "Client", when));
    file += lines.back() + "\n";
  }
  write(file);  // 10:10, 10:20 ... 11:30
  LogPageRequest slow;
  int calls = 0;
  slow.Tick = [&] { return calls++ == 0 ? 0u : 2000u; };
  Page f = read(false, 0, slow);
  EXPECT_EQ(f.lines, std::vector<std::string>(lines.begin(), lines.begin() + 3));  // up to 10:30
  EXPECT_EQ(f.head.TimeOfDay, 10 * 3600 + 1800);
  EXPECT_EQ(f.head.EndPosition, static_cast<int64_t>(3 * (lines[0].size() + 1)));
  calls = 0;
  Page b = read(true, -1, slow);
  // 11:30 starts its half hour: 11:20 lies before it.
  EXPECT_EQ(b.lines, (std::vector<std::string>{lines[8]}));
  EXPECT_EQ(b.head.TimeOfDay, 11 * 3600 + 1800);
  EXPECT_EQ(b.head.FirstPosition, static_cast<int64_t>(8 * (lines[0].size() + 1)));
  // The next page goes on where this one stopped: 11:20 starts the half hour
  // of 11:00, which takes 11:10 and 11:00 too.
  calls = 0;
  Page b2 = read(true, b.head.FirstPosition, slow);
  EXPECT_EQ(b2.lines, (std::vector<std::string>{lines[7], lines[6], lines[5]}));
  EXPECT_EQ(b2.head.TimeOfDay, 11 * 3600);

  write(line(0) + "\n" + "Info\tClient\tsoon 12/11/2026\tno time\n" + line(2) + "\n");
  Page t = read(false, 0);
  EXPECT_EQ(t.lines.size(), 2u);
  EXPECT_EQ(t.lines.back(), "Info\tClient\tsoon 12/11/2026\tno time");
  EXPECT_EQ(t.head.AtEnd, 0);
}

TEST_F(WebLogReaderTest, FileListAndNamedFiles) {
  {
    WebReply r;
    WriteLogFileList(r);
    EXPECT_EQ(r.Bytes(), (std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  }
  std::string date = platform::clock::shortDate(platform::clock::wallTime());
  for (char &c : date)
    if (c == '/') c = '-';
  const std::string today = "log" + date + ".txt";
  // The daily files oldest first by the dates in their names (not as text,
  // where "log01-02-2000" comes before "log12-31-1999"), the other ".txt"
  // names after them in text order.
  for (const char *name : {"notes.TXT", "log06-15-2099.txt", "log01-02-2000.txt", "alpha.txt", "log12-31-1999.txt",
                           "log1-2-2026.txt", "log01-02-2026.txt"})
    write("x", folder_ + "/" + name);
  write("x", folder_ + "/" + today);
  write("x", folder_ + "/other.log");
  ASSERT_EQ(mkdir((folder_ + "/dir.txt").c_str(), 0700), 0);
  WebReply r;
  WriteLogFileList(r);
  kttest::LeBytes expect;
  expect.i32(8).i32(4);
  for (const std::string &n : {std::string("log12-31-1999.txt"), std::string("log01-02-2000.txt"),
                               std::string("log01-02-2026.txt"), today, std::string("log06-15-2099.txt"),
                               std::string("alpha.txt"), std::string("log1-2-2026.txt"), std::string("notes.TXT")})
    expect.text(n);
  EXPECT_EQ(r.Bytes(), expect.v);

  EXPECT_EQ(LogFilePathFor(""), folder_ + "/" + today);
  EXPECT_EQ(LogFilePathFor("notes.TXT"), folder_ + "/notes.TXT");
  for (const char *bad : {"../log01-02-2026.txt", "/etc/passwd", "other.log", "dir.txt", "..\\x.txt",
                          "missing.txt", "."})
    EXPECT_EQ(LogFilePathFor(bad), "") << bad;
}

}  // namespace
}  // namespace ktservice
