// Performance counters of this computer, in the shape of the Windows
// Performance Data Helper (PDH).
//
// A fixed catalogue of objects, each with its counters and (for most) its
// instances, is read from /proc and /sys:
//
//   object               instances                        counters (examples)
//   "Processor"          "0", "1", ... "_Total"           "% Processor Time", "% Idle Time"
//   "Memory"             none                             "Available Bytes", "% Committed Bytes In Use"
//   "Network Interface"  interface names ("lo", "eth0")   "Bytes Total/sec", "Packets/sec"
//   "PhysicalDisk"       block devices ("sda"), "_Total"  "Disk Reads/sec", "Current Disk Queue Length"
//   "System"             none                             "System Up Time", "Processes"
//   "Process"            process names ("bash", "bash#1"), "_Total"   "% Processor Time", "Working Set"
//
// Counter paths are PDH paths: "\\machine\Object(instance)\Counter", the
// machine part optional, the instance part only for objects with instances.
// Object, instance and counter names match without regard to case.
//
// Differences from Windows:
// - Only this computer has counters. A machine name is this computer when it
//   is empty, "localhost", "127.0.0.1", this host's name (any letter case) or
//   the address text of one of its interfaces; any other name answers
//   kNoMachine ("Unable to connect to specified machine or machine is off
//   line.") from connectMachine, enumObjects, enumObjectItems and addCounter.
// - Rate and percentage counters ("/sec", "% Processor Time") need two
//   collections: after the first one their formatted value is kInvalidData,
//   as on Windows. Counters read from a single collection give their value
//   at once.
// - A counter whose instance is missing at collection time (a process that
//   ended) formats to kInvalidData; adding it succeeds, as on Windows.
// - Text counters do not exist here: no counter type carries kCounterTypeText.
//
// Statuses are the PDH status numbers (kSuccess, kMoreData, ...); their
// message texts come from this layer's own table (statusMessage), never from
// the C library.
//
// Threads: the free functions may be called from any thread. A Query belongs
// to the thread that uses it (no locking inside).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::perf {

using Status = uint32_t;

// PDH status numbers this layer returns.
inline constexpr Status kSuccess = 0x00000000;
inline constexpr Status kNoMachine = 0x800007D0;
inline constexpr Status kNoInstance = 0x800007D1;
inline constexpr Status kMoreData = 0x800007D2;
inline constexpr Status kCalcNegativeValue = 0x800007D8;
inline constexpr Status kNoObject = 0xC0000BB8;
inline constexpr Status kNoCounter = 0xC0000BB9;
inline constexpr Status kInvalidHandle = 0xC0000BBC;
inline constexpr Status kInvalidArgument = 0xC0000BBD;
inline constexpr Status kBadCounterName = 0xC0000BC0;
inline constexpr Status kCannotConnectMachine = 0xC0000BC3;
inline constexpr Status kInvalidData = 0xC0000BC6;

// Format flag of a formatted value as double (PDH_FMT_DOUBLE).
inline constexpr uint32_t kFormatDouble = 0x200;
// Detail level of the wizards' listings.
inline constexpr uint32_t kDetailWizard = 400;
// Counter-type flag of text counters.
inline constexpr uint32_t kCounterTypeText = 0x800;

// The message text of a PDH status, or none for a status outside the table.
// The table holds the 86 statuses of the PDH message table, 0 and 1 included.
std::optional<std::string_view> statusMessage(Status status);
// Number of statuses in the table (86).
int statusTableSize();

// Which status table PdhStatusText uses: the core library's (complete) or
// the console's, which lacks the row for status 0.
enum class StatusTable { Core, Console };

// The system's status text: " 0x%x, <message>" for a status of the table;
// otherwise "PerfMon Failed, function: <function>. Error 0x%x (<system
// text>)", or without the parenthesis when the system has no text for the
// status (the system knows only status 0 here: "The operation completed
// successfully.").
std::string PdhStatusText(Status status, std::string_view function,
                          StatusTable table = StatusTable::Core);

// The machine name rule of the performance-counter aquirer and the console:
// none (the local computer) when `host` is empty, "127.0.0.1" or
// "localhost" (any case), the local host name (any case), or exactly the
// address text of one of the first 32 rows of the local address table;
// otherwise `host` itself.
std::optional<std::string> PerfMachineName(const std::string &host);

// True when `machine` (with or without leading "\\") names this computer:
// the rule of PerfMachineName over every local address.
bool isLocalMachine(std::string_view machine);

// Connects to a computer's counters: kSuccess for this computer, kNoMachine
// for any other. Does not block.
Status connectMachine(std::string_view machine);

// Lists the catalogue's objects as a multi-string (names each ended by NUL,
// the list by one more NUL) into `list` of `*size` characters. With a null
// list or a too small size: kMoreData and `*size` = the characters needed.
// On success `*size` = the characters written. `refresh` is accepted for
// the PDH call shape; the catalogue is fixed.
Status enumObjects(std::string_view machine, char *list, uint32_t *size, bool refresh);

// Lists the counters and the instances of one object as two multi-strings,
// sized like enumObjects (kMoreData with both sizes when either buffer is
// null or too small). An object without instances gives an instance size of
// 0. The instance list of a sizing call is kept for this thread, so the
// following call with buffers lists the same instances. Unknown object:
// kNoObject.
Status enumObjectItems(std::string_view machine, std::string_view object, char *counters,
                       uint32_t *counterSize, char *instances, uint32_t *instanceSize,
                       uint32_t detailLevel);

// Counter information (a part of PDH_COUNTER_INFO).
struct CounterInfo {
  uint32_t Type = 0;       // PDH counter type number
  std::string FullPath;    // "\\machine\Object(instance)\Counter" with this host's name
  std::string ExplainText;
};

using CounterHandle = int32_t;  // index in its query; -1 none

class Query {
 public:
  Query();
  ~Query();
  Query(Query &&) noexcept;
  Query &operator=(Query &&) noexcept;
  Query(const Query &) = delete;
  Query &operator=(const Query &) = delete;

  // True between openQuery and closeQuery.
  bool valid() const;

  // Adds one counter by its full path. kBadCounterName for a path that does
  // not parse, kNoMachine for another computer, kNoObject, kNoCounter,
  // kNoInstance for an instance given to an object without instances (or
  // none given to one with them; empty parentheses name no instance, as the
  // console stores "\Memory()\Available Bytes"); kInvalidHandle on a
  // closed query.
  Status addCounter(std::string_view path, CounterHandle &out);
  // One collection of every counter (each object is read once).
  Status collect();
  // The counter's value from the last two collections as a double
  // (kFormatDouble): kInvalidData before enough collections or when the
  // instance is missing, kCalcNegativeValue when a rate ran backwards,
  // kInvalidHandle for an unknown handle.
  Status formattedValue(CounterHandle counter, uint32_t format, double &value) const;
  Status counterInfo(CounterHandle counter, CounterInfo &info) const;

 private:
  friend Status openQuery(Query &out);
  friend Status closeQuery(Query &query);
  struct State;
  std::unique_ptr<State> state_;
};

// Opens a real-time query. Always kSuccess.
Status openQuery(Query &out);
// Closes the query and its counters: kInvalidHandle when it is not open.
Status closeQuery(Query &query);

// True for a network interface that is a loopback or a wireless interface
// (the interfaces the wizards skip when they look for a wired adapter).
bool isLoopbackOrWireless(std::string_view interfaceName);

}  // namespace platform::perf
