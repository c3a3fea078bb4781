// The Add Graph, Add Target and Add Alarm wizard in the console: runs the
// wizard over a canvas with the console's hooks (the view hears of every new
// target, the alarm page lists the workspace tabs) and, once it finished,
// lets the graph window's plot take up its new targets.
#pragma once

#include <cstdint>
#include <string>

#include <QPoint>

#include "console/wizards/add_wizard_core.h"

class CWorkspace;

namespace console {

// 1 when the wizard finished (the items are stored), 0 when cancelled.
int RunConsoleAddWizard(wizards::AddWizardMode mode, CWorkspace &canvas, int32_t graphId, const std::string &host,
                        int32_t workspace, QPoint at);

// Sets the canvas's Add Graph and Add Target hooks to the wizard.
void ConnectAddWizard(CWorkspace &canvas);

// The properties grid's Picture cell (browse kind 6) opens the device
// picture wizard; the chosen picture is stored on the device, which is
// drawn again. `install` false removes it.
void InstallPictureWizard(bool install);

}  // namespace console
