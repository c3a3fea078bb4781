// The performance-counter aquirer's own steps: its counter paths, its query
// on one computer, one collection of all counters per round and the samples
// made from the formatted values. The thread skeleton calls them:
//
//   start / reload:  LoadCounterPaths, PerfOpen (logged), then one collection
//                    that reports nothing: a rate counter needs two, so the
//                    first reported value already spans a round. At the start a
//                    computer that cannot be reached shows "<text> Will
//                    try..." on every target; a query or counter that cannot
//                    be set up ends the thread (at the start and at a reload)
//   each round:      while the computer could not be reached, one silent
//                    PerfOpen first; then CTargets::DoPerfMonV2, or alarm
//                    targets fail with "Unable to connect to host, ..."
//   reload / end:    PerfClose
//
// All counters of an aquirer are read from one computer: the host of its
// first target. platform/perf serves this computer only, so a target on any
// other host stays "cannot connect" (status 0x800007D0) and its alarm
// targets "Unknown", retried silently before every round.
//
// Threads: everything here runs on the aquirer's own thread, which owns the
// query and its counters. Info texts are written under the map lock, never
// held across a collection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/all_sample_value.h"
#include "platform/perf.h"

namespace ktcore {
struct AquirerTargets;
}

// Size of the thread's info text and of the status texts written into it.
inline constexpr int kPerfTextSize = 1024;
// Width of the counter path field of the stored target record.
inline constexpr size_t kPerfCounterPathWidth = 256;

// Reads each target's counter path (record offset 2904) into `paths`
// (`count` entries; an unreadable record leaves its entry empty). 0, or the
// registry's status when the Current key cannot be opened (then `paths` is
// left empty).
int LoadCounterPaths(int count, const int32_t *targetIds, std::vector<std::string> &paths);

// The counter path to add: "\\<machine><path>", or `path` alone for the
// local computer (no machine name).
std::string PerfFullCounterPath(const std::optional<std::string> &machine, const std::string &path);

// Connects to `machine` (none: this computer). 0, or 1 with the status text
// of "PdhConnectMachine" in `text` (kPerfTextSize).
int PerfConnect(const std::optional<std::string> &machine, char *text);
// Opens a real-time query. 0, or 1 with the status text in `text`.
int PerfOpenQuery(platform::perf::Query &query, char *text);
// Adds every path, in order, to `query`; `handles` gets one handle per path.
// 0, or 1 at the first counter that cannot be added, with its status text
// ("PdhAddCounter") in `text`.
int PerfAddCounters(platform::perf::Query &query, int count, const std::vector<std::string> &paths,
                    const std::optional<std::string> &machine, std::vector<platform::perf::CounterHandle> &handles,
                    char *text);
// Connects to the host's computer (PerfMachineName), opens the query and
// adds the counters. 0 open; 1 the computer could not be reached; 2 the
// query or a counter could not be set up. The failure's text goes into
// `infoText` and, with `log`, into the log (Error).
int PerfOpen(const std::string &host, char *infoText, int32_t aquirerId, platform::perf::Query &query, int count,
             const std::vector<std::string> &paths, std::vector<platform::perf::CounterHandle> &handles, bool log);
// Closes the query: 1 when it was not open, else 0.
int PerfClose(platform::perf::Query &query);

// One collection of every counter of `query`; `results` gets `count`
// records (the formatted double, that double truncated toward zero, kind
// 0xC0). 0 collected; 1 the collection failed ("PdhCollectQueryData"); 2 a
// counter could not be formatted ("PdhGetFormattedCounterValue"; later
// counters are not read). A failure's status text goes into `text`, its
// status into `status` when given.
int PerfCollect(platform::perf::Query &query, int count, const std::vector<platform::perf::CounterHandle> &handles,
                std::vector<AllSampleValueStruct> &results, char *text, platform::perf::Status *status = nullptr);

// CTargets::DoPerfMonV2's round. With `firstOfQuery` (the query's first
// values since it was opened) a value that is not valid yet (kInvalidData:
// a rate with one collection only) is no failure: the targets show the
// text, no alarm changes its state or runs an action, and the result is 2.
int PerfRound(ktcore::AquirerTargets &targets, platform::perf::Query &query, const std::vector<int32_t> &handles,
              char *info, bool firstRound, bool firstOfQuery);

// One formatted value as a result record: kind 0xC0, the double and the
// double truncated toward zero (0 when it does not fit a 64-bit integer).
AllSampleValueStruct PerfValueToResult(double value);
