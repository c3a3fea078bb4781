// Target state rows from stand-in core answers: status by aquirer mode and
// condition code, colours, age and alarm time texts, aquirer state texts.
#include <gtest/gtest.h>

#include <map>

#include "tests/fake_target_states.h"
#include "console/services/time_text.h"
#include "console/services/target_status.h"

namespace {

class States : public kttest::FakeTargetStates {
 public:
  int ThreadState(int32_t aquirerId, uint32_t &mode) override {
    mode = AquirerMode(aquirerId);
    return state;
  }
  int PullNewest(SampleValueStruct &sample, uint32_t &tick, int seqId) override {
    const int found = PullValueV2(sample, seqId, 0);
    tick = found == 0 ? stamp : 0;
    return found;
  }
  const char *InfoText(int seq) override { return seq >= 0 ? "OK - 12 ms" : "Aquirer Not Running"; }
  const char *RingFailure(int32_t) override { return ringFailure; }
  const char *WhyNotPolling(int32_t) override { return stopped; }
  const char *ringFailure = nullptr;
  const char *stopped = nullptr;
  int state = 1;
  uint32_t stamp = 60000;
};

TEST(TargetStatusRow, StatusByModeAndCode) {
  struct Case {
    uint32_t mode;
    bool condition;  // a condition change happened
    int32_t code;    // newest sample, or none with -2
    const char *text;
    uint32_t color;
    int32_t statusCode;
  } cases[] = {
      {0, true, 0, "OK", 0x00FF00, 1},
      {1, true, 2, "Warning", 0x00C0FF, 2},
      {0, true, 1, "Critical", 0x0000FF, 3},
      {0, true, 5, "Failure", 0x80C080, 4},
      {0, true, 4, "Starting", 0x80FF80, 5},
      {0, true, 3, "Stopped", 0x8080FF, 5},
      {0, true, -1, "Pending", 0x808080, 5},
      {0, true, 7, "Unknown", 0x808080, 5},
      {0, false, -2, "Pending", 0x808080, 5},
      {2, true, 0, "Stopped", 0x8080FF, 5},
      {3, true, 0, "Unknown", 0x808080, 5},
  };
  for (const Case &c : cases) {
    States states;
    config::TargetRecord r;
    r.TargetId = 4;
    r.AquirerId = 9;
    states.modes[9] = c.mode;
    states.setSeq(4, 2);
    if (c.code != -2) {
      SampleValueStruct s{};
      s.SetInt32(c.code);
      states.setHistory(2, {s});
    }
    if (c.condition) states.changeTimes[2] = 1000;
    console::TargetStateInfo row;
    EXPECT_EQ(console::GetTargetStatusRow(r, row, states, 125000), 0);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(row.StatusText, c.text);
    EXPECT_EQ(row.StatusColor, c.color);
    EXPECT_EQ(row.StatusCode, c.statusCode);
    EXPECT_EQ(row.AgeText, c.code == -2 ? "n/a" : "1 Mins 5 Secs");
    EXPECT_EQ(row.AlarmTimeText, c.condition ? console::FormatTimeStamp(1000) : "n/a");
    EXPECT_STREQ(row.Info, "OK - 12 ms");
    EXPECT_EQ(row.AquirerText, "Running");
  }
}

// A target says why its aquirer does not poll whenever something keeps it
// from polling (a slot this app still maps, or none); without that, a ring
// that could not be mapped, or the core's text.
TEST(TargetStatusRow, ATargetThatDoesNotPollSaysWhy) {
  const char *why = "Script Prime Error: Unable to locate file /old/x.js";
  const struct {
    bool running;
    const char *ringFailure, *stopped, *info;
  } cases[] = {
      {false, nullptr, nullptr, "Aquirer Not Running"},
      {false, nullptr, why, why},
      {false, "No ring", nullptr, "No ring"},
      {false, "No ring", why, why},
      {true, nullptr, nullptr, "OK - 12 ms"},
      {true, nullptr, why, why},
  };
  for (const auto &c : cases) {
    States states;
    config::TargetRecord r;
    r.TargetId = 4;
    r.AquirerId = 9;
    if (c.running) states.setSeq(4, 2);
    states.ringFailure = c.ringFailure;
    states.stopped = c.stopped;
    console::TargetStateInfo row;
    console::GetTargetStatusRow(r, row, states, 0);
    EXPECT_STREQ(row.Info, c.info);
    // The Aquirer Status agrees with the Info: a running thread that polls
    // nothing (its host does not resolve) is not said "Running".
    EXPECT_EQ(row.AquirerText, c.stopped != nullptr ? "Not Polling" : "Running") << c.info;
    EXPECT_EQ(row.AquirerColor, c.stopped != nullptr ? 0x0080FFu : 0x00FF00u) << c.info;
  }
  // A stopped aquirer (a person's "Stop Aquirer") says Stopped beside why.
  States states;
  states.state = 4;
  states.stopped = "Stopped with \"Stop Aquirer\"";
  config::TargetRecord r;
  r.AquirerId = 9;
  console::TargetStateInfo row;
  console::GetTargetStatusRow(r, row, states, 0);
  EXPECT_EQ(row.AquirerText, "Stopped");
}

TEST(TargetStatusRow, AquirerStateTextsAndColours) {
  const std::map<int, std::pair<std::string, uint32_t>> expected = {
      {1, {"Running", 0x00FF00}},  {2, {"Stopping", 0x0000FF}},        {3, {"Reloading", 0xFF0000}},
      {4, {"Stopped", 0x8080FF}},  {5, {"Immediate Check", 0xFFC0C0}}, {0, {"Unknown", 0xFFFFFF}},
      {6, {"Stalled", 0x0080FF}},  {7, {"Unknown", 0xFFFFFF}},
  };
  for (const auto &[state, want] : expected) {
    EXPECT_EQ(console::GetThreadStateText(state), want.first) << state;
    EXPECT_EQ(console::GetThreadStateColor(state), want.second) << state;
  }
}

}  // namespace
