// Summary files: the consolidated history of a target for the 5-minute to
// 18-hour graph modes, kept for days and months.
//
// A graph-only target keeps four summary levels, each consolidating its
// samples over a fixed interval; a target with an alarm keeps one alarm
// summary with one record per evaluated sample (never both):
//
//   level  file                                         one record per   360 records cover
//   1      <data>/GraphStorage/<target id>/Summary1.vhg  5 minutes        30 hours
//   2      .../Summary2.vhg                              30 minutes       7.5 days
//   3      .../Summary3.vhg                              180 minutes      45 days
//   4      .../Summary4.vhg                              1080 minutes     270 days
//   255    .../AlarmSummary.vhg                          evaluated sample the last 360 samples
//
// <data> is platform::paths::dataFolder() (the per-user data folder, under
// KELTRANE_ROOT when set). Folders are created 0700 and files 0600.
//
// File layout (8644 bytes, little-endian; a new file is all zeros):
//
//   offset      width  content
//   0           4      head: index 0-359 of the newest record
//   4 + 24*i    24     SummaryRecord i, i = 0..359
//
// Only the aquirer app writes; every app reads, also while it writes, with
// ordinary reads. The writer keeps each file it writes mapped shared (its
// descriptor closed), so a record is two stores into the page cache: the
// whole 24-byte record, then the 4-byte head. A reader in another process
// sees either the old head or the new one, never a mix, and the record a new
// head names is already complete; a killed writer loses nothing, the kernel
// writes the pages back. The bytes on disk are those of a pwrite. A file is
// mapped only whole, at its full size with its blocks allocated; one that
// cannot be mapped (a file system without mappings, a sparse file on a full
// disk, no mapping left) is written with a pwrite of the record and one of
// the head instead, with one log line. A file is created whole under a
// temporary name and renamed into place, so a reader never meets a
// half-created file. The writer checks a file's size and head when it first
// takes it, watches each kept file, and drops one deleted, renamed over,
// opened or written by another program (or checks it again) before the next
// record; the news are read at most once a millisecond. A store into pages
// cut off under the mapping (the file truncated from outside) fails instead
// of ending the process, and the file is opened afresh. Kept files are
// limited: mappings to a sixteenth of the process's mapping limit (beyond
// that a file is opened, written and closed for each record), open pwrite
// files to an eighth of the descriptor limit. They are dropped when the
// target's aquirer stops or reloads or the file is cleared or created anew.
// No content is cached.
//
// The consolidation state of each level lives in the target's global-map
// slot (four SummaryState blocks at offset 1048 of GlobalMapSlot); the alarm
// summary uses the block of level 1. The engine below works on a reference to
// those four blocks (SummaryTarget) and takes the caller's map lock around
// every access to them; it holds its own process-wide summary-file lock around
// each file access. It never holds both at once. A thread with a stop (an
// aquirer's) waits for the file lock until its stop, and after it only while
// the hold in its way is younger than a second (a disk that does not answer
// holds it as long as its call lasts): a record it gives up so is not written
// and its block stays as it was (see doPush), and a read gets nothing.
//
// Deviations from the file's history on Windows, kept deliberately:
// - a decreasing integer counter does not give a rate near 2^64: when the
//   new reading is below the previous one and the previous one is below 2^32
//   the counter is taken to have wrapped at 32 bits (2^32 is added); a larger
//   previous reading gives no rate for that sample;
// - the first sample of an interval in the rate modes 1 and 2 seeds the
//   accumulator with its rate, not with the raw counter reading;
// - a file whose size is not 8644 bytes or whose head is outside 0-359 is not
//   trusted: the writer recreates it, readers treat it as missing;
// - the record is written before the head (the head first would let a reader
//   or a restart after a crash take an unwritten record as the newest).
//
// How the exported CTargets members map onto this engine (the member finds
// the slot of sequence id s in the global map, returns false/nothing when s
// is -1 or the process has no global map, and builds
// `SummaryTarget t{slot.TargetId, slot.SummaryState, mapLock}`):
//
//   CTargets::RRDPushValue(s, v, kind, rate, mode)  -> summary::pushValue(t, v, kind, rate, mode)
//   CTargets::HandleGauge(s, v, rate, mode)         -> CTargets::PushValueV2(v, s), then
//                                                      summary::pushValue(t, v, kPushPlain, rate, mode)
//   CTargets::HandleCoord(s, first, second)         -> PackCoordinate(first, second, v),
//                                                      CTargets::PushValueV2(v, s), then
//                                                      summary::pushValue(t, v, kPushCoordinate, false, 0)
//   CTargets::RRDDoPush(s, sample, level)           -> summary::doPush(t, sample, level)
//   CTargets::RRDCreate(level, s)                   -> summary::create(t, level)
//   CTargets::RRDLoadTypeV2(count, ids, alarm, level)
//                                                   -> for each i while ids[i] != -1:
//                                                      summary::loadLevel(t_i, alarm[i] == 1, level)
//   CTargets::RRDLoadV2(count, ids, alarm)          -> summary::loadLevels(targets, alarm)
//   CTargets::RRDOpen(target id, level, sample, head)
//                                                   -> summary::SummaryFile::open(target id, level, head)
//                                                      (a heap copy, or nullptr when !valid(); the
//                                                      sample argument is unused)
//   CTargets::RRDPullValue(file, level, out, time, s, n, head)
//                                                   -> summary::pull(file, out, time, live, n, head)
//                                                      live = kPullUseHead when s is -1 or this process
//                                                      has no ring mapped for s; kPullNotFound when a
//                                                      ring is mapped but there is no global map;
//                                                      otherwise the slot's block (level 255: block of
//                                                      level 1) NextIndex read under the map lock
//   CTargets::RRDClose(file)                        -> delete the handle; true
//   CTargets::RRDClearTarget(target id)             -> summary::clearTarget(target id)
//
// Request 18 (clear history) of a held target: summary::resetState with
// interval start 0 for each level 1-4 under the map lock, then summary::create
// for that level.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <type_traits>

#include "core/sample_value.h"

// One record of a summary file: when it was written and what it holds.
struct SummaryRecord {
  std::int64_t Time;         // 0: seconds since 1970 (UTC) when written
  SampleValueStruct Sample;  // 8: the consolidated (or alarm) sample
};
static_assert(sizeof(SummaryRecord) == 24);
static_assert(offsetof(SummaryRecord, Time) == 0);
static_assert(offsetof(SummaryRecord, Sample) == 8);
static_assert(std::is_trivially_copyable_v<SummaryRecord>);

// Consolidation state of one summary level, one block a level in the
// target's global-map slot (shared memory: the layout is binding).
struct SummaryState {
  std::int64_t IntervalStart;     // 0: start of the current interval (seconds since 1970): the time
                                  //    of the last record written, or of the newest record when loaded
  std::int32_t NextIndex;         // 8: index of the next record to write (0-359)
  std::uint32_t Unused12;         // 12
  SampleValueStruct Accumulator;  // 16: what the next record will hold
  SampleValueStruct Previous;     // 32: the last sample pushed at this level
  std::uint32_t Count;            // 48: samples accumulated in the current interval
  std::uint32_t Unused52;         // 52
};
static_assert(sizeof(SummaryState) == 56);
static_assert(offsetof(SummaryState, IntervalStart) == 0);
static_assert(offsetof(SummaryState, NextIndex) == 8);
static_assert(offsetof(SummaryState, Unused12) == 12);
static_assert(offsetof(SummaryState, Accumulator) == 16);
static_assert(offsetof(SummaryState, Previous) == 32);
static_assert(offsetof(SummaryState, Count) == 48);
static_assert(offsetof(SummaryState, Unused52) == 52);
static_assert(std::is_trivially_copyable_v<SummaryState>);
static_assert(std::is_standard_layout_v<SummaryState>);

namespace summary {

inline constexpr int kRecordCount = 360;
inline constexpr std::size_t kHeadSize = 4;
inline constexpr std::size_t kRecordSize = sizeof(SummaryRecord);
inline constexpr std::size_t kFileSize = kHeadSize + kRecordCount * kRecordSize;  // 8644
static_assert(kFileSize == 8644);

// Levels: 1-4 the consolidation levels, 255 the alarm summary.
inline constexpr std::uint8_t kAlarmLevel = 255;
// Interval of levels 1-4 in minutes.
inline constexpr std::array<std::int64_t, 4> kIntervalMinutes = {5, 30, 180, 1080};

// Byte offset of record i in the file.
constexpr std::size_t recordOffset(int i) { return kHeadSize + static_cast<std::size_t>(i) * kRecordSize; }

// Kind argument of pushValue.
inline constexpr std::uint8_t kPushPlain = 0;
inline constexpr std::uint8_t kPushAlarm = 1;
inline constexpr std::uint8_t kPushCoordinate = 2;

// Consolidation modes (the target record's mode byte).
inline constexpr std::uint8_t kModeAverage = 0;  // rate flag set: the last reading
inline constexpr std::uint8_t kModeMaximum = 1;  // rate flag set: the largest rate
inline constexpr std::uint8_t kModeMinimum = 2;  // rate flag set: the smallest rate

// A reference to any lockable (std::mutex, std::recursive_mutex, ...), the
// map lock that guards the state blocks within a process. A default one
// locks nothing (a single-threaded caller, or tests).
class LockRef {
 public:
  LockRef() = default;
  template <class Lockable>
    requires(!std::is_same_v<std::remove_cv_t<Lockable>, LockRef>)
  LockRef(Lockable& l)  // NOLINT: implicit on purpose
      : obj_(&l),
        lock_([](void* o) { static_cast<Lockable*>(o)->lock(); }),
        unlock_([](void* o) { static_cast<Lockable*>(o)->unlock(); }) {}
  void lock() const {
    if (obj_) lock_(obj_);
  }
  void unlock() const {
    if (obj_) unlock_(obj_);
  }

 private:
  void* obj_ = nullptr;
  void (*lock_)(void*) = nullptr;
  void (*unlock_)(void*) = nullptr;
};

// One target as the engine sees it: its id (the folder of its files) and its
// four state blocks in the global-map slot.
struct SummaryTarget {
  std::int32_t targetId;
  std::span<SummaryState, 4> state;
  LockRef mapLock;
};

// Log lines of the engine (level 2 = Warning). Installed by the core
// library's logging client; until then lines go to stderr. Process-wide;
// install before starting threads. nullptr restores the default.
using LogSink = void (*)(int level, const std::string& text);
void setLogSink(LogSink sink);

// Paths. "" for a level other than 1-4 and 255.
std::string storageFolder();                    // <data>/GraphStorage
std::string targetFolder(std::int32_t targetId);  // <data>/GraphStorage/<id>
std::string filePath(std::int32_t targetId, std::uint8_t level);

// Sets a block to: interval start `start`, next index 0, accumulator and
// previous sample integer 0 (kind 0x80), count 0. The caller holds the map lock.
void resetState(SummaryState& block, std::int64_t start);

// Pushes one sample into the target's summary (RRDPushValue). `kind`:
// kPushPlain consolidates into levels 1-4 by `rate` and `mode`; kPushAlarm
// writes one record of the alarm summary; kPushCoordinate averages a
// coordinate pair (kind 0x20, DDMM.mmm) into levels 1-4, and a pair of
// (2.0, 2.0) is not pushed. Time is platform::clock::wallTime(); time that
// moved back before a level's interval start is corrected with a Warning.
// Returns false when a record was due and could not be written (that level's
// state then stays as it was) or `kind` is unknown; true otherwise. Blocks on
// file I/O only when a record is due. Any thread; one pusher per target.
bool pushValue(const SummaryTarget& t, const SampleValueStruct& v, std::uint8_t kind, bool rate,
               std::uint8_t mode);

// pushValue of kPushPlain or kPushCoordinate in two steps, for a caller that
// stores the values of many targets under one hold of the map lock (an
// aquirer's round): accumulateLocked does the part that needs the lock, which
// the caller holds (t.mapLock is not taken), with `now` from
// platform::clock::wallTime(); finishPush then writes the records that fell
// due and logs, after the caller let go of the lock. Together they do what
// one pushValue does. accumulateLocked is false (nothing done) for another
// kind; finishPush returns what pushValue would.
struct PendingPush {
  bool moved[4] = {false, false, false, false};
  bool due[4] = {false, false, false, false};
  SampleValueStruct acc[4] = {};
};
bool accumulateLocked(const SummaryTarget& t, const SampleValueStruct& v, std::uint8_t kind, bool rate,
                      std::uint8_t mode, std::int64_t now, PendingPush& out);
bool finishPush(const SummaryTarget& t, const PendingPush& pending);

// Writes `sample` as the level's next record (RRDDoPush): the record (now,
// sample) at the block's NextIndex, then the head; creates the file when it
// is missing or not trusted. Then NextIndex moves on (wrapping at 360), the
// interval starts at the record's time, count 0, accumulator integer 0.
// False (state unchanged) when the level is invalid, the block's NextIndex is
// outside 0-359 (nothing is written past the file's end), the file cannot be
// created or written, or the calling thread's stop came while a hold of the
// file lock older than a second was in the way: the program that polls the
// target next writes the record from the unchanged block, and a start after
// the last program ended reads the block back from the file, which holds
// whole records only.
bool doPush(const SummaryTarget& t, const SampleValueStruct& sample, std::uint8_t level);

// pushValue of kPushAlarm for many targets at once (an aquirer's "Starting"
// of every alarm target, a round's changed conditions): sample i goes to
// target i, with the same records, blocks and Warning lines as one pushValue
// each, but one hold of the map lock and two of the file lock for them all.
// The targets share one map lock. Returns how many records were written.
std::size_t pushAlarms(std::span<const SummaryTarget> targets, std::span<const SampleValueStruct> samples);

// Creates the level's file anew, all zeros (RRDCreate), with its folders, and
// resets the level's block (level 255: the block of level 1) with interval
// start now. False, block untouched, when the file cannot be written.
bool create(const SummaryTarget& t, std::uint8_t level);

// Loads the level's block from its file when an aquirer starts
// (RRDLoadTypeV2 for one target): skipped (false) for levels 1-4 when
// `alarm` is set and for 255 when it is not. A trusted file sets NextIndex to
// head + 1 (wrapping), the interval start to the newest record's time, both
// samples to integer 0 and the count to 0; a missing or untrusted file
// resets the block as create() does, and the file is made anew by a thread
// of the engine's own soon after (see waitForLoadedFiles), unless a record
// written meanwhile made it already. True when the level applied to the
// target. Does not wait for the file lock's other users beyond one file.
bool loadLevel(const SummaryTarget& t, bool alarm, std::uint8_t level);

// loadLevel for every level of each of an aquirer's targets (levels 1-4, or
// 255 where its alarm flag is 1), as RRDLoadV2: the files are read outside
// the file lock and every block is set in one hold of the map lock, which
// all the targets share.
void loadLevels(std::span<const SummaryTarget> targets, std::span<const std::uint8_t> alarmFlags);

// Blocks until every file that loads left to be made is made (or dropped by
// clearTarget), with the records that waited for it. For tests and for
// callers that read the files at once, or end the process next. A disk that
// does not answer is not waited for: once the file being made has not moved
// for a second it returns and says in a Warning how many files are left
// (each is made when its target starts again, without those records).
void waitForLoadedFiles();
// Tests: while held, no file is made (the records pushed for them wait).
void holdFileMakingForTesting(bool hold);
// While `wanted` says so, the files that loads left to be made wait (their
// records with them), for at most kFileMakingDeferMs at a time, then are
// made all the same; waitForLoadedFiles ends the wait at once. The aquirers
// defer them while a start's first rounds are due: a start of a hundred
// thousand new targets makes a folder and a file each, seconds of several
// processors that the first values would otherwise wait behind. Null: no
// deferral.
inline constexpr int kFileMakingDeferMs = 5000;
void deferFileMakingWhile(std::function<bool()> wanted);

// Deletes the target's Summary1-4 files and its alarm summary, and forgets
// those a load left to be made; the folder stays.
void clearTarget(std::int32_t targetId);
// Deletes the target's whole folder: its summary files, its identity and
// anything else in it, with the files the writer keeps for it closed (the
// target is gone for good: no folder outlives its target).
void removeTarget(std::int32_t targetId);

// Exchanges the summary files of targets `a` and `b` (each level's file,
// and the files beside them named in `alsoNamed`), with the files the writer
// keeps for either closed first; a file only one of them has moves to the
// other. Neither target may be polled meanwhile. False when a file could
// not be moved (what was moved stays moved).
bool swapTargets(std::int32_t a, std::int32_t b, std::span<const char *const> alsoNamed = {});

// Closes the files the writer keeps open for the target (its aquirer stops).
void closeTarget(std::int32_t targetId);
// Files the writer keeps now, and how many of them are mapped (the rest are
// written with pwrite); for tests and benchmarks.
std::size_t keptFileCount();
std::size_t mappedFileCount();

// A summary file opened for reading (RRDOpen). Move-only.
class SummaryFile {
 public:
  SummaryFile() = default;
  ~SummaryFile();
  SummaryFile(SummaryFile&& o) noexcept;
  SummaryFile& operator=(SummaryFile&& o) noexcept;
  SummaryFile(const SummaryFile&) = delete;
  SummaryFile& operator=(const SummaryFile&) = delete;

  // Opens the level's file and reads its head into `head`. An invalid
  // SummaryFile (head untouched) when the file is missing, its size is not
  // 8644 or its head is outside 0-359.
  static SummaryFile open(std::int32_t targetId, std::uint8_t level, std::int32_t& head);
  bool valid() const { return fd_ >= 0; }
  // Reads record i (0-359); false on a short read or a bad index.
  bool readRecord(int i, SummaryRecord& out) const;

 private:
  int fd_ = -1;
};

// `live` argument of pull.
inline constexpr std::int32_t kPullUseHead = -1;   // count from the head read at open
inline constexpr std::int32_t kPullNotFound = -2;  // answer "not found"

// Reads the record `stepsBack` before the newest (RRDPullValue). With `live`
// kPullUseHead the index is head - stepsBack; with a live NextIndex (0-359)
// of the writer's block it is live - stepsBack - 1, so records written since
// the file was opened count. A negative index gets 360 added once. Found: out
// = the record's sample, time = the low 32 bits of its time, returns 0. Not
// found (no file, index still outside 0-359, read failure, kPullNotFound):
// bytes 0-8 of out (value and kind) are 0, time 0, returns 1.
int pull(const SummaryFile* file, SampleValueStruct& out, std::uint32_t& time, std::int32_t live,
         std::int32_t stepsBack, std::int32_t head);

}  // namespace summary
