// The console's target table: the in-memory target records with the id map,
// their loading from the aquirer lists, and target id allocation.
//
// The records stand in aquirer order (aquirer by aquirer as "ThreadIDs"
// lists them, each aquirer's targets in list order); the id map is indexed by
// target id (length: highest listed id + 1) and holds the record's index or
// -1. Every load replaces table and map as a whole, so an index is valid only
// until the next load; ids are stable.
//
// All routines run on the console's user-interface thread, the storing of a
// record's AlarmCondition for the console's pipe thread included.
#pragma once

#include <cstdint>
#include <vector>

#include "console/config/target_record.h"
#include "platform/registry.h"

namespace config {

struct TargetTable {
  std::vector<TargetRecord> Records;
  std::vector<int32_t> IdMap;  // by target id: record index or -1

  int32_t Count() const { return static_cast<int32_t>(Records.size()); }
  int32_t IdMapSize() const { return static_cast<int32_t>(IdMap.size()); }
};

// True with the record's index when the id lies in the map and maps to an
// index below the record count; false for a negative id, an id not below the
// map's size, an unmapped id and an empty (never loaded) table.
bool TargetIdToIndex(const TargetTable &table, int32_t targetId, int32_t &index);

// True when the target's record has an action entry of this kind and id;
// false otherwise, also for an unknown target.
bool TargetHasAction(const TargetTable &table, int32_t actionId, uint8_t kind, int32_t targetId);

// The largest target id the store takes: the id map has one entry per id up
// to the largest listed, so ids beyond this (a damaged list) are skipped.
inline constexpr int32_t kMaxTargetId = 0xFFFFF;

// Builds the table and the id map from the stored aquirer lists. An aquirer
// list or target list that fails the size test contributes no targets; a
// listed record that is missing loads as a zeroed record. Each record's
// target id and aquirer id are those of the lists. A target listed twice is
// loaded twice and the map names the later entry. Negative listed ids and
// ids above kMaxTargetId are skipped. Without a Current key the table is empty.
void LoadTargetTable(TargetTable &table);

// One listed target of the stored aquirer lists.
struct ListedTarget {
  int32_t AquirerId;
  int32_t TargetId;
};

// The targets LoadTargetTable loads, in its order, with the highest of their
// ids (-1 when none), for tables of other records that follow the same
// lists. False (nothing listed) when the aquirer list cannot be read; a
// target list that fails the size test lists nothing, and ids below 0 or
// above kMaxTargetId are skipped, as in LoadTargetTable.
bool ReadListedTargets(const platform::registry::Key &key, std::vector<ListedTarget> &out, int32_t &highestId);

// As LoadTargetTable, but records of ids the current map already holds are
// copied from the current table instead of being read again (callers that
// drop a target set its map entry to -1 first). Gives up without change when
// the Current key or the aquirer list cannot be read.
void ReloadTargetTable(TargetTable &table);

// Writes the in-memory record of the id with WriteTargetRecord; an id the map
// does not hold does nothing.
void SaveTargetById(TargetTable &table, int32_t targetId);

// A hold on a target id whose history an edit that can still be undone or
// redone keeps (a deleted graph's targets, kept by an undo step with their
// stamps): the allocators give no held id to a new target, so the id's
// summary folder (and the ring kept with the target's stamp) waits for the
// target to come back under it. When the last hold of an id goes (the step
// falls out of the history, the history is cleared, the canvas closes) and
// no target of that id is stored, the id's summary folder is removed: no
// folder outlives its target. Copies hold too. The console's user-interface
// thread.
class TargetHistoryHold {
 public:
  TargetHistoryHold() = default;
  explicit TargetHistoryHold(int32_t targetId);
  TargetHistoryHold(const TargetHistoryHold &o);
  TargetHistoryHold(TargetHistoryHold &&o) noexcept;
  TargetHistoryHold &operator=(TargetHistoryHold o) noexcept;
  ~TargetHistoryHold();
  int32_t TargetId() const { return id_; }

 private:
  int32_t id_ = -1;
};
// True while a hold of the id lives.
bool TargetHistoryHeld(int32_t targetId);
// True when a record "Target%i" is stored (or the store cannot be read).
bool TargetRecordStored(int32_t targetId);
// Removes the summary folder of a target id that no hold keeps and no
// target is stored under, or whose stored target is another than the one
// the folder was kept for (its identity is no stored target's stamp);
// false (nothing done) otherwise.
bool DropHistoryOfGoneTarget(int32_t targetId);

// The lowest id i below both the record count and the id map's size whose map
// entry is -1, which the core library does not hold dirty and no
// TargetHistoryHold keeps; otherwise the first id from the id map's size up
// that no hold keeps (not tested for dirtiness). The id's old history is cleared
// before it is returned: its summary files and its three "Target%iUpTime%i"
// values; the id gets a new stamp (console/config/item_records.h), so
// history kept for a target that had the id before is never taken up.
int32_t AllocateTargetId(TargetTable &table);

// Up to n ids by the same first pass, then ids from the id map's size upward,
// skipping ids the core holds dirty or a hold keeps. Each id handed out is cleared as above.
// Fills `out` with exactly n ids.
void AllocateTargetIds(TargetTable &table, int32_t n, std::vector<int32_t> &out);


}  // namespace config
