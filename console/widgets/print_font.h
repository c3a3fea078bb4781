// The font a printed list is drawn with. The painter of a print source is
// scaled to screen pixels (print_source.h): a point size would follow the
// printer's resolution on top of that scale, a pixel size prints at its
// screen size on any device. Lines per page are counted with it.
#pragma once

#include <QFont>

namespace console {

// `font` sized in pixels (its own pixel size, or the one it shows at).
QFont PrintPixelFont(const QFont &font);

}  // namespace console
