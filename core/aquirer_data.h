// What an aquirer reads of the monitoring definition: the aquirer lists, the
// target records, the uptime counters and the targets' back-end action lists,
// all from the per-user registry ("SOFTWARE\Keltrane\Current\" and
// "SOFTWARE\Keltrane\Notifications\"); the host-check table; and the
// clean-up of a thread's targets.
//
// The target record is read by byte offset (the stored 3384-byte layout that
// the console's store writes), so the core library does not depend on the
// console's store.
//
// How it differs from Windows: an action's last run is a 64-bit monotonic
// millisecond tick (platform::clock::tickCount64), so re-notification
// intervals are measured without the 32-bit wrap.
//
// Threads: the readers open the registry per call and may run on any thread.
// An AquirerTargets and its action lists belong to the aquirer thread that
// loaded them. The host-check table has its own lock, held only inside its
// operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/sample_value.h"

namespace platform::registry {
class Key;
}

namespace ktcore {

// The stored target record: size and the offsets the core reads.
namespace target_record {
inline constexpr size_t kSize = 3384;
inline constexpr size_t kWorkspace = 8;       // int32
inline constexpr size_t kValueKind = 12;      // byte: 0x80 integer, 0x40 double
inline constexpr size_t kConsolidation = 13;  // byte
inline constexpr size_t kSourceType = 14;     // byte: 0 perf, 1 SNMP, 2 script, 3/4 remote
inline constexpr size_t kRole = 15;           // byte: 1 alarm target
inline constexpr size_t kGraphType = 16;      // byte: 1 gauge, else counter
inline constexpr size_t kTimeout = 20;        // int32, ms
inline constexpr size_t kRefreshRate = 24;    // int32, ms
inline constexpr size_t kValueMask = 48;      // int32
inline constexpr size_t kHost = 52;           // 255 characters
inline constexpr size_t kCommunity = 562;     // 255 characters
inline constexpr size_t kObjectId = 817;      // 255 characters
inline constexpr size_t kTextWidth = 255;
inline constexpr size_t kWarningValue = 3168;   // SampleValueStruct
inline constexpr size_t kCriticalValue = 3184;  // SampleValueStruct
inline constexpr size_t kAlarmOperator = 3200;  // char
inline constexpr size_t kHostTest = 3201;       // byte
inline constexpr size_t kTitle = 3217;          // 151 characters
inline constexpr size_t kTitleWidth = 151;
inline constexpr size_t kActionCount = 3372;  // int32
}  // namespace target_record

// The source type byte of a target record: the kind of aquirer that polls it.
// 3 and 4 are both polled by a remote agent; the starters differ in what
// they do with 4.
enum SourceType : uint8_t {
  kSourcePerf = 0,
  kSourceSnmp = 1,
  kSourceScript = 2,
  kSourceRemote = 3,
};

// Reads "Target%i" into `record` (kSize bytes; a shorter stored value fills
// its first bytes, the rest zero). False when the key or the value cannot be
// read (a longer value counts as unreadable).
// `storedSize` (may be null) receives the stored value's own size.
bool ReadTargetRecordBytes(int32_t targetId, std::vector<uint8_t> &record, uint32_t *storedSize = nullptr);
// Opens the current settings key (of the target records); false when it
// cannot be opened.
bool OpenCurrentSettings(platform::registry::Key &key);
// The same through the current settings key, opened once by a caller that
// reads many records.
bool ReadTargetRecordBytes(const platform::registry::Key &current, int32_t targetId, std::vector<uint8_t> &record,
                           uint32_t *storedSize = nullptr);
// The text of a fixed field of a record, up to its first NUL within `width`.
std::string RecordText(const std::vector<uint8_t> &record, size_t offset, size_t width);

// --- Readers of the aquirer lists and records ------------------------------

// "NumberThreads"; 0 when the key or value is missing.
int ReadThreadCount();
// "ThreadIDs" when its stored size is exactly count x 4: 0 read, 1 not read.
int ReadThreadIds(int count, std::vector<int32_t> &ids);
// "Thread%iNumTargets"; 0 when missing. With `failure`, the reason when the
// store itself could not be opened or read (out of descriptors, a damaged
// file), else empty.
int ReadThreadTargetCount(int32_t aquirerId, std::string *failure = nullptr);
// "Thread%iTargetIDs" when its stored size is exactly count x 4: 0 read, 1 not.
int ReadThreadTargetIds(int32_t aquirerId, int count, std::vector<int32_t> &ids);
// The record's source type byte; `type` is left unchanged when the record
// cannot be read.
void ReadTargetSourceType(int32_t targetId, uint8_t &type);
// "Target%iUpTime0..2" (seconds in OK, Critical, Warning); a missing value
// reads 0; all three unchanged when the key cannot be opened.
void ReadTargetUptime(int32_t targetId, uint32_t uptime[3]);
void ReadTargetUptime(const platform::registry::Key &current, int32_t targetId, uint32_t uptime[3]);
// Writes the three counters as REG_DWORD, creating the key when needed;
// nothing when it cannot be created.
void WriteTargetUptime(int32_t targetId, const uint32_t uptime[3]);
// The counters of many targets (an aquirer's, when it stops) in one write
// transaction, the process's aquirers one after another: a thousand aquirers
// stopping at once then take the store's write lock a thousand times, not
// three times per target, so none of them waits past the store's busy wait
// and loses its targets' counters. A
// transaction the store refuses while another writer holds it (each try
// waits up to the store's 10 s) is tried again, six times in all; after that
// the values are written one by one. A store that cannot be written (a full
// disk, a read-only folder) is not asked again that round: stderr gets one
// line when the first round fails and one when a round is stored again,
// with how many failed meanwhile.
struct TargetUptime {
  int32_t targetId;
  uint32_t uptime[3];
};
void WriteTargetUptimes(const std::vector<TargetUptime> &uptimes);

// --- Back-end action lists ---------------------------------------------------

// One back-end action of one target.
struct TargetActionStruct {
  int32_t ActionId = -1;    // the notification id; -1 when it could not be read
  std::string File;         // "Notification%iFile"
  std::string Language;     // "" = none
  std::string Extras;       // "" = none
  int32_t OnAttempt = 0;    // default 3
  int32_t ReNotifyMins = 0; // default 180
  std::string OnHost;       // "" = none
  uint64_t LastRun = 0;     // tickCount64 of this action's last start; 0 = never
  uint8_t WaitForHost = 0;
  uint8_t Enabled = 0;      // 1 when the notification was read
};

// The action list of one target.
struct ActionStoreStruct {
  std::vector<TargetActionStruct> Actions;
};

// Reads notification `actionId` from "SOFTWARE\Keltrane\Notifications\".
// A negative id or a missing or empty file gives id -1, no texts, on attempt
// and re-notify 0, enabled 0; otherwise the values with their defaults and
// enabled 1.
void ReadTargetAction(int32_t actionId, TargetActionStruct &entry);

// One list per target (resized to `targetIds.size()`): the record's enabled
// back-end entries of "Target%iNotifications", each read with
// ReadTargetAction. A missing or wrongly sized entry list gives an empty list.
// With `actionCounts` (one per target, -1 where the record could not be
// read), the counts are taken from there instead of reading each record again.
void LoadTargetActionLists(const std::vector<int32_t> &targetIds, std::vector<ActionStoreStruct> &lists,
                           const std::vector<int32_t> *actionCounts = nullptr);
// Empties the lists.
void FreeActionLists(std::vector<ActionStoreStruct> &lists);

// --- Per-aquirer target data ---------------------------------------------------

// Everything an aquirer thread keeps of its targets, one entry per target in
// list order, and the aquirer's shared values from its first target.
struct AquirerTargets {
  int32_t AquirerId = -1;
  std::vector<int32_t> TargetIds;
  std::vector<int32_t> SeqIds;  // global slots; -1 where none was found
  std::vector<std::string> Names;
  std::vector<uint8_t> ValueKinds;
  std::vector<uint8_t> RateFlags;      // 1 for a counter target (graph type not 1)
  std::vector<uint8_t> Consolidations;
  std::vector<uint8_t> AlarmFlags;     // 1 alarm target
  std::vector<SampleValueStruct> WarningValues;
  std::vector<SampleValueStruct> CriticalValues;
  std::vector<uint8_t> Operators;
  std::vector<uint8_t> HostChecks;
  std::vector<uint32_t> Workspaces;
  std::vector<int32_t> Masks;
  std::vector<ActionStoreStruct> ActionLists;
  // Read from the same records by LoadTargetSettings for the load's later
  // steps, and let go once the load is done: each target's count of actions
  // (-1 where its record could not be read) and, for an SNMP aquirer, each
  // object id and the first target's community (from a record long enough
  // to hold them, else empty). The start of a thousand aquirers read every
  // record three times over before.
  std::vector<int32_t> ActionCounts;
  std::vector<std::string> ObjectIds;
  std::string Community;
  // From the first target only.
  uint8_t SourceType = 0;
  std::string Host;
  int32_t Timeout = 0;
  uint32_t RefreshRate = 0;

  size_t count() const { return TargetIds.size(); }
};

// Sizes the arrays for `targets.TargetIds` and fills them from the records.
// A target whose record cannot be read keeps zeroed settings (a graph target
// with no thresholds, named by nothing), so it never raises an alarm.
// 0, or the store's error number when the current settings key cannot be
// opened: then the arrays are sized and zeroed all the same. Optional keys
// (the Notifications key among them) that are missing read as empty.
int LoadTargetSettings(AquirerTargets &targets);

// --- Host-check table ------------------------------------------------------------

// Registers the host-test target `seqId` of `host` in `workspace` (an entry
// with the same host and workspace takes the new sequence id).
void RegisterHostCheck(int32_t seqId, uint32_t workspace, const std::string &host);
// Removes the first entry with that sequence id and workspace: 0 removed,
// 1 none matched.
int UnregisterHostCheck(int32_t seqId, uint32_t workspace);
// The sequence id of the host-test target of `host` in `workspace`, or -1.
int32_t FindHostCheck(const std::string &host, uint32_t workspace);
// Empties the table (library shutdown).
void ClearHostChecks();

}  // namespace ktcore
