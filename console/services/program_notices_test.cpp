// The notices of programs that ended: one per key, kept with its first time,
// shown together, kept with their recovery line a while after they come
// down, and the polling texts name the programs and the times.
#include <gtest/gtest.h>

#include "console/services/program_notices.h"
#include "console/services/time_text.h"
#include "platform/clock.h"

namespace {

using console::ProgramNotices;

TEST(ProgramNotices, OneNoticePerKeyKeepsItsTimeAndShowsWhileUp) {
  ProgramNotices notices;
  int changes = 0;
  notices.Changed = [&] { ++changes; };
  EXPECT_EQ(notices.StatusText(), "");

  EXPECT_TRUE(notices.Raise("polling", "Polling stopped", 100));
  EXPECT_FALSE(notices.Raise("polling", "Polling stopped again", 200));  // up already: new text, same time
  EXPECT_TRUE(notices.Raise("logger", "Log writer ended", 150));
  ASSERT_EQ(notices.Active().size(), 2u);
  EXPECT_EQ(notices.Active()[0].Since, 100);
  EXPECT_EQ(notices.StatusText(), "Polling stopped again  |  Log writer ended");
  EXPECT_TRUE(notices.IsUp("polling"));

  EXPECT_TRUE(notices.Clear("polling", "Polling resumed"));
  EXPECT_FALSE(notices.Clear("polling", "Polling resumed"));  // not up: nothing
  EXPECT_FALSE(notices.IsUp("polling"));
  EXPECT_EQ(notices.StatusText(), "Log writer ended");
  EXPECT_EQ(changes, 4);
}

class EndedNotices : public ::testing::Test {
 protected:
  void SetUp() override { platform::clock::install(&clock_); }
  void TearDown() override { platform::clock::install(nullptr); }
  static std::string pieces(const ProgramNotices &n) {
    std::string out;
    for (const console::NoticePiece &p : n.Pieces())
      out += std::string(p.Type == console::NoticePiece::Kind::Outage ? "[red" : "[green") +
             (p.Ended ? " ended" : "") + "] " + p.Text + "\n";
    return out;
  }
  platform::clock::TestClock clock_;
};

// An outage that came down stays on the bar beside its recovery line, after
// the notices still up, for 30 s (however short the outage was) or until
// it is clicked away; the next outage of its key replaces it.
TEST_F(EndedNotices, AnOutageStaysBesideItsRecoveryForThirtySecondsOrUntilDismissed) {
  ProgramNotices notices;
  int changes = 0;
  notices.Changed = [&] { ++changes; };
  notices.Raise("polling", "Polling stopped", 100);
  notices.Raise("logwriter", "Logging stopped", 100);
  clock_.advanceMs(200);  // a takeover within a fraction of a second
  ASSERT_TRUE(notices.Clear("polling", "Polling resumed"));
  EXPECT_EQ(notices.StatusText(), "Logging stopped");
  EXPECT_EQ(pieces(notices),
            "[red] Logging stopped\n"
            "[red ended] Polling stopped\n"
            "[green ended] Polling resumed\n");
  EXPECT_EQ(notices.EndedText(), "Polling stopped  ->  Polling resumed");
  ASSERT_EQ(notices.Ended().size(), 1u);
  EXPECT_EQ(notices.Ended()[0].Since, 100);

  const uint32_t cleared = platform::clock::tickCount();
  changes = 0;
  EXPECT_FALSE(notices.Expire(cleared + 29999));
  EXPECT_EQ(notices.Ended().size(), 1u);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(notices.Expire(cleared + 30000));
  EXPECT_EQ(notices.EndedText(), "");
  EXPECT_EQ(changes, 1);

  // Clicked away before its time; only its own key goes.
  ASSERT_TRUE(notices.Clear("logwriter", "Logging resumed"));
  notices.Raise("agent:1", "Agent gone", 300);
  ASSERT_TRUE(notices.Clear("agent:1", "Agent back"));
  EXPECT_TRUE(notices.Dismiss("logwriter"));
  EXPECT_FALSE(notices.Dismiss("logwriter"));
  EXPECT_EQ(notices.EndedText(), "Agent gone  ->  Agent back");

  // A new outage of the key is the latest: the ended one gives way to it,
  // and its own recovery is kept in turn.
  notices.Raise("agent:1", "Agent gone again", 400);
  EXPECT_EQ(pieces(notices), "[red] Agent gone again\n");
  notices.Clear("agent:1", "Agent back again");
  EXPECT_EQ(notices.EndedText(), "Agent gone again  ->  Agent back again");
  // Taken down without a line: nothing to keep.
  notices.Raise("x", "X gone", 500);
  notices.Clear("x", "");
  EXPECT_EQ(notices.EndedText(), "Agent gone again  ->  Agent back again");
}

// News that is no outage (the service stopped by order) is told on the bar
// as a recovery alone, logged as an Info line, and kept as an ended notice.
TEST_F(EndedNotices, NewsIsToldAloneAndKeptAsAnEndedNotice) {
  ProgramNotices notices;
  int changes = 0;
  notices.Changed = [&] { ++changes; };
  notices.Raise("polling", "Polling stopped", 100);
  notices.Tell("service", "The service ended");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(notices.StatusText(), "Polling stopped");
  EXPECT_EQ(pieces(notices),
            "[red] Polling stopped\n"
            "[green ended] The service ended\n");
  EXPECT_EQ(notices.EndedText(), "The service ended");
  EXPECT_FALSE(notices.IsUp("service"));
  EXPECT_TRUE(notices.Dismiss("service"));
  EXPECT_EQ(pieces(notices), "[red] Polling stopped\n");
}

// A notice of several rows ("\n" between them: what, why, what to do) is a
// piece a row, so each reads whole in its row; the joined texts read it as
// one line. An ended one keeps its rows.
TEST_F(EndedNotices, ANoticeOfSeveralRowsIsAPieceARow) {
  ProgramNotices notices;
  notices.Raise("library:/x", "Library /x not loaded.\nIts objects are not made.\nRegister it elsewhere.", 100);
  notices.Raise("polling", "Polling stopped", 100);
  EXPECT_EQ(pieces(notices),
            "[red] Library /x not loaded.\n"
            "[red] Its objects are not made.\n"
            "[red] Register it elsewhere.\n"
            "[red] Polling stopped\n");
  for (const console::NoticePiece &p : notices.Pieces()) EXPECT_EQ(p.Key, p.Text == "Polling stopped" ? "polling" : "library:/x");
  EXPECT_EQ(notices.StatusText(),
            "Library /x not loaded. Its objects are not made. Register it elsewhere.  |  Polling stopped");
  notices.Clear("library:/x", "Loaded");
  EXPECT_EQ(pieces(notices),
            "[red] Polling stopped\n"
            "[red ended] Library /x not loaded.\n"
            "[red ended] Its objects are not made.\n"
            "[red ended] Register it elsewhere.\n"
            "[green ended] Loaded\n");
  EXPECT_EQ(notices.EndedText(), "Library /x not loaded. Its objects are not made. Register it elsewhere.  ->  Loaded");
}

// A sample's wall-clock time from its tick: the age counted back from the
// middle of the current second.
TEST(SampleWallTime, CountsTheAgeBackFromNow) {
  const int64_t now = 1'765'000'000;
  EXPECT_EQ(console::SampleWallTime(50'000, 50'000, now), now);
  EXPECT_EQ(console::SampleWallTime(50'000 - 400, 50'000, now), now);
  EXPECT_EQ(console::SampleWallTime(50'000 - 600, 50'000, now), now - 1);
  EXPECT_EQ(console::SampleWallTime(50'000 - 15'000, 50'000, now), now - 15);
  // Across the tick's wrap.
  EXPECT_EQ(console::SampleWallTime(0xFFFFFFFFu - 2'499, 2'000, now), now - 4);
}

TEST(ProgramNotices, PollingTextsNameTheProgramsAndTheTimes) {
  const int64_t since = 1'765'000'000, at = since + 7;
  EXPECT_EQ(console::PollingStoppedText(2, since),
            "Polling stopped at " + console::FormatTimeStamp(since) +
                ": the service (KeltraneService) ended.");
  EXPECT_EQ(console::PollingStoppedText(0, since),
            "Polling stopped at " + console::FormatTimeStamp(since) + ": the aquirer app ended.");
  EXPECT_EQ(console::PollingResumedText(1, true, at, 2, since),
            "Polling resumed at " + console::FormatTimeStamp(at) +
                ": this console polls now.");
  EXPECT_EQ(console::PollingResumedText(3, false, at, 1, since),
            "Polling resumed at " + console::FormatTimeStamp(at) +
                ": the desk band (Bandrow) polls now.");
  EXPECT_EQ(console::PollingStalledText(2, 4242, since),
            "Polling stalled since " + console::FormatTimeStamp(since) + ": the service (pid 4242) hangs; nothing polls.");
  EXPECT_EQ(console::PollingGoesOnText(2, at),
            "Polling resumed at " + console::FormatTimeStamp(at) + ": the service (KeltraneService) answers again.");
}

}  // namespace
