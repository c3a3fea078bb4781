#include "platform/sync.h"
#include "platform/paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <cstdlib>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>
#include <vector>

#include "platform/clock.h"

namespace {

using namespace platform::sync;
using std::chrono::milliseconds;
using Steady = std::chrono::steady_clock;

class SyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktyXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KELTRANE_ROOT");
    std::string cmd = "rm -rf " + root_;
    (void)std::system(cmd.c_str());
  }
  std::string root_;
};

// ---------------------------------------------------------------- NamedMutex

TEST_F(SyncTest, OwnedCreateReportsWhetherSomeoneHoldsIt) {
  NamedMutex owner = NamedMutex::create("KeltraneClientbob1a2b", true);
  ASSERT_TRUE(owner.valid()) << toString(owner.error());
  EXPECT_FALSE(owner.existed());
  EXPECT_TRUE(owner.owned());
  struct stat st;
  ASSERT_EQ(stat((platform::paths::runtimeFolder("lock") + "/KeltraneClientbob1a2b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A probe from this same process sees its own hold (another handle).
  NamedMutex probe = NamedMutex::create("KeltraneClientbob1a2b", true);
  ASSERT_TRUE(probe.valid());
  EXPECT_TRUE(probe.existed());
  EXPECT_FALSE(probe.owned());
  NamedMutex look = NamedMutex::create("KeltraneClientbob1a2b", false);
  EXPECT_TRUE(look.existed());
  EXPECT_FALSE(look.owned());
}

TEST_F(SyncTest, ProbeWithoutOwnershipLeavesTheMutexFree) {
  NamedMutex look = NamedMutex::create("KeltraneStartupMuxbob", false);
  ASSERT_TRUE(look.valid());
  EXPECT_FALSE(look.existed());
  EXPECT_FALSE(look.owned());
  NamedMutex owner = NamedMutex::create("KeltraneStartupMuxbob", true);
  EXPECT_FALSE(owner.existed());
  EXPECT_TRUE(owner.owned());
  EXPECT_EQ(look.tryLock(), WaitResult::timedOut);
}

TEST_F(SyncTest, ReleaseHandsTheMutexOver) {
  NamedMutex a = NamedMutex::create("m", true);
  NamedMutex b = NamedMutex::create("m", false);
  EXPECT_EQ(b.tryLock(), WaitResult::timedOut);
  EXPECT_FALSE(b.release());
  EXPECT_EQ(b.error(), Error::NotOwner);
  EXPECT_TRUE(a.release());
  EXPECT_FALSE(a.owned());
  EXPECT_EQ(b.tryLock(), WaitResult::acquired);
  EXPECT_EQ(a.tryLock(), WaitResult::timedOut);
  EXPECT_FALSE(a.release());
}

TEST_F(SyncTest, RepeatedWaitsOfTheOwnerNeedAsManyReleases) {
  NamedMutex a = NamedMutex::create("m", true);
  NamedMutex b = NamedMutex::create("m", false);
  ASSERT_EQ(a.wait(0), WaitResult::acquired);
  ASSERT_EQ(a.tryLock(), WaitResult::acquired);
  EXPECT_TRUE(a.release());
  EXPECT_TRUE(a.release());
  EXPECT_EQ(b.tryLock(), WaitResult::timedOut);
  EXPECT_TRUE(a.release());
  EXPECT_FALSE(a.owned());
  EXPECT_EQ(b.tryLock(), WaitResult::acquired);
}

TEST_F(SyncTest, ClosingOrDestroyingTheOwnerFreesTheMutex) {
  NamedMutex b = NamedMutex::create("m", false);
  {
    NamedMutex a = NamedMutex::create("m", true);
    EXPECT_EQ(b.tryLock(), WaitResult::timedOut);
  }
  EXPECT_EQ(b.tryLock(), WaitResult::acquired);
  b.close();
  b.close();
  EXPECT_FALSE(b.valid());
  EXPECT_EQ(b.wait(0), WaitResult::failed);
  NamedMutex c = NamedMutex::create("m", true);
  EXPECT_FALSE(c.existed());

  NamedMutex moved = std::move(c);
  EXPECT_TRUE(moved.owned());
  EXPECT_FALSE(c.valid());  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(NamedMutex::create("m", false).existed());
}

TEST_F(SyncTest, TimedWaitEndsInTime) {
  NamedMutex a = NamedMutex::create("m", true);
  NamedMutex b = NamedMutex::create("m", false);
  auto start = Steady::now();
  EXPECT_EQ(b.wait(150), WaitResult::timedOut);
  auto took = Steady::now() - start;
  EXPECT_GE(took, milliseconds(145));
  EXPECT_LT(took, milliseconds(10000));  // ended, with room for a loaded machine
  EXPECT_FALSE(b.owned());
}

TEST_F(SyncTest, WaitTakesTheMutexWhenReleasedElsewhere) {
  NamedMutex a = NamedMutex::create("m", true);
  NamedMutex b = NamedMutex::create("m", false);
  std::thread t([&a] {
    std::this_thread::sleep_for(milliseconds(60));
    a.release();
  });
  auto start = Steady::now();
  EXPECT_EQ(b.wait(30000), WaitResult::acquired);
  EXPECT_LT(Steady::now() - start, milliseconds(20000));  // at the release, not at the time-out
  t.join();
  EXPECT_TRUE(b.owned());
}

TEST_F(SyncTest, MutexWaitRunsOnThePlatformClock) {
  // The barrier's 60 s wait, stepped by a test clock instead of waited.
  NamedMutex a = NamedMutex::create("KeltraneStartupMuxbob", true);
  NamedMutex b = NamedMutex::create("KeltraneStartupMuxbob", false);
  platform::clock::TestClock tc;
  platform::clock::install(&tc);
  uint32_t before = tc.tickMs();
  auto start = Steady::now();
  WaitResult r = b.wait(60000);
  auto took = Steady::now() - start;
  uint32_t stepped = tc.tickMs() - before;
  platform::clock::install(nullptr);
  EXPECT_EQ(r, WaitResult::timedOut);
  EXPECT_GE(stepped, 60000u);
  EXPECT_LT(stepped, 60100u);
  // Stepped, not waited: well below the 60 s, with room for a loaded machine
  // (each step still yields the processor).
  EXPECT_LT(took, std::chrono::seconds(50));
}

TEST_F(SyncTest, BadMutexNamesAreRefused) {
  for (const std::string &n : {std::string(), std::string("."), std::string(".."), std::string("../x"),
                               std::string("a/b"), std::string("a\0b", 3), std::string(201, 'k')}) {
    SCOPED_TRACE(n);
    NamedMutex m = NamedMutex::create(n, true);
    EXPECT_FALSE(m.valid());
    EXPECT_EQ(m.error(), Error::BadName);
    EXPECT_EQ(m.tryLock(), WaitResult::failed);
  }
}

// --------------------------------------------------------------------- Event

// Time of one call, for bounds on waits.
template <typename F>
Steady::duration timed(F &&f) {
  auto start = Steady::now();
  f();
  return Steady::now() - start;
}

TEST(Event, ManualResetStaysSetUntilReset) {
  Event e = Event::create(Event::Reset::manual);
  ASSERT_TRUE(e.valid());
  EXPECT_TRUE(e.manualReset());
  EXPECT_EQ(e.wait(0), WaitResult::timedOut);
  ASSERT_TRUE(e.set());
  ASSERT_TRUE(e.set());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(e.wait(0), WaitResult::acquired);
  EXPECT_TRUE(e.take());
  EXPECT_TRUE(e.take());
  ASSERT_TRUE(e.reset());
  EXPECT_EQ(e.wait(0), WaitResult::timedOut);
  EXPECT_TRUE(e.reset());  // resetting a clear event is fine
}

TEST(Event, AutoResetIsTakenByOneWait) {
  Event e = Event::create(Event::Reset::automatic);
  ASSERT_TRUE(e.valid());
  EXPECT_FALSE(e.manualReset());
  ASSERT_TRUE(e.set());
  ASSERT_TRUE(e.set());  // a set event is not set twice
  EXPECT_EQ(e.wait(0), WaitResult::acquired);
  EXPECT_EQ(e.wait(50), WaitResult::timedOut);
  e.set();
  EXPECT_TRUE(e.take());
  EXPECT_FALSE(e.take());
  e.set();
  e.reset();
  EXPECT_EQ(e.wait(0), WaitResult::timedOut);
}

TEST(Event, InitialStateIsKept) {
  for (auto kind : {Event::Reset::manual, Event::Reset::automatic}) {
    Event set = Event::create(kind, true);
    Event clear = Event::create(kind, false);
    EXPECT_EQ(set.wait(0), WaitResult::acquired);
    EXPECT_EQ(clear.wait(0), WaitResult::timedOut);
  }
}

TEST(Event, WaitTimeOutsAreBounded) {
  Event e = Event::create(Event::Reset::manual);
  for (int ms : {0, 20, 200}) {
    SCOPED_TRACE(ms);
    WaitResult r = WaitResult::failed;
    auto took = timed([&] { r = e.wait(ms); });
    EXPECT_EQ(r, WaitResult::timedOut);
    EXPECT_GE(took, milliseconds(ms));
    EXPECT_LT(took, milliseconds(ms + 10000));  // ended, with room for a loaded machine
  }
  Event none;
  EXPECT_FALSE(none.valid());
  EXPECT_EQ(none.wait(kInfinite), WaitResult::failed);
  EXPECT_FALSE(none.set());
}

TEST(Event, SetFromAnotherThreadWakesAnEndlessWait) {
  Event e = Event::create(Event::Reset::automatic);
  std::thread t([&e] {
    std::this_thread::sleep_for(milliseconds(50));
    e.set();
  });
  WaitResult r = WaitResult::failed;
  auto took = timed([&] { r = e.wait(kInfinite); });
  t.join();
  EXPECT_EQ(r, WaitResult::acquired);
  EXPECT_LT(took, milliseconds(20000));
}

TEST(Event, OneSetOfAnAutoEventReleasesOneWaiterAManualOneAll) {
  struct Case {
    Event::Reset kind;
    int released;
  } cases[] = {{Event::Reset::automatic, 1}, {Event::Reset::manual, 3}};
  for (const Case &c : cases) {
    Event e = Event::create(c.kind);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
      waiters.emplace_back([&] {
        if (e.wait(700) == WaitResult::acquired) ++released;
      });
    std::this_thread::sleep_for(milliseconds(100));
    e.set();
    for (auto &t : waiters) t.join();
    EXPECT_EQ(released.load(), c.released);
  }
}

// ------------------------------------------------------------------- waitAny

class WaitAnyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sock_), 0); }
  void TearDown() override {
    if (sock_[0] >= 0) ::close(sock_[0]);
    if (sock_[1] >= 0) ::close(sock_[1]);
  }
  Event stop_ = Event::create(Event::Reset::manual);
  Event wake_ = Event::create(Event::Reset::automatic);
  int sock_[2] = {-1, -1};
};

TEST_F(WaitAnyTest, SaysWhichOneIsReady) {
  std::vector<Waitable> items{stop_, wake_, Waitable::readable(sock_[0])};
  struct Case {
    const char *what;
    bool stop, wake, data;
    int want;
  } cases[] = {
      {"stop", true, false, false, 0},
      {"wake", false, true, false, 1},
      {"socket data", false, false, true, 2},
      {"all: lowest wins", true, true, true, 0},
      {"wake and data", false, true, true, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    stop_.reset();
    wake_.reset();
    char drain[16];
    while (recv(sock_[0], drain, sizeof drain, MSG_DONTWAIT) > 0) {
    }
    if (c.stop) stop_.set();
    if (c.wake) wake_.set();
    if (c.data) {
      ASSERT_EQ(write(sock_[1], "x", 1), 1);
    }
    WaitAnyResult r = waitAny(items, 1000);
    EXPECT_EQ(r.result, WaitResult::acquired);
    EXPECT_EQ(r.index, c.want);
    // Only the chosen item is taken: an auto-reset event that lost stays set.
    if (c.wake) {
      EXPECT_EQ(wake_.take(), c.want != 1);
    }
  }
}

TEST_F(WaitAnyTest, TimesOutWithinBounds) {
  std::vector<Waitable> items{stop_, wake_, Waitable::readable(sock_[0])};
  WaitAnyResult r;
  auto took = timed([&] { r = waitAny(items, 120); });
  EXPECT_EQ(r.result, WaitResult::timedOut);
  EXPECT_EQ(r.index, -1);
  EXPECT_GE(took, milliseconds(120));
  EXPECT_LT(took, milliseconds(10000));  // ended, with room for a loaded machine
  EXPECT_EQ(waitAny(items, 0).result, WaitResult::timedOut);
}

TEST_F(WaitAnyTest, WakesOnAnEventSetByAnotherThread) {
  std::vector<Waitable> items{Waitable::readable(sock_[0]), stop_};
  std::thread t([this] {
    std::this_thread::sleep_for(milliseconds(50));
    stop_.set();
  });
  WaitAnyResult r;
  auto took = timed([&] { r = waitAny(items, kInfinite); });
  t.join();
  EXPECT_EQ(r.result, WaitResult::acquired);
  EXPECT_EQ(r.index, 1);
  EXPECT_LT(took, milliseconds(20000));
}

TEST_F(WaitAnyTest, PeerHangUpAndWritableSocketsAreReady) {
  std::vector<Waitable> writable{wake_, Waitable::writable(sock_[0])};
  WaitAnyResult w = waitAny(writable, 1000);
  EXPECT_EQ(w.result, WaitResult::acquired);
  EXPECT_EQ(w.index, 1);

  ::close(sock_[1]);
  sock_[1] = -1;
  std::vector<Waitable> readable{wake_, Waitable::readable(sock_[0])};
  WaitAnyResult r = waitAny(readable, 1000);
  EXPECT_EQ(r.result, WaitResult::acquired);
  EXPECT_EQ(r.index, 1);
}

TEST_F(WaitAnyTest, BadListsFail) {
  Event invalid;
  std::vector<Waitable> empty;
  std::vector<Waitable> withInvalid{stop_, invalid};
  std::vector<Waitable> withBadFd{Waitable::readable(-1)};
  std::vector<Waitable> tooMany(65, Waitable(stop_));
  stop_.set();
  for (auto *items : {&empty, &withInvalid, &withBadFd, &tooMany}) {
    WaitAnyResult r = waitAny(*items, 0);
    EXPECT_EQ(r.result, WaitResult::failed);
    EXPECT_EQ(r.index, -1);
  }
}

}  // namespace

namespace {

// Every item of a pass shared out is done exactly once, in consecutive
// shares, the first on the calling thread, whatever the count and threads.
// A person's change (StopToken::change) ends every wait of the thread as a
// stop does, a condition wait included, until the owner takes it (its wait
// between jobs returns it as a knock); the waits are the thread's own again
// after. Log lines are written aside from the stop (StopAside).
TEST(ThreadStop, AChangeEndsEveryWaitUntilTheOwnerTakesIt) {
  using platform::sync::StopToken;
  using Clock = std::chrono::steady_clock;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);  // never written: a peer that stays silent
  std::shared_ptr<StopToken> stop = StopToken::create();
  ASSERT_TRUE(stop);
  const platform::sync::ThreadStopScope scope(stop);
  pollfd p{fds[0], POLLIN, 0};
  std::mutex mu;
  std::condition_variable never;  // never notified
  // The change comes from another thread while each kind of wait waits
  // without end.
  const auto changedWhile = [&](const std::function<void()> &wait) {
    std::thread changer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      stop->change();
    });
    const auto from = Clock::now();
    wait();
    const auto took = Clock::now() - from;
    changer.join();
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(platform::sync::stopped());
    EXPECT_FALSE(stop->requested());
    EXPECT_TRUE(stop->takeChange());
    EXPECT_FALSE(platform::sync::stopped());
  };
  changedWhile([&] {
    EXPECT_EQ(platform::sync::pollOrStop(&p, 1, platform::sync::kInfinite), -1);
    EXPECT_EQ(errno, ECANCELED);
  });
  changedWhile([&] { EXPECT_TRUE(platform::sync::sleepOrStop(600000)); });
  changedWhile([&] {
    std::unique_lock<std::mutex> lock(mu);
    EXPECT_FALSE(platform::sync::waitOrStop(never, lock, [] { return false; }));
  });
  // Taken: the waits wait their whole time again.
  auto from = Clock::now();
  EXPECT_EQ(platform::sync::pollOrStop(&p, 1, 200), 0);
  EXPECT_GE(Clock::now() - from, std::chrono::milliseconds(190));
  {
    std::unique_lock<std::mutex> lock(mu);
    from = Clock::now();
    EXPECT_FALSE(platform::sync::waitOrStop(never, lock, [] { return false; }, 200));
    EXPECT_GE(Clock::now() - from, std::chrono::milliseconds(190));
    EXPECT_TRUE(platform::sync::waitOrStop(never, lock, [] { return true; }));
  }
  // The owner's wait between jobs returns a change as a knock and takes it.
  stop->change();
  EXPECT_EQ(stop->waitKnock(5000), StopToken::Woken::knocked);
  EXPECT_FALSE(platform::sync::stopped());
  EXPECT_EQ(stop->waitKnock(50), StopToken::Woken::timedOut);
  // Aside from the stop (a log line's write) the waits are plain; the stop
  // holds again after.
  stop->request();
  {
    const platform::sync::StopAside aside;
    EXPECT_FALSE(platform::sync::stopped());
    from = Clock::now();
    EXPECT_EQ(platform::sync::pollOrStop(&p, 1, 200), 0);
    EXPECT_GE(Clock::now() - from, std::chrono::milliseconds(190));
  }
  EXPECT_TRUE(platform::sync::stopped());
  EXPECT_FALSE(stop->takeChange());
  ::close(fds[0]);
  ::close(fds[1]);
}

// A wait budget (a script's time-out) counts the time its process ran: a
// process stopped (SIGSTOP) for longer than its budget waits its budget out
// once it runs again, instead of ending at once on waking.
TEST(ThreadStop, ABudgetCountsOnlyTheTimeTheProcessRan) {
  using Clock = std::chrono::steady_clock;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    const auto from = Clock::now();
    bool ended;
    {
      const platform::sync::WaitBudget budget(1500);
      ended = platform::sync::sleepOrStop(60000);
    }
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count();
    (void)!::write(fds[1], &ms, sizeof ms);
    ::_exit(ended ? 0 : 1);
  }
  ::close(fds[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(::kill(child, SIGSTOP), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  ASSERT_EQ(::kill(child, SIGCONT), 0);
  int64_t ms = -1;
  EXPECT_EQ(::read(fds[0], &ms, sizeof ms), static_cast<ssize_t>(sizeof ms));
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(fds[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the budget did not end the sleep";
  // 1.5 s of running and 3 s stopped; a budget on the steady clock ended
  // on waking, after some 3.3 s.
  EXPECT_GE(ms, 4200);
  EXPECT_LT(ms, 30000);
}

// A thread's stop: the waits of the thread end at it (asked for from
// another thread) or at the end of the thread's budget; a knock ends only
// the owner's own wait and is taken by it; nested budgets end no later than
// the outer one; without a stop or budget the waits are plain.
TEST(ThreadStop, WaitsEndAtTheStopOrTheBudgetAndAKnockOnlyWakesTheOwnersWait) {
  using platform::sync::StopToken;
  using Clock = std::chrono::steady_clock;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);  // never written: a peer that stays silent
  std::shared_ptr<StopToken> stop = StopToken::create();
  ASSERT_TRUE(stop);
  EXPECT_FALSE(platform::sync::stopped());
  {
    const platform::sync::ThreadStopScope scope(stop);
    EXPECT_EQ(platform::sync::threadStop(), stop);
    // A knock: the owner's wait takes it once; other waits go on past it.
    stop->knock();
    pollfd p{fds[0], POLLIN, 0};
    auto from = Clock::now();
    EXPECT_EQ(platform::sync::pollOrStop(&p, 1, 200), 0);
    EXPECT_GE(Clock::now() - from, std::chrono::milliseconds(190));
    EXPECT_EQ(stop->waitKnock(5000), StopToken::Woken::knocked);
    EXPECT_EQ(stop->waitKnock(50), StopToken::Woken::timedOut);
    // The budget ends sleeps and polls, nested ones no later than it.
    {
      const platform::sync::WaitBudget outer(300);
      const platform::sync::WaitBudget inner(5000);
      from = Clock::now();
      EXPECT_TRUE(platform::sync::sleepOrStop(60000));
      EXPECT_LT(Clock::now() - from, std::chrono::seconds(3));
      EXPECT_TRUE(platform::sync::WaitBudget::spent());
      EXPECT_EQ(platform::sync::pollOrStop(&p, 1, 60000), -1);
      EXPECT_EQ(errno, ECANCELED);
    }
    EXPECT_FALSE(platform::sync::stopped());
    // The stop from another thread ends an endless wait, and every wait after.
    std::thread asker([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      stop->request();
    });
    from = Clock::now();
    EXPECT_EQ(platform::sync::pollOrStop(&p, 1, platform::sync::kInfinite), -1);
    EXPECT_EQ(errno, ECANCELED);
    EXPECT_LT(Clock::now() - from, std::chrono::seconds(5));
    asker.join();
    EXPECT_TRUE(platform::sync::stopped());
    EXPECT_TRUE(platform::sync::sleepOrStop(60000));
    EXPECT_EQ(stop->waitKnock(platform::sync::kInfinite), StopToken::Woken::stopped);
  }
  EXPECT_EQ(platform::sync::threadStop(), nullptr);
  EXPECT_FALSE(platform::sync::stopped());
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(ShareOut, EveryItemOnceInConsecutiveSharesTheFirstOnTheCaller) {
  struct Case {
    size_t count, threads, shares;
  } cases[] = {{0, 4, 0}, {1, 4, 1}, {3, 8, 3}, {10, 1, 1}, {10, 3, 3}, {10, 4, 4}, {1000, 0, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " items, " + std::to_string(c.threads) + " threads");
    std::vector<std::atomic<int>> done(c.count);
    std::mutex mu;
    std::vector<std::pair<size_t, size_t>> shares;
    std::thread::id first;
    platform::sync::shareOut(c.count, c.threads, [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) ++done[i];
      std::lock_guard<std::mutex> lock(mu);
      shares.emplace_back(from, to);
      if (from == 0) first = std::this_thread::get_id();
    });
    for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(done[i].load(), 1) << i;
    std::sort(shares.begin(), shares.end());
    EXPECT_EQ(shares.size(), c.shares);
    for (size_t k = 1; k < shares.size(); ++k) EXPECT_EQ(shares[k].first, shares[k - 1].second);
    if (c.count > 0) {
      EXPECT_EQ(first, std::this_thread::get_id());
    }
  }
  // One thread a so many items, within the bound, never none.
  EXPECT_EQ(platform::sync::sharingThreads(100, 1000, 4), 1u);
  EXPECT_EQ(platform::sync::sharingThreads(0, 1000, 4), 1u);
  EXPECT_LE(platform::sync::sharingThreads(1u << 20, 1000, 4), 4u);
  EXPECT_GE(platform::sync::sharingThreads(1u << 20, 1000, 4), 1u);
}

}  // namespace
