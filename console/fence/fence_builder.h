// The fence alarm builder: when a fence wizard finishes, the named and drawn
// zones of FenceControllerTable become monitoring. Per named zone a Lines
// front-end action along its perimeter (green, amber, red, grey by alarm
// condition) and its alarms ("<zone name>" memory alarm, Critical;
// "Bypass (<zone>)"; for the two fences "Service Fence (<zone>)"), per
// energizer seven energizer-wide Warning alarms, one shared "Sound Alarm"
// action, and for a new controller its device on the workspace.
//
// The add-controller wizard always creates; the add-energizer wizard
// rewrites the zones an earlier run set up (their Lines action and alarm in
// place, no second bypass, service or energizer-wide alarms).
//
// Qt-free; user-interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/config/console_model.h"
#include "console/fence/fence_model.h"
#include "console/services/target_ops.h"

namespace fence {

// What the builder asks of the workspace beside the target operations.
class FenceBuildHooks : public console::TargetOpsHooks {
 public:
  // Adds the controller's device on the shown workspace (committed and
  // stored) with the controller's community as its head text, where the
  // console's look-ups of a host's community find it; its element index.
  virtual int32_t AddControllerDevice(const config::ElementRect &rect, const std::string &address,
                                      const std::string &community) = 0;
  // Makes the element the shown workspace's selection.
  virtual void SelectElement(int32_t index) = 0;
  // The console's home folder, ending in its separator.
  virtual std::string HomePath() = 0;
};

inline constexpr const char *kSoundActionName = "Sound Alarm";
inline constexpr const char *kDefaultCommunitySetting = "WizHarvikDefaultCommunity";
// The add-controller wizard's community while the setting above is empty.
inline constexpr const char *kFirstCommunity = "public";
// Colours (COLORREF) of a zone's Lines action.
inline constexpr uint32_t kZoneOkColor = 0x00FF00;
inline constexpr uint32_t kZoneWarningColor = 0x00C0FF;
inline constexpr uint32_t kZoneCriticalColor = 0x0000FF;
inline constexpr uint32_t kZoneUnknownColor = 0xC0C0C0;
// The device's rectangle when the opener gave none.
inline constexpr config::ElementRect kDefaultDeviceRect{20, 20, 100, 100};

// The Sound action's two sounds below the home folder.
std::string WarningSoundPath(const std::string &home);
std::string CriticalSoundPath(const std::string &home);

// Where the controller's device goes on workspace `workspace`: `wanted`
// unless a graph or a device there covers part of it, then the nearest
// place none covers (a graph window would hide the device; a device under
// another cannot be told apart).
config::ElementRect ControllerDeviceRect(const config::ConsoleModel &model, int32_t workspace,
                                         const config::ElementRect &wanted);

// The add-controller wizard's Finish on entry `entry`: stores the community
// as the remembered default, adds the device (at `deviceRect`, else the
// default rectangle; moved by ControllerDeviceRect) and selects it, and creates every action and alarm
// anew. 1.
int BuildControllerMonitoring(config::ConsoleModel &model, FenceBuildHooks &hooks, FenceControllerTable &table,
                              const std::string &community, int32_t entry,
                              const std::optional<config::ElementRect> &deviceRect);

// The add-energizer wizard's Finish on entry 0 and all its slots, with the
// community the console knows for the controller. 1.
int BuildEnergizerMonitoring(config::ConsoleModel &model, FenceBuildHooks &hooks, FenceControllerTable &table);

}  // namespace fence
