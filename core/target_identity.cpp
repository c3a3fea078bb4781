// A target's identity and the take-up check of its history
// (core/target_identity.h).
#include "core/target_identity.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/aquirer_data.h"
#include "core/aquirer_thread.h"
#include "core/logger_v2.h"
#include "core/map_state.h"
#include "core/summary_file.h"
#include "core/targets.h"
#include "platform/held_folder.h"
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
  std::string why;
  const int fd = platform::held::openKeptFile(temp, O_WRONLY | O_CREAT | O_TRUNC, 0600, why);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes);
  ::close(fd);
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

std::vector<int32_t> HistoryFolderIds() {
  std::vector<int32_t> ids;
  DIR *dir = ::opendir(summary::storageFolder().c_str());
  if (dir == nullptr) return ids;
  while (const dirent *e = ::readdir(dir)) {
    char *end = nullptr;
    errno = 0;
    const long id = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0' || errno != 0 || id < 0 || id > INT32_MAX) continue;
    ids.push_back(static_cast<int32_t>(id));
  }
  ::closedir(dir);
  return ids;
}

namespace {

// Claims run in several aquirer threads at once. Their summary-file part
// runs one at a time, so that one target's look-up of its summary files by
// stamp never meets another's removal of the same files. (Their ring part
// runs under the slot-assignment lock, which orders it by itself.)
std::mutex &claimLock() {
  static auto *m = new std::mutex;
  return *m;
}

// The summary folders whose identity is a stamp (not 0): stamp to target
// id. One pass over "<data>/GraphStorage".
std::unordered_map<uint64_t, int32_t> foldersByStamp() {
  std::unordered_map<uint64_t, int32_t> out;
  for (int32_t id : HistoryFolderIds())
    if (const uint64_t stamp = ReadHistoryIdentity(id); stamp != 0) out[stamp] = id;
  return out;
}

bool isStamp(uint64_t s) { return s != 0 && s != kFreshRingStamp; }

// Why a target's kept history was not its own.
enum class FreshWhy { OtherTarget, TargetUnstamped, HistoryUnstamped };
FreshWhy freshWhy(uint64_t had, uint64_t stamp) {
  if (stamp == 0) return FreshWhy::TargetUnstamped;
  if (had == 0) return FreshWhy::HistoryUnstamped;
  return FreshWhy::OtherTarget;
}

std::string idList(const std::vector<int32_t> &ids) {
  std::string list;
  for (int32_t id : ids) list += (list.empty() ? "{" : ", {") + std::to_string(id) + "}";
  return list;
}

}  // namespace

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
  // The identity of each target's summary folder. A folder that already
  // carries its target's stamp is the target's own and no other claim moves
  // or removes it: a swap that gives it to this target renames its identity
  // last, under the summary file lock, so an identity read as the target's
  // own is never that of a folder whose other files still move. A claim
  // whose folders are all its own (every start after the first) thus skips
  // the summary part and its lock: a thousand aquirers starting at once
  // otherwise queue on that lock one behind the other, each hand-over a
  // wake-up on a loaded machine.
  bool foldersOwn = true;
  for (size_t i = 0; i < listed && foldersOwn; ++i)
    if (ids[i] >= 0 && ReadHistoryIdentity(ids[i]) != stamps[i]) foldersOwn = false;
  // Rings: a target whose slot holds another's ring takes its own from the
  // slot that keeps it (a layout opened gave the target another id), by
  // exchanging the two; one kept nowhere is emptied. Then each is stamped.
  std::vector<int32_t> fresh, moved;
  std::unordered_map<int32_t, FreshWhy> why;
  std::vector<int> toClear, toUnlink;
  // Rings that are already their targets' own, or new ones for targets
  // without a stamp, are only stamped: in one hold of the map lock, without
  // the slot-assignment lock that the starts of other aquirers queue on.
  bool ringsStamped = false;
  {
    const MapsHeld held;
    ringsStamped = true;
    for (size_t i = 0; i < listed && ringsStamped; ++i) {
      const GlobalMapSlot *g = held.globalSlot(seqIds[i]);
      if (g == nullptr || ids[i] < 0 || g->TargetId != ids[i]) continue;
      const uint64_t had = SlotStamp(*g);
      ringsStamped = had == stamps[i] || (had == kFreshRingStamp && !isStamp(stamps[i]));
    }
    if (ringsStamped)
      for (size_t i = 0; i < listed; ++i)
        if (GlobalMapSlot *g = held.globalSlot(seqIds[i]); g != nullptr && ids[i] >= 0 && g->TargetId == ids[i])
          SetSlotStamp(*g, stamps[i]);
  }
  if (!ringsStamped) {
    const std::lock_guard<std::recursive_mutex> slots(SlotAssignmentLock());
    const MapsHeld held;
    std::unordered_map<uint64_t, int> keptBy;  // unclaimed slots by their ring's stamp
    bool looked = false;
    for (size_t i = 0; i < listed; ++i) {
      GlobalMapSlot *g = held.globalSlot(seqIds[i]);
      if (g == nullptr || ids[i] < 0 || g->TargetId != ids[i]) continue;
      const uint64_t before = SlotStamp(*g);
      uint64_t had = before;
      if (had != stamps[i] && isStamp(stamps[i])) {
        if (!looked) {
          // A slot free, or taken by a target that has not claimed it yet
          // (aquirers start side by side: the target whose id this one
          // had may hold this one's ring by now): a claimed slot carries
          // the stamp of the target that holds it, never this one's.
          for (int k = 0; k < held.globalCount(); ++k)
            if (const GlobalMapSlot *o = held.globalSlot(k); o != nullptr && isStamp(SlotStamp(*o)))
              keptBy[SlotStamp(*o)] = k;
          looked = true;
        }
        const auto it = keptBy.find(stamps[i]);
        if (it != keptBy.end() && it->second != seqIds[i] && maps::swapRings(seqIds[i], it->second)) {
          const int other = it->second;
          keptBy.erase(it);
          if (isStamp(had)) keptBy[had] = other;
          had = stamps[i];
          moved.push_back(ids[i]);
        }
      }
      if (had != stamps[i] && had != kFreshRingStamp) {
        fresh.push_back(ids[i]);
        why[ids[i]] = freshWhy(had, stamps[i]);
        for (SummaryState &b : g->SummaryState) summary::resetState(b, 0);
        g->AlarmCount = 0;
        if (held.ringMapped(seqIds[i]))
          toClear.push_back(seqIds[i]);
        else
          toUnlink.push_back(seqIds[i]);
      }
      SetSlotStamp(*g, stamps[i]);
      // The slot is claimed: no later target of this list takes from it.
      if (const auto e = keptBy.find(before); e != keptBy.end() && e->second == seqIds[i]) keptBy.erase(e);
    }
    // A ring this process does not map goes; the target's own mapping
    // makes a new one.
    maps::unlinkHistoryRings(toUnlink);
  }
  for (int seq : toClear) CTargets::ClearHistory(seq);
  std::unique_lock<std::mutex> claiming(claimLock(), std::defer_lock);
  if (!foldersOwn) claiming.lock();
  // Summary files: a target whose folder holds another's takes its own from
  // the folder that keeps them, by exchanging the two folders' files; else
  // they are removed where they are another target's (or from before
  // stamps while the target has one). Then they are stamped.
  std::unordered_map<uint64_t, int32_t> folders;
  bool scanned = false;
  static constexpr const char *kIdentity[] = {"Identity"};
  for (size_t i = 0; i < listed && !foldersOwn; ++i) {
    if (ids[i] < 0) continue;
    const uint64_t had = ReadHistoryIdentity(ids[i]);
    if (had == stamps[i]) continue;
    if (stamps[i] != 0) {
      if (!scanned) {
        folders = foldersByStamp();
        scanned = true;
      }
      const auto it = folders.find(stamps[i]);
      if (it != folders.end() && it->second != ids[i] && summary::swapTargets(ids[i], it->second, kIdentity)) {
        const int32_t other = it->second;
        folders.erase(it);
        // Where this id kept nothing, the folder the history came from is
        // left empty: it goes (rmdir takes an empty folder only), so that no
        // folder stays under an id no target has once the moves are done.
        if (had == 0) ::rmdir(summary::targetFolder(other).c_str());
        if (had != 0) folders[had] = other;
        if (std::find(moved.begin(), moved.end(), ids[i]) == moved.end()) moved.push_back(ids[i]);
        if (ReadHistoryIdentity(ids[i]) == stamps[i]) continue;
      }
    }
    if (hasSummaryFiles(ids[i])) {
      summary::clearTarget(ids[i]);
      if (std::find(fresh.begin(), fresh.end(), ids[i]) == fresh.end()) {
        fresh.push_back(ids[i]);
        why[ids[i]] = freshWhy(had, stamps[i]);
      }
    }
    WriteHistoryIdentity(ids[i], stamps[i]);
    // The folder is claimed: no later target of this list takes from it.
    if (const auto e = folders.find(had); e != folders.end() && e->second == ids[i]) folders.erase(e);
  }
  if (!moved.empty())
    logLine(LogDebug, "Targets %s took up their own history, kept under the ids they had before", idList(moved).c_str());
  std::vector<int32_t> other, unstampedTargets, unstampedHistory;
  for (int32_t id : fresh) {
    switch (why[id]) {
      case FreshWhy::OtherTarget: other.push_back(id); break;
      case FreshWhy::TargetUnstamped: unstampedTargets.push_back(id); break;
      case FreshWhy::HistoryUnstamped: unstampedHistory.push_back(id); break;
    }
  }
  if (!other.empty())
    logLine(LogInfo,
            "The history kept under target ids %s was made for other targets (their ids were used again, or "
            "another layout was opened): those targets start a fresh history",
            idList(other).c_str());
  if (!unstampedTargets.empty())
    logLine(LogInfo,
            "The store keeps no stamp for targets %s (a store of an earlier release), so whose the history kept "
            "under their ids is cannot be told: those targets start a fresh history",
            idList(unstampedTargets).c_str());
  if (!unstampedHistory.empty())
    logLine(LogInfo,
            "The history kept under target ids %s carries no target stamp (it was kept for targets without one), "
            "so whose it is cannot be told: those targets start a fresh history",
            idList(unstampedHistory).c_str());
  return static_cast<int>(fresh.size());
}

}  // namespace ktcore
