#include "console/widgets/print_font.h"

#include <algorithm>

#include <QFontInfo>

namespace console {

QFont PrintPixelFont(const QFont &font) {
  QFont f = font;
  if (f.pixelSize() <= 0) f.setPixelSize(std::max(1, QFontInfo(font).pixelSize()));
  return f;
}

}  // namespace console
