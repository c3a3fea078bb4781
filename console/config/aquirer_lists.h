// Aquirer lists: the stored list of aquirers ("NumberThreads", "ThreadIDs")
// and each aquirer's ordered target list ("Thread%iNumTargets",
// "Thread%iTargetIDs"), whose first target is the aquirer's master.
//
// Invariants the editors keep: the master's record has master id -1, every
// other target of the list names the master; the shared fields (time-out,
// refresh rate, host, remote host, community, script file, language and
// arguments) are equal on all targets of an aquirer; an aquirer with no
// targets is not listed in "ThreadIDs".
//
// Lists follow the rules of id_list.h (size test on every read; an
// unreadable list is never rewritten). Everything runs on the console's
// user-interface thread; the lists are written before the aquirer app is
// asked to act on them.
#pragma once

#include <cstdint>
#include <vector>

#include "console/config/target_table.h"
#include "platform/registry.h"

namespace config {

// "NumberThreads"; 0 when the key or value is missing.
int32_t ReadThreadCount(const platform::registry::Key *key = nullptr);
// "ThreadIDs" when its stored size is count x 4: 0 when read, 1 otherwise.
int ReadThreadIds(std::vector<int32_t> &ids, int32_t count);
// "Thread%iNumTargets"; 0 when missing.
int32_t ReadThreadTargetCount(int32_t aquirerId, const platform::registry::Key *key = nullptr);
// "Thread%iTargetIDs": 0 when read; -1 when its stored size is not count x 4;
// the registry's error number when the read fails; 1 when the key cannot be
// opened.
int ReadThreadTargetIds(int32_t aquirerId, std::vector<int32_t> &ids, int32_t count,
                        const platform::registry::Key *key = nullptr);

// Lists the aquirer in "ThreadIDs" when it is not, then appends the target to
// its list when it is not there. The target's record is the caller's (written
// before, with the right master id); nothing is announced. True when both
// lists hold the ids afterwards; false when the key cannot be opened, a write
// fails, or a stored list fails the size test (that list is then left
// unchanged).
bool AddTargetToThread(int32_t aquirerId, int32_t targetId,
                                             const platform::registry::Key *key = nullptr);

// Takes the target off its aquirer's list: hands the master role to the next
// target when the master leaves (it takes the old master's shared fields and
// master id -1, the others are restamped to name it, and the view is told of
// each), drops an aquirer that becomes empty ("ThreadIDs" without it,
// "Thread%iNumTargets" and "Thread%iTargetIDs" deleted), asks the aquirer
// app to restart (or, for an emptied aquirer, stop) the aquirer unless
// `quiet`, drops the target from the table and reloads it, and finally
// announces the target as deleted (item dirty, change 1) - the last step also
// when the target was not in its aquirer's stored list. A target the table
// does not hold is left alone.
void RemoveTargetFromThread(TargetTable &table, int32_t targetId, bool quiet);

// Reads "Target%i", sets its master id and writes the 3384 bytes back; writes
// nothing else and announces nothing. The registry result (NotFound when the
// record is missing).
platform::registry::Status RestampTargetMaster(int32_t targetId, int32_t newMasterId);

// The id of the first table record of the aquirer with master id -1; -1 when none.
int32_t FindThreadMasterTarget(const TargetTable &table, int32_t aquirerId);
// The number of table records whose master id is `masterId`.
int32_t CountLinkedTargets(const TargetTable &table, int32_t masterId);
// The target id of the n-th (from 0, table order) record whose master id is
// `masterId`; -1 when there are not that many.
int32_t GetLinkedTarget(const TargetTable &table, int32_t masterId, int32_t n);

// Copies the shared fields of an aquirer (time-out, refresh rate, host,
// remote host, community, script file, script language, the six arguments).
void CopySharedTargetFields(const TargetRecord &from, TargetRecord &to);

// The lowest aquirer id i, 0 <= i < the core's number of aquirer slots, that
// the core does not hold dirty and "ThreadIDs" does not list. -1 when every
// id is taken, when the Current key cannot be opened or when the stored list
// is unreadable: callers stop (0 would be a valid id and overwrite aquirer 0).
int32_t AllocateThreadId();
// Up to n ids by the same rule, ascending, appended to `out`. The number
// handed out (fewer when the ids run out), or -1 as above.
int32_t AllocateThreadIds(int32_t n, std::vector<int32_t> &out);

}  // namespace config
