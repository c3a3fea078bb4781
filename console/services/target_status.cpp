#include "console/services/target_status.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "console/config/duration_text.h"
#include "console/services/time_text.h"
#include "core/alarm.h"
#include "platform/clock.h"

namespace console {

namespace {

struct Status {
  const char *Text;
  int32_t Code;
};

uint32_t statusColor(const std::string &text) {
  if (text == "OK") return 0x00FF00;
  if (text == "Warning") return 0x00C0FF;
  if (text == "Critical") return 0x0000FF;
  if (text == "Failure") return 0x80C080;
  if (text == "Starting") return 0x80FF80;
  if (text == "Stopped") return 0x8080FF;
  return 0x808080;  // Pending, Unknown
}

// The word is the one the log's alarm lines say (AlarmConditionWord).
Status statusOfCode(int32_t code) {
  switch (code) {
    case kConditionOk: return {AlarmConditionWord(code), 1};
    case kConditionCritical: return {AlarmConditionWord(code), 3};
    case kConditionWarning: return {AlarmConditionWord(code), 2};
    case kConditionUnknown: return {AlarmConditionWord(code), 4};
    default: return {AlarmConditionWord(code), 5};
  }
}

}  // namespace

const char *GetThreadStateText(int state) {
  switch (state) {
    case 1: return "Running";
    case 2: return "Stopping";
    case 3: return "Reloading";
    case 4: return "Stopped";
    case 5: return "Immediate Check";
    case 6: return "Stalled";
    default: return "Unknown";
  }
}

uint32_t GetThreadStateColor(int state) {
  switch (state) {
    case 1: return 0x00FF00;
    case 2: return 0x0000FF;
    case 3: return 0xFF0000;
    case 4: return 0x8080FF;
    case 5: return 0xFFC0C0;
    case 6: return 0x0080FF;  // orange: the aquirer app completes no round
    default: return 0xFFFFFF;
  }
}

int GetTargetStatusRow(const config::TargetRecord &record, TargetStateInfo &row, elements::TargetStates &states,
                       uint32_t nowTick) {
  row = TargetStateInfo{};
  row.Sample.SetInt32(-1);
  const int seq = states.TargetIDtoSeq(record.TargetId);
  uint32_t tick = 0;
  states.PullNewest(row.Sample, tick, seq);
  uint32_t mode = 3;
  const int state = states.ThreadState(record.AquirerId, mode);
  row.AquirerText = GetThreadStateText(state);
  row.AquirerColor = GetThreadStateColor(state);
  states.AlarmInfo(seq, row.AlarmWord, row.AlarmTime);
  Status status{"Unknown", 5};
  if (mode == 0 || mode == 1) status = row.AlarmTime != 0 ? statusOfCode(row.Sample.AsInt32()) : Status{"Pending", 5};
  else if (mode == 2) status = {"Stopped", 5};
  row.StatusText = status.Text;
  row.StatusCode = status.Code;
  row.StatusColor = statusColor(row.StatusText);
  if (tick != 0) FormatDuration(static_cast<int64_t>(static_cast<uint32_t>(nowTick - tick) / 1000), row.AgeText);
  else row.AgeText = "n/a";
  row.Info = states.InfoText(seq);
  // A target without a slot here because its ring could not be mapped says so.
  if (seq == -1)
    if (const char *failure = states.RingFailure(record.TargetId)) row.Info = failure;
  // Why its aquirer does not poll (a script the engine refused, an agent
  // not connected, a person's Stop, a round that overruns), as every app
  // reads it, for graph and alarm targets alike.
  if (const char *why = states.WhyNotPolling(record.AquirerId)) {
    row.Info = why;
    row.NotPolling = true;
    // Its thread runs but polls nothing (a host that does not resolve):
    // the Aquirer Status says so with the Info, never "Running".
    if (state == 1) {
      row.AquirerText = kNotPollingText;
      row.AquirerColor = kNotPollingColor;
    }
  }
  row.AlarmTimeText = row.AlarmTime != 0 && row.AlarmTime != -1 ? FormatTimeStamp(row.AlarmTime) : "n/a";
  return 0;
}

int GetTargetStatusRow(const config::TargetRecord &record, TargetStateInfo &row) {
  return GetTargetStatusRow(record, row, elements::CoreTargetStates(), platform::clock::tickCount());
}

}  // namespace console

namespace console {

bool ResultInUnits(std::string_view info, uint8_t valueKind, std::string &shown) {
  static constexpr std::string_view kResult = "Result :";
  if (info.size() <= kResult.size() || info.substr(0, kResult.size()) != kResult) return false;
  const std::string number(info.substr(kResult.size()));
  // Only a reading the aquirer printed with a fraction or an exponent; a
  // text such as "Result :UNDEF" or an integer stays as it is.
  if (number.find_first_of(".eE") == std::string::npos ||
      number.find_first_not_of("0123456789+-.eE") != std::string::npos)
    return false;
  char *end = nullptr;
  const double value = std::strtod(number.c_str(), &end);
  if (end == number.c_str() || *end != 0 || !std::isfinite(value) || std::fabs(value) >= 1e18) return false;
  const bool exponent = number.find_first_of("eE") != std::string::npos;
  if (valueKind == kSampleKindUInt64 || (exponent && std::fabs(value) >= 1e6)) {
    char text[64];
    std::snprintf(text, sizeof text, "Result :%.0f", value);
    shown = text;
    return shown != info;
  }
  return false;
}

std::string ResultInUnits(std::string_view info, uint8_t valueKind) {
  std::string shown;
  return ResultInUnits(info, valueKind, shown) ? shown : std::string(info);
}

}  // namespace console
