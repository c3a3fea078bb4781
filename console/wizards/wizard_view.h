// The console view the wizards' pages ask to print their grids
// (MsgPrintPreview). The main frame sets it while it exists. GUI thread only.
#pragma once

#include <functional>

#include "platform/ui.h"

namespace wizards {

// Unset: the pages do not print.
void SetWizardViewWindow(std::function<platform::ui::WindowHandle()> view);
// The view's window; kNoWindow when there is none.
platform::ui::WindowHandle WizardViewWindow();

}  // namespace wizards
