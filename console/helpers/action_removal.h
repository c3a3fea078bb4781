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

// The question before the action (front-end when `frontEnd` is non-zero,
// else back-end) is removed from the targets that use it, in its box over
// `owner`: true goes ahead (also when no target uses it), false cancelled.
// It is asked before the deletion's edit opens, so that the box's own loop
// runs outside it; the removal is config::DeleteFrontEndActionEverywhere
// without a question.
bool ConfirmActionRemoval(int32_t actionId, int frontEnd, QWidget *owner,
                          const config::ConsoleModel &model = config::Model());

}  // namespace console
