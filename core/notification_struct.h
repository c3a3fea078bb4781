// NotificationStruct: everything one back-end action run needs. The
// notification threads own one per run; the passive-agent server reads its
// fields to build an agent's "DoAction" command. In-process only: the layout
// binds nothing. Text fields are NUL-terminated and cut to their width.
#pragma once

#include <cstdint>

struct NotificationStruct {
  uint32_t ActionId = 0;
  char ScriptFile[260] = {};
  char Language[20] = {};
  char Title[256] = {};
  int32_t TargetId = 0;
  char Host[256] = {};
  int32_t Condition = 0;
  int32_t PreviousCondition = 0;
  char Info[1024] = {};
  char Extras[512] = {};
  int32_t Count = 0;
  uint32_t Workspace = 0;
  uint8_t HostTest = 0;
  uint8_t WaitForHost = 0;
  char OnHost[255] = {};
  uint8_t HostChanged = 0;
};
