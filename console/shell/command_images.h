// The images of the main frame's commands (tool bar buttons and menu
// entries) and of the element menu's entries: the icon theme's picture by its
// freedesktop name where one fits, our own drawing otherwise (images/). A
// command and its tool bar twin share one image.
#pragma once

#include <cstdint>
#include <string_view>

#include <QIcon>

namespace console {

// The image of a frame command; a null icon for a command without one.
QIcon CommandImage(int32_t command);
// The element menu entry's image; a null icon for an entry without one.
QIcon ElementMenuImage(int32_t command);

// What a command's image is made of, for tests: the theme names tried in
// order and our own image's name.
struct ImageSource {
  std::string_view Theme;     // "" when none fits
  std::string_view Fallback;  // a second theme name, "" when none
  std::string_view Own;       // our own image, "" when the theme always has it
};
ImageSource CommandImageSource(int32_t command);

}  // namespace console
