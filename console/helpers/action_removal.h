// Removing an action from every target that uses it, with the console's
// confirmation: an OK/Cancel box titled "Warning" (exclamation icon, Cancel
// the default button) naming the number of targets, which the operator may
// silence for good ("MsgBoxNotifWarning").
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "console/config/console_model.h"

class QWidget;

namespace console {

// config::DeleteFrontEndActionEverywhere with the box over `owner`: 0 done
// (or no target used the action), 1 cancelled.
int DeleteFrontEndActionEverywhere(int32_t actionId, int frontEnd, QWidget *owner,
                                   config::ConsoleModel &model = config::Model());

}  // namespace console
