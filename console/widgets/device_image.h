// The console's own drawing on a screen of any scale: a widget's picture is
// drawn by a platform::gdi::MemoryDc at the widget's device pixel ratio (its
// coordinates stay the widget's), and shown through a QImage of the DC's
// bitmap that carries the same ratio, so Qt puts every device pixel down as
// drawn instead of stretching a 1x picture.
#pragma once

#include <QImage>
#include <QPaintDevice>

#include "platform/gdi.h"

namespace console {

// Device pixels per logical pixel of what `device` shows (a widget, a pixmap
// or a printer's picture); 1 without one.
inline double DrawScale(const QPaintDevice *device) {
  const double ratio = device != nullptr ? device->devicePixelRatioF() : 1.0;
  return ratio > 0 ? ratio : 1.0;
}

// A QImage over the bitmap's pixels (no copy: it lives while the bitmap
// does and is not drawn into) at the bitmap's scale.
inline QImage ImageOfBitmap(const platform::gdi::Bitmap &bitmap,
                            QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
  QImage image(bitmap.data(), bitmap.width(), bitmap.height(), bitmap.stride(), format);
  image.setDevicePixelRatio(bitmap.scale());
  return image;
}

}  // namespace console
