#include "console/widgets/cut_text_tips.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QTableView>
#include <QToolTip>
#include <QTreeView>

namespace console {

namespace {

QHeaderView *horizontalHeaderOf(QAbstractItemView *view) {
  if (auto *tree = qobject_cast<QTreeView *>(view)) return tree->header();
  if (auto *table = qobject_cast<QTableView *>(view)) return table->horizontalHeader();
  return nullptr;
}

// Answers the tooltip events of a view's viewport (or a header's).
class CutTextTipFilter : public QObject {
 public:
  explicit CutTextTipFilter(QAbstractItemView *view) : QObject(view), view_(view) {}

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::ToolTip || watched != view_->viewport()) return false;
    auto *help = static_cast<QHelpEvent *>(event);
    const QString tip = CutTextTipAt(*view_, help->pos());
    if (tip.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), tip, view_->viewport());
    }
    return true;
  }

 private:
  QAbstractItemView *view_;
};

}  // namespace

bool CellTextFits(const QAbstractItemView &view, const QModelIndex &index) {
  if (!index.isValid()) return true;
  const QString text = index.data(Qt::DisplayRole).toString();
  if (text.isEmpty()) return true;
  const QRect cell = view.visualRect(index);
  const QStyle *style = view.style();
  // The item delegate's text margins, and its icon with its spacing.
  int room = cell.width() - 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
  if (!index.data(Qt::DecorationRole).isNull()) {
    const int icon = view.iconSize().isValid() ? view.iconSize().width()
                                                : style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view);
    room -= icon + 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1);
  }
  if (index.flags() & Qt::ItemIsUserCheckable) room -= style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &view) + 4;
  return view.fontMetrics().horizontalAdvance(text) <= room;
}

bool HeaderTextFits(const QHeaderView &header, int logicalIndex) {
  if (header.model() == nullptr || logicalIndex < 0) return true;
  const QString text = header.model()->headerData(logicalIndex, header.orientation(), Qt::DisplayRole).toString();
  if (text.isEmpty()) return true;
  const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
  return header.fontMetrics().horizontalAdvance(text) + 2 * margin <= header.sectionSize(logicalIndex);
}

QString CutTextTipAt(const QAbstractItemView &view, const QPoint &point) {
  if (auto *header = qobject_cast<const QHeaderView *>(&view)) {
    const int section = header->logicalIndexAt(point);
    if (section < 0 || header->model() == nullptr) return {};
    const QVariant own = header->model()->headerData(section, header->orientation(), Qt::ToolTipRole);
    if (!own.toString().isEmpty()) return own.toString();
    if (HeaderTextFits(*header, section)) return {};
    return header->model()->headerData(section, header->orientation(), Qt::DisplayRole).toString();
  }
  const QModelIndex index = view.indexAt(point);
  if (!index.isValid()) return {};
  const QString own = index.data(Qt::ToolTipRole).toString();
  if (!own.isEmpty()) return own;
  if (CellTextFits(view, index)) return {};
  return index.data(Qt::DisplayRole).toString();
}

void InstallCutHeaderTips(QHeaderView *header) {
  if (header == nullptr || header->property("cutTextTips").toBool()) return;
  header->setProperty("cutTextTips", true);
  header->viewport()->installEventFilter(new CutTextTipFilter(header));
}

void InstallCutTextTips(QAbstractItemView *view) {
  if (view == nullptr || view->property("cutTextTips").toBool()) return;
  view->setProperty("cutTextTips", true);
  view->viewport()->installEventFilter(new CutTextTipFilter(view));
  InstallCutHeaderTips(horizontalHeaderOf(view));
}

}  // namespace console
