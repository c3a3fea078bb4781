#include "console/fence/fence_model.h"

#include <cstdio>
#include <strings.h>

#include "console/config/front_end_actions.h"
#include "console/config/target_table.h"
#include "console/messages/grid_messages.h"
#include "platform/snmp.h"

namespace fence {
namespace {

constexpr std::array<const char *, 4> kZoneNames = {"Fence 1", "Fence 2", "Gate 1", "Gate 2"};
constexpr int32_t kAlarmTimeoutMs = 10000;
constexpr int32_t kNeverMatches = 255;  // no bit-0 value equals it

// Kind table: name, column (kinds without zones), zone columns, refresh,
// value.
constexpr std::array<FenceAlarmKind, kKindCount> kKinds = {{
    {"Energizer OFF", 0, {-1, -1, -1, -1}, 3000, 0},
    {"Mains power OFF", 6, {-1, -1, -1, -1}, 10000, 0},
    {"Fence Voltage LOW", 1, {-1, -1, -1, -1}, 3000, 0},
    {"Lid OPEN", 7, {-1, -1, -1, -1}, 3000, 1},
    {"Battery LOW", 24, {-1, -1, -1, -1}, 10000, 1},
    {"Zone BYPASSED", -1, {10, 11, 12, 13}, 10000, 1},
    {"Zone Alarm ACTIVE", -1, {16, 17, 18, 19}, 1000, 1},
    {"Zone Memory Alarm ACTIVE", -1, {2, 3, 4, 5}, 1000, 1},
    {"Service Unit", 8, {-1, -1, -1, -1}, 10000, 1},
    {"Comms Failure", 9, {-1, -1, -1, -1}, 10000, 0},
    {"Sync Lost", 15, {-1, -1, -1, -1}, 10000, 1},
    {"Gate Immedate", -1, {-1, -1, 20, 21}, 10000, 1},
    {"Check Fence", -1, {22, 23, -1, -1}, 10000, 1},
}};

bool parseNumber(const std::string &text, size_t from, size_t to, int &out) {
  if (from >= to || to - from > 9) return false;
  int value = 0;
  for (size_t i = from; i < to; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  out = value;
  return true;
}

}  // namespace

std::string CellOid(int column, int energizerNumber) {
  return std::string(kTablePrefix) + "." + std::to_string(column) + "." + std::to_string(energizerNumber - 1);
}

const char *FenceZoneName(int zone) { return zone >= 0 && zone < 4 ? kZoneNames[static_cast<size_t>(zone)] : ""; }

int FindFenceZone(const std::string &name) {
  for (size_t i = 0; i < kZoneNames.size(); ++i)
    if (name == kZoneNames[i]) return static_cast<int>(i);
  return -1;
}

const char *FenceAlarmLevelName(int level) {
  return level == kLevelCritical ? "Critical" : level == kLevelWarning ? "Warning" : "";
}

const FenceAlarmKind *FindFenceAlarmKind(int kind) {
  return kind >= 0 && kind < kKindCount ? &kKinds[static_cast<size_t>(kind)] : nullptr;
}

std::optional<std::string> FenceAlarmOid(int kind, int energizerNumber, int zone) {
  const FenceAlarmKind *k = FindFenceAlarmKind(kind);
  if (k == nullptr || energizerNumber < 1 || energizerNumber > kMaxEnergizer) return std::nullopt;
  if (!k->Zoned()) return CellOid(k->Column, energizerNumber);
  if (!k->HasZone(zone)) return std::nullopt;
  return CellOid(k->ZoneColumn[static_cast<size_t>(zone)], energizerNumber);
}

bool ParseFenceOid(const std::string &oid, int &column, int &row) {
  const size_t last = oid.rfind('.');
  if (last == std::string::npos || last == 0) return false;
  const size_t before = oid.rfind('.', last - 1);
  if (before == std::string::npos) return false;
  int c = 0, r = 0;
  if (!parseNumber(oid, before + 1, last, c) || !parseNumber(oid, last + 1, oid.size(), r)) return false;
  column = c;
  row = r;
  return true;
}

bool FenceKindOfColumn(int column, int &kind, int &zone) {
  for (int k = 0; k < kKindCount; ++k) {
    const FenceAlarmKind &entry = kKinds[static_cast<size_t>(k)];
    if (!entry.Zoned() && entry.Column == column) {
      kind = k;
      zone = -1;
      return true;
    }
    for (int z = 0; z < 4; ++z) {
      if (entry.Zoned() && entry.ZoneColumn[static_cast<size_t>(z)] == column) {
        kind = k;
        zone = z;
        return true;
      }
    }
  }
  return false;
}

FenceThresholds FenceLevelThresholds(int32_t value, int level) {
  FenceThresholds t;
  if (level == kLevelWarning) {
    t.Warning = value;
    t.Critical = kNeverMatches;
  } else {
    t.Critical = value;
    t.Warning = kNeverMatches;
  }
  return t;
}

// --- the table -----------------------------------------------------------------

FenceControllerTable &FenceControllers() {
  static FenceControllerTable table;
  return table;
}

void ClearFenceControllers(FenceControllerTable &table) { table.Entries.clear(); }

int32_t FindFenceController(const FenceControllerTable &table, const std::string &address) {
  for (int32_t i = 0; i < table.Count(); ++i)
    if (table.Entries[static_cast<size_t>(i)].Address == address) return i;
  return -1;
}

int32_t AddFenceController(FenceControllerTable &table, const std::string &address, const std::string &description) {
  const int32_t found = FindFenceController(table, address);
  if (found >= 0) return found;
  FenceController entry;
  entry.Address = address;
  entry.Description = description;
  table.Entries.push_back(std::move(entry));
  return table.Count() - 1;
}

int RemoveFenceController(FenceControllerTable &table, int32_t entry) {
  if (entry >= 0 && entry < table.Count()) table.Entries.erase(table.Entries.begin() + entry);
  return 0;
}

int32_t AddEnergizerSlot(FenceControllerTable &table, int32_t entry, int number) {
  if (entry < 0 || entry >= table.Count()) return -1;
  FenceController &c = table.Entries[static_cast<size_t>(entry)];
  for (int32_t i = 0; i < c.EnergizerCount(); ++i)
    if (c.Energizers[static_cast<size_t>(i)].Number == number) return i;
  EnergizerSlot slot;
  slot.Number = static_cast<uint8_t>(number);
  c.Energizers.push_back(slot);
  return c.EnergizerCount() - 1;
}

int RemoveEnergizerSlot(FenceControllerTable &table, int32_t entry, int number) {
  if (entry < 0 || entry >= table.Count()) return 1;
  FenceController &c = table.Entries[static_cast<size_t>(entry)];
  for (size_t i = 0; i < c.Energizers.size(); ++i) {
    if (c.Energizers[i].Number == number) {
      c.Energizers.erase(c.Energizers.begin() + static_cast<std::ptrdiff_t>(i));
      return 0;
    }
  }
  return 1;
}

bool AnyZoneNamed(const FenceControllerTable &table) {
  for (const FenceController &c : table.Entries)
    for (const EnergizerSlot &s : c.Energizers)
      for (const ZoneSlot &z : s.Zones)
        if (z.Name) return true;
  return false;
}

void LoadExistingZones(FenceControllerTable &table, const config::ConsoleModel &model, int32_t entry,
                       int32_t slotIndex, int number) {
  if (entry < 0 || entry >= table.Count()) return;
  FenceController &c = table.Entries[static_cast<size_t>(entry)];
  if (slotIndex < 0 || slotIndex >= c.EnergizerCount()) return;
  EnergizerSlot &slot = c.Energizers[static_cast<size_t>(slotIndex)];
  const std::string prefix = kTablePrefix;
  for (int32_t i = 0; i < model.Targets.Count(); ++i) {
    const config::TargetRecord &t = model.Targets.Records[static_cast<size_t>(i)];
    if (t.SourceType != 1 || t.Role != 1) continue;
    if (strcasecmp(std::string(config::TextOf(t.Host)).c_str(), c.Address.c_str()) != 0) continue;
    const std::string oid(config::TextOf(t.ObjectId));
    if (oid.compare(0, prefix.size(), prefix) != 0) continue;
    int column = 0, row = 0;
    if (!ParseFenceOid(oid, column, row)) continue;
    if (row != number - 1 || column < 2 || column > 5) continue;
    ZoneSlot &zone = slot.Zones[static_cast<size_t>(column - 2)];
    slot.Number = static_cast<uint8_t>(number);
    zone.Name = std::string(config::TextOf(t.Title));
    zone.AlarmTarget = i;
    for (const config::TargetNotificationEntry &a : t.Actions) {
      if (a.Kind != config::kActionFrontEnd) continue;
      const int32_t at = config::FindNotificGraphicIndex(model.NotificGraphics, a.ActionId);
      if (at < 0) continue;
      const config::NotificGraphicEntry &action = model.NotificGraphics.Entries[static_cast<size_t>(at)];
      const auto *lines = std::get_if<config::LinesAction>(&action.Data);
      if (action.Type != config::kFrontEndLines || lines == nullptr) continue;
      zone.LinesAction = a.ActionId;
      zone.Points = lines->Points;
      break;
    }
  }
}

// --- SNMP reads ------------------------------------------------------------------

int32_t SnmpGetInteger(const std::string &host, const std::string &community, const std::string &oid) {
  using namespace platform::snmp;
  uint32_t error = 0;
  // net-snmp's defaults: one second, five retries.
  Session session = Session::open(host, community, 1000, 5, error, nullptr, Version::V2c);
  if (!session.valid()) {
    std::fprintf(stderr, "snmp_open: %s: error %u\n", host.c_str(), error);
    return -1;
  }
  Oid name;
  if (!stringToOid(oid, name)) return -1;
  const GetResult r = session.get({name});
  if (r.error != kErrorNone) {
    if (r.error != kErrorTimeout) std::fprintf(stderr, "%s: request failed (%u)\n", host.c_str(), r.error);
    return -1;
  }
  if (r.errorStatus != kStatusNoError) return -1;
  // The values read are not echoed to the standard output: every wizard
  // reads 32 of them a controller, in the console.
  for (const VarBind &v : r.bindings)
    if (v.type == ValueType::Integer) return static_cast<int32_t>(v.integer);
  return -1;
}

std::vector<int> ReadPresentEnergizers(const std::string &host, const std::string &community, bool *walkFailed) {
  std::vector<int> present;
  if (walkFailed != nullptr) *walkFailed = false;
  for (int number = 1; number <= kMaxEnergizer; ++number) {
    const int32_t value = SnmpGetInteger(host, community, CellOid(kPresentColumn, number));
    if (value == -1) {
      if (walkFailed != nullptr) *walkFailed = true;
      break;
    }
    if (value != 0) present.push_back(number);
  }
  return present;
}

// --- alarms --------------------------------------------------------------------------

int32_t CreateFenceAlarm(config::ConsoleModel &model, console::TargetOpsHooks &hooks, const FenceAlarmRequest &r) {
  const std::optional<std::string> oid = FenceAlarmOid(r.Kind, r.EnergizerNumber, r.Zone);
  if (!oid) return -1;
  const FenceAlarmKind &kind = *FindFenceAlarmKind(r.Kind);
  const FenceThresholds t = FenceLevelThresholds(kind.Value, r.Level);
  console::NewTargetValues v;
  v.Host = r.Host;
  v.RefreshRate = kind.RefreshMs;
  v.Timeout = kAlarmTimeoutMs;
  v.ObjectId = *oid;
  v.Name = r.Name;
  v.Community = r.Community;
  v.WarningValue = t.Warning;
  v.CriticalValue = t.Critical;
  v.ValueMask = 1;
  return console::AddNewTarget(model, hooks, r.TargetIndex, v);
}

int32_t AddEnergizerAlarm(config::ConsoleModel &model, console::TargetOpsHooks &hooks, const char *nameFormat,
                          int kind, const FenceController &entry, const EnergizerSlot &slot,
                          const std::string &community, int32_t soundAction, const std::array<int32_t, 4> &lines) {
  char name[256];
  std::snprintf(name, sizeof(name), nameFormat, static_cast<int>(slot.Number));
  FenceAlarmRequest r;
  r.Kind = kind;
  r.EnergizerNumber = slot.Number;
  r.Host = entry.Address;
  r.Name = name;
  r.Community = community;
  r.Level = kLevelWarning;
  const int32_t id = CreateFenceAlarm(model, hooks, r);
  if (id < 0) return id;
  if (soundAction >= 0) config::AddActionToTarget(model.Targets, id, soundAction, config::kActionFrontEnd, 1);
  for (int32_t action : lines)
    if (action != -1) config::AddActionToTarget(model.Targets, id, action, config::kActionFrontEnd, 1);
  config::SaveTargetById(model.Targets, id);
  hooks.PostToView(console::msg::MsgTargetChanged, 0, id);
  return id;
}

}  // namespace fence
