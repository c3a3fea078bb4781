#include "console/fence/fence_builder.h"

#include "console/elements/element_geometry.h"

#include <array>
#include <cstdio>

#include "console/config/app_settings.h"
#include "console/config/front_end_actions.h"
#include "console/config/target_table.h"
#include "console/elements/device_state.h"
#include "console/elements/element_geometry.h"
#include "console/messages/grid_messages.h"

namespace fence {
namespace {

struct EnergizerAlarm {
  const char *NameFormat;
  int Kind;
};
constexpr std::array<EnergizerAlarm, 7> kEnergizerAlarms = {{
    {"Energizer OFF (Energizer %i)", kKindEnergizerOff},
    {"Low Voltage (Energizer %i)", kKindVoltageLow},
    {"Mains OFF (Energizer %i)", kKindMainsOff},
    {"Tamper (Energizer %i)", kKindLidOpen},
    {"Service Unit (Energizer %i)", kKindServiceUnit},
    {"Comms Failure (Energizer %i)", kKindCommsFailure},
    {"Battery Low (Energizer %i)", kKindBatteryLow},
}};

// Where the two wizards differ.
struct Variant {
  bool AddController = true;
};

int32_t soundActionId(config::ConsoleModel &model, FenceBuildHooks &hooks) {
  const int32_t found = config::FindSoundAction(model.NotificGraphics);
  if (found >= 0) return found;
  const std::string home = hooks.HomePath();
  const int32_t index = config::AddSoundAction(model, kSoundActionName, "", CriticalSoundPath(home),
                                               WarningSoundPath(home), "");
  return model.NotificGraphics.Entries[static_cast<size_t>(index)].Id;
}

std::string format(const char *pattern, const std::string &text) {
  char name[512];
  std::snprintf(name, sizeof(name), pattern, text.c_str());
  return name;
}

void attach(config::ConsoleModel &model, int32_t target, int32_t lines, int32_t sound) {
  if (target < 0) return;
  if (lines >= 0) config::AddActionToTarget(model.Targets, target, lines, config::kActionFrontEnd, 1);
  if (sound >= 0) config::AddActionToTarget(model.Targets, target, sound, config::kActionFrontEnd, 1);
}

void buildSlots(config::ConsoleModel &model, FenceBuildHooks &hooks, const FenceController &entry,
                const std::string &community, int32_t sound, Variant variant) {
  for (const EnergizerSlot &slot : entry.Energizers) {
    std::array<int32_t, 4> lines = {-1, -1, -1, -1};
    bool anyNamed = false;
    bool anyExisting = false;
    for (int z = 0; z < kZoneCount; ++z) {
      const ZoneSlot &zone = slot.Zones[static_cast<size_t>(z)];
      if (!zone.Name) continue;
      anyNamed = true;
      const bool existingLines = !variant.AddController && zone.LinesAction != -1;
      const bool existingAlarm = !variant.AddController && zone.AlarmTarget != -1;
      anyExisting = anyExisting || existingAlarm;
      // The Lines action: new, or the one found before rewritten in place.
      int32_t linesIndex = -1;
      if (existingLines) linesIndex = config::FindNotificGraphicIndex(model.NotificGraphics, zone.LinesAction);
      config::LinesColors colors;
      colors.Ok = kZoneOkColor;
      colors.Critical = kZoneCriticalColor;
      colors.Warning = kZoneWarningColor;
      colors.Unknown = kZoneUnknownColor;
      const int32_t at = config::SetLinesAction(model, linesIndex, *zone.Name, zone.Points, colors);
      const int32_t linesId = at >= 0 ? model.NotificGraphics.Entries[static_cast<size_t>(at)].Id : -1;
      lines[static_cast<size_t>(z)] = linesId;
      const bool attachActions = variant.AddController || zone.LinesAction == -1;

      FenceAlarmRequest r;
      r.TargetIndex = existingAlarm ? zone.AlarmTarget : -1;
      r.Kind = kKindZoneMemoryAlarm;
      r.EnergizerNumber = slot.Number;
      r.Host = entry.Address;
      r.Name = *zone.Name;
      r.Community = community;
      r.Zone = z;
      r.Level = kLevelCritical;
      const int32_t alarm = CreateFenceAlarm(model, hooks, r);
      if (attachActions) attach(model, alarm, linesId, sound);
      if (alarm >= 0) {
        config::SaveTargetById(model.Targets, alarm);
        if (!variant.AddController) hooks.PostToView(console::msg::MsgTargetChanged, 0, alarm);
      }
      if (existingAlarm) continue;  // set up before: no second bypass or service alarm
      std::vector<FenceAlarmRequest> more;
      FenceAlarmRequest bypass = r;
      bypass.TargetIndex = -1;
      bypass.Kind = kKindZoneBypassed;
      bypass.Name = format("Bypass (%s)", *zone.Name);
      bypass.Level = kLevelWarning;
      more.push_back(bypass);
      if (z == 0 || z == 1) {
        FenceAlarmRequest service = bypass;
        service.Kind = kKindCheckFence;
        service.Name = format("Service Fence (%s)", *zone.Name);
        more.push_back(service);
      }
      for (const FenceAlarmRequest &m : more) {
        const int32_t id = CreateFenceAlarm(model, hooks, m);
        if (id < 0) continue;
        if (attachActions) attach(model, id, linesId, sound);
        config::SaveTargetById(model.Targets, id);
        hooks.PostToView(console::msg::MsgTargetChanged, 0, id);
      }
    }
    if (!anyNamed || (!variant.AddController && anyExisting)) continue;
    for (const EnergizerAlarm &a : kEnergizerAlarms)
      AddEnergizerAlarm(model, hooks, a.NameFormat, a.Kind, entry, slot, community, sound, lines);
  }
}

}  // namespace

std::string WarningSoundPath(const std::string &home) { return home + "Web/AlarmSounds/Warning/Beep3.wav"; }
std::string CriticalSoundPath(const std::string &home) { return home + "Web/AlarmSounds/Critical/Siren.wav"; }

config::ElementRect ControllerDeviceRect(const config::ConsoleModel &model, int32_t workspace,
                                         const config::ElementRect &wanted) {
  std::vector<config::ElementRect> taken;
  for (const config::GraphRecord &g : model.Graphs.Slots)
    if (g.GraphID != -1 && g.Workspace == workspace) taken.push_back(g.Rect);
  for (int32_t i = 0; i < model.Elements.SlotCount(); ++i) {
    const config::ElementSlot *e = model.Elements.Slot(i);
    if (e != nullptr && e->Type == config::kElementDevice && e->Workspace == workspace) taken.push_back(e->Rect);
  }
  return elements::NearestFreeRect(wanted, taken);
}

int BuildControllerMonitoring(config::ConsoleModel &model, FenceBuildHooks &hooks, FenceControllerTable &table,
                              const std::string &community, int32_t entry,
                              const std::optional<config::ElementRect> &deviceRect) {
  if (entry < 0 || entry >= table.Count()) return 1;
  const int32_t sound = soundActionId(model, hooks);
  config::WriteSettingString(kDefaultCommunitySetting, community);
  const FenceController &controller = table.Entries[static_cast<size_t>(entry)];
  const int32_t device = hooks.AddControllerDevice(
      ControllerDeviceRect(model, model.Workspaces.ShownNumber, deviceRect.value_or(kDefaultDeviceRect)),
      controller.Address, community);
  if (device >= 0) hooks.SelectElement(device);
  buildSlots(model, hooks, controller, community, sound, Variant{true});
  return 1;
}

int BuildEnergizerMonitoring(config::ConsoleModel &model, FenceBuildHooks &hooks, FenceControllerTable &table) {
  if (table.Count() == 0) return 1;
  const int32_t sound = soundActionId(model, hooks);
  const FenceController &controller = table.Entries[0];
  std::string community;
  elements::FindHostCommunity(model.Elements, model.Targets, controller.Address, community);
  buildSlots(model, hooks, controller, community, sound, Variant{false});
  return 1;
}

}  // namespace fence
