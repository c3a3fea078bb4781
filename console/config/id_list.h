// Id lists of the monitoring definition: a REG_DWORD count and a REG_BINARY
// array of that many little-endian int32 ids in list order, no terminator
// ("NumberThreads"/"ThreadIDs", "Thread%iNumTargets"/"Thread%iTargetIDs",
// "NumberGraphs"/"GraphIDs", "WorkspaceCount"/"WorkspaceNos",
// "NumberNotifications"/"NotificationIDs",
// "NumberNotificGraphic"/"NotificGraphicIDs").
//
// Every reader here applies the size test: the array is taken only when its
// stored size is exactly count x 4 bytes. A list that fails it is
// "unreadable": the loaders skip it and the editors refuse to change it (so
// a damaged list is never rewritten with ids that were never stored).
// A missing count reads as 0, and a count of 0 is an empty list whatever the
// array holds.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace config {

enum class IdListResult {
  Read,        // `ids` holds the list
  Unreadable,  // stored size differs from count x 4 (`ids` cleared)
  ReadFailed,  // the array could not be read (`ids` cleared)
};

// Reads a list under `key`.
IdListResult ReadIdList(const platform::registry::Key &key, std::string_view countName,
                        std::string_view arrayName, std::vector<int32_t> &ids);

// Writes the array (count x 4 bytes, REG_BINARY) and the count (REG_DWORD).
// The first failing result, or Success.
platform::registry::Status WriteIdList(const platform::registry::Key &key, std::string_view countName,
                                       std::string_view arrayName, const std::vector<int32_t> &ids);

// List editing. Add appends the id when it is not listed and writes the list;
// remove rewrites it without the id and with the count one smaller when the
// id is listed. Neither writes anything when nothing changes, and an
// unreadable list is left as it is (Refused).
enum class IdListEdit {
  Changed,    // the list was written
  Unchanged,  // already listed (add) or not listed (remove): nothing written
  Refused,    // the stored list is unreadable: nothing written
  WriteFailed,
};
IdListEdit AddIdToList(const platform::registry::Key &key, std::string_view countName,
                       std::string_view arrayName, int32_t id);
IdListEdit RemoveIdFromList(const platform::registry::Key &key, std::string_view countName,
                            std::string_view arrayName, int32_t id);

}  // namespace config
