// The fence controllers' model: what every fence wizard shares.
//
// A fence controller is a network unit with an SNMP agent that publishes one
// table row per energizer wired to it, under enterprise 17345
// (".1.3.6.1.4.1.17345.16.2.1"); a cell is "<prefix>.<column>.<row>" and
// energizer n sits in row n - 1. Column 9 answers non-zero for an energizer
// that is present and communicating; column 12 takes the voltage-mode SET.
//
// A fence alarm is an ordinary SNMP alarm target (AddNewTarget) on one cell:
// operator "=", mask 1 (bit 0 of the integer read), the kind's value as the
// threshold of the alarm's level and 255, which a masked value never
// equals, as the other one, so each alarm raises exactly one level.
//
// FenceControllerTable is the console-wide list of controllers, their
// energizers and the four zones of each energizer that the fence wizards,
// the controller scan and the zone dialog fill and read (one of them open at
// a time: all are modal). Entry and slot indexes are positions and move when
// an earlier one is removed.
//
// Qt-free. The SNMP reads block (one v2c GET, net-snmp's default time-out
// and retries); everything else runs on the console's user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/config/console_model.h"
#include "console/services/target_ops.h"

namespace fence {

inline constexpr const char *kTablePrefix = ".1.3.6.1.4.1.17345.16.2.1";
inline constexpr int kPresentColumn = 9;       // non-zero: energizer present
inline constexpr int kVoltageModeColumn = 12;  // SET "46" low, "45" high
inline constexpr int kMaxEnergizer = 32;       // energizers 1 to 32
inline constexpr int kZoneCount = 4;

// The cell of `column` for energizer `number` (row number - 1).
std::string CellOid(int column, int energizerNumber);

// Zones (`FenceZone`).
const char *FenceZoneName(int zone);  // "Fence 1", "Fence 2", "Gate 1", "Gate 2"; "" outside 0-3
int FindFenceZone(const std::string &name);  // -1 when none

// Alarm levels (`FenceAlarmLevel`).
enum FenceAlarmLevel : int { kLevelCritical = 0, kLevelWarning = 1 };
const char *FenceAlarmLevelName(int level);

// Alarm kinds (`FenceAlarmKind`): the index is the kind code.
inline constexpr int kKindCount = 13;
struct FenceAlarmKind {
  const char *Name;
  int Column;                  // kinds without zones; -1 for zoned kinds
  std::array<int, 4> ZoneColumn;  // by zone, -1 where the kind has none
  int32_t RefreshMs;
  int32_t Value;               // the compared value of bit 0
  bool Zoned() const { return Column < 0; }
  bool HasZone(int zone) const { return zone >= 0 && zone < 4 && ZoneColumn[static_cast<size_t>(zone)] >= 0; }
};
const FenceAlarmKind *FindFenceAlarmKind(int kind);  // null outside 0-12
enum : int {
  kKindEnergizerOff = 0,
  kKindMainsOff = 1,
  kKindVoltageLow = 2,
  kKindLidOpen = 3,
  kKindBatteryLow = 4,
  kKindZoneBypassed = 5,
  kKindZoneAlarm = 6,
  kKindZoneMemoryAlarm = 7,
  kKindServiceUnit = 8,
  kKindCommsFailure = 9,
  kKindSyncLost = 10,
  kKindGateImmediate = 11,
  kKindCheckFence = 12,
};

// The identifier of a kind's cell for the energizer and zone; nullopt for a
// kind outside 0-12, an energizer outside 1-32, or a zoned kind with a zone
// it has no column for.
std::optional<std::string> FenceAlarmOid(int kind, int energizerNumber, int zone);

// `ParseFenceOid`: the number between the last two dots (column) and after
// the last dot (row); false when the text has no such two numbers.
bool ParseFenceOid(const std::string &oid, int &column, int &row);
// The kind and zone (-1 for kinds without zones) a column stands for; false
// for a column no kind watches.
bool FenceKindOfColumn(int column, int &kind, int &zone);

// The thresholds of a level: {warning, critical}.
struct FenceThresholds {
  int32_t Warning = 255;
  int32_t Critical = 255;
};
FenceThresholds FenceLevelThresholds(int32_t value, int level);

// --- FenceControllerTable ---------------------------------------------------
struct ZoneSlot {
  std::optional<std::string> Name;  // none: the zone is unused
  std::vector<config::PickedPoint> Points;  // perimeter, workspace units
  int32_t LinesAction = -1;  // id of the zone's Lines front-end action
  int32_t AlarmTarget = -1;  // index in the target table of its alarm
  int32_t PointCount() const { return static_cast<int32_t>(Points.size()); }
};

struct EnergizerSlot {
  uint8_t Number = 0;  // 1-32
  std::array<ZoneSlot, 4> Zones{};
};

struct FenceController {
  std::string Address;      // the key
  std::string Description;  // sysDescr as answered to the scan; may be empty
  std::vector<EnergizerSlot> Energizers;
  int32_t EnergizerCount() const { return static_cast<int32_t>(Energizers.size()); }
};

struct FenceControllerTable {
  std::vector<FenceController> Entries;
  int32_t Count() const { return static_cast<int32_t>(Entries.size()); }
};

// The console's table (process-wide, user-interface thread).
FenceControllerTable &FenceControllers();

void ClearFenceControllers(FenceControllerTable &table);
int32_t FindFenceController(const FenceControllerTable &table, const std::string &address);
// The entry with the address; a new one (copies of both texts, no
// energizers) when none. An existing entry keeps its description.
int32_t AddFenceController(FenceControllerTable &table, const std::string &address, const std::string &description);
int RemoveFenceController(FenceControllerTable &table, int32_t entry);
// The slot with that number in the entry; a new one (four unused zones) when
// none. -1 for an entry outside the table.
int32_t AddEnergizerSlot(FenceControllerTable &table, int32_t entry, int number);
// 0 when a slot with that number was removed, 1 when there was none.
int RemoveEnergizerSlot(FenceControllerTable &table, int32_t entry, int number);
// Whether any zone of any slot of any entry has a name.
bool AnyZoneNamed(const FenceControllerTable &table);

// Finds the zones an earlier wizard set up for energizer `number` of the
// entry's controller (its "Zone Memory Alarm ACTIVE" targets, with their
// first Lines action) and puts their names, points, action ids and target
// indexes into the slot.
void LoadExistingZones(FenceControllerTable &table, const config::ConsoleModel &model, int32_t entry,
                       int32_t slot, int number);

// --- SNMP reads ---------------------------------------------------------------
// `SnmpGetInteger`: one SNMPv2c GET; the integer value, or -1 on any failure
// (no answer, an error status, no INTEGER among the answer's variables).
int32_t SnmpGetInteger(const std::string &host, const std::string &community, const std::string &oid);

// The numbers of the energizers present at the controller, 1 to 32 in
// order, read from column 9; the walk ends at the first read that fails
// (`firstFailed` tells whether that was energizer 1's).
std::vector<int> ReadPresentEnergizers(const std::string &host, const std::string &community,
                                       bool *walkFailed = nullptr);

// --- alarms ------------------------------------------------------------------
struct FenceAlarmRequest {
  int32_t TargetIndex = -1;  // -1 a new target, else rewritten in place
  int Kind = 0;
  int EnergizerNumber = 1;
  std::string Host;
  std::string Name;
  std::string Community;
  int Zone = -1;
  int Level = kLevelCritical;
};
// `CreateFenceAlarm`: the target id, or -1 when the kind, energizer and zone
// form no cell (nothing is written then).
int32_t CreateFenceAlarm(config::ConsoleModel &model, console::TargetOpsHooks &hooks, const FenceAlarmRequest &r);

// `AddEnergizerAlarm`: one energizer-wide alarm at level Warning named by
// `nameFormat` (one "%i", the slot's number), with the sound action and the
// four Lines actions (-1 skipped) attached as enabled front-end actions;
// saved and announced (MsgTargetChanged). The target id or -1.
int32_t AddEnergizerAlarm(config::ConsoleModel &model, console::TargetOpsHooks &hooks, const char *nameFormat,
                          int kind, const FenceController &entry, const EnergizerSlot &slot,
                          const std::string &community, int32_t soundAction, const std::array<int32_t, 4> &lines);

}  // namespace fence
