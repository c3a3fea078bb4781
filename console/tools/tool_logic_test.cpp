#include "console/tools/tool_logic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tools {
namespace {

uint32_t ip(const char *dotted) {
  unsigned a, b, c, d;
  sscanf(dotted, "%u.%u.%u.%u", &a, &b, &c, &d);
  return a << 24 | b << 16 | c << 8 | d;
}

TEST(SweepTest, VisitsTheHostsOfTheNetworkOfTheEnteredAddress) {
  const struct {
    const char *Address, *Mask, *First, *Last;
    uint32_t Count;
  } cases[] = {
      {"127.1.1.0", "255.255.255.0", "127.1.1.1", "127.1.1.254", 254},
      {"127.1.1.77", "255.255.255.0", "127.1.1.1", "127.1.1.254", 254},  // a host address: its network
      {"127.0.0.0", "255.255.254.0", "127.0.0.1", "127.0.1.254", 510},           // .255 carries into 127.0.1.0
      {"127.0.0.9", "255.255.255.255", "127.0.0.9", "127.0.0.9", 1},              // /32: the address itself
      {"127.0.0.8", "255.255.255.254", nullptr, nullptr, 0},                    // /31: nothing
      {"127.57.9.3", "255.255.255.248", "127.57.9.1", "127.57.9.6", 6},           // /29
  };
  for (const auto &c : cases) {
    const SweepPlan plan = PlanSweep(ip(c.Address), ip(c.Mask));
    EXPECT_EQ(plan.Count, c.Count) << c.Address << "/" << c.Mask;
    if (c.Count == 0) continue;
    EXPECT_EQ(HostOrderText(plan.At(0)), c.First) << c.Address;
    EXPECT_EQ(HostOrderText(plan.At(plan.Count - 1)), c.Last) << c.Address;
  }
  EXPECT_EQ(MaskBits(ip("255.255.0.0")), 16);
  EXPECT_EQ(MaskBits(ip("255.254.0.0")), 15);
}

TEST(PingRowTest, StatisticsAndNotApplicableRules) {
  ReplyStats none;
  ReplyStats zeroMs;
  zeroMs.Add(0);
  zeroMs.Add(0);
  ReplyStats twoOfThree;
  twoOfThree.Add(10);
  twoOfThree.Add(21);
  const struct {
    const char *What;
    int32_t Sent;
    ReplyStats Stats;
    std::string Status;
    std::vector<std::string> Cells;  // Ave/Time .. %
    uint32_t ErrorColour;
  } cases[] = {
      {"nothing sent", 0, none, "", {"n/a", "n/a", "n/a", "0", "0", "n/a"}, kNoColour},
      {"no reply", 3, none, "Request timed out", {"n/a", "n/a", "n/a", "3", "0", "0%"}, kRed},
      {"0 ms replies", 2, zeroMs, "Success", {"0", "n/a", "0", "2", "2", "100%"}, kGreen},
      {"2 of 3", 3, twoOfThree, "Success", {"15", "21", "10", "3", "2", "67%"}, kGreen},
  };
  for (const auto &c : cases) {
    const RowCells r = PingJobCells("h", "127.0.0.1", c.Sent, c.Stats, 300, c.Status);
    ASSERT_EQ(r.Texts.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(r.Texts.begin() + 2, r.Texts.begin() + 8), c.Cells) << c.What;
    EXPECT_EQ(r.Texts[8], "300") << c.What;  // the TTL as entered
    EXPECT_EQ(r.Texts[9], c.Status);
    EXPECT_EQ(r.Colours[9], c.ErrorColour) << c.What;
  }
  // The running average truncates and does not overflow.
  ReplyStats big;
  big.Add(0xFFFFFFF0u);
  big.Add(0xFFFFFFF0u);
  EXPECT_EQ(big.Avg, 0xFFFFFFF0u);
  const RowCells attempt = PingAttemptCells(2, "127.0.0.1", 5, "TTL Expired");
  EXPECT_EQ(attempt.Texts, (std::vector<std::string>{"2", "127.0.0.1", "5", "", "", "", "", "", "", "TTL Expired"}));
  EXPECT_EQ(attempt.Colours[9], kRed);
}

TEST(TraceRowTest, HopCellsAndStates) {
  ReplyStats s;
  s.Add(4);
  s.Add(6);
  EXPECT_EQ(TraceHopCells("127.0.0.1", "r1", 3, s, 1).Texts,
            (std::vector<std::string>{"127.0.0.1", "r1", "3", "2", "5 ms", "6 ms", "4 ms", "1", "67%"}));
  EXPECT_EQ(TraceHopCells("", "", 2, ReplyStats{}, 2).Texts,
            (std::vector<std::string>{"*", "*", "2", "0", "n/a", "n/a", "n/a", "2", "0%"}));
  EXPECT_EQ(TraceStateText(2), "<Failed - Destination not reached>");
  EXPECT_EQ(TraceStateText(3), "<OK - Destination reached>");
  EXPECT_EQ(TraceStateColour(3), 0x0000FF00u);
  EXPECT_EQ(TraceStateColour(1), 0x000000FFu);
  EXPECT_EQ(TraceStateColour(0), kNoColour);
}

TEST(FieldTest, NumbersAndRanges) {
  const struct {
    const char *Text;
    int32_t Value;
  } numbers[] = {{"12", 12}, {" -3", -3}, {"abc", 0}, {"7x", 7}, {"", 0}, {"99999999999", 0x7FFFFFFF}};
  for (const auto &n : numbers) EXPECT_EQ(FieldNumber(n.Text), n.Value) << n.Text;
  EXPECT_FALSE(FirstFieldOutOfRange({{"TTL", 255, 1, 255}, {"Attempts", 1, 1, 63}}));
  EXPECT_EQ(FirstFieldOutOfRange({{"TTL", 1, 1, 255}, {"Attempts", 64, 1, 63}, {"TOS", 256, 0, 255}}),
            "Attempts must be between 1 and 63.");
}

}  // namespace
}  // namespace tools
