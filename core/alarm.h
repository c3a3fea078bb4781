// Alarm conditions and the record that announces a changed condition to
// every app. The evaluation itself is CTargets::HandleAlarm (core/targets.h).
//
// An alarm target keeps its *conditions* in its history ring and alarm
// summary: a sample of kind 0x80 whose value is the condition code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Condition codes.
enum AlarmCondition : int32_t {
  kConditionOk = 0,
  kConditionCritical = 1,
  kConditionWarning = 2,
  kConditionStopped = 3,
  kConditionStarting = 4,
  kConditionUnknown = 5,
};
// HandleAlarm's condition argument that asks it to evaluate the value.
inline constexpr int kConditionEvaluate = -2;

// A condition no round has given yet, as the apps show it.
inline constexpr int kConditionPending = -1;

// The word of a condition code, the one every window, web page and log line
// says: -1 "Pending", 0 "OK", 1 "Critical", 2 "Warning", 3 "Stopped",
// 4 "Starting", 5 (a failed round) "Failure", anything else "Unknown".
const char *AlarmConditionWord(int64_t code);

// The payload of app-pipe message 3: 1320 bytes, little-endian, packed.
#pragma pack(push, 1)
struct AlarmNotificationStruct {
  int32_t TargetId;          //    0
  uint32_t Reserved4;        //    4: written as 0
  double Condition;          //    8: the condition code as a double
  char Host[256];            //   16: NUL-terminated, at most 253 characters
  uint32_t ElapsedSeconds;   //  272: seconds the previous condition lasted (0 when unknown)
  int32_t AlarmCount;        //  276
  int64_t LastRoundTime;     //  280: seconds since 1970
  char InfoText[1024];       //  288: NUL-terminated, at most 1023 characters
  uint32_t Workspace;        // 1312
  uint32_t Reserved1316;     // 1316: written as 0
};
#pragma pack(pop)
static_assert(sizeof(AlarmNotificationStruct) == 1320);
static_assert(offsetof(AlarmNotificationStruct, TargetId) == 0);
static_assert(offsetof(AlarmNotificationStruct, Reserved4) == 4);
static_assert(offsetof(AlarmNotificationStruct, Condition) == 8);
static_assert(offsetof(AlarmNotificationStruct, Host) == 16);
static_assert(offsetof(AlarmNotificationStruct, ElapsedSeconds) == 272);
static_assert(offsetof(AlarmNotificationStruct, AlarmCount) == 276);
static_assert(offsetof(AlarmNotificationStruct, LastRoundTime) == 280);
static_assert(offsetof(AlarmNotificationStruct, InfoText) == 288);
static_assert(offsetof(AlarmNotificationStruct, Workspace) == 1312);
static_assert(offsetof(AlarmNotificationStruct, Reserved1316) == 1316);
static_assert(std::is_trivially_copyable_v<AlarmNotificationStruct>);
