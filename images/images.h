// The programs' images: a meaning's picture is taken from the desktop's icon
// theme by its freedesktop name where the theme has one, and from the SVG
// images of our own (images/svg/, built into the programs) for what no theme
// names. SVG keeps them sharp at every scale factor.
#pragma once

#include <initializer_list>
#include <string_view>

#include <QIcon>

namespace images {

// The icon theme used when the desktop names none (and for the names the
// desktop's theme lacks); scripts/install-deps.sh installs it.
inline constexpr const char *kFallbackTheme = "Tango";

// Sets the icon theme once per process: the desktop's own when the platform
// names one, the fallback theme otherwise. Every look-up below calls it.
void UseDesktopTheme();

// One of our own images by its name ("ping", "workspace-new" ...); a null
// icon for a name that is not ours.
QIcon Own(std::string_view name);
bool HasOwn(std::string_view name);

// The first of `themeNames` the icon theme has, else our own image `own`.
QIcon Themed(std::initializer_list<std::string_view> themeNames, std::string_view own);

// Whether Themed() answers from the theme (the first name it finds), for tests.
QString ThemeNameFound(std::initializer_list<std::string_view> themeNames);

}  // namespace images
