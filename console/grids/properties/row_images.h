// The Properties tab's row pictures: 118 small images (16 x 15), one per row
// image index of the pages (property_pages.h), drawn for this system in the
// style of its own images (images/svg: Tango colours, dark outlines). A
// meaning keeps one picture: rows that share a meaning share an index, and
// indexes no page uses show a plain bullet. Drawn at a device pixel ratio so
// that they stay sharp on scaled screens. GUI thread only.
#pragma once

#include <QPixmap>
#include <QString>

#include <vector>

namespace console::properties {

inline constexpr int kRowImageCount = 118;
inline constexpr int kRowImageWidth = 16;
inline constexpr int kRowImageHeight = 15;

// The 118 pictures at `devicePixelRatio`.
std::vector<QPixmap> PropertyRowImages(qreal devicePixelRatio);

// What picture `index` shows ("host", "colour of a cloud" ...), "property"
// for the indexes no page uses; for tests and the manual.
QString RowImageMeaning(int index);

}  // namespace console::properties
