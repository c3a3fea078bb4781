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

class PeerLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::clock::install(&clock_);
    pl::resetForTesting();
    pl::setForTesting(0);
    written().take();
  }
  void TearDown() override {
    pl::resetForTesting();
    pl::setForTesting(0);
    platform::clock::install(nullptr);
  }
  // True when the line is written at once.
  static bool say(const std::string &text, bool fault = false) { return pl::admitLine(fault, text, written().flush()); }
  platform::clock::TestClock clock_{1000, 1796860800};
};

}  // namespace

// An admitted peer's lines are each written, every kind of them, up to its
// burst; then it floods: the rest of its interval is held and counted, and
// one line says them once the interval is over: the last one held, with the
// count of the others and since when. Then a new interval, a new burst.
TEST_F(PeerLinesTest, APeersBurstIsWrittenLineByLineThenOneCountLineAtTheIntervalsEnd) {
  const std::string since = platform::clock::timeText(1796860800);
  {
    pl::Scope peer("127.0.0.9");
    for (uint32_t i = 0; i < pl::kDefaultBurst; ++i)
      EXPECT_TRUE(say("Web Piping Received: Get Graph " + std::to_string(i))) << i;
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(say("flood " + std::to_string(i))) << i;
    EXPECT_FALSE(say("another kind")) << "a flooding peer's other lines are held too";
  }
  {
    // Another peer is not held back by the first one's lines.
    pl::Scope other("127.0.0.10");
    EXPECT_TRUE(say("y"));
  }
  // Without a scope, the system's own lines pass untouched.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(pl::admitLine(false, "own", {}));
  clock_.advanceMs(59999);
  EXPECT_EQ(pl::flushDue(), 0u);
  EXPECT_TRUE(written().take().empty()) << "said before the interval was over";
  clock_.advanceMs(1);
  EXPECT_EQ(pl::flushDue(), 1u);
  EXPECT_EQ(written().take(), (std::vector<std::string>{"another kind (1000 more from 127.0.0.9 since " + since + ")"}));
  EXPECT_EQ(pl::flushDue(), 0u) << "said twice";
  // The next interval: a new burst.
  pl::Scope peer("127.0.0.9");
  EXPECT_TRUE(say("again"));
}

// A peer that comes back after its interval has its count said before its
// new line, by the thread of that line; a single line held is said as it is.
TEST_F(PeerLinesTest, ALaterLineOfAFloodedPeerSaysItsCountFirst) {
  pl::setForTesting(0, 2);
  pl::Scope peer("127.0.0.11");
  EXPECT_TRUE(say("a"));
  EXPECT_TRUE(say("b"));
  EXPECT_FALSE(say("c"));
  clock_.advanceMs(60000);
  EXPECT_TRUE(say("d"));
  EXPECT_EQ(written().take(), std::vector<std::string>{"c"});
  EXPECT_TRUE(say("e"));
  EXPECT_FALSE(say("f"));
  // A faults-only scope lets the peer's trace through, and gates its faults.
  pl::Scope traced("user 1000", true);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(say("trace"));
  EXPECT_TRUE(say("fault 1", true));
  EXPECT_TRUE(say("fault 2", true));
  EXPECT_FALSE(say("fault 3", true));
}

// All peers together write at most the total burst an interval: a flood of
// addresses is held in one entry and said in one line; so is a peer past
// the table's bound.
TEST_F(PeerLinesTest, ManyPeersTogetherAreBoundedAndSaidInOneLine) {
  pl::setForTesting(0, 5, 40);
  int written_ = 0;
  for (int i = 0; i < 500; ++i) {
    pl::Scope peer("127.0.1." + std::to_string(i));
    if (say("refused " + std::to_string(i))) ++written_;
  }
  EXPECT_EQ(written_, 40);
  clock_.advanceMs(60000);
  EXPECT_EQ(pl::flushDue(), 1u);
  const std::vector<std::string> lines = written().take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("refused 499 (459 more from many peers since ", 0), 0u) << lines[0];
  // A peer of its own burst 1 (a limit shared by every peer) says one line
  // an interval.
  pl::Scope shared("every peer asking for proofs", false, 1);
  EXPECT_TRUE(say("proofs refused"));
  EXPECT_FALSE(say("proofs refused"));
  // Scopes nest and restore the outer peer.
  {
    pl::Scope inner("inner");
    EXPECT_EQ(*pl::currentPeer(), "inner");
  }
  EXPECT_EQ(*pl::currentPeer(), "every peer asking for proofs");
}

// With the system's clock, the gate's own thread says the count of a quiet
// peer without anyone calling it.
TEST(PeerLinesThread, SaysTheCountOfAQuietPeer) {
  platform::clock::install(nullptr);
  pl::resetForTesting();
  pl::setForTesting(200, 1);
  written().take();
  {
    pl::Scope peer("127.0.0.12");
    for (const char *text : {"one", "two", "three"}) pl::admitLine(false, text, written().flush());
  }
  std::unique_lock<std::mutex> guard(written().lock);
  EXPECT_TRUE(written().said.wait_for(guard, std::chrono::seconds(60), [] { return !written().lines.empty(); }));
  ASSERT_EQ(written().lines.size(), 1u);
  EXPECT_EQ(written().lines[0].rfind("three (1 more from 127.0.0.12 since ", 0), 0u) << written().lines[0];
  written().lines.clear();
  guard.unlock();
  pl::setForTesting(0);
  pl::resetForTesting();
}
