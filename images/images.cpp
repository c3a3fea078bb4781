#include "images/images.h"

#include <mutex>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QGuiApplication>

namespace images {

namespace {

QString ownPath(std::string_view name) {
  return QStringLiteral(":/keltrane/images/") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
         QStringLiteral(".svg");
}

}  // namespace

void UseDesktopTheme() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Qt follows the desktop's theme where the platform plugin reports it
    // (GNOME, KDE, ...). Without a desktop it answers "hicolor", which holds
    // application icons only.
    // Platforms without a desktop (offscreen, minimal) search only the
    // built-in resources: add the XDG data folders' icon themes.
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList data = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &dir : data) {
      const QString icons = dir + QStringLiteral("/icons");
      if (!paths.contains(icons) && QFileInfo(icons).isDir()) paths.append(icons);
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setFallbackThemeName(kFallbackTheme);
    const QString name = QIcon::themeName();
    if (name.isEmpty() || name == QLatin1String("hicolor")) QIcon::setThemeName(kFallbackTheme);
  });
}

bool HasOwn(std::string_view name) { return !name.empty() && QFile::exists(ownPath(name)); }

QIcon Own(std::string_view name) {
  if (!HasOwn(name)) return {};
  return QIcon(ownPath(name));
}

QString ThemeNameFound(std::initializer_list<std::string_view> themeNames) {
  UseDesktopTheme();
  for (std::string_view n : themeNames) {
    const QString name = QString::fromUtf8(n.data(), static_cast<qsizetype>(n.size()));
    if (!name.isEmpty() && QIcon::hasThemeIcon(name)) return name;
  }
  return {};
}

QIcon Themed(std::initializer_list<std::string_view> themeNames, std::string_view own) {
  const QString found = ThemeNameFound(themeNames);
  if (!found.isEmpty()) return QIcon::fromTheme(found);
  return Own(own);
}

}  // namespace images
