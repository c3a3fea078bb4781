// The state row the console's lists and grids show for a target: its status
// text and colour, the age of its newest sample, its alarm time and its
// aquirer's state, with the aquirer state texts and colours.
// Colours are COLORREF values (0x00BBGGRR). User-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/config/target_record.h"
#include "console/elements/target_states.h"
#include "core/sample_value.h"

namespace console {

// Aquirer state texts and colours: 1 "Running", 2 "Stopping", 3
// "Reloading", 4 "Stopped", 5 "Immediate Check", 6 "Stalled" (the aquirer
// app lives but completes no round), any other "Unknown".
const char *GetThreadStateText(int state);
uint32_t GetThreadStateColor(int state);
// The Aquirer Status of a running aquirer that polls nothing, with the
// reason in the row's Info (a host that does not resolve, its settings).
inline constexpr const char *kNotPollingText = "Not Polling";
inline constexpr uint32_t kNotPollingColor = 0x0080FF;  // orange, as "Stalled"

struct TargetStateInfo {
  std::string StatusText;  // "OK", "Warning", "Critical", "Stopped", "Starting", "Failure", "Pending", "Unknown"
  uint32_t StatusColor = 0xFFFFFF;
  std::string AgeText;  // since the newest sample, or "n/a"
  SampleValueStruct Sample{};
  int32_t StatusCode = -1;  // 1 OK, 2 Warning, 3 Critical, 4 Failure, 5 other
  const char *Info = nullptr;  // the core library's status text of the target
  // Its aquirer polls nothing and says why in Info (a script the engine
  // refused, a person's Stop, a host that does not resolve, an agent away).
  bool NotPolling = false;
  uint32_t AlarmWord = 0xFFFFFFFFu;
  std::string AlarmTimeText;  // or "n/a"
  int64_t AlarmTime = 0;
  std::string AquirerText;
  uint32_t AquirerColor = 0xFFFFFF;
};

// Fills the row for the record from the running targets (`nowTick` the
// millisecond tick the sample stamps count in). 0.
int GetTargetStatusRow(const config::TargetRecord &record, TargetStateInfo &row,
                       elements::TargetStates &states, uint32_t nowTick);
// The same from the core library of this process, now.
int GetTargetStatusRow(const config::TargetRecord &record, TargetStateInfo &row);

// An info text as the windows show it for a target of `valueKind`: the
// aquirers write a reading as "Result :%g", six digits with an exponent
// ("Result :2.45885e+10" for 24588500000 bytes). A whole-number target
// (kSampleKindUInt64) shows its reading as a whole number, and any target a
// large reading without the exponent ("Result :24588500000"). Every other
// text is returned as it is. False when the text stays.
bool ResultInUnits(std::string_view info, uint8_t valueKind, std::string &shown);
std::string ResultInUnits(std::string_view info, uint8_t valueKind);

}  // namespace console
