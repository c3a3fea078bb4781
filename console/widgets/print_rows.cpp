#include "console/widgets/print_rows.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QTextBoundaryFinder>

namespace console {

QStringList WrapPrintedText(const QFontMetrics &metrics, const QString &text, int width) {
  // The printer lays the font out a twentieth wider than it measures here.
  const int room = std::max(1, width * 20 / 21);
  if (text.isEmpty() || metrics.horizontalAdvance(text) <= room) return {text};
  QStringList lines;
  QString line;
  qsizetype from = 0;
  while (from < text.size()) {
    qsizetype end = text.indexOf(' ', from);
    if (end < 0) end = text.size();
    QString word = text.mid(from, end - from + (end < text.size() ? 1 : 0));
    from = end + 1;
    while (!word.isEmpty()) {
      const QString tried = line + word;
      if (metrics.horizontalAdvance(tried.trimmed()) <= room) {
        line = tried;
        break;
      }
      if (!line.isEmpty()) {
        lines << line.trimmed();
        line.clear();
        continue;
      }
      // The word alone is too long for the line: as many whole characters
      // of it as fit, at least one.
      QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, word);
      qsizetype take = characters.toNextBoundary();
      for (qsizetype next = characters.toNextBoundary(); next > 0 && next < word.size();
           next = characters.toNextBoundary()) {
        if (metrics.horizontalAdvance(word.left(next)) > room) break;
        take = next;
      }
      if (take <= 0 || take >= word.size()) {
        line = word;
        break;
      }
      lines << word.left(take);
      word = word.mid(take);
    }
  }
  if (!line.trimmed().isEmpty() || lines.isEmpty()) lines << line.trimmed();
  return lines;
}

bool PrintedLineShows(const QPainter &painter, const QRect &line) {
  if (!painter.hasClipping()) return true;
  // The clip is kept in the painter's logical pixels, as `line` is.
  return painter.clipBoundingRect().contains(QRectF(line).center());
}

void PrintedRows::Add(int lines) {
  lines = std::max(1, lines);
  first_.push_back(total_);
  lines_.push_back(lines);
  total_ += lines;
}

}  // namespace console
