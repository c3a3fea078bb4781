// The logging client against a small log-writer pipe reader in the test.
#include "core/logger_v2.h"
#include "core/logger_testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <future>
#include <map>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/app_state.h"
#include "core/shared_app_table.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/sync.h"

namespace {

using Bytes = std::string;

// The time and date the TestClock's default wall time gives in UTC.
const char *const kWhen = "12:00:00 AM 12/10/2026";

// Reads the log writer's pipe: every message of every client, in order.
class PipeReader {
 public:
  PipeReader() {
    server_ = platform::pipe::Server::create("KeltraneLogger" + platform::process::userName(), {});
    stop_ = platform::sync::Event::create(platform::sync::Event::Reset::manual);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~PipeReader() {
    stop_.set();
    acceptor_.join();
    dropClients();
    for (std::thread &t : readers_) t.join();
  }
  bool valid() const { return server_.valid(); }

  // The next message, or "<none>" after `ms`.
  Bytes next(int ms = 5000) {
    std::unique_lock<std::mutex> lock(mu_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !messages_.empty(); })) return "<none>";
    Bytes m = messages_.front();
    messages_.pop_front();
    return m;
  }
  // Closes the log writer's end of every connection (as a restarted writer).
  void dropClients() {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto &p : pipes_) p->disconnect();
  }

 private:
  void acceptLoop() {
    for (;;) {
      auto pipe = std::make_shared<platform::pipe::Pipe>();
      platform::pipe::Error e = server_.accept(pipe.get(), 10000, stop_.fd());
      if (e == platform::pipe::Error::WaitTimeout) continue;
      if (e != platform::pipe::Error::None) return;
      std::lock_guard<std::mutex> lock(mu_);
      pipes_.push_back(pipe);
      readers_.emplace_back([this, pipe] {
        std::vector<uint8_t> buf;
        while (pipe->read(&buf, kLoggerMaxMessage) == platform::pipe::Error::None) {
          if (buf.empty()) continue;  // a client's probe: the log writer passes over it
          std::lock_guard<std::mutex> l(mu_);
          messages_.emplace_back(buf.begin(), buf.end());
          cv_.notify_all();
        }
      });
    }
  }

  platform::pipe::Server server_;
  platform::sync::Event stop_;
  std::thread acceptor_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Bytes> messages_;
  std::vector<std::shared_ptr<platform::pipe::Pipe>> pipes_;
  std::vector<std::thread> readers_;
};

// Asks `done` every 20 ms for up to 30 s of real time.
bool eventuallyTrue(const std::function<bool()> &done) {
  for (int i = 0; i < 1500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

Bytes line(const std::string &level, const std::string &source, const std::string &text) {
  Bytes m("\x01");
  m += level + "\t" + source + "\t" + kWhen + "\t" + text + "\n";
  m.push_back('\0');
  return m;
}

void writeAppDword(const char *name, uint32_t value) {
  platform::registry::Key key;
  ASSERT_EQ(platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", key),
            platform::registry::Status::Success);
  key.writeDword(name, value);
}

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktlXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
    setenv("TZ", "UTC", 1);
    tzset();
    platform::clock::install(&clock_);
    ResetSharedAppTableForTesting();
    LoggerResetForTesting();
    // The log writer is a program of the test's own home folder.
    home_ = root_ + "/home/";
    platform::paths::ensureFolder(home_);
    platform::registry::Key key;
    platform::registry::createKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App", key);
    key.writeString("HomePath", home_);
    ktcore::InitHomePath();
    ktcore::state().AppIndex = 0;
  }
  void TearDown() override {
    LoggerSetProgramFolderForTesting("");
    LoggerResetForTesting();
    ResetSharedAppTableForTesting();
    platform::clock::install(nullptr);
    unsetenv("KELTRANE_ROOT");
    (void)std::system(("rm -rf '" + root_ + "'").c_str());
  }
  SharedAppTable &shared() { return *GetSharedAppTable(); }

  // A stand-in log writer program that only notes each start.
  void installFakeLogger() {
    std::string path = home_ + "KeltraneLogger";
    std::ofstream(path) << "#!/bin/sh\necho started >> '" << root_ << "/starts'\n";
    chmod(path.c_str(), 0700);
    LoggerSetProgramFolderForTesting(home_);
  }
  int startsAfter(int atLeast) {
    int n = 0;
    for (int i = 0; i < 500; ++i) {
      std::ifstream f(root_ + "/starts");
      std::string s;
      n = 0;
      while (std::getline(f, s)) ++n;
      if (n >= atLeast) break;
      usleep(10000);
    }
    return n;
  }

  std::string root_, home_;
  platform::clock::TestClock clock_;
};

TEST_F(LoggerTest, LinesCarryLevelAndSourceWordsTimeAndText) {
  PipeReader reader;
  ASSERT_TRUE(reader.valid());
  CTargets::m_Log.Init();
  shared().DebugLogging = 1;
  struct Case {
    int level, source;
    const char *levelWord, *sourceWord;
  } cases[] = {
      {1, 1, "Info", "Aquirer"},  {2, 2, "Warning", "Alarm"}, {3, 3, "Error", "Client"},
      {4, 1, "Debug", "Aquirer"}, {0, 0, "Unknown", "Unknown"}, {5, 9, "Unknown", "Unknown"},
  };
  for (const Case &c : cases) {
    CTargets::m_Log.Log(c.level, c.source, "CleanAppList: %s", "Preparing");
    EXPECT_EQ(reader.next(), line(c.levelWord, c.sourceWord, "CleanAppList: Preparing")) << c.level;
  }
}

TEST_F(LoggerTest, ControlCharactersBecomeBlanksAndLongTextIsCut) {
  PipeReader reader;
  CTargets::m_Log.Init();
  CTargets::m_Log.Log(1, 1, "a\r\nb\tc");
  EXPECT_EQ(reader.next(), line("Info", "Aquirer", "a  b c"));

  std::string longText(2000, 'x');
  CTargets::m_Log.Log(3, 1, "%s", longText.c_str());
  Bytes m = reader.next();
  ASSERT_EQ(m.size(), 1024u);  // kind, 1022 characters, NUL
  std::string head = std::string("Error\tAquirer\t") + kWhen + "\t";
  Bytes want("\x01");
  want += head + std::string(1021 - head.size(), 'x') + "\n";
  want.push_back('\0');
  EXPECT_EQ(m, want);  // the cut keeps the line feed: the next record starts its own line

  // A two-byte character across the cut is left out whole.
  const size_t room = 1021 - head.size();
  CTargets::m_Log.Log(3, 1, "%s\xC3\xA9tail", std::string(room - 1, 'y').c_str());
  want = "\x01" + head + std::string(room - 1, 'y') + "\n";
  want.push_back('\0');
  EXPECT_EQ(reader.next(), want);
}

TEST_F(LoggerTest, ClientLogPrefixesTheSlot) {
  PipeReader reader;
  CTargets::m_Log.Init();
  ktcore::state().AppIndex = 3;
  CTargets::ClientLog(2, "x=%i", 5);
  EXPECT_EQ(reader.next(), line("Warning", "Client", "3 x=5"));
}

TEST_F(LoggerTest, DebugLinesFollowTheSharedSetting) {
  PipeReader reader;
  CTargets::m_Log.Init();
  CTargets::m_Log.Log(4, 1, "hidden");
  CTargets::ClientLog(4, "hidden too");
  CTargets::m_Log.Log(1, 1, "marker");
  EXPECT_EQ(reader.next(), line("Info", "Aquirer", "marker"));

  writeAppDword("LogSettingsDebugEnabled", 1);
  EXPECT_EQ(CTargets::m_Log.SettingsChanged(), 0);
  EXPECT_EQ(reader.next(), Bytes("\x02\x00", 2));
  EXPECT_EQ(shared().DebugLogging, 1);
  CTargets::m_Log.Log(4, 1, "shown");
  EXPECT_EQ(reader.next(), line("Debug", "Aquirer", "shown"));

  EXPECT_EQ(CTargets::m_Log.Close(), 0);
  EXPECT_EQ(reader.next(), Bytes("\x03\x00", 2));
}

// A batch's lines reach the log writer as Log would send them one by one:
// each its own message, in order, Debug lines only when they are on; lines
// that find no log writer are kept for the next one, as Log keeps them.
TEST_F(LoggerTest, BatchedLinesGoOutAsLinesOneByOne) {
  {
    PipeReader reader;
    CTargets::m_Log.Init();
    LogBatch batch;
    batch.add(1, 2, "Target '%s' status changed to '%s'", "disk", "OK");
    batch.add(4, 1, "hidden");
    batch.add(3, 1, "%s", std::string(2000, 'x').c_str());
    batch.add(2, 3, "last");
    EXPECT_FALSE(batch.empty());
    batch.write();
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(reader.next(), line("Info", "Alarm", "Target 'disk' status changed to 'OK'"));
    Bytes cut = reader.next();
    EXPECT_EQ(cut.size(), 1024u);  // kind, 1022 characters, NUL: cut as Log cuts it
    EXPECT_EQ(reader.next(), line("Warning", "Client", "last"));
    EXPECT_EQ(reader.next(500), "<none>");
    batch.write();  // nothing gathered: nothing sent
    EXPECT_EQ(reader.next(200), "<none>");
  }
  platform::sync::NamedMutex running =
      platform::sync::NamedMutex::create("KeltraneLoggerMutexString" + platform::process::userName(), true);
  LogBatch away;
  away.add(1, 1, "kept one");
  away.add(1, 1, "kept two");
  away.write();
  PipeReader next;
  CTargets::m_Log.Log(1, 1, "after");
  EXPECT_EQ(next.next(), line("Info", "Aquirer", "kept one"));
  EXPECT_EQ(next.next(), line("Info", "Aquirer", "kept two"));
  EXPECT_EQ(next.next(), line("Info", "Aquirer", "after"));
}

// Many threads logging at once, one line at a time and in batches: every
// line arrives once, each thread's in the order it logged them, and each call
// returns with its line already sent (all of them are there to read at once).
TEST_F(LoggerTest, LinesOfManyThreadsAtOnceAllArriveEachThreadsInOrder) {
  PipeReader reader;
  CTargets::m_Log.Init();
  constexpr int kThreads = 16, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int n = 0; n < kLines;) {
        if (t % 2 == 0) {
          CTargets::m_Log.Log(1, 1, "thread %d line %d", t, n++);
        } else {
          LogBatch batch;
          for (int k = 0; k < 5; ++k, ++n) batch.add(1, 2, "thread %d line %d", t, n);
          batch.write();
        }
      }
    });
  for (std::thread &t : threads) t.join();
  std::vector<int> next(kThreads, 0);
  int got = 0;
  for (int i = 0; i < kThreads * kLines; ++i) {
    const Bytes m = reader.next(i == 0 ? 5000 : 2000);
    ASSERT_NE(m, "<none>") << "after " << got << " lines";
    int t = -1, n = -1;
    const size_t at = m.find("thread ");
    ASSERT_NE(at, Bytes::npos) << m;
    ASSERT_EQ(std::sscanf(m.c_str() + at, "thread %d line %d", &t, &n), 2) << m;
    ASSERT_TRUE(t >= 0 && t < kThreads) << m;
    EXPECT_EQ(n, next[static_cast<size_t>(t)]) << "thread " << t;
    next[static_cast<size_t>(t)] = n + 1;
    EXPECT_EQ(m, line("Info", t % 2 == 0 ? "Aquirer" : "Alarm", "thread " + std::to_string(t) + " line " +
                                                                     std::to_string(n)));
    ++got;
  }
  EXPECT_EQ(reader.next(300), "<none>");
}

TEST_F(LoggerTest, ReadLoggerSettingsDefaultsAndMissingKey) {
  // SetUp created the key with HomePath only.
  bool debug = true, deleteOld = true;
  int days = 7;
  EXPECT_EQ(ReadLoggerSettings(debug, deleteOld, days), 0);
  EXPECT_FALSE(debug);
  EXPECT_FALSE(deleteOld);
  EXPECT_EQ(days, 30);

  writeAppDword("LogSettingsDebugEnabled", 2);
  writeAppDword("LogSettingsDeleteOld", 1);
  writeAppDword("LogSettingsDeleteOlderThan", 0);
  EXPECT_EQ(ReadLoggerSettings(debug, deleteOld, days), 0);
  EXPECT_TRUE(debug);
  EXPECT_TRUE(deleteOld);
  EXPECT_EQ(days, 0);

  platform::registry::deleteKey(platform::registry::Hive::User, "SOFTWARE\\Keltrane\\App");
  debug = true;
  days = 9;
  EXPECT_EQ(ReadLoggerSettings(debug, deleteOld, days), 1);
  EXPECT_TRUE(debug);
  EXPECT_EQ(days, 9);
}

TEST_F(LoggerTest, LogWriterStartedAtMostOnceInTenSeconds) {
  installFakeLogger();
  clock_.setTick(50000);
  CTargets::m_Log.Init();  // nobody listens: not connected
  CTargets::m_Log.Log(1, 1, "lost");
  EXPECT_EQ(startsAfter(1), 1);
  EXPECT_EQ(shared().LoggerStartTime, 50000u);

  clock_.advanceMs(10000);  // exactly 10 s later: not again
  EXPECT_EQ(CTargets::m_Log.WriteMessage("\x01x\n", 4), 1);
  EXPECT_EQ(shared().LoggerStartTime, 50000u);

  clock_.advanceMs(1);
  CTargets::m_Log.Log(1, 1, "lost too");
  EXPECT_EQ(startsAfter(2), 2);
  EXPECT_EQ(shared().LoggerStartTime, 60001u);

  // The tick wrapped since the last start: the unsigned difference is small.
  shared().LoggerStartTime = 0xFFFFF000u;
  clock_.setTick(0x100);
  CTargets::m_Log.Log(1, 1, "wrapped");
  EXPECT_EQ(shared().LoggerStartTime, 0xFFFFF000u);

  // A running log writer (its mutex held) is not started again.
  clock_.advanceMs(20000);
  platform::sync::NamedMutex running =
      platform::sync::NamedMutex::create("KeltraneLoggerMutexString" + platform::process::userName(), true);
  ASSERT_TRUE(running.owned());
  CTargets::m_Log.Log(1, 1, "writer runs");
  EXPECT_EQ(shared().LoggerStartTime, 0x100u + 20000u);
  usleep(200000);
  EXPECT_EQ(startsAfter(2), 2);
}

TEST_F(LoggerTest, ReconnectWritesTheLineThatFoundThePipeBroken) {
  // The log writer runs (its mutex is held), so no start is attempted.
  platform::sync::NamedMutex running =
      platform::sync::NamedMutex::create("KeltraneLoggerMutexString" + platform::process::userName(), true);
  PipeReader reader;
  CTargets::m_Log.Init();
  CTargets::m_Log.Log(1, 1, "one");
  EXPECT_EQ(reader.next(), line("Info", "Aquirer", "one"));
  EXPECT_EQ(shared().LoggerReconnected, 0);

  reader.dropClients();
  uint32_t before = clock_.tickMs();
  CTargets::m_Log.Log(1, 1, "two");
  EXPECT_EQ(reader.next(), line("Info", "Aquirer", "two"));
  EXPECT_EQ(shared().LoggerReconnected, 1);
  EXPECT_EQ(clock_.tickMs() - before, 500u);  // the first reconnect pauses

  reader.dropClients();
  before = clock_.tickMs();
  EXPECT_EQ(CTargets::m_Log.WriteMessage("\x01three\n", 8), 0);
  EXPECT_EQ(reader.next(), Bytes("\x01three\n\0", 8));
  EXPECT_EQ(clock_.tickMs(), before);
}

// Lines logged while no log writer listens (killed, or still starting) wait
// in the program and go out in order before the next line once one
// listens, or at the next Check without a line; a quit is never kept.
TEST_F(LoggerTest, LinesThatFindNoLogWriterWaitForTheNextOne) {
  platform::sync::NamedMutex running =
      platform::sync::NamedMutex::create("KeltraneLoggerMutexString" + platform::process::userName(), true);
  CTargets::m_Log.Init();
  CTargets::m_Log.Log(1, 1, "one");
  EXPECT_EQ(CTargets::m_Log.WriteMessage("\x01two\n", 6), 1);
  EXPECT_EQ(CTargets::m_Log.Close(), 1);
  size_t kept = 0;
  EXPECT_EQ(CTargets::m_Log.Check(&kept), 1);
  EXPECT_EQ(kept, 2u);
  {
    PipeReader reader;
    CTargets::m_Log.Log(2, 1, "three");
    EXPECT_EQ(reader.next(), line("Info", "Aquirer", "one"));
    EXPECT_EQ(reader.next(), Bytes("\x01two\n", 6));
    EXPECT_EQ(reader.next(), line("Warning", "Aquirer", "three"));
    EXPECT_EQ(reader.next(500), "<none>");
    EXPECT_EQ(CTargets::m_Log.Check(&kept), 0);
    EXPECT_EQ(kept, 0u);
  }
  // The reader went (its pipe closed): Check finds it gone at once.
  EXPECT_EQ(CTargets::m_Log.Check(&kept), 1);
  CTargets::m_Log.Log(1, 1, "four");
  PipeReader again;
  EXPECT_EQ(CTargets::m_Log.Check(&kept), 0);
  EXPECT_EQ(kept, 0u);
  EXPECT_EQ(again.next(), line("Info", "Aquirer", "four"));
}

// A log writer that takes connections but reads nothing, then dies: what
// its clients wrote waits unread in its pipe and is dropped with it.
class DeafLogWriter {
 public:
  DeafLogWriter() {
    server_ = platform::pipe::Server::create("KeltraneLogger" + platform::process::userName(), {});
    stop_ = platform::sync::Event::create(platform::sync::Event::Reset::manual);
    acceptor_ = std::thread([this] {
      for (;;) {
        platform::pipe::Pipe pipe;
        platform::pipe::Error e = server_.accept(&pipe, 10000, stop_.fd());
        if (e == platform::pipe::Error::WaitTimeout) continue;
        if (e != platform::pipe::Error::None) return;
        taken_.push_back(std::move(pipe));
      }
    });
  }
  ~DeafLogWriter() { die(); }
  bool valid() const { return server_.valid(); }
  void die() {
    if (!acceptor_.joinable()) return;
    stop_.set();
    acceptor_.join();
    taken_.clear();
    server_.close();
  }

 private:
  platform::pipe::Server server_;
  platform::sync::Event stop_;
  std::thread acceptor_;
  std::vector<platform::pipe::Pipe> taken_;
};

// Lines a dying log writer left unread go out again, in order and ahead of
// the line that found it gone, to the next log writer: on the next line and
// on a Check without one. Lines it had read are not sent twice.
TEST_F(LoggerTest, LinesALogWriterDiedWithUnreadGoToTheNextOne) {
  platform::sync::NamedMutex running =
      platform::sync::NamedMutex::create("KeltraneLoggerMutexString" + platform::process::userName(), true);
  CTargets::m_Log.Init();
  {
    PipeReader reader;
    CTargets::m_Log.Log(1, 1, "read");
    EXPECT_EQ(reader.next(), line("Info", "Aquirer", "read"));
  }
  {
    DeafLogWriter deaf;
    ASSERT_TRUE(deaf.valid());
    CTargets::m_Log.Log(1, 1, "unread one");
    CTargets::m_Log.Log(1, 1, "unread two");
    deaf.die();
  }
  {
    PipeReader reader;
    CTargets::m_Log.Log(2, 1, "after");
    EXPECT_EQ(reader.next(), line("Info", "Aquirer", "unread one"));
    EXPECT_EQ(reader.next(), line("Info", "Aquirer", "unread two"));
    EXPECT_EQ(reader.next(), line("Warning", "Aquirer", "after"));
    EXPECT_EQ(reader.next(300), "<none>");
  }
  {
    DeafLogWriter deaf;
    ASSERT_TRUE(deaf.valid());
    CTargets::m_Log.Log(1, 1, "never read");
    deaf.die();
  }
  PipeReader reader;
  size_t kept = 0;
  EXPECT_EQ(CTargets::m_Log.Check(&kept), 0);
  EXPECT_EQ(kept, 0u);
  EXPECT_EQ(reader.next(), line("Info", "Aquirer", "never read"));
  EXPECT_EQ(reader.next(300), "<none>");
}

// At most 2000 lines wait; the older ones beyond are counted and said in
// one Warning line before the rest.
TEST_F(LoggerTest, KeptLinesAreBoundedAndTheDroppedOnesCounted) {
  platform::sync::NamedMutex running =
      platform::sync::NamedMutex::create("KeltraneLoggerMutexString" + platform::process::userName(), true);
  CTargets::m_Log.Init();
  for (int i = 0; i < 2005; ++i) CTargets::m_Log.Log(1, 1, "line %i", i);
  size_t kept = 0;
  EXPECT_EQ(CTargets::m_Log.Check(&kept), 1);
  EXPECT_EQ(kept, 2005u);
  PipeReader reader;
  EXPECT_EQ(CTargets::m_Log.Check(&kept), 0);
  EXPECT_EQ(reader.next(),
            line("Warning", "Client", "Logger: 5 log lines were dropped while the log writer could not be reached"));
  EXPECT_EQ(reader.next(), line("Info", "Aquirer", "line 5"));
  Bytes last;
  for (int i = 6; i < 2005; ++i) last = reader.next();
  EXPECT_EQ(last, line("Info", "Aquirer", "line 2004"));
}

// A log writer that takes connections and reads nothing until told
// (stopped, hung on its disk), then reads everything, or dies unread.
class StoppedLogWriter {
 public:
  StoppedLogWriter() {
    server_ = platform::pipe::Server::create("KeltraneLogger" + platform::process::userName(), {});
    stop_ = platform::sync::Event::create(platform::sync::Event::Reset::manual);
    acceptor_ = std::thread([this] {
      for (;;) {
        auto pipe = std::make_shared<platform::pipe::Pipe>();
        platform::pipe::Error e = server_.accept(pipe.get(), 10000, stop_.fd());
        if (e == platform::pipe::Error::WaitTimeout) continue;
        if (e != platform::pipe::Error::None) return;
        std::lock_guard<std::mutex> lock(mu_);
        pipes_.push_back(pipe);
        if (reading_) startReader(pipe);
      }
    });
  }
  ~StoppedLogWriter() { die(); }
  bool valid() const { return server_.valid(); }
  // Reads every connection from now on (as after SIGCONT).
  void resume() {
    std::lock_guard<std::mutex> lock(mu_);
    reading_ = true;
    for (auto &p : pipes_) startReader(p);
  }
  // The log lines read so far (probes passed over), in their order.
  std::vector<Bytes> lines() {
    std::lock_guard<std::mutex> lock(mu_);
    return lines_;
  }
  void die() {
    if (!acceptor_.joinable()) return;
    stop_.set();
    acceptor_.join();
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (auto &p : pipes_) p->disconnect();
    }
    for (std::thread &t : readers_) t.join();
    pipes_.clear();
    server_.close();
  }

 private:
  void startReader(std::shared_ptr<platform::pipe::Pipe> pipe) {
    readers_.emplace_back([this, pipe] {
      std::vector<uint8_t> buf;
      while (pipe->read(&buf, kLoggerMaxMessage) == platform::pipe::Error::None) {
        if (buf.empty()) continue;
        std::lock_guard<std::mutex> l(mu_);
        lines_.emplace_back(buf.begin(), buf.end());
      }
    });
  }

  platform::pipe::Server server_;
  platform::sync::Event stop_;
  std::thread acceptor_;
  std::mutex mu_;
  bool reading_ = false;
  std::vector<std::shared_ptr<platform::pipe::Pipe>> pipes_;
  std::vector<std::thread> readers_;
  std::vector<Bytes> lines_;
};

// Four threads log 400 lines each, far more than the pipe holds. Returns
// true when all of them returned within `ms`; otherwise `unblock` runs
// (so they can end) and false is returned.
bool logFromFourThreads(int ms, const std::function<void()> &unblock) {
  auto work = std::async(std::launch::async, [] {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([t] {
        const std::string pad(300, 'x');
        for (int i = 0; i < 400; ++i) CTargets::m_Log.Log(1, 1, "thread %d line %d %s", t, i, pad.c_str());
      });
    for (std::thread &t : threads) t.join();
  });
  if (work.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready) return true;
  unblock();
  work.wait();
  return false;
}

// Every thread's 400 lines, once each and in their order, among `lines`.
void expectEveryLineOnceInOrder(const std::vector<Bytes> &lines) {
  std::map<int, int> next;
  int seen = 0;
  for (const Bytes &l : lines) {
    int t = -1, i = -1;
    const size_t at = l.find("thread ");
    if (at == std::string::npos || std::sscanf(l.c_str() + at, "thread %d line %d", &t, &i) != 2) continue;
    EXPECT_EQ(i, next[t]) << "thread " << t;
    next[t] = i + 1;
    ++seen;
  }
  EXPECT_EQ(seen, 1600);
}

// A log writer that reads nothing (stopped) never holds up a thread that
// logs: a write waits a moment for room, then the lines are kept in the
// program, and they go out in their order once it reads again, or to the
// next log writer when it dies. Check says it stalled, with since when.
TEST_F(LoggerTest, ALogWriterThatReadsNothingNeverHoldsUpALoggingThread) {
  platform::sync::NamedMutex running =
      platform::sync::NamedMutex::create("KeltraneLoggerMutexString" + platform::process::userName(), true);
  for (const bool resumes : {true, false}) {
    SCOPED_TRACE(resumes ? "it reads again" : "it dies, another one reads");
    LoggerResetForTesting();
    auto stopped = std::make_unique<StoppedLogWriter>();
    ASSERT_TRUE(stopped->valid());
    CTargets::m_Log.Init();
    LoggerCheck state;
    EXPECT_EQ(CTargets::m_Log.Check(nullptr, &state), 0);
    EXPECT_FALSE(state.stalled);
    EXPECT_EQ(state.pid, getpid());

    // Without the bound, the threads wait in the full pipe for ever.
    EXPECT_TRUE(logFromFourThreads(60000, [&] { stopped->resume(); }));
    size_t kept = 0;
    EXPECT_EQ(CTargets::m_Log.Check(&kept, &state), 1);
    EXPECT_GT(kept, 0u);
    EXPECT_FALSE(state.stalled);  // not yet for long
    clock_.advanceMs(5000);
    EXPECT_EQ(CTargets::m_Log.Check(&kept, &state), 1);
    EXPECT_TRUE(state.stalled);
    EXPECT_EQ(state.since, platform::clock::wallTime() - 5);
    EXPECT_FALSE(state.ended);

    std::vector<Bytes> lines;
    if (resumes) {
      stopped->resume();
      EXPECT_TRUE(eventuallyTrue([&] { return CTargets::m_Log.Check(&kept, &state) == 0 && kept == 0; }));
      EXPECT_FALSE(state.stalled);
      EXPECT_TRUE(eventuallyTrue([&] { return stopped->lines().size() >= 1600; }));
      lines = stopped->lines();
    } else {
      stopped.reset();  // it dies with our lines unread in its pipe
      PipeReader reader;
      EXPECT_TRUE(eventuallyTrue([&] { return CTargets::m_Log.Check(&kept, &state) == 0 && kept == 0; }));
      for (Bytes m = reader.next(); m != "<none>"; m = reader.next(500)) lines.push_back(m);
    }
    expectEveryLineOnceInOrder(lines);
  }
}

TEST_F(LoggerTest, NoLogWriterMeansFailure) {
  platform::sync::NamedMutex running =
      platform::sync::NamedMutex::create("KeltraneLoggerMutexString" + platform::process::userName(), true);
  EXPECT_EQ(CTargets::m_Log.Connect(), 1);
  EXPECT_EQ(CTargets::m_Log.Close(), 1);
  EXPECT_EQ(shared().LoggerReconnected, 0);
}

}  // namespace
