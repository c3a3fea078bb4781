// The notices of programs that ended: one per key, kept with its first time,
// shown together, and the polling texts name the programs and the times.
#include <gtest/gtest.h>

#include "console/services/program_notices.h"
#include "console/services/time_text.h"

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

TEST(ProgramNotices, PollingTextsNameTheProgramsAndTheTimes) {
  const int64_t since = 1'765'000'000, at = since + 7;
  EXPECT_EQ(console::PollingStoppedText(2, since),
            "Polling stopped: the aquirer app, the service (KeltraneService), ended; nothing polls since " +
                console::FormatTimeStamp(since) + ".");
  EXPECT_EQ(console::PollingStoppedText(0, since),
            "Polling stopped: the aquirer app ended; nothing polls since " + console::FormatTimeStamp(since) + ".");
  EXPECT_EQ(console::PollingResumedText(1, true, at, 2, since),
            "Polling resumed at " + console::FormatTimeStamp(at) +
                ": this console took over as the aquirer app (the service (KeltraneService) ended at " +
                console::FormatTimeStamp(since) + ").");
  EXPECT_EQ(console::PollingResumedText(3, false, at, 1, since),
            "Polling resumed at " + console::FormatTimeStamp(at) +
                ": the desk band (Bandrow) took over as the aquirer app (the console (Keltrane) ended at " +
                console::FormatTimeStamp(since) + ").");
}

}  // namespace
