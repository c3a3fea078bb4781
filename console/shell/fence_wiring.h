// The fence wizards opened from the console: the view's commands 34131
// ("Add Energizer Wizard") and 34132 ("Add Tolmar Vorn Wizard", also in the
// canvas menu at the clicked point), the device menu's "Add Energizer", and
// the alarm grids' commands 8214 (add energizer) and 8903 (edit a fence
// alarm). The wizards work on the console's model through the shell's
// FenceConsole. GUI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/config/element_table.h"
#include "console/fence/fence_console.h"

class QWidget;

namespace console {

// The console's side of the fence wizards (the shown workspace, the view's
// target notices, the device of a new controller).
fence::FenceConsole &ShellFenceConsole();

// Each runs its wizard modally over `owner`; the wizard's result.
int RunAddControllerWizard(QWidget *owner, std::optional<config::ElementRect> deviceRect);
int RunAddEnergizerWizard(QWidget *owner, const std::string &caption, const std::string &address);
// Only for a target the console's table holds; 0 otherwise.
int RunFenceAlarmEditWizard(QWidget *owner, int32_t targetId);

// The 85-unit square at a point of the shown canvas (client pixels).
config::ElementRect DeviceRectAt(int32_t clientX, int32_t clientY, int32_t scrollX, int32_t scrollY, double zoom);

}  // namespace console
