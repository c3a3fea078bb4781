// What the desk band reads of the monitoring definition, and the two
// process-wide tables it builds each time it joins the core library.
//
// The band never writes the definition. It reads it with the store's own
// readers (console/config), which keep the store's rules: an id list is used
// only when its stored size is exactly 4 x its count; a missing count reads
// as 0.
//
// Target table: every target record of every aquirer, in "ThreadIDs" order
// and, within an aquirer, in its "Thread%iTargetIDs" order, each record
// stamped with the aquirer it was listed under and the id it was read as,
// with an index from target id to record (-1: none; the index of a target
// listed twice points to the later record). A rebuild copies the records it
// already holds from the previous table instead of reading them again.
// Workspace table: each workspace's id and its "Mode Off Viewers" setting
// (0 "Fully Active", 1 "5Min Refresh", 2 "Off"; 2 when missing).
//
// How it differs from the system's other readers:
// - A "Target%i" that cannot be read does not enter the table (its id stays
//   unmapped), so no record of unknown content is ever used.
// - The tables are published as immutable snapshots: a rebuild replaces the
//   published table, and a reader holding the previous one (a pipe thread)
//   keeps it until it lets go.
//
// Threads: the builders run on the band's start-up thread; the snapshots may
// be read from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "console/config/target_record.h"
#include "platform/registry.h"

namespace band {

struct BandTargetTable {
  std::vector<config::TargetRecord> Records;
  std::vector<int32_t> Index;  // target id -> record, -1 none; largest id + 1 entries

  // The record of `targetId`, null when none.
  const config::TargetRecord *find(int32_t targetId) const;
};

struct BandWorkspace {
  int32_t Id = 0;
  int32_t ModeOffViewers = 2;
};

struct BandWorkspaceTable {
  std::vector<BandWorkspace> Workspaces;
};

// Builds and publishes the target table. Keeps the published table when the
// key or the aquirer list cannot be read.
void LoadBandGraphList();
// Builds and publishes the workspace table (empty when the workspace list
// cannot be read).
void LoadBandWorkspaces();

// The published tables (empty tables before the first build).
std::shared_ptr<const BandTargetTable> BandTargets();
std::shared_ptr<const BandWorkspaceTable> BandWorkspaces();

// Whether "Target%i" holds a record under `key` at all (a missing one is
// never read into a table or model).
bool TargetRecordStored(const platform::registry::Key &key, int32_t targetId);

// Drops both tables (tests).
void ResetBandTablesForTesting();

}  // namespace band
