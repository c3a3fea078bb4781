#include "console/shell/about_box.h"

#include <cairo.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/version.h>
#include <pango/pango.h>
#include <sqlite3.h>

#include <QMessageBox>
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
  box.exec();
}

}  // namespace console
