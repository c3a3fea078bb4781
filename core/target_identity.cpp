// A target's identity and the take-up check of its history
// (core/target_identity.h).
#include "core/target_identity.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/aquirer_data.h"
#include "core/logger_v2.h"
#include "core/map_state.h"
#include "core/summary_file.h"
#include "core/targets.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace ktcore {

namespace {

template <typename... Args>
void logLine(int level, const char *format, Args... args) {
  CTargets::m_Log.Log(level, LogSourceAquirer, format, args...);
}

uint64_t fromLe(const uint8_t *b) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
  return v;
}

// True when any summary file of `targetId` exists.
bool hasSummaryFiles(int32_t targetId) {
  for (uint8_t level : {uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{4}, summary::kAlarmLevel})
    if (::access(summary::filePath(targetId, level).c_str(), F_OK) == 0) return true;
  return false;
}

}  // namespace

std::string TargetStampValueName(int32_t targetId) { return "Target" + std::to_string(targetId) + "Stamp"; }

uint64_t ReadTargetStamp(const platform::registry::Key &current, int32_t targetId) {
  uint8_t bytes[8] = {};
  uint32_t size = sizeof bytes;
  if (current.queryValue(TargetStampValueName(targetId), nullptr, bytes, &size) !=
          platform::registry::Status::Success ||
      size != sizeof bytes)
    return 0;
  return fromLe(bytes);
}

uint64_t ReadTargetStamp(int32_t targetId) {
  platform::registry::Key key;
  if (!OpenCurrentSettings(key)) return 0;
  return ReadTargetStamp(key, targetId);
}

std::string HistoryIdentityPath(int32_t targetId) {
  return platform::paths::join(summary::targetFolder(targetId), "Identity");
}

uint64_t ReadHistoryIdentity(int32_t targetId) {
  const int fd = ::open(HistoryIdentityPath(targetId).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  uint8_t bytes[8];
  const ssize_t n = ::pread(fd, bytes, sizeof bytes, 0);
  ::close(fd);
  return n == static_cast<ssize_t>(sizeof bytes) ? fromLe(bytes) : 0;
}

bool WriteHistoryIdentity(int32_t targetId, uint64_t stamp) {
  const std::string path = HistoryIdentityPath(targetId);
  if (stamp == 0) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  if (!platform::paths::ensureFolder(summary::targetFolder(targetId), 0700)) return false;
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(stamp >> (8 * i));
  // Whole or not at all: a reader never meets half an identity.
  const std::string temp = path + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes);
  ::close(fd);
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

int ClaimTargetHistories(std::span<const int32_t> seqIds) {
  size_t listed = 0;
  while (listed < seqIds.size() && seqIds[listed] != -1) ++listed;
  if (listed == 0) return 0;
  std::vector<int32_t> ids(listed, -1);
  {
    const MapsHeld held;
    for (size_t i = 0; i < listed; ++i)
      if (const GlobalMapSlot *g = held.globalSlot(seqIds[i])) ids[i] = g->TargetId;
  }
  std::vector<uint64_t> stamps(listed, 0);
  {
    platform::registry::Key current;
    // A store that cannot be read proves nothing: the history stays.
    if (!OpenCurrentSettings(current)) return 0;
    for (size_t i = 0; i < listed; ++i)
      if (ids[i] >= 0) stamps[i] = ReadTargetStamp(current, ids[i]);
  }
  // Rings: emptied where they are another target's, then stamped.
  std::vector<int32_t> fresh;
  std::vector<int> toClear, toUnlink;
  {
    const MapsHeld held;
    for (size_t i = 0; i < listed; ++i) {
      GlobalMapSlot *g = held.globalSlot(seqIds[i]);
      if (g == nullptr || ids[i] < 0 || g->TargetId != ids[i]) continue;
      const uint64_t had = SlotStamp(*g);
      if (had != stamps[i] && had != kFreshRingStamp) {
        fresh.push_back(ids[i]);
        for (SummaryState &b : g->SummaryState) summary::resetState(b, 0);
        g->AlarmCount = 0;
        if (held.ringMapped(seqIds[i]))
          toClear.push_back(seqIds[i]);
        else
          toUnlink.push_back(seqIds[i]);
      }
      SetSlotStamp(*g, stamps[i]);
    }
    // A ring this process does not map goes; the target's own mapping
    // makes a new one.
    maps::unlinkHistoryRings(toUnlink);
  }
  for (int seq : toClear) CTargets::ClearHistory(seq);
  // Summary files: removed where they are another target's (or from before
  // stamps while the target has one), then stamped.
  for (size_t i = 0; i < listed; ++i) {
    if (ids[i] < 0) continue;
    const uint64_t had = ReadHistoryIdentity(ids[i]);
    if (had == stamps[i]) continue;
    if (hasSummaryFiles(ids[i])) {
      summary::clearTarget(ids[i]);
      if (std::find(fresh.begin(), fresh.end(), ids[i]) == fresh.end()) fresh.push_back(ids[i]);
    }
    WriteHistoryIdentity(ids[i], stamps[i]);
  }
  if (!fresh.empty()) {
    std::string list;
    for (int32_t id : fresh) list += (list.empty() ? "{" : ", {") + std::to_string(id) + "}";
    logLine(LogInfo,
            "The history kept under target ids %s was made for other targets (their ids were used again, or "
            "another layout was opened): those targets start a fresh history",
            list.c_str());
  }
  return static_cast<int>(fresh.size());
}

}  // namespace ktcore
