#include "console/shell/about_box.h"

#include <cairo.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/version.h>
#include <pango/pango.h>
#include <sqlite3.h>

#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QString>

namespace console {

std::vector<std::string> AboutLines() {
  return {"Keltrane",
          std::string("Version ") + KELTRANE_VERSION,
          std::string("Qt ") + qVersion(),
          std::string("SQLite ") + sqlite3_libversion(),
          std::string("net-snmp ") + netsnmp_get_version(),
          std::string("cairo ") + cairo_version_string(),
          std::string("Pango ") + pango_version_string()};
}

void ShowAboutBox(QWidget *owner) {
  const std::vector<std::string> lines = AboutLines();
  QString text = QString::fromStdString(lines[0] + "\n" + lines[1] + "\n\nRuns on:");
  for (size_t i = 2; i < lines.size(); ++i) text += "\n" + QString::fromStdString(lines[i]);
  QMessageBox box(QMessageBox::Information, "About Keltrane", text, QMessageBox::Ok, owner);
  box.setObjectName("AboutBox");
  box.setTextFormat(Qt::PlainText);
  // Wide enough that the window manager shows the whole title beside its
  // icon and buttons: the title in a bold face (as title bars draw it) with
  // room for four square buttons. A message box sizes itself to its text
  // only, so a spacer across its grid holds that width.
  if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
    QFont bold = box.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int width = metrics.horizontalAdvance(box.windowTitle()) * 6 / 5 + 4 * (metrics.height() + 10) + 24;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  box.exec();
}

}  // namespace console
