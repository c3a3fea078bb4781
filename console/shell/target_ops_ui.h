// The target operations as the console's windows run them: hooks that reach
// the view and the side bar through their windows, the device host change
// with its question, and pasting the single-target clipboard.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/services/copy_paste.h"
#include "console/services/target_ops.h"

class QWidget;

namespace console {

// The view and side bar windows of this console (nothing reaches a window
// that does not exist).
TargetOpsHooks &ViewTargetOpsHooks();
ClipboardPasteHooks &ViewClipboardHooks();

// A device's host changed: when it has attached alarms, asks (do-not-ask
// value "MsgBoxChangeAlarmsHost") whether they follow, and on Yes moves them
// to the new host. The ids moved.
std::vector<int32_t> ChangeDeviceAlarmsHost(QWidget *owner, const std::string &host, int32_t element,
                                            uintptr_t wParam);

}  // namespace console
