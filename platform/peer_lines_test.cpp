#include "platform/peer_lines.h"

#include <gtest/gtest.h>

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
