// The tray alerter's icons, drawn at start-up (no image files): the
// program's icon, OK, the five frames of the Critical and of the Warning
// animation, disconnected, error and connected (state_display.h numbers).
#pragma once

#include <QIcon>

namespace alerter {

// The icon of resource `id`; the error icon for an unknown id.
QIcon AlerterIcon(int id);
// The main colour of icon `id` (the fill around its mark).
QColor AlerterIconColor(int id);

}  // namespace alerter
