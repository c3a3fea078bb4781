// The tray alerter's icons, from the programs' own images (images/svg): the
// program's icon, OK, the five frames of the Critical and of the Warning
// animation (the image pulsing in brightness), disconnected, error and
// connected (state_display.h numbers).
#pragma once

#include <QIcon>

namespace alerter {

// The icon of resource `id`; the error icon for an unknown id.
QIcon AlerterIcon(int id);
// The main colour of icon `id` (the fill around its mark).
QColor AlerterIconColor(int id);

}  // namespace alerter
