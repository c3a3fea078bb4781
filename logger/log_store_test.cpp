// The log store: daily file names and bytes, the day change, the purge and
// the settings, with the date driven by a TestClock.
#include "logger/log_store.h"

#include "logger/logger_test_util.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace logger {
namespace {

namespace fs = std::filesystem;
using namespace loggertest;

TEST_F(LoggerTest, LinesLandInTodaysFileWithTextModeLineEnds) {
  clock_.setWallSeconds(utc(2026, 12, 11, 15, 46, 45));
  LogStore store;
  store.Init();
  EXPECT_FALSE(fs::exists(logsFolder()));  // no file is made at start-up
  EXPECT_EQ(store.currentPath(), logsFolder() + "/log12-11-2026.txt");

  std::vector<uint8_t> line = {0x01};
  appendText(&line, "Info\tAquirer\t3:46:45 PM 12/11/2026\tCleanAppList: Preparing\n");
  line.push_back(0x00);
  store.Dispatch(line.data(), line.size());

  // No final zero: the text runs to the end of the message.
  std::vector<uint8_t> open = {0x01};
  appendText(&open, "Warning\tClient\t3:46:45 PM 12/11/2026\t3 x=5\n");
  store.Dispatch(open.data(), open.size());

  // Bytes after the first zero are not part of the line; a lone LF inside a
  // line is stored as CR LF like any other.
  std::vector<uint8_t> tail = {0x01, 'a', '\n', 'b', '\n', 0x00, 'z', 'z', '\n'};
  store.Dispatch(tail.data(), tail.size());

  const std::string expected =
      "Info\tAquirer\t3:46:45 PM 12/11/2026\tCleanAppList: Preparing\r\n"
      "Warning\tClient\t3:46:45 PM 12/11/2026\t3 x=5\r\n"
      "a\r\nb\r\n";
  EXPECT_EQ(readFile(logsFolder() + "/log12-11-2026.txt"), expected);
  EXPECT_EQ(fs::status(logsFolder() + "/log12-11-2026.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(LoggerTest, OtherKindsAndEmptyMessagesChangeNothing) {
  clock_.setWallSeconds(utc(2026, 12, 11, 9, 0, 0));
  LogStore store;
  store.Init();
  const uint8_t kind7[] = {0x07, 'x', 0x00};
  const uint8_t kind0[] = {0x00, 'x', 0x00};
  store.Dispatch(kind7, sizeof kind7);
  store.Dispatch(kind0, sizeof kind0);
  store.Dispatch(kind7, 0);
  EXPECT_FALSE(fs::exists(logsFolder()));
  EXPECT_FALSE(store.quitRequested());

  const uint8_t empty[] = {0x01, 0x00};  // an empty line still makes the day's file
  store.Dispatch(empty, sizeof empty);
  EXPECT_EQ(readFile(logsFolder() + "/log12-11-2026.txt"), "");

  const uint8_t quit[] = {0x03, 0x00};
  store.Dispatch(quit, sizeof quit);
  EXPECT_TRUE(store.quitRequested());
  EXPECT_TRUE(store.waitForQuit(0));
}

TEST_F(LoggerTest, AChangedDateOpensANewFile) {
  struct Case {
    const char *what;
    int64_t first;
    int64_t second;
    const char *firstFile;
    const char *secondFile;
  };
  const Case cases[] = {
      {"midnight", utc(2026, 12, 11, 23, 59, 59), utc(2026, 12, 12, 0, 0, 1), "log12-11-2026.txt",
       "log12-12-2026.txt"},
      {"same day number a month later", utc(2026, 11, 11, 10, 0, 0), utc(2026, 12, 11, 10, 0, 0),
       "log11-11-2026.txt", "log12-11-2026.txt"},
      {"same day and month a year later", utc(2026, 12, 11, 10, 0, 0), utc(2027, 12, 11, 10, 0, 0),
       "log12-11-2026.txt", "log12-11-2027.txt"},
      {"new year", utc(2026, 12, 31, 23, 59, 59), utc(2027, 1, 1, 0, 0, 0), "log12-31-2026.txt",
       "log01-01-2027.txt"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(logsFolder());
    clock_.setWallSeconds(c.first);
    LogStore store;
    store.Init();
    dispatchLine(store, "one\n");
    clock_.setWallSeconds(c.second);
    dispatchLine(store, "two\n");
    EXPECT_EQ(readFile(logsFolder() + "/" + c.firstFile), "one\r\n");
    EXPECT_EQ(readFile(logsFolder() + "/" + c.secondFile), "two\r\n");
    EXPECT_EQ(store.currentPath(), logsFolder() + "/" + c.secondFile);
  }
}

// A line that cannot be written is kept, not dropped: it goes to the file
// first when the file can be written again, followed by a line that says how
// many were kept and why.
TEST_F(LoggerTest, ALineThatCannotBeWrittenIsKeptAndWrittenWhenTheFileCanBe) {
  clock_.setWallSeconds(utc(2026, 12, 11, 10, 0, 0));
  LogStore store;
  store.Init();
  // A plain file where the Logs folder belongs: neither the file nor its
  // folders can be made.
  fs::create_directories(platform::paths::dataFolder());
  { std::ofstream(logsFolder()) << "in the way"; }
  clock_.setWallSeconds(utc(2026, 12, 12, 10, 0, 0));
  dispatchLine(store, "held\n");
  EXPECT_EQ(store.currentDate().day, 0);  // the day change is tried again
  EXPECT_EQ(store.heldBytes(), 6u);
  EXPECT_FALSE(store.FlushHeld());

  fs::remove(logsFolder());
  dispatchLine(store, "next\n");
  const std::string today = readFile(logsFolder() + "/log12-12-2026.txt");
  EXPECT_TRUE(today.starts_with("held\r\nInfo\tClient\t")) << today;
  EXPECT_TRUE(today.ends_with(" (Not a directory); 1 log lines were kept and are written above.\r\nnext\r\n"))
      << today;
  EXPECT_EQ(store.heldBytes(), 0u);
  EXPECT_EQ(store.currentDate(), (LogDate{2026, 12, 12}));
}

// A line is written whole or not at all: a file that takes only part of a
// line (its size limit reached, as a full disk does) keeps none of it, the
// line waits whole and is written whole once the file takes it. A file a
// writer left ending inside a line (killed mid-write) gets a line break
// before the next writer's first line.
TEST_F(LoggerTest, ALineIsWrittenWholeOrNotAtAllAndTheNextStartsOnALineOfItsOwn) {
  clock_.setWallSeconds(utc(2026, 12, 11, 10, 0, 0));
  const std::string path = logsFolder() + "/log12-11-2026.txt";
  {
    LogStore store;
    store.Init();
    dispatchLine(store, "first\n");
    ASSERT_EQ(readFile(path), "first\r\n");
    // The file takes ten more bytes, then refuses (EFBIG, as ENOSPC).
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = fs::file_size(path) + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    dispatchLine(store, "a line longer than the room\n");
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    EXPECT_EQ(readFile(path), "first\r\n") << "a cut line was left in the file";
    EXPECT_EQ(store.heldBytes(), 29u);
    dispatchLine(store, "next\n");
    const std::string text = readFile(path);
    EXPECT_TRUE(text.starts_with("first\r\na line longer than the room\r\nInfo\tClient\t")) << text;
    EXPECT_TRUE(text.ends_with("1 log lines were kept and are written above.\r\nnext\r\n")) << text;
  }
  { std::ofstream(path, std::ios::app) << "cut mid-li"; }
  LogStore next;
  next.Init();
  dispatchLine(next, "after\n");
  EXPECT_TRUE(readFile(path).ends_with("next\r\ncut mid-li\r\nafter\r\n")) << readFile(path);
}

// Kept lines are bounded: beyond kHeldMaxBytes the oldest whole lines go,
// counted, and the line written after the kept ones says how many were lost.
TEST_F(LoggerTest, KeptLinesAreBoundedAndTheLostOnesCounted) {
  clock_.setWallSeconds(utc(2026, 12, 12, 10, 0, 0));
  LogStore store;
  store.Init();
  fs::create_directories(platform::paths::dataFolder());
  { std::ofstream(logsFolder()) << "in the way"; }
  const std::string filler(1000, 'x');
  const int lines = static_cast<int>(LogStore::kHeldMaxBytes / 1000) + 200;
  for (int i = 0; i < lines; ++i) dispatchLine(store, std::to_string(100000 + i) + filler + "\n");
  EXPECT_LE(store.heldBytes(), LogStore::kHeldMaxBytes);
  EXPECT_GE(store.droppedLines(), 100u);
  const uint64_t lost = store.droppedLines();

  fs::remove(logsFolder());
  EXPECT_TRUE(store.FlushHeld());
  const std::string today = readFile(logsFolder() + "/log12-12-2026.txt");
  // The newest lines are there, the oldest not, and the count is said.
  EXPECT_NE(today.find(std::to_string(100000 + lines - 1) + filler + "\r\n"), std::string::npos);
  EXPECT_EQ(today.find("100000" + filler), std::string::npos);
  EXPECT_NE(today.find("log lines were kept and are written above, " + std::to_string(lost) +
                       " older lines were lost over the bound.\r\n"),
            std::string::npos);
  EXPECT_NE(today.find("Warning\tClient\t"), std::string::npos);
}

// The day's file stays open between lines; one deleted, renamed or
// replaced by another program meanwhile is not written into any more: the
// next line goes into a file at the day's path, made anew where none is left.
TEST_F(LoggerTest, TodaysFileChangedFromOutsideIsTakenUpByTheNextLine) {
  struct Case {
    const char *what;
    void (*change)(const std::string &path);
    const char *atPath;  // the day's file after the next line
  } cases[] = {
      {"deleted", [](const std::string &p) { fs::remove(p); }, "two\r\n"},
      {"renamed", [](const std::string &p) { fs::rename(p, p + ".old"); }, "two\r\n"},
      {"replaced",
       [](const std::string &p) {
         { std::ofstream(p + ".new") << "other\r\n"; }
         fs::rename(p + ".new", p);
       },
       "other\r\ntwo\r\n"},
      {"Logs folder deleted", [](const std::string &p) { fs::remove_all(fs::path(p).parent_path()); }, "two\r\n"},
  };
  clock_.setWallSeconds(utc(2026, 12, 11, 10, 0, 0));
  const std::string today = logsFolder() + "/log12-11-2026.txt";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(logsFolder());
    LogStore store;
    store.Init();
    dispatchLine(store, "one\n");
    c.change(today);
    dispatchLine(store, "two\n");
    EXPECT_EQ(readFile(today), c.atPath);
    if (fs::exists(today + ".old")) {
      EXPECT_EQ(readFile(today + ".old"), "one\r\n");
    }
  }
}

TEST(LogFileNames, OnlyDailyNamesWithRealDatesAreRead) {
  struct Case {
    const char *name;
    bool ok;
    LogDate date;
  };
  const Case cases[] = {
      {"log12-11-2026.txt", true, {2026, 12, 11}},
      {"log02-29-2028.txt", true, {2028, 2, 29}},
      {"log02-29-2027.txt", false, {}},  // not a leap year
      {"log13-01-2026.txt", false, {}},
      {"log00-10-2026.txt", false, {}},
      {"log12-00-2026.txt", false, {}},
      {"log1-5-2026.txt", false, {}},
      {"log12-11-26.txt", false, {}},
      {"logab-cd-efgh.txt", false, {}},
      {"log12/11/2026.txt", false, {}},
      {"log12-11-2026.txt.bak", false, {}},
      {"LOG12-11-2026.TXT", false, {}},
      {"Bandrow-debug.txt", false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LogDate got;
    EXPECT_EQ(ParseLogFileName(c.name, &got), c.ok);
    if (c.ok) {
      EXPECT_EQ(got, c.date);
    }
  }
}

TEST(LogFileNames, IsFileOlderComparesYearMonthAndDay) {
  struct Case {
    const char *name;
    bool older;
  };
  // Cut-off 11 November 2026.
  const Case cases[] = {
      {"log11-11-2026.txt", true},  {"log11-10-2026.txt", true},  {"log10-30-2026.txt", true},
      {"log12-31-2025.txt", true},  {"log11-12-2026.txt", false}, {"log12-01-2026.txt", false},
      {"log01-01-2027.txt", false}, {"logxx-xx-xxxx.txt", false}, {"log.txt", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LogStore::IsFileOlder(11, 11, 2026, c.name), c.older);
  }
}

TEST_F(LoggerTest, PurgeDeletesDatedFilesOnOrBeforeTheCutOffOnly) {
  const std::vector<std::string> files = {
      "log11-10-2026.txt", "log11-11-2026.txt", "log11-12-2026.txt", "log12-10-2026.txt",
      "log12-11-2026.txt", "log01-05-2027.txt", "log12-31-2025.txt", "Bandrow-debug.txt",
      "logab-cd-efgh.txt", "log13-01-2026.txt", "log11-11-26.txt",   "log11-11-2026.txt.old",
  };
  struct Case {
    const char *what;
    bool deleteOld;
    int64_t limit;  // -1: not stored
    std::vector<std::string> deleted;
  };
  const Case cases[] = {
      {"limit 30", true, 30, {"log11-10-2026.txt", "log11-11-2026.txt", "log12-31-2025.txt"}},
      {"deleting off", false, 1, {}},
      {"limit missing counts 30", true, -1, {"log11-10-2026.txt", "log11-11-2026.txt", "log12-31-2025.txt"}},
      {"limit 0 counts 1",
       true,
       0,
       {"log11-10-2026.txt", "log11-11-2026.txt", "log11-12-2026.txt", "log12-10-2026.txt",
        "log12-31-2025.txt"}},
      {"negative limit keeps today",
       true,
       0xFFFFFFFF,
       {"log11-10-2026.txt", "log11-11-2026.txt", "log11-12-2026.txt", "log12-10-2026.txt",
        "log12-31-2025.txt"}},
  };
  clock_.setWallSeconds(utc(2026, 12, 11, 8, 30, 0));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(logsFolder());
    fs::create_directories(logsFolder());
    for (const std::string &f : files) std::ofstream(logsFolder() + "/" + f) << "x";
    platform::registry::deleteKey(platform::registry::Hive::User, kAppKey);
    writeSetting("LogSettingsDeleteOld", c.deleteOld ? 1 : 0);
    if (c.limit >= 0) writeSetting("LogSettingsDeleteOlderThan", static_cast<uint32_t>(c.limit));

    LogStore store;
    store.Init();  // purges at start
    for (const std::string &f : files) {
      bool gone = std::find(c.deleted.begin(), c.deleted.end(), f) != c.deleted.end();
      EXPECT_EQ(!fs::exists(logsFolder() + "/" + f), gone) << f;
    }
  }
}

TEST_F(LoggerTest, PurgeCountsBackAcrossTheYear) {
  // A comparison of the date texts would put 12-26-2026 after 01-05-2027.
  clock_.setWallSeconds(utc(2027, 1, 5, 12, 0, 0));
  fs::create_directories(logsFolder());
  for (const char *f : {"log12-25-2026.txt", "log12-26-2026.txt", "log12-27-2026.txt", "log01-04-2027.txt"})
    std::ofstream(logsFolder() + "/" + f) << "x";
  writeSetting("LogSettingsDeleteOld", 1);
  writeSetting("LogSettingsDeleteOlderThan", 10);
  LogStore store;
  store.Init();
  EXPECT_FALSE(fs::exists(logsFolder() + "/log12-25-2026.txt"));
  EXPECT_FALSE(fs::exists(logsFolder() + "/log12-26-2026.txt"));
  EXPECT_TRUE(fs::exists(logsFolder() + "/log12-27-2026.txt"));
  EXPECT_TRUE(fs::exists(logsFolder() + "/log01-04-2027.txt"));
}

TEST_F(LoggerTest, ReReadSettingsPurgeOnlyAtTheNextDayChange) {
  clock_.setWallSeconds(utc(2026, 12, 11, 12, 0, 0));
  fs::create_directories(logsFolder());
  for (const char *f : {"log12-01-2026.txt", "log12-09-2026.txt", "log12-10-2026.txt"})
    std::ofstream(logsFolder() + "/" + f) << "x";
  LogStore store;
  store.Init();  // deleting off: all stay

  writeSetting("LogSettingsDeleteOld", 1);
  writeSetting("LogSettingsDeleteOlderThan", 2);
  const uint8_t reread[] = {0x02, 0x00};
  store.Dispatch(reread, sizeof reread);
  EXPECT_TRUE(store.settings().deleteOld);
  EXPECT_EQ(store.settings().deleteOlderThan, 2);
  dispatchLine(store, "same day\n");
  EXPECT_TRUE(fs::exists(logsFolder() + "/log12-01-2026.txt"));

  // Next day: cut-off 10 December.
  clock_.setWallSeconds(utc(2026, 12, 12, 0, 0, 5));
  dispatchLine(store, "next day\n");
  EXPECT_FALSE(fs::exists(logsFolder() + "/log12-01-2026.txt"));
  EXPECT_FALSE(fs::exists(logsFolder() + "/log12-09-2026.txt"));
  EXPECT_FALSE(fs::exists(logsFolder() + "/log12-10-2026.txt"));
  EXPECT_TRUE(fs::exists(logsFolder() + "/log12-11-2026.txt"));
  EXPECT_EQ(readFile(logsFolder() + "/log12-12-2026.txt"), "next day\r\n");
}

TEST_F(LoggerTest, SettingsFollowTheRegistryReadingRules) {
  LogSettings s;
  s.deleteOlderThan = 7;
  EXPECT_EQ(ReadLoggerSettings(s), 1);  // no key: left as it was
  EXPECT_EQ(s.deleteOlderThan, 7);

  platform::registry::Key app;
  ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, kAppKey, app),
            platform::registry::Status::Success);
  EXPECT_EQ(ReadLoggerSettings(s), 0);  // values missing: the table's defaults
  EXPECT_FALSE(s.debugEnabled);
  EXPECT_FALSE(s.deleteOld);
  EXPECT_EQ(s.deleteOlderThan, 30);

  // Types are not checked: one stored byte is read into the low byte.
  const uint8_t one = 1;
  app.setValue("LogSettingsDebugEnabled", platform::registry::REG_BINARY, &one, 1);
  app.setValue("LogSettingsDeleteOld", platform::registry::REG_SZ, "\x05", 2);
  const uint8_t five = 5;
  s.deleteOlderThan = 0x100;
  app.setValue("LogSettingsDeleteOlderThan", platform::registry::REG_BINARY, &five, 1);
  EXPECT_EQ(ReadLoggerSettings(s), 0);
  EXPECT_TRUE(s.debugEnabled);
  EXPECT_TRUE(s.deleteOld);
  EXPECT_EQ(s.deleteOlderThan, 0x105);

  // A value longer than four bytes fails the read: the default.
  app.writeBinary("LogSettingsDeleteOlderThan", "12345678", 8);
  EXPECT_EQ(ReadLoggerSettings(s), 0);
  EXPECT_EQ(s.deleteOlderThan, 30);
}

TEST_F(LoggerTest, LinesFromManyThreadsStayWhole) {
  clock_.setWallSeconds(utc(2026, 12, 11, 12, 0, 0));
  LogStore store;
  store.Init();
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&store, t] {
      for (int i = 0; i < kLines; ++i)
        dispatchLine(store, "thread " + std::to_string(t) + " line " + std::to_string(i) +
                                std::string(200, 'a' + t) + "\n");
    });
  for (auto &th : threads) th.join();
  std::vector<std::string> lines = splitCrLf(readFile(logsFolder() + "/log12-11-2026.txt"));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  std::vector<int> next(kThreads, 0);
  for (const std::string &l : lines) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(l.c_str(), "thread %d line %d", &t, &i), 2) << l;
    EXPECT_EQ(i, next[t]++);  // each thread's lines in its own order
    EXPECT_EQ(l.substr(l.size() - 200), std::string(200, 'a' + t));
  }
}

}  // namespace
}  // namespace logger

namespace logger {
namespace {

// Runs `act` in a child process as another user (nobody, 65534): true when
// it returned true there.
bool asOtherUser(const std::function<bool()> &act) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(act() ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Standard error caught in a file while alive.
class CaughtStderr {
 public:
  explicit CaughtStderr(std::string path) : path_(std::move(path)) {
    std::fflush(stderr);
    saved_ = dup(2);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, 2);
    ::close(fd);
  }
  ~CaughtStderr() {
    std::fflush(stderr);
    dup2(saved_, 2);
    ::close(saved_);
  }
  std::string text() {
    std::fflush(stderr);
    return readFile(path_);
  }

 private:
  std::string path_;
  int saved_ = -1;
};

// A data folder every user may write (appdata 1777, sticky, as the
// application-data folder may be): another user puts a link, or a folder of
// their own with a link in it, where the log writer's folders go. The log
// writer (root here, as the service's) follows none of them: it writes no
// byte outside its own folders, says why on stderr, keeps the lines, and
// writes them once its own folder can be made.
TEST_F(LoggerTest, AnotherUsersLinksInASharedDataFolderAreNeverFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user (nobody)";
  clock_.setWallSeconds(utc(2026, 12, 11, 15, 46, 45));
  ASSERT_EQ(chmod(root_.c_str(), 0711), 0);  // the other user reaches appdata
  const std::string appdata = platform::paths::appDataFolder();
  ASSERT_EQ(mkdir(appdata.c_str(), 01777), 0);
  ASSERT_EQ(chmod(appdata.c_str(), 01777), 0);
  // A file of root's the other user would have the log written into, and a
  // folder of theirs they would have it made in.
  const std::string victim = root_ + "/victim";
  ASSERT_EQ(mkdir(victim.c_str(), 0755), 0);
  { std::ofstream(victim + "/log12-11-2026.txt") << "root's own file\n"; }
  const std::string theirs = appdata + "/theirs";
  ASSERT_TRUE(asOtherUser([&] { return mkdir(theirs.c_str(), 0777) == 0 && chmod(theirs.c_str(), 0777) == 0; }));
  const std::string keltrane = appdata + "/Keltrane";

  struct Case {
    const char *what;
    std::function<bool()> plant;  // run as the other user
    const char *reason;
  } cases[] = {
      {"a link in place of Keltrane", [&] { return symlink(root_.c_str(), keltrane.c_str()) == 0; },
       "/appdata/Keltrane is a link"},
      {"their own Keltrane with a link in place of Logs",
       [&] { return mkdir(keltrane.c_str(), 0777) == 0 && symlink(victim.c_str(), (keltrane + "/Logs").c_str()) == 0; },
       "/appdata/Keltrane belongs to user 65534"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(asOtherUser(c.plant));
    CaughtStderr err(root_ + "/stderr.txt");
    {
      LogStore store;
      store.Init();
      dispatchLine(store, "Info\tClient\t3:46:45 PM 12/11/2026\t1 the root service's line\n");
      EXPECT_GT(store.heldBytes(), 0u) << "the line is kept, not written through the link";
      EXPECT_NE(err.text().find(c.reason), std::string::npos) << err.text();
    }
    EXPECT_EQ(readFile(victim + "/log12-11-2026.txt"), "root's own file\n");
    EXPECT_FALSE(fs::exists(root_ + "/Logs"));
    EXPECT_EQ(std::distance(fs::directory_iterator(theirs), fs::directory_iterator()), 0);
    fs::remove_all(keltrane);
  }

  // Its own folders made (0700), the kept lines and the next one are written.
  {
    LogStore store;
    store.Init();
    dispatchLine(store, "Info\tClient\t3:46:45 PM 12/11/2026\t1 kept\n");
    EXPECT_EQ(store.heldBytes(), 0u);
  }
  EXPECT_NE(readFile(logsFolder() + "/log12-11-2026.txt").find("1 kept"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(lstat(keltrane.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

}  // namespace
}  // namespace logger
