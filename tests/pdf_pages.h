// A printed PDF file read back for the tests that probe printed pages:
// its page count (pdfinfo) and a page as an image (pdftoppm).
#pragma once

#include <string>

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kttest {

// The number of pages of the PDF file at `path`; -1 when pdfinfo cannot
// read it.
inline int pdfPages(const std::string &path) {
  QProcess p;
  p.start("pdfinfo", {QString::fromStdString(path)});
  if (!p.waitForFinished(20000)) return -1;
  for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
    if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
  return -1;
}

// Page `page` (from 1) of a PDF file rendered at 96 pixels per inch (a
// screen pixel each), saved beside it as `<name>-page<N>.png`; a null image
// when it cannot be rendered.
inline QImage pdfPage(const std::string &path, int page) {
  QString prefix = QString::fromStdString(path);
  if (prefix.endsWith(".pdf")) prefix.chop(4);
  prefix += QString("-page%1").arg(page);
  QProcess p;
  p.start("pdftoppm", {"-r", "96", "-png", "-singlefile", "-f", QString::number(page), "-l", QString::number(page),
                       QString::fromStdString(path), prefix});
  if (!p.waitForFinished(20000) || p.exitCode() != 0) return {};
  return QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
}

}  // namespace kttest
