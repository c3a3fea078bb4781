#include "platform/peer_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace pl = platform::peer_lines;

namespace {

class PeerLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clock::install(&clock_);
    pl::resetForTesting();
    pl::setIntervalForTesting(0);
  }
  void TearDown() override {
    pl::resetForTesting();
    platform::clock::install(nullptr);
  }
  // The line as it would go out, or "" when held back.
  std::string say(const void *kind, const char *text) {
    std::string t = text;
    return pl::admit(kind, t) ? t : std::string();
  }
  platform::clock::TestClock clock_{1000, 1796860800};
};

const char kLong[] = "dropped a line";
const char kAuth[] = "authentication failed";

}  // namespace

TEST_F(PeerLinesTest, OneLineAKindAndPeerAnIntervalWithTheCount) {
  {
    pl::Scope peer("127.0.0.9");
    EXPECT_EQ(say(kLong, "x"), "x");
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(say(kLong, "x"), "");
    // Another kind of the same peer has its own interval.
    EXPECT_EQ(say(kAuth, "a"), "a");
    clock_.advanceMs(59999);
    EXPECT_EQ(say(kLong, "x"), "");
    clock_.advanceMs(1);
    // The next line after the interval carries the count and when it began
    // (2026-12-10 00:00:00 UTC in the local time text).
    const std::string since = platform::clock::timeText(1796860800);
    EXPECT_EQ(say(kLong, "x"), "x (1001 more since " + since + ")");
    EXPECT_EQ(say(kLong, "x"), "");
  }
  {
    // Another peer is not held back by the first one's lines.
    pl::Scope other("127.0.0.10");
    EXPECT_EQ(say(kLong, "y"), "y");
  }
  // Without a scope, the system's own lines pass untouched.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(say(kLong, "own"), "own");
}

TEST_F(PeerLinesTest, ManyPeersShareOneEntryWhenTheTableIsFull) {
  // Each new peer passes until the table is full; beyond, new peers share
  // one entry a kind, so a flood of addresses writes a bounded count.
  int written = 0;
  for (size_t i = 0; i < pl::kMaxEntries + 500; ++i) {
    pl::Scope peer("peer " + std::to_string(i));
    if (!say(kLong, "x").empty()) ++written;
  }
  EXPECT_EQ(written, static_cast<int>(pl::kMaxEntries) + 1);
  // Scopes nest and restore the outer peer.
  pl::Scope outer("outer");
  {
    pl::Scope inner("inner");
    EXPECT_EQ(*pl::currentPeer(), "inner");
  }
  EXPECT_EQ(*pl::currentPeer(), "outer");
}

namespace {

// Where held lines are written later: lines the gate's thread may write
// after a test ended, so it lives as long as the process.
struct Written {
  std::mutex lock;
  std::condition_variable said;
  std::vector<std::string> lines;
  pl::Flush flush() {
    return [this](const std::string &text) {
      std::lock_guard<std::mutex> guard(lock);
      lines.push_back(text);
      said.notify_all();
    };
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> guard(lock);
    return std::exchange(lines, {});
  }
};
Written &written() {
  static Written *w = new Written;
  return *w;
}

}  // namespace

// A peer that floods and then goes quiet still has its held lines said:
// once the interval is over, the last one goes out with the count of the
// others, and it starts the next interval. A line that carried the count
// leaves nothing to say later.
TEST_F(PeerLinesTest, AQuietPeersHeldLinesAreSaidWithTheirCountOnceTheIntervalIsOver) {
  written().take();
  const std::string since = platform::clock::timeText(1796860800);
  pl::Scope peer("127.0.0.11");
  auto sayLater = [](const void *kind, const char *text) {
    std::string t = text;
    return pl::admit(kind, t, written().flush()) ? t : std::string();
  };
  EXPECT_EQ(sayLater(kLong, "first"), "first");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sayLater(kLong, ("held " + std::to_string(i)).c_str()), "");
  EXPECT_EQ(sayLater(kAuth, "a"), "a");
  EXPECT_EQ(sayLater(kAuth, "b"), "");
  clock_.advanceMs(59999);
  EXPECT_EQ(pl::flushDue(), 0u);
  EXPECT_TRUE(written().take().empty()) << "said before the interval was over";
  clock_.advanceMs(1);
  EXPECT_EQ(pl::flushDue(), 2u);
  std::vector<std::string> lines = written().take();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"b", "held 4 (4 more since " + since + ")"}));
  EXPECT_EQ(pl::flushDue(), 0u) << "said twice";
  // The flushed line began the next interval.
  EXPECT_EQ(sayLater(kLong, "again"), "");
  clock_.advanceMs(60000);
  // A line after the interval carries the count itself: nothing is left.
  EXPECT_EQ(sayLater(kLong, "next"), "next (1 more since " + platform::clock::timeText(1796860800 + 60) + ")");
  EXPECT_EQ(pl::flushDue(), 0u);
  // A held line with no way to be written later is only counted.
  EXPECT_EQ(say(kLong, "unsaid"), "");
  clock_.advanceMs(60000);
  EXPECT_EQ(pl::flushDue(), 0u);
  EXPECT_TRUE(written().take().empty());
}

// With the system's clock, the gate's own thread says the held lines of a
// quiet peer without anyone calling it.
TEST(PeerLinesThread, SaysTheHeldLinesOfAQuietPeer) {
  platform::clock::install(nullptr);
  pl::resetForTesting();
  pl::setIntervalForTesting(200);
  written().take();
  {
    pl::Scope peer("127.0.0.12");
    for (const char *text : {"one", "two", "three"}) {
      std::string t = text;
      pl::admit(kLong, t, written().flush());
    }
  }
  std::unique_lock<std::mutex> guard(written().lock);
  EXPECT_TRUE(written().said.wait_for(guard, std::chrono::seconds(60), [] { return !written().lines.empty(); }));
  ASSERT_EQ(written().lines.size(), 1u);
  EXPECT_EQ(written().lines[0].rfind("three (1 more since ", 0), 0u) << written().lines[0];
  written().lines.clear();
  guard.unlock();
  pl::setIntervalForTesting(0);
  pl::resetForTesting();
}
