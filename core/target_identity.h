// A target's identity: the history kept under a target id (its ring in the
// global map, its summary files) belongs to the target it was made for, not
// to whatever target later carries the same id.
//
// The console makes a stamp (a random non-zero 64-bit number) with every
// target it makes and stores it beside the target's record as "Target%iStamp"
// (8 bytes, little-endian) under SOFTWARE\Keltrane\Current. A target of a
// store from before stamps has none (stamp 0).
//
// The history carries the stamp of the target it was made for:
// - a ring: in its global slot, in the two words no summary level uses
//   (SummaryState[0].Unused12 the low half, SummaryState[0].Unused52 the high
//   half); a map of an earlier build reads 0 there;
// - the summary files: in "<data>/GraphStorage/<id>/Identity", 8 bytes; a
//   folder without it is from before stamps (stamp 0).
//
// Every take-up of a target's history in the aquirer app (the start of its
// aquirer, a reload, a restart of every program, a takeover) checks the
// stamps: history whose stamp is not the target's is emptied and the target
// starts fresh, with one Info line. A target given another id by a layout
// opened keeps its stamp: it takes its own ring and summary files from the
// slot and folder that keep them under its old id. Every reader checks the
// same way: the console a kept ring before it draws one of a stopped
// target, and every opener of summary files (CTargets::RRDOpen) the folder's
// identity against the target's stamp.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/map_slots.h"

namespace platform::registry {
class Key;
}

namespace ktcore {

// "Target%iStamp".
std::string TargetStampValueName(int32_t targetId);
// The stored stamp of the target, 0 when it has none or it cannot be read.
uint64_t ReadTargetStamp(const platform::registry::Key &current, int32_t targetId);
uint64_t ReadTargetStamp(int32_t targetId);

// The slot stamp of a ring just made (no samples of any target yet): the
// first target to claim it takes it silently. No stored stamp is 0 or this.
inline constexpr uint64_t kFreshRingStamp = ~uint64_t{0};

// The stamp of the ring global slot `g` holds. Under the map lock.
inline uint64_t SlotStamp(const GlobalMapSlot &g) {
  return static_cast<uint64_t>(g.SummaryState[0].Unused12) |
         (static_cast<uint64_t>(g.SummaryState[0].Unused52) << 32);
}
inline void SetSlotStamp(GlobalMapSlot &g, uint64_t stamp) {
  g.SummaryState[0].Unused12 = static_cast<uint32_t>(stamp);
  g.SummaryState[0].Unused52 = static_cast<uint32_t>(stamp >> 32);
}

// The path of the summary files' identity of `targetId`.
std::string HistoryIdentityPath(int32_t targetId);
// The stamp the summary files of `targetId` carry: 0 when the folder has
// no identity (or it cannot be read).
uint64_t ReadHistoryIdentity(int32_t targetId);
// Writes the identity of the summary files of `targetId` (the folder made
// when needed); a stamp 0 removes it.
bool WriteHistoryIdentity(int32_t targetId, uint64_t stamp);

// The target ids that have a summary folder ("<data>/GraphStorage/<id>").
std::vector<int32_t> HistoryFolderIds();

// The take-up check of the targets in global slots `seqIds` (up to the
// first -1), each against its stored stamp. A target whose slot or folder
// holds another's history takes its own from the free slot or the folder
// that keeps it (found by its stamp), by exchanging the two, so the other
// history stays for its own target; where its own is kept nowhere, a ring
// of another target is emptied (and its summary state reset), the summary
// files of another target removed. Then both carry the target's stamp. One Info line names
// the targets that started fresh. Reads the store; takes the map lock
// itself (the caller holds none). The number of targets that started fresh.
int ClaimTargetHistories(std::span<const int32_t> seqIds);

}  // namespace ktcore
