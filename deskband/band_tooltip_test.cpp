// The band's tooltip text, against texts put together from the tooltip's
// pieces by hand.
#include <gtest/gtest.h>

#include "deskband/band_tooltip.h"
#include "platform/clock.h"

namespace {

using band::BuildBandTip;
using band::TipInput;

const std::string kHead =
    "<a><icon idres=128 width=16 height=16 hotstyle></a><center><h3><font color=#000000>CPU</font></h3><br><hr "
    "color=black></center>";

TEST(BandTooltip, DurationsUseTheLargestUnitFirst) {
  struct Case {
    int64_t seconds;
    const char *text;
  } cases[] = {{0, "0 Secs"},
               {59, "59 Secs"},
               {60, "1 Mins 0 Secs"},
               {500, "8 Mins 20 Secs"},
               {3600, "1 Hours 0 Mins 0 Secs"},
               {36000, "10 Hours 0 Mins 0 Secs"},
               {86400 + 3661, "1 Days 1 Hours 1 Mins 1 Secs"},
               {86400, "1 Days 0 Hours 0 Mins 0 Secs"}};
  for (const Case &c : cases) EXPECT_EQ(band::FormatDuration(c.seconds), c.text) << c.seconds;
}

TEST(BandTooltip, WithoutAGraphTheFixedTextWhateverTheMode) {
  const std::string fixed =
      "<a><icon idres=128 width=16 height=16 style=g hotstyle></a><center><h3><font color=#000000>Keltrane Desktop "
      "Band</font></h3><br><hr color=black></center><br>No Graph has been selected.<br>Within Keltrane, right click "
      "on the graph<br>and click on 'Set as Band'.<br>";
  for (uint8_t mode : {0, 3, 9}) {
    TipInput in;
    in.mode = mode;
    in.graphName = "ignored";
    EXPECT_EQ(BuildBandTip(in), fixed);
  }
}

TEST(BandTooltip, AGraphWithoutTargetsAndAnEmptyName) {
  TipInput in;
  in.graphId = 4;
  EXPECT_EQ(BuildBandTip(in),
            "<a><icon idres=128 width=16 height=16 hotstyle></a><center><h3><font color=#000000></font></h3><br><hr "
            "color=black></center>The graph has no Targets?<br>");
}

TEST(BandTooltip, FiveMinuteModeOnA120PixelBand) {
  setenv("TZ", "UTC", 1);
  tzset();
  TipInput in;
  in.graphId = 4;
  in.graphName = "CPU";
  in.targets = {{0x00FF8000, "Processor", 1}, {0x000000FF, "Memory", 4}};
  in.mode = 1;
  in.refreshRate = 5000;
  in.windowWidth = 120;
  in.windowRight = 500;
  in.cursorX = 488;
  in.now = 1765500000;
  const int64_t moment = in.now - 3600;
  const std::string expected =
      kHead + "<table>" +
      "<tr><td><b>Target 0</b></td><td><font color=#0080ff>Processor</font></td><td>(Running)</td></tr>" +
      "<tr><td><b>Target 1</b></td><td><font color=#ff0000>Memory</font></td><td>(Stopped)</td></tr>" +
      "<tr><td><b>Recording</b></td><td>5 Minute</td></tr>" +
      "<tr><td><b>Showing</b></td><td>10 Hours 0 Mins 0 Secs</td></tr>" +
      "<tr><td><b>Pnt Back</b></td><td>1 Hours 0 Mins 0 Secs</td></tr>" + "<tr><td><b>Time at Pnt</b></td><td>" +
      platform::clock::timeText(moment) + " " + platform::clock::shortDate(moment) + "</td></tr></table>";
  EXPECT_EQ(BuildBandTip(in), expected);
  EXPECT_EQ(platform::clock::timeText(moment) + " " + platform::clock::shortDate(moment), "11:40:00 PM 12/11/2025");
}

TEST(BandTooltip, ActiveModeCountsTheRefreshRatePerColumn) {
  TipInput in;
  in.graphId = 1;
  in.graphName = "CPU";
  in.targets = {{0, "t", 5}};
  in.refreshRate = 5000;
  in.windowWidth = 100;
  in.windowRight = 100;
  in.cursorX = 100;
  const std::string tip = BuildBandTip(in);
  EXPECT_NE(tip.find("<b>Recording</b></td><td>Active</td>"), std::string::npos);
  EXPECT_NE(tip.find("<b>Showing</b></td><td>8 Mins 20 Secs</td>"), std::string::npos);
  EXPECT_NE(tip.find("<b>Pnt Back</b></td><td>0 Secs</td>"), std::string::npos);
  EXPECT_NE(tip.find("(Immediate Check)"), std::string::npos);
}

TEST(BandTooltip, ModeAndStateTexts) {
  const char *modes[] = {"Active", "5 Minute", "30 Minute", "3 Hour", "18 Hour", "Unknown"};
  const uint64_t ms[] = {777, 300000, 1800000, 10800000, 64800000, 1};
  for (uint8_t m = 0; m < 6; ++m) {
    EXPECT_STREQ(band::RecordingModeText(m), modes[m]);
    EXPECT_EQ(band::MsPerColumn(m, 777), ms[m]);
  }
  const char *states[] = {"Unknown", "Running", "Stopping", "Reloading", "Stopped", "Immediate Check", "Stalled",
                          "Unknown"};
  for (int s = 0; s < 8; ++s) EXPECT_STREQ(band::AquirerStateText(s), states[s]);
}

}  // namespace
