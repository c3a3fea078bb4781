#include "console/grids/super_grid_ctrl.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QPointer>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMetaObject>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOption>
#include <QWheelEvent>

#include "console/grids/grid_editors.h"
#include "console/grids/grid_header_ctrl.h"
#include "console/grids/grid_messages.h"
#include "console/grids/grid_text.h"
#include "console/helpers/console_helpers.h"
#include "platform/ui_tooltip.h"
#include "console/widgets/cut_text_tips.h"

namespace console {

namespace ui = platform::ui;

QColor ColorRefToQColor(uint32_t colour) {
  return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

uint32_t QColorToColorRef(const QColor &colour) {
  return uint32_t(colour.red()) | uint32_t(colour.green()) << 8 | uint32_t(colour.blue()) << 16;
}

QEvent::Type GridEditorEvent::eventType() {
  static const int type = QEvent::registerEventType();
  return static_cast<QEvent::Type>(type);
}

namespace {

constexpr uint32_t kTreeLineColour = 0xC0C0C0;
constexpr uint32_t kBoxFrameColour = 0xC6C6C6;
constexpr int kCheckWidth = 13;

// A line as GDI's MoveTo/LineTo draws it: the end point is left out. Only
// horizontal and vertical lines are drawn this way.
void gdiLine(QPainter &p, int x1, int y1, int x2, int y2) {
  if (x1 == x2 && y1 == y2) return;
  if (y1 == y2) {
    p.drawLine(x1, y1, x2 > x1 ? x2 - 1 : x2 + 1, y2);
  } else if (x1 == x2) {
    p.drawLine(x1, y1, x2, y2 > y1 ? y2 - 1 : y2 + 1);
  } else {
    p.drawLine(x1, y1, x2, y2);
  }
}

int alignmentOf(CSuperGridCtrl::ColumnFormat format) {
  switch (format) {
    case CSuperGridCtrl::kRight: return Qt::AlignRight;
    case CSuperGridCtrl::kCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

// A font sized in pixels, so a painter scaled to screen pixels prints it at
// its screen size.
QFont pixelFont(const QFont &font) {
  QFont f = font;
  if (f.pixelSize() <= 0) f.setPixelSize(std::max(1, QFontInfo(font).pixelSize()));
  return f;
}

}  // namespace

// --- construction -------------------------------------------------------------------------

CSuperGridCtrl::CSuperGridCtrl(QWidget *parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  columns_ = new QStandardItemModel(0, 0, this);
  header_ = new QHeaderView(Qt::Horizontal, this);
  header_->setModel(columns_);
  header_->setSectionsClickable(false);
  header_->setSectionsMovable(false);
  header_->setStretchLastSection(false);
  header_->setSectionResizeMode(QHeaderView::Interactive);
  header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Captions cut by the widths a grid keeps show whole as tooltips.
  InstallCutHeaderTips(header_);
  connect(header_, &QHeaderView::sectionResized, this, [this](int column) {
    sectionResized(column);
    updateScrollBars();
    viewport()->update();
  });
  const QFontMetrics metrics(font());
  rowHeight_ = metrics.height() + std::max(0, metrics.leading()) + 4;
  horizontalScrollBar()->setSingleStep(10);
  verticalScrollBar()->setSingleStep(1);
  // Scrolling gives the focus to the grid first, which ends an open editor.
  auto focusFirst = [this] {
    if (!hasFocus()) setFocus(Qt::OtherFocusReason);
  };
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, focusFirst);
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, focusFirst);
  hoverTimer_.setSingleShot(true);
  hoverTimer_.setInterval(500);
  connect(&hoverTimer_, &QTimer::timeout, this, [this] { hoverTimer(); });
  dragTimer_.setSingleShot(true);
  dragTimer_.setInterval(300);
  connect(&dragTimer_, &QTimer::timeout, this, [this] { dragTimer(); });
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &message) -> intptr_t {
    if (message.number() == gridmsg::MsgGridCopy) CopyToClipboard();
    return 0;
  });
  layoutHeader();
}

CSuperGridCtrl::~CSuperGridCtrl() {
  ui::unregisterWindow(window_);
  hoverTimer_.stop();
  dragTimer_.stop();
  if (editor_ != nullptr) delete editor_.data();
}

// --- columns and options ----------------------------------------------------------------------

int CSuperGridCtrl::InsertColumn(int column, const std::string &caption, ColumnFormat format, int width) {
  const int count = GetColumnCount();
  column = std::clamp(column, 0, count);
  columns_->insertColumn(column);
  columns_->setHeaderData(column, Qt::Horizontal, QString::fromStdString(caption));
  const int alignment = alignmentOf(format) | Qt::AlignVCenter;
  columns_->setHeaderData(column, Qt::Horizontal, alignment, Qt::TextAlignmentRole);
  formats_.insert(formats_.begin() + column, format);
  keptWidths_.insert(keptWidths_.begin() + column, false);
  resizeOwn(column, defaultWidth(column, width));
  layoutHeader();
  updateScrollBars();
  viewport()->update();
  return column;
}

int CSuperGridCtrl::GetColumnCount() const { return columns_->columnCount(); }

void CSuperGridCtrl::ReplaceColumns(const std::vector<ColumnSpec> &columns) {
  // Deleting the last column leaves no focus column.
  if (GetColumnCount() > 0) focusColumn_ = std::min(focusColumn_, -1);
  columns_->setColumnCount(0);
  formats_.clear();
  keptWidths_.clear();
  const int count = static_cast<int>(columns.size());
  columns_->setColumnCount(count);
  for (int c = 0; c < count; ++c) {
    const ColumnSpec &spec = columns[static_cast<size_t>(c)];
    columns_->setHeaderData(c, Qt::Horizontal, QString::fromStdString(spec.Caption));
    columns_->setHeaderData(c, Qt::Horizontal, alignmentOf(spec.Format) | Qt::AlignVCenter, Qt::TextAlignmentRole);
    formats_.push_back(spec.Format);
    keptWidths_.push_back(false);
    resizeOwn(c, defaultWidth(c, spec.Width));
  }
  layoutHeader();
  updateScrollBars();
  viewport()->update();
}

int CSuperGridCtrl::defaultWidth(int column, int width) const {
  // A column's default width shows its caption whole (with the header's
  // margins and sort mark), whatever the font and scale: "Attempts" at 30
  // pixels would read "Atte". A width the operator or a stored layout
  // gives later (SetColumnWidth) is kept as it is.
  return std::max(width, header_->sectionSizeHint(column));
}

void CSuperGridCtrl::DeleteColumn(int column) {
  if (column < 0 || column >= GetColumnCount()) return;
  columns_->removeColumn(column);
  formats_.erase(formats_.begin() + column);
  keptWidths_.erase(keptWidths_.begin() + column);
  if (focusColumn_ >= GetColumnCount()) focusColumn_ = GetColumnCount() - 1;
  layoutHeader();
  updateScrollBars();
  viewport()->update();
}

int CSuperGridCtrl::GetColumnWidth(int column) const {
  return column >= 0 && column < GetColumnCount() ? header_->sectionSize(column) : 0;
}

void CSuperGridCtrl::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= GetColumnCount()) return;
  resizeOwn(column, width);
  keptWidths_[static_cast<size_t>(column)] = true;
}

void CSuperGridCtrl::FitColumnToText(int column, const std::string &text) {
  if (column <= 0 || column >= GetColumnCount() || text.empty()) return;
  // The drawing keeps a text whole while extent + extra < width + 1.
  const int needed = numberWidth(text) + gridtext::kCellExtra;
  if (GetColumnWidth(column) < needed) resizeOwn(column, needed);
}

int CSuperGridCtrl::numberWidth(const std::string &text) const {
  if (digitsUniform_ < 0) {
    // Whether every digit has one advance and none is kerned against
    // another in the grid's font (as in most): then a text is as wide as
    // its digits written as zeros, and a list of 100 000 ids is measured
    // once per length, not once per row.
    // Measured in fractions of a pixel: an advance of 6.5 px is one
    // digit's as much as another's, whatever a whole-pixel sum rounds to.
    const QFontMetricsF metrics(font());
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    bool uniform = zero > 0;
    for (char d = '1'; d <= '9' && uniform; ++d) uniform = metrics.horizontalAdvance(QLatin1Char(d)) == zero;
    const qreal ten = metrics.horizontalAdvance(QStringLiteral("0000000000"));
    for (const QString &digits : {QStringLiteral("0123456789"), QStringLiteral("9876543210"),
                                  QStringLiteral("1111111111"), QStringLiteral("1010101010")})
      uniform = uniform && metrics.horizontalAdvance(digits) == ten;
    digitsUniform_ = uniform ? 1 : 0;
  }
  std::string key = text;
  const size_t from = !key.empty() && key[0] == '-' ? 1 : 0;
  if (digitsUniform_ == 1 && key.size() > from && key.find_first_not_of("0123456789", from) == std::string::npos)
    std::fill(key.begin() + static_cast<std::ptrdiff_t>(from), key.end(), '0');
  auto [it, added] = numberWidths_.try_emplace(std::move(key), 0);
  if (added) it->second = QFontMetrics(font()).horizontalAdvance(QString::fromStdString(text));
  // A font whose digits differ keeps its widths only while they are few.
  if (digitsUniform_ == 0 && numberWidths_.size() > 4096) numberWidths_.clear();
  return it->second;
}

int CSuperGridCtrl::textNeed(int c, int firstRow, int lastRow) const {
  // Measured through the paint's cache: after a paint (the check on every
  // paint) the texts it drew are measured already.
  // The caption with the header's own margins (and its sort mark).
  int need = header_->sectionSizeHint(c);
  for (int row = std::max(firstRow, 0); row <= std::min(lastRow, GetItemCount() - 1); ++row) {
    CTreeItem *node = GetTreeItemAt(row);
    const CItemInfo *info = node != nullptr ? GetItemInfo(node) : nullptr;
    if (info == nullptr) continue;
    // The drawing keeps a text whole while extent + extra < width + 1
    // (the first column's width less the tree's indent and image).
    if (c == 0) {
      const std::string &label = info->GetItemText();
      if (!label.empty()) need = std::max(need, LabelOffset(node) + textWidth(label) + gridtext::kTreeColumnExtra);
      continue;
    }
    const CItemInfo::CONTROLTYPE kind = info->KindOfColumn(c);
    if (kind == CItemInfo::check || kind == CItemInfo::color || c - 1 >= info->GetSubItemCount()) continue;
    const std::string &text = info->SubItems()[static_cast<size_t>(c - 1)];
    if (!text.empty()) need = std::max(need, textWidth(text) + gridtext::kCellExtra);
  }
  return need;
}

void CSuperGridCtrl::FitColumnsToTexts(int first, int last, CTreeItem *only) {
  const int count = GetColumnCount();
  if (last < 0 || last >= count) last = count - 1;
  const int shown = only != nullptr ? GetItemRow(only) : -1;
  for (int c = std::max(first, 0); c <= last; ++c) {
    const int need = only != nullptr ? (shown >= 0 ? textNeed(c, shown, shown) : header_->sectionSizeHint(c))
                                     : textNeed(c, 0, GetItemCount() - 1);
    if (GetColumnWidth(c) < need) resizeOwn(c, need);
  }
}

int CSuperGridCtrl::WidthForTexts() const {
  int width = menuButtonRoom();
  for (int c = 0; c < GetColumnCount(); ++c) {
    const bool kept = c < static_cast<int>(keptWidths_.size()) && keptWidths_[static_cast<size_t>(c)];
    if (kept && !(fillOn_ && c == fillColumn_)) {
      width += GetColumnWidth(c);
    } else {
      const int need = textNeed(c, 0, GetItemCount() - 1);
      // A default width grows and never shrinks: it may be wider already.
      width += DefaultWidth(c) ? std::max(need, GetColumnWidth(c)) : need;
    }
  }
  return width;
}

bool CSuperGridCtrl::DefaultWidth(int column) const {
  if (column < 0 || column >= GetColumnCount()) return false;
  if (fillOn_ && column == fillColumn_) return false;
  return column >= static_cast<int>(keptWidths_.size()) || !keptWidths_[static_cast<size_t>(column)];
}

void CSuperGridCtrl::resizeOwn(int column, int width) {
  ++ownResize_;
  header_->resizeSection(column, std::max(0, width));
  --ownResize_;
}

void CSuperGridCtrl::sectionResized(int column) {
  // A width the grid did not give itself is kept: the person dragged the
  // header's edge.
  if (ownResize_ > 0 || column < 0 || column >= static_cast<int>(keptWidths_.size())) return;
  keptWidths_[static_cast<size_t>(column)] = true;
}

bool CSuperGridCtrl::shownTextsCut() const {
  const int first = TopRow();
  const int last = std::min(GetItemCount() - 1, first + visibleRowCount());
  for (int c = 0; c < GetColumnCount(); ++c)
    if (DefaultWidth(c) && textNeed(c, first, last) > GetColumnWidth(c)) return true;
  return false;
}

void CSuperGridCtrl::FitShownTexts() {
  fitPosted_ = false;
  const int first = TopRow();
  const int last = std::min(GetItemCount() - 1, first + visibleRowCount());
  for (int c = 0; c < GetColumnCount(); ++c) {
    if (!DefaultWidth(c)) continue;
    const int need = textNeed(c, first, last);
    if (GetColumnWidth(c) < need) resizeOwn(c, need);
  }
}

CSuperGridCtrl::ColumnFormat CSuperGridCtrl::GetColumnFormat(int column) const {
  return column >= 0 && column < static_cast<int>(formats_.size()) ? formats_[static_cast<size_t>(column)] : kLeft;
}

std::string CSuperGridCtrl::GetColumnCaption(int column) const {
  return columns_->headerData(column, Qt::Horizontal).toString().toStdString();
}

CGridHeaderCtrl *CSuperGridCtrl::UseGridHeader() {
  if (gridHeader_ != nullptr) return gridHeader_;
  std::vector<int> widths;
  for (int c = 0; c < GetColumnCount(); ++c) widths.push_back(GetColumnWidth(c));
  gridHeader_ = new CGridHeaderCtrl(this);
  gridHeader_->setModel(columns_);
  gridHeader_->setSectionsClickable(false);
  gridHeader_->setSectionsMovable(false);
  gridHeader_->setStretchLastSection(false);
  gridHeader_->setSectionResizeMode(QHeaderView::Interactive);
  gridHeader_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  InstallCutHeaderTips(gridHeader_);
  ++ownResize_;
  for (int c = 0; c < static_cast<int>(widths.size()); ++c) gridHeader_->resizeSection(c, widths[static_cast<size_t>(c)]);
  --ownResize_;
  connect(gridHeader_, &QHeaderView::sectionResized, this, [this](int column) {
    sectionResized(column);
    updateScrollBars();
    viewport()->update();
  });
  delete header_;
  header_ = gridHeader_;
  header_->setVisible(!headerHidden_);
  layoutHeader();
  return gridHeader_;
}

void CSuperGridCtrl::SetHeaderHidden(bool hidden) {
  headerHidden_ = hidden;
  header_->setVisible(!hidden);
  layoutHeader();
}

void CSuperGridCtrl::SetImageList(const std::vector<QPixmap> &images, int width, int height) {
  images_ = images;
  imageW_ = std::max(0, width);
  imageH_ = std::max(0, height);
  viewport()->update();
}

void CSuperGridCtrl::SetCheckBoxes(bool on) {
  checkBoxes_ = on;
  viewport()->update();
}

void CSuperGridCtrl::SetGridLines(bool on) {
  gridLines_ = on;
  viewport()->update();
}

void CSuperGridCtrl::SetFillColumn(bool on, int column) {
  fillOn_ = on;
  fillColumn_ = column;
  viewport()->update();
}

// --- layout and scrolling ---------------------------------------------------------------------

void CSuperGridCtrl::layoutHeader() {
  // Setting the margins lays the viewport out again, and the viewport's
  // resize comes back here through resizeEvent: the margins are set only when
  // they change, and a layout started from inside another one is left to it.
  if (layingOut_) return;
  layingOut_ = true;
  const int h = headerHidden_ ? 0 : header_->sizeHint().height();
  if (viewportMargins() != QMargins(0, h, 0, 0)) setViewportMargins(0, h, 0, 0);
  layingOut_ = false;
  const QRect v = viewport()->geometry();
  header_->setGeometry(v.left(), v.top() - h, v.width(), h);
  header_->setOffset(horizontalScrollBar()->value());
  if (gridHeader_ != nullptr) gridHeader_->PlaceMenuButton();
}

int CSuperGridCtrl::visibleRowCount() const { return std::max(1, viewport()->height() / std::max(1, rowHeight_)); }

int CSuperGridCtrl::totalWidth() const { return header_->length(); }

int CSuperGridCtrl::menuButtonRoom() const {
  return gridHeader_ != nullptr && !headerHidden_ ? gridHeader_->MenuButtonRoom() : 0;
}

void CSuperGridCtrl::updateScrollBars() {
  const int visible = visibleRowCount();
  verticalScrollBar()->setRange(0, std::max(0, GetItemCount() - visible));
  verticalScrollBar()->setPageStep(visible);
  if (gridHeader_ != nullptr) gridHeader_->PlaceMenuButton();
  // The header's menu button keeps its room at the right end: the columns
  // scroll far enough for the last one's caption to end left of it.
  horizontalScrollBar()->setRange(0, std::max(0, totalWidth() + menuButtonRoom() - viewport()->width()));
  horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
}

void CSuperGridCtrl::resizeEvent(QResizeEvent *e) {
  QAbstractScrollArea::resizeEvent(e);
  // The viewport's own resizes arrive here too (a scroll bar coming or going
  // resizes it): while the margins are being set, the outer call places the
  // header and the scroll bars once the viewport has its size.
  if (layingOut_) return;
  layoutHeader();
  updateScrollBars();
}

void CSuperGridCtrl::scrollContentsBy(int, int) {
  header_->setOffset(horizontalScrollBar()->value());
  viewport()->update();
}

int CSuperGridCtrl::TopRow() const { return verticalScrollBar()->value(); }

bool CSuperGridCtrl::EnsureVisible(int row) {
  if (row < 0 || row >= GetItemCount()) return false;
  updateScrollBars();
  const int top = TopRow(), visible = visibleRowCount();
  if (row < top) {
    verticalScrollBar()->setValue(row);
  } else if (row >= top + visible) {
    verticalScrollBar()->setValue(row - visible + 1);
  }
  return true;
}

void CSuperGridCtrl::ScrollColumnIntoView(int column) {
  if (column < 0 || column >= GetColumnCount()) return;
  const int left = header_->sectionViewportPosition(column);
  if (left < 0 || left + header_->sectionSize(column) > viewport()->width() - menuButtonRoom()) {
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left);
    viewport()->update();
  }
}

void CSuperGridCtrl::RowsChanged() {
  if (rowBatches_ > 0) {
    rowsChangedInBatch_ = true;
    return;
  }
  updateScrollBars();
  viewport()->update();
}

CSuperGridCtrl::RowBatch::~RowBatch() {
  if (--grid_.rowBatches_ > 0 || !grid_.rowsChangedInBatch_) return;
  grid_.rowsChangedInBatch_ = false;
  grid_.RowsChanged();
}

void CSuperGridCtrl::SelectionChanged() {
  viewport()->update();
  if (OnSelectionChange) OnSelectionChange();
}

void CSuperGridCtrl::RefreshRowTexts(CTreeItem *node) { InvalidateRow(GetItemRow(node)); }

std::pair<int, int> CSuperGridCtrl::RepaintedRows() const {
  const int top = TopRow();
  return {top, top + visibleRowCount()};
}

void CSuperGridCtrl::InvalidateRow(int row) {
  if (row < 0) return;
  // A row above or below the viewport has nothing on screen to repaint (a
  // refresh round rewrites many such rows).
  const auto [first, last] = RepaintedRows();
  if (row < first || row > last) return;
  viewport()->update(RowRect(row).adjusted(0, 0, viewport()->width(), 0));
}

void CSuperGridCtrl::updateFillColumn() {
  if (!fillOn_ || fillColumn_ < 0 || fillColumn_ >= GetColumnCount()) return;
  int before = 0;
  for (int c = 0; c < fillColumn_; ++c) before += header_->sectionSize(c);
  const int width = std::max(0, viewport()->width() - menuButtonRoom() - before);
  if (header_->sectionSize(fillColumn_) != width) resizeOwn(fillColumn_, width);
}

// --- geometry -----------------------------------------------------------------------------

QRect CSuperGridCtrl::RowRect(int row) const {
  return QRect(-horizontalScrollBar()->value(), (row - TopRow()) * rowHeight_, totalWidth(), rowHeight_);
}

QRect CSuperGridCtrl::CellRect(int row, int column) const {
  if (column < 0 || column >= GetColumnCount()) return {};
  return QRect(header_->sectionViewportPosition(column), (row - TopRow()) * rowHeight_, header_->sectionSize(column),
               rowHeight_);
}

int CSuperGridCtrl::LabelOffset(const CTreeItem *node) const {
  const int d = DrawingDepth(node);
  if (GetNoIndent()) return 2 + d * imageW_ + 18 + (checkBoxes_ ? 14 : 0);
  return d * imageW_ + imageW_ + 2 + (checkBoxes_ ? imageW_ : 0);
}

QRect CSuperGridCtrl::LabelRect(int row) const {
  const CTreeItem *node = GetTreeItemAt(row);
  if (node == nullptr || GetColumnCount() == 0) return {};
  const QRect b = CellRect(row, 0);
  const int left = std::min(b.left() + LabelOffset(node), b.right() + 1);
  return QRect(left, b.top(), b.right() + 1 - left, b.height());
}

QRect CSuperGridCtrl::ExpandBoxRect(int row) const {
  const CTreeItem *node = GetTreeItemAt(row);
  if (node == nullptr || !HasChildren(node) || GetNoIndent() || GetColumnCount() == 0) return {};
  const QRect b = CellRect(row, 0);
  const int half = imageW_ / 2;
  const int mid = b.top() + half + (b.height() - imageH_) / 2;
  const int cx = GetIndent(node) * imageW_ + b.left() - half;
  const int w = imageW_ / 2 + 3, h = imageH_ / 2 + 3;
  return QRect(cx - w / 2, mid - h / 2, w, h);
}

QRect CSuperGridCtrl::StateIconRect(int row) const {
  const CTreeItem *node = GetTreeItemAt(row);
  if (!checkBoxes_ || node == nullptr || GetColumnCount() == 0) return {};
  const CItemInfo *info = GetItemInfo(node);
  if (info->GetRowColor() == checkFreeColour_ || DrawingDepth(node) == checkFreeDepth_) return {};
  const QRect b = CellRect(row, 0).translated(GetNoIndent() ? 2 : 0, 0);
  const int d = DrawingDepth(node);
  if (d * imageW_ + imageW_ + kCheckWidth >= header_->sectionSize(0)) return {};
  const int x = b.left() + d * imageW_ + imageW_ + (imageW_ - kCheckWidth) / 2;
  return QRect(x, b.top() + (b.height() - kCheckWidth) / 2, kCheckWidth, kCheckWidth);
}

GridHitTest CSuperGridCtrl::HitTest(const QPoint &point) const {
  GridHitTest hit;
  hit.Point = point;
  if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width()) return hit;
  const int row = TopRow() + point.y() / std::max(1, rowHeight_);
  if (row >= GetItemCount()) return hit;
  const int column = header_->logicalIndexAt(point.x());
  if (column < 0) return hit;
  hit.Row = row;
  hit.Column = column;
  hit.OnStateIcon = StateIconRect(row).contains(point);
  return hit;
}

int CSuperGridCtrl::columnAtPosition(int position) const { return header_->logicalIndex(position); }

// --- drawing --------------------------------------------------------------------------------

int CSuperGridCtrl::textWidth(const std::string &text) const {
  auto [it, added] = textWidths_.try_emplace(text, 0);
  if (added) it->second = QFontMetrics(font()).horizontalAdvance(QString::fromStdString(text));
  return it->second;
}

std::string CSuperGridCtrl::MakeShortString(const std::string &text, int width, int extra) const {
  return gridtext::MakeShortString([this](const std::string &t) { return textWidth(t); }, text, width, extra);
}

void CSuperGridCtrl::paintEvent(QPaintEvent *e) {
  textWidths_.clear();
  updateFillColumn();
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().color(isEnabled() ? QPalette::Base : QPalette::Button));
  if (GetColumnCount() == 0) return;
  const QRect clip = e->rect();
  const int first = TopRow() + std::max(0, clip.top()) / rowHeight_;
  const int last = std::min(GetItemCount() - 1, TopRow() + clip.bottom() / rowHeight_);
  for (int row = first; row <= last; ++row) {
    painter.save();
    DrawItem(painter, row, clip);
    painter.restore();
  }
  if (gridLines_) drawGridLines(painter);
  // A default width too narrow for a text now shown grows once the paint
  // is over (the rows shown change as they scroll and refresh).
  if (!fitPosted_ && shownTextsCut()) {
    fitPosted_ = true;
    QMetaObject::invokeMethod(this, [this] { FitShownTexts(); }, Qt::QueuedConnection);
  }
  if (dragging_ && !dragImage_.isNull()) {
    painter.setOpacity(0.6);
    painter.drawPixmap(dragPoint_, dragImage_);
  }
}

void CSuperGridCtrl::drawGridLines(QPainter &painter) {
  // The list draws them over the rows and below the last one alike: a line
  // on the bottom pixel of every row slot and on the right pixel of every
  // column.
  painter.save();
  painter.setPen(QPen(ColorRefToQColor(kGridLineColor), 1));
  const QRect area = viewport()->rect();
  for (int y = rowHeight_ - 1; y <= area.bottom(); y += rowHeight_) painter.drawLine(area.left(), y, area.right(), y);
  for (int c = 0; c < GetColumnCount(); ++c) {
    const int x = header_->sectionViewportPosition(c) + header_->sectionSize(c) - 1;
    if (x >= area.left() && x <= area.right()) painter.drawLine(x, area.top(), x, area.bottom());
  }
  painter.restore();
}

void CSuperGridCtrl::DrawItem(QPainter &painter, int row, const QRect &clip) {
  CTreeItem *node = GetTreeItemAt(row);
  if (node == nullptr) return;
  CItemInfo *info = GetItemInfo(node);
  const bool enabled = isEnabled();
  const bool selected = row == GetSelectedRow();
  const bool dropTarget = dragging_ && row == targetRow_;
  const bool highlighted = selected || dropTarget || IsInMultiSelection(node);
  const QPalette &pal = palette();
  QColor bg, fg;
  if (enabled) {
    bg = pal.color(highlighted ? QPalette::Highlight : QPalette::Base);
    fg = pal.color(highlighted ? QPalette::HighlightedText : QPalette::Text);
  } else {
    bg = pal.color(QPalette::Button);
    fg = pal.color(QPalette::Text);
  }
  // The image hook decides the row's image.
  const int image = GetItemImage(node);
  if (image != -1 && image != GetRowImage(row)) SetRowImage(row, image);

  const QRect r = RowRect(row);
  const int h = r.height();
  const int width0 = header_->sectionSize(0);
  QRect b = CellRect(row, 0);
  const int col0Right = b.left() + width0;
  if (GetNoIndent()) b.translate(2, 0);
  const int d = DrawingDepth(node);
  const int W = imageW_, H = imageH_;
  const int imageX = b.left() + d * W;
  const int imageY = r.top() + h - H - (h - H) / 2;
  const int labelStart = std::min(r.left() + d * W + W + 2, col0Right);
  const QRect treeArea(b.left(), r.top(), std::max(0, labelStart - b.left()), h);
  const QRect labelArea(labelStart, r.top(), std::max(0, r.left() + std::max(r.width(), viewport()->width()) - labelStart), h);
  const uint32_t rowColour = info->GetRowColor();

  painter.fillRect(treeArea, enabled ? (rowColour != CItemInfo::kNoColor ? ColorRefToQColor(rowColour)
                                                                         : pal.color(QPalette::Base))
                                     : bg);
  painter.fillRect(labelArea, bg);

  // The image, then the tree lines and expand box.
  const int visibleWidth = std::min(W, col0Right - 2 - imageX);
  if (visibleWidth >= 0) {
    const int index = GetRowImage(row);
    if (index >= 0 && index < static_cast<int>(images_.size()) && !images_[static_cast<size_t>(index)].isNull()) {
      painter.save();
      if (dropTarget || !enabled) painter.setOpacity(0.5);
      painter.setClipRect(QRect(imageX, imageY, visibleWidth, H));
      painter.drawPixmap(QRect(imageX, imageY, W, H), images_[static_cast<size_t>(index)]);
      painter.restore();
    }
    DrawTreeBranch(painter, node, row, b);
  }
  if (enabled && rowColour != CItemInfo::kNoColor) painter.fillRect(labelArea, ColorRefToQColor(rowColour));
  if (selected && focusColumn_ == 0 && enabled) {
    painter.fillRect(labelArea, ColorRefToQColor(GetFocusCellColor()));
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = labelArea;
    focus.backgroundColor = ColorRefToQColor(GetFocusCellColor());
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }

  // The list check box.
  const QRect state = StateIconRect(row);
  if (!state.isEmpty()) {
    QStyleOptionButton check;
    check.initFrom(this);
    check.rect = state;
    check.state = (enabled ? QStyle::State_Enabled : QStyle::State_None) |
                  (GetRowCheck(row) ? QStyle::State_On : QStyle::State_Off);
    painter.save();
    if (!enabled) painter.setOpacity(0.75);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, &painter, this);
    painter.restore();
  }

  // The first column's text.
  const QRect label = LabelRect(row);
  const QRect textRect = label.adjusted(2, 0, -2, 0);
  const std::string shortText = MakeShortString(info->GetItemText(), label.width() + 1, gridtext::kTreeColumnExtra);
  info->SetTruncated(0, shortText != info->GetItemText());
  painter.setPen(fg);
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(shortText));

  // The other columns.
  for (int c = 1; c < GetColumnCount(); ++c) {
    const QRect cell = CellRect(row, c);
    if (cell.width() <= 0 || cell.right() < clip.left() || cell.left() > clip.right()) continue;
    const CItemInfo::CONTROLTYPE kind = info->KindOfColumn(c);
    const uint32_t cellColour = info->GetCellColor(c - 1);
    if (kind == CItemInfo::color) {
      QRect swatch = cell.adjusted(5, 3, -5, -4);
      if (swatch.width() > 80) swatch.setWidth(80);
      painter.fillRect(swatch, Qt::black);
      const QRect inner = swatch.adjusted(1, 1, -1, -1);
      if (cellColour != CItemInfo::kNoColor) {
        painter.fillRect(inner, ColorRefToQColor(cellColour));
      } else {
        // No colour: hatched.
        painter.fillRect(inner, Qt::white);
        painter.save();
        painter.setClipRect(inner);
        painter.setPen(pal.color(QPalette::Text));
        const int step = std::max(1, inner.height());
        for (int x = inner.left() - step; x < inner.right() + 1; x += step) {
          painter.drawLine(x, inner.bottom() + 1, x + step, inner.top() - 1);
        }
        painter.restore();
      }
      if (selected && !dragging_) DrawFocusCell(painter, row, c, cell, info);
    } else {
      if (cellColour != CItemInfo::kNoColor && enabled) painter.fillRect(cell, ColorRefToQColor(cellColour));
      const std::string text = c - 1 < info->GetSubItemCount() ? info->SubItems()[static_cast<size_t>(c - 1)] : "";
      if (kind == CItemInfo::check) {
        if (selected && !dragging_) DrawFocusCell(painter, row, c, cell, info);
        const int side = cell.height();
        const int x = centredChecks_ ? cell.left() + (cell.width() - side) / 2 : cell.left() + 3;
        QStyleOptionButton check;
        check.initFrom(this);
        check.rect = QRect(x + (side - kCheckWidth) / 2, cell.top() + (side - kCheckWidth) / 2, kCheckWidth, kCheckWidth);
        const bool ticked = QString::fromStdString(text).compare("Enabled", Qt::CaseInsensitive) == 0;
        check.state = (enabled ? QStyle::State_Enabled : QStyle::State_None) | (ticked ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, &painter, this);
      } else {
        if (selected && !dragging_) DrawFocusCell(painter, row, c, cell, info);
        if (text.empty()) {
          info->SetTruncated(c, false);
        } else {
          const std::string shortCell = MakeShortString(text, cell.width() + 1, gridtext::kCellExtra);
          const bool shortened = shortCell != text;
          info->SetTruncated(c, shortened);
          int align = shortened ? Qt::AlignLeft : alignmentOf(GetColumnFormat(c));
          const QRect cellText = cell.adjusted(6, 0, -6, 0);
          painter.save();
          painter.setClipRect(cell);
          if (info->IsLink(c)) {
            QFont link = font();
            link.setUnderline(true);
            painter.setFont(link);
            align = Qt::AlignHCenter;
            const QRect bounds = QFontMetrics(link)
                                     .boundingRect(cellText, align | Qt::AlignVCenter | Qt::TextSingleLine,
                                                   QString::fromStdString(shortCell));
            painter.fillRect(bounds, Qt::white);
            painter.setPen(ColorRefToQColor(0xFF0000));
          } else {
            painter.setPen(fg);
          }
          painter.drawText(cellText, align | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(shortCell));
          painter.restore();
        }
      }
    }
    if (selected) DrawCellControls(painter, node, row, c, cell);
  }
}

void CSuperGridCtrl::DrawFocusCell(QPainter &painter, int /*row*/, int column, const QRect &cell, CItemInfo *info) {
  if (header_->visualIndex(column) != focusColumn_) return;
  const QColor colour = ColorRefToQColor(GetFocusCellColor());
  if (info == nullptr || info->KindOfColumn(column) != CItemInfo::color) painter.fillRect(cell, colour);
  QStyleOptionFocusRect focus;
  focus.initFrom(this);
  focus.rect = cell;
  focus.backgroundColor = colour;
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

void CSuperGridCtrl::DrawCellControls(QPainter &painter, CTreeItem *node, int /*row*/, int column, const QRect &cell) {
  const CItemInfo *info = GetItemInfo(node);
  if (info == nullptr) return;
  const CItemInfo::CONTROLTYPE kind = info->KindOfColumn(column);
  const ThemeLibrary theme;
  auto panel = [this, &painter, &theme](const QRect &rect) {
    if (theme.DrawThemeBackground(this, &painter, ThemeLibrary::kButton, rect) != 0) {
      QStyleOptionButton o;
      o.initFrom(this);
      o.rect = rect;
      style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &o, &painter, this);
    }
  };
  // Arrows and the button's dots in the palette's button text colour, as the
  // panels under them take the palette's button colour (light or dark).
  auto arrow = [this, &painter](QStyle::PrimitiveElement element, const QRect &rect) {
    QStyleOption o;
    o.initFrom(this);
    o.rect = rect.adjusted(3, 2, -3, -2);
    style()->drawPrimitive(element, &o, &painter, this);
  };
  if (kind == CItemInfo::combobox || kind == CItemInfo::spinbutton) {
    const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const QRect strip(cell.right() + 1 - w, cell.top(), w, cell.height());
    if (kind == CItemInfo::combobox) {
      panel(strip);
      arrow(QStyle::PE_IndicatorArrowDown, strip);
    } else {
      const QRect upper(strip.left(), strip.top(), w, strip.height() / 2);
      const QRect lower(strip.left(), upper.bottom() + 1, w, strip.height() - upper.height());
      panel(upper);
      arrow(QStyle::PE_IndicatorArrowUp, upper);
      panel(lower);
      arrow(QStyle::PE_IndicatorArrowDown, lower);
    }
  } else if (kind == CItemInfo::button) {
    const QRect button(cell.right() + 1 - 20, cell.top(), 20, cell.height());
    panel(button);
    painter.save();
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(button.adjusted(4, 0, -4, 0), Qt::AlignCenter | Qt::TextSingleLine, "...");
    painter.restore();
  }
}

void CSuperGridCtrl::DrawTreeBranch(QPainter &painter, CTreeItem *node, int row, const QRect &rect) {
  if (GetNoIndent() || node == nullptr) return;
  const int W = imageW_, H = imageH_;
  const int half = W / 2;
  const int mid = rect.top() + half + (rect.height() - H) / 2;
  const int bottom = rect.top() + rect.height();
  const int col0Right = rect.left() + rect.width();
  const int d = GetIndent(node);
  painter.save();
  painter.setPen(QPen(ColorRefToQColor(kTreeLineColour), 1));
  for (CTreeItem *a = GetParentItem(node); a != nullptr; a = GetParentItem(a)) {
    POSITION pos = FirstChildPosition(a);
    std::vector<CTreeItem *> children;
    while (pos != 0) children.push_back(NextChild(a, pos));
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      CTreeItem *k = *it;
      const int x = GetIndent(k) * W + rect.left();
      const int lx = x - half;
      const int krow = GetItemRow(k);
      if (krow != -1 && krow < row && GetIndent(k) < d) break;
      if (k == node) {
        gdiLine(painter, lx, rect.top(), lx, mid);
        gdiLine(painter, lx, mid, std::min(lx + half, col0Right), mid);
        break;
      }
      if (krow > row && GetIndent(k) == d) {
        gdiLine(painter, lx, mid, std::min(x, col0Right), mid);
        gdiLine(painter, lx, rect.top(), lx, bottom);
        break;
      }
      if (krow > row && GetIndent(k) < d) {
        gdiLine(painter, lx, rect.top(), lx, bottom);
        break;
      }
    }
  }
  if (HasChildren(node)) {
    const int cx = d * W + rect.left() - half, cy = mid;
    const int bw = W / 2 + 3, bh = H / 2 + 3;
    const QRect box(cx - bw / 2, cy - bh / 2, bw, bh);
    painter.fillRect(box, Qt::white);
    painter.setPen(QPen(ColorRefToQColor(kBoxFrameColour), 1));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(QPen(Qt::black, 1));
    gdiLine(painter, cx - 2, cy, cx + 3, cy);
    if (IsCollapsed(node)) {
      gdiLine(painter, cx, cy - 2, cx, cy + 3);
    } else {
      painter.setPen(QPen(ColorRefToQColor(kTreeLineColour), 1));
      gdiLine(painter, cx + W, rect.top() + H + (rect.height() - H) / 2, cx + W, bottom);
    }
  }
  painter.restore();
}

// --- hooks (base behaviour) ------------------------------------------------------------------

CItemInfo *CSuperGridCtrl::CopyItemInfo(CItemInfo *) { return nullptr; }
int CSuperGridCtrl::GetItemImage(CTreeItem *) { return 0; }
uint32_t CSuperGridCtrl::GetFocusCellColor() { return 0x0000C0; }

void CSuperGridCtrl::CommitCellText(CTreeItem *node, const GridEditItem &item) {
  CItemInfo *info = GetItemInfo(node);
  if (info == nullptr || !item.Text) return;
  if (item.Column == 0) {
    info->SetItemText(*item.Text);
  } else if (item.Column > 0) {
    info->SetSubItemText(item.Column - 1, *item.Text);
  }
  SetItemInfo(node, info);
  InvalidateRow(GetItemRow(node));
}

void CSuperGridCtrl::BeginCellEdit(Qt::KeyboardModifiers, const QPoint &, const GridHitTest &hit, bool afterImage) {
  if (hit.Row < 0 || hit.Column < 0) return;
  if (hit.Column == 0) {
    EditLabel(hit.Row, afterImage);
  } else {
    EditSubItem(hit.Row, hit.Column);
  }
}

QPixmap CSuperGridCtrl::CreateDragImageFor(int row) {
  CTreeItem *node = GetTreeItemAt(row);
  if (node == nullptr || GetColumnCount() == 0) return {};
  QPixmap pixmap(std::max(1, header_->sectionSize(0)), rowHeight_);
  pixmap.fill(palette().color(QPalette::Base));
  QPainter p(&pixmap);
  const int index = GetRowImage(row);
  if (index >= 0 && index < static_cast<int>(images_.size())) {
    p.drawPixmap(QRect(0, 0, imageW_, imageH_), images_[static_cast<size_t>(index)]);
  }
  p.setFont(font());
  p.setPen(palette().color(QPalette::Text));
  p.drawText(QRect(imageW_ + 4, 0, pixmap.width(), rowHeight_), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromStdString(GetItemInfo(node)->GetItemText()));
  return pixmap;
}

bool CSuperGridCtrl::CanExpandItem(CTreeItem *, int) { return true; }
bool CSuperGridCtrl::OnItemExpandedHook(CTreeItem *, int) { return true; }
bool CSuperGridCtrl::CanCollapseItem(CTreeItem *) { return true; }
bool CSuperGridCtrl::OnItemCollapsedHook(CTreeItem *) { return true; }

bool CSuperGridCtrl::BeforeDeleteItem(CTreeItem *node, bool) {
  RemoveFromMultiSelection(node);
  return true;
}

bool CSuperGridCtrl::CanExpandAll(CTreeItem *, int) { return true; }
bool CSuperGridCtrl::CanCollapseByKey(CTreeItem *, int) { return true; }
bool CSuperGridCtrl::CanExpandByKey(CTreeItem *, int) { return true; }
bool CSuperGridCtrl::OnReturnKey() { return false; }
bool CSuperGridCtrl::CanClickCell(const GridHitTest &) { return true; }

// --- editing --------------------------------------------------------------------------------

void CSuperGridCtrl::OnEndLabelEdit(const GridEditItem &item) {
  if (!item.Text || item.Row == -1) return;
  CTreeItem *node = GetTreeItemAt(item.Row);
  if (node != nullptr) CommitCellText(node, item);
}

void CSuperGridCtrl::EndLabelEdit(QWidget *editor, const GridEditItem &item) {
  if (editor != nullptr && editor == editor_) editor_ = nullptr;
  GridEditItem reported = item;
  for (auto it = editNodes_.begin(); it != editNodes_.end();) {
    if (it->first.isNull()) {
      it = editNodes_.erase(it);
    } else if (it->first == editor) {
      reported.Row = it->second != nullptr ? GetItemRow(it->second) : -1;
      it = editNodes_.erase(it);
    } else {
      ++it;
    }
  }
  OnEndLabelEdit(reported);
}

void CSuperGridCtrl::NodeGone(CTreeItem *node) {
  for (auto &entry : editNodes_) {
    if (node == nullptr || entry.second == node) entry.second = nullptr;
  }
}

void CSuperGridCtrl::TrackEditor(QWidget *editor) {
  if (auto *button = dynamic_cast<CListButtonCtrl *>(editor_.data()); button != nullptr && button != editor) {
    button->hide();
    button->deleteLater();
  }
  editor_ = editor;
  if (auto *base = dynamic_cast<GridEditorBase *>(editor)) {
    editNodes_.emplace_back(editor, GetTreeItemAt(base->Row()));
  }
  if (editor != nullptr) editor->setProperty("ktGridEditor", QVariant::fromValue<qulonglong>(reinterpret_cast<quintptr>(this)));
}

QRect CSuperGridCtrl::PlaceEditor(int row, int column) {
  if (!EnsureVisible(row) || column < 0 || column >= GetColumnCount()) return {};
  QRect cell = CellRect(row, column);
  if (cell.left() < 0 || cell.left() > viewport()->width()) {
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + cell.left());
    cell = CellRect(row, column);
  }
  if (cell.right() >= viewport()->width()) cell.setRight(viewport()->width() - 1);
  return cell;
}

bool CSuperGridCtrl::EditSubItem(int row, int column) {
  const QRect rect = PlaceEditor(row, column);
  if (rect.isEmpty()) return false;
  const CItemInfo *info = GetItemInfo(GetTreeItemAt(row));
  const std::string text =
      column - 1 < info->GetSubItemCount() ? info->SubItems()[static_cast<size_t>(column - 1)] : std::string();
  auto *editor = new CListEditCtrl(this, row, column, text, gridid::kSubItemEdit,
                                   Qt::Alignment(alignmentOf(GetColumnFormat(column))));
  editor->setGeometry(rect);
  TrackEditor(editor);
  editor->show();
  editor->setFocus(Qt::OtherFocusReason);
  return true;
}

bool CSuperGridCtrl::EditLabel(int row, bool afterImage) {
  if (!EnsureVisible(row)) return false;
  const QRect label = LabelRect(row);
  QRect rect(label.left() - 2, label.top(), header_->sectionViewportPosition(0) + header_->sectionSize(0) - label.left() + 2,
             label.height());
  if (afterImage) rect.setLeft(RowRect(row).left() + 18);
  if (rect.width() <= 0) return false;
  auto *editor = new CListEditCtrl(this, row, 0, GetItemInfo(GetTreeItemAt(row))->GetItemText(),
                                   gridid::kFirstColumnEdit);
  editor->setGeometry(rect);
  TrackEditor(editor);
  editor->show();
  editor->setFocus(Qt::OtherFocusReason);
  return true;
}

bool CSuperGridCtrl::FinishEdit() {
  QPointer<QWidget> editor(editor_);
  auto *base = dynamic_cast<GridEditorBase *>(editor.data());
  if (base == nullptr || base->Ended()) return false;
  // The editor's own end, as its focus going elsewhere runs it: it reports
  // its value (CommitCellText) before this returns, and removes itself.
  QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
  QApplication::sendEvent(editor.data(), &out);
  return !editor.isNull() && base->Ended() && !base->Escaped();
}

void CSuperGridCtrl::closeEditor() {
  if (editor_ != nullptr && editor_->hasFocus()) setFocus(Qt::OtherFocusReason);
}

// --- events ---------------------------------------------------------------------------------

bool CSuperGridCtrl::event(QEvent *e) {
  if (e->type() == GridEditorEvent::eventType()) {
    // Only an editor this grid made, and only once.
    auto *ev = static_cast<GridEditorEvent *>(e);
    QWidget *editor = ev->Editor.data();
    if (editor != nullptr &&
        editor->property("ktGridEditor").toULongLong() == reinterpret_cast<quintptr>(this) &&
        (ev->Message == gridmsg::MsgSpinEditorDone || ev->Message == gridmsg::MsgDestroyEditor)) {
      if (editor == editor_) editor_ = nullptr;
      editor->setProperty("ktGridEditor", QVariant());
      editor->hide();
      editor->deleteLater();
    }
    return true;
  }
  if (e->type() == QEvent::ShortcutOverride) {
    // F10 and F11 are the grid's own keys.
    auto *key = static_cast<QKeyEvent *>(e);
    if (key->key() == Qt::Key_F10 || key->key() == Qt::Key_F11) {
      e->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(e);
}

bool CSuperGridCtrl::viewportEvent(QEvent *e) {
  consoleToolTip().RelayEvent(e);
  return QAbstractScrollArea::viewportEvent(e);
}

void CSuperGridCtrl::changeEvent(QEvent *e) {
  QAbstractScrollArea::changeEvent(e);
  if (e->type() == QEvent::EnabledChange) viewport()->update();
  if (e->type() == QEvent::FontChange) {
    textWidths_.clear();
    numberWidths_.clear();
    digitsUniform_ = -1;
    const QFontMetrics metrics(font());
    rowHeight_ = metrics.height() + std::max(0, metrics.leading()) + 4;
    updateScrollBars();
  }
  if (e->type() == QEvent::ActivationChange && !isActiveWindow()) {
    hoverTimer_.stop();
    if (consoleToolTip().IsVisible()) consoleToolTip().Hide();
  }
}

void CSuperGridCtrl::focusOutEvent(QFocusEvent *e) { QAbstractScrollArea::focusOutEvent(e); }

void CSuperGridCtrl::focusInEvent(QFocusEvent *e) {
  QAbstractScrollArea::focusInEvent(e);
  // A push button over a cell goes when the grid has the focus again.
  if (auto *button = dynamic_cast<CListButtonCtrl *>(editor_.data())) {
    editor_ = nullptr;
    button->hide();
    button->deleteLater();
  }
}

void CSuperGridCtrl::OnColorPicked(int, int, uint32_t) {}

void CSuperGridCtrl::wheelEvent(QWheelEvent *e) {
  if (!hasFocus()) setFocus(Qt::OtherFocusReason);
  QAbstractScrollArea::wheelEvent(e);
}

// --- clicks -------------------------------------------------------------------------------

void CSuperGridCtrl::toggleNode(CTreeItem *node, int row) {
  if (IsCollapsed(node)) {
    if (!CanExpandItem(node, row)) return;
    const int last = Expand(node, row);
    OnItemExpandedHook(node, row);
    EnsureVisible(last);
  } else {
    if (!CanCollapseItem(node)) return;
    Collapse(node);
    OnItemCollapsedHook(node);
  }
  viewport()->update();
}

int CSuperGridCtrl::HandleClick(const QPoint &point, GridHitTest &hit) {
  if (hit.Row < 0) return 1;
  CTreeItem *node = GetTreeItemAt(hit.Row);
  if (checkBoxes_) {
    const QRect state = StateIconRect(hit.Row);
    bool onCheck;
    if (GetNoIndent()) {
      const int x = point.x() - RowRect(hit.Row).left();
      onCheck = x > imageW_ + 2 && x < imageW_ + 18;
    } else {
      const int imageX = CellRect(hit.Row, 0).left() + DrawingDepth(node) * imageW_;
      onCheck = point.x() > imageX - 8 && point.x() < LabelRect(hit.Row).left();
    }
    // Only a row that shows a check box can be ticked by a click.
    if (onCheck && !state.isEmpty()) {
      const bool checked = !GetRowCheck(hit.Row);
      SetRowCheck(hit.Row, checked);
      GetItemInfo(node)->SetCheck(checked ? 1 : 0);
      InvalidateRow(hit.Row);
      const ui::WindowHandle parent = ParentWindow();
      if (parent != ui::kNoWindow) ui::SendMsg(parent, gridmsg::MsgGridCheckChanged, checked ? 1 : 0, 0);
    }
  }
  if (!GetNoIndent() && HasChildren(node) && ExpandBoxRect(hit.Row).adjusted(-1, -1, 1, 1).contains(point)) {
    toggleNode(node, hit.Row);
    return 0;
  }
  return 1;
}

void CSuperGridCtrl::mousePressEvent(QMouseEvent *e) {
  consoleToolTip().Hide();
  hoverTimer_.stop();
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  const QPoint point = e->position().toPoint();
  GridHitTest hit = HitTest(point);
  if (e->button() == Qt::RightButton) {
    if (hit.Row >= 0) SelectRow(hit.Row);
    QAbstractScrollArea::mousePressEvent(e);
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  pressRow_ = -1;
  if (!CanClickCell(hit)) return;
  if (HandleClick(point, hit) == 0 || hit.Row < 0) return;
  focusColumn_ = header_->visualIndex(hit.Column);
  ScrollColumnIntoView(hit.Column);
  SelectRow(hit.Row);
  if (hit.Column == 0) {
    pressRow_ = hit.Row;
    pressPoint_ = point;
  }
  BeginCellEdit(e->modifiers(), point, hit, false);
  InvalidateRow(hit.Row);
}

void CSuperGridCtrl::mouseDoubleClickEvent(QMouseEvent *e) {
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  if (e->button() != Qt::LeftButton) return;
  const QPoint point = e->position().toPoint();
  GridHitTest hit = HitTest(point);
  if (!CanClickCell(hit)) return;
  if (HandleClick(point, hit) != 1 || hit.Row < 0) return;
  const int row = GetSelectedRow();
  CTreeItem *node = GetTreeItemAt(row);
  if (node != nullptr && HasChildren(node) && !GetNoIndent()) toggleNode(node, row);
}

void CSuperGridCtrl::mouseMoveEvent(QMouseEvent *e) {
  const QPoint point = e->position().toPoint();
  if (dragging_) {
    dragMove(point, e->buttons());
    return;
  }
  if ((e->buttons() & Qt::LeftButton) && pressRow_ >= 0 &&
      (point - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
    beginDrag(pressRow_);
    if (dragging_) dragMove(point, e->buttons());
    return;
  }
  armTooltip(point);
}

void CSuperGridCtrl::mouseReleaseEvent(QMouseEvent *e) {
  pressRow_ = -1;
  if (dragging_ && e->button() == Qt::LeftButton) {
    drop();
    return;
  }
  QAbstractScrollArea::mouseReleaseEvent(e);
}

// --- keys -----------------------------------------------------------------------------------

void CSuperGridCtrl::expandAll(CTreeItem *node) {
  if (node == nullptr || !HasChildren(node)) return;
  Expand(node, GetItemRow(node));
  POSITION pos = FirstChildPosition(node);
  while (pos != 0) expandAll(NextChild(node, pos));
}

void CSuperGridCtrl::keyPressEvent(QKeyEvent *e) {
  const int key = e->key();
  const int row = GetSelectedRow();
  CTreeItem *node = GetTreeItemAt(row);
  const bool keypad = e->modifiers() & Qt::KeypadModifier;
  if (dragging_ && key == Qt::Key_Escape) {
    cancelDrag();
    return;
  }
  switch (key) {
    case Qt::Key_F10:
      RequestPrintPreview();
      return;
    case Qt::Key_F11:
      CopyToClipboard();
      return;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const int last = std::max(0, GetColumnCount() - 1);
      const int next = focusColumn_ + (key == Qt::Key_Left ? -1 : 1);
      if (next < 0) {
        focusColumn_ = 0;
        return;
      }
      if (next > last) {
        focusColumn_ = last;
        return;
      }
      focusColumn_ = next;
      ScrollColumnIntoView(columnAtPosition(focusColumn_));
      InvalidateRow(row);
      return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (OnReturnKey()) return;
      if (row >= 0 && focusColumn_ != -1) {
        const int column = columnAtPosition(focusColumn_);
        if (column == 0) {
          EditLabel(row);
        } else if (column > 0) {
          EditSubItem(row, column);
        }
      }
      return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: {
      if (GetItemCount() == 0) return;
      int next = row;
      const int page = std::max(1, visibleRowCount() - 1);
      if (key == Qt::Key_Up) next = row < 0 ? 0 : std::max(0, row - 1);
      if (key == Qt::Key_Down) next = std::min(GetItemCount() - 1, row + 1);
      if (key == Qt::Key_PageUp) next = std::max(0, row - page);
      if (key == Qt::Key_PageDown) next = std::min(GetItemCount() - 1, std::max(row, 0) + page);
      if (key == Qt::Key_Home) next = 0;
      if (key == Qt::Key_End) next = GetItemCount() - 1;
      SelectRow(next);
      EnsureVisible(next);
      return;
    }
    default:
      break;
  }
  if (!GetNoIndent()) {
    if (key == Qt::Key_Space && checkBoxes_ && node != nullptr) {
      const bool checked = !GetRowCheck(row);
      SetRowCheck(row, checked);
      GetItemInfo(node)->SetCheck(checked ? 1 : 0);
      InvalidateRow(row);
      return;
    }
    if (key == Qt::Key_A && (e->modifiers() & Qt::ControlModifier) && MultiSelectionOn()) {
      POSITION pos = FirstRootPosition();
      while (pos != 0) {
        CTreeItem *root = NextRoot(pos);
        std::vector<CTreeItem *> all;
        std::function<void(CTreeItem *)> collect = [&](CTreeItem *n) {
          all.push_back(n);
          POSITION p = FirstChildPosition(n);
          while (p != 0) collect(NextChild(n, p));
        };
        collect(root);
        for (CTreeItem *n : all) ToggleMultiSelection(n);
      }
      return;
    }
    if (keypad && key == Qt::Key_Asterisk && node != nullptr) {
      if (CanExpandAll(node, row)) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        expandAll(node);
        QApplication::restoreOverrideCursor();
        EnsureVisible(GetItemRow(node) + 0);
        viewport()->update();
      }
      return;
    }
    if (keypad && key == Qt::Key_Plus && node != nullptr) {
      if (CanExpandByKey(node, row)) {
        const int last = Expand(node, row);
        EnsureVisible(last);
        viewport()->update();
      }
      return;
    }
    if (keypad && key == Qt::Key_Minus && node != nullptr) {
      if (CanCollapseByKey(node, row)) {
        Collapse(node);
        viewport()->update();
      }
      return;
    }
  }
  QAbstractScrollArea::keyPressEvent(e);
}

// --- drag and drop --------------------------------------------------------------------------

void CSuperGridCtrl::beginDrag(int row) {
  pressRow_ = -1;
  QPixmap image = CreateDragImageFor(row);
  if (image.isNull()) return;
  // The drag ends an open editor.
  if (!hasFocus()) setFocus(Qt::OtherFocusReason);
  dragRow_ = row;
  dragNode_ = GetTreeItemAt(row);
  dragImage_ = image;
  dragging_ = true;
  consoleToolTip().Hide();
}

void CSuperGridCtrl::dragMove(const QPoint &point, Qt::MouseButtons buttons) {
  dragTimer_.stop();
  if ((buttons & (Qt::RightButton | Qt::MiddleButton)) || !(buttons & Qt::LeftButton)) {
    cancelDrag();
    return;
  }
  dragPoint_ = point;
  const GridHitTest hit = HitTest(point);
  targetRow_ = hit.Row;
  viewport()->update();
  CTreeItem *target = GetTreeItemAt(targetRow_);
  if (point.y() < imageH_ || point.y() > viewport()->height() - imageH_ ||
      (target != nullptr && HasChildren(target) && IsCollapsed(target))) {
    dragTimer_.start();
  }
}

void CSuperGridCtrl::dragTimer() {
  if (!dragging_) return;
  bool again = false;
  const int top = TopRow();
  if (dragPoint_.y() < imageH_) {
    verticalScrollBar()->setValue(top - 1);
    again = TopRow() != top;
  } else if (dragPoint_.y() > viewport()->height() - imageH_) {
    verticalScrollBar()->setValue(top + 1);
    again = TopRow() != top;
  }
  const GridHitTest hit = HitTest(dragPoint_);
  targetRow_ = hit.Row;
  CTreeItem *target = GetTreeItemAt(targetRow_);
  if (target != nullptr && dragRow_ != -1 && HasChildren(target) && IsCollapsed(target) &&
      CanExpandItem(target, targetRow_)) {
    const int last = Expand(target, targetRow_);
    OnItemExpandedHook(target, targetRow_);
    dragRow_ = GetItemRow(dragNode_);
    EnsureVisible(last);
  }
  viewport()->update();
  if (again) dragTimer_.start();
}

void CSuperGridCtrl::cancelDrag() {
  dragTimer_.stop();
  dragging_ = false;
  targetRow_ = -1;
  dragRow_ = -1;
  dragNode_ = nullptr;
  dragImage_ = QPixmap();
  viewport()->update();
}

void CSuperGridCtrl::drop() {
  dragTimer_.stop();
  dragging_ = false;
  const int target = targetRow_;
  CTreeItem *dragged = dragNode_;
  targetRow_ = -1;
  dragNode_ = nullptr;
  dragImage_ = QPixmap();
  if (target != -1 && target != dragRow_ && dragRow_ != -1 && dragged != nullptr) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    MoveNode(dragged, GetTreeItemAt(target), [this](CItemInfo *info) { return CopyItemInfo(info); });
    QApplication::restoreOverrideCursor();
  }
  dragRow_ = -1;
  viewport()->update();
}

// --- hover tooltip --------------------------------------------------------------------------

void CSuperGridCtrl::armTooltip(const QPoint &point) {
  const GridHitTest hit = HitTest(point);
  targetRow_ = hit.Row;
  if (hit.Row < 0) {
    consoleToolTip().HideHoverText();
    return;
  }
  const CItemInfo *info = GetItemInfo(GetTreeItemAt(hit.Row));
  if (info->ShowsTruncated(hit.Column)) {
    if (point != hoverPoint_) {
      consoleToolTip().HideHoverText();
      hoverTimer_.start();
      hoverPoint_ = point;
    }
  } else {
    consoleToolTip().HideHoverText();
  }
}

void CSuperGridCtrl::hoverTimer() {
  if (!hasFocus()) {
    consoleToolTip().HideHoverText();
    return;
  }
  const GridHitTest hit = HitTest(hoverPoint_);
  if (hit.Row < 0) {
    consoleToolTip().HideHoverText();
    return;
  }
  const CItemInfo *info = GetItemInfo(GetTreeItemAt(hit.Row));
  if (!info->ShowsTruncated(hit.Column)) return;
  std::string text;
  if (hit.Column == 0) {
    text = info->GetItemText();
  } else if (hit.Column - 1 < info->GetSubItemCount()) {
    text = info->SubItems()[static_cast<size_t>(hit.Column - 1)];
  }
  if (text.empty()) return;
  const QPoint global = viewport()->mapToGlobal(hoverPoint_);
  const QScreen *screen = QGuiApplication::screenAt(global);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) consoleToolTip().SetMaxWidth(screen->geometry().width() - 100);
  consoleToolTip().ShowText(global, QString::fromStdString(text).toHtmlEscaped(), viewport());
}

// --- clipboard and printing ----------------------------------------------------------------

void CSuperGridCtrl::CopyToClipboard() {
  const std::string text = ClipboardText();
  if (!text.empty()) PutTextOnClipboard(text);
}

void CSuperGridCtrl::PutTextOnClipboard(const std::string &text) {
  if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(text));
}

ui::WindowHandle CSuperGridCtrl::ParentWindow() const {
  for (const QWidget *w = parentWidget(); w != nullptr; w = w->parentWidget()) {
    const ui::WindowHandle handle = ui::handleOf(w);
    if (handle != ui::kNoWindow) return handle;
  }
  return ui::kNoWindow;
}

void CSuperGridCtrl::RequestPrintPreview() {
  const ui::WindowHandle parent = ParentWindow();
  if (parent != ui::kNoWindow) ui::SendMsg(parent, gridmsg::MsgGridPrintPreview, 0, 0);
}

QFont CSuperGridCtrl::PrintFont() const { return font(); }

int32_t CSuperGridCtrl::CountPrintLines(const QRect &clientRect) {
  // The lines the rows print on (a wrapped free text adds lines), laid out
  // as PrintPage lays the page out.
  if (clientRect.width() <= 0) return GetItemCount();
  const int savedW = imageW_;
  const QFontMetrics metrics(pixelFont(font()));
  imageW_ = metrics.height() - 1;
  const PrintLayout layout = printLayout(metrics, clientRect);
  imageW_ = savedW;
  return layout.Rows.Total();
}

CSuperGridCtrl::PrintLayout CSuperGridCtrl::printLayout(const QFontMetrics &metrics, const QRect &page) {
  PrintLayout layout;
  const int left = page.left() + metrics.horizontalAdvance('A');
  const int pageLine = std::max(1, page.right() + 1 - left);
  layout.Line = std::max(pageLine, PrintLeastWidth(metrics, pageLine));
  layout.Widths = PrintColumnWidths(metrics, layout.Line, pageLine);
  const int free = PrintFreeColumn();
  const int rows = GetItemCount();
  for (int row = 0; row < rows; ++row) {
    CItemInfo *info = GetItemInfo(GetTreeItemAt(row));
    int lines = 1;
    if (info != nullptr && free >= 1 && free - 1 < info->GetSubItemCount() &&
        static_cast<size_t>(free) < layout.Widths.size()) {
      CItemInfo::CONTROLTYPE kind;
      if (!(info->GetControlType(free - 1, kind) && kind == CItemInfo::color)) {
        const QString text = QString::fromStdString(info->ExportText(info->SubItems()[static_cast<size_t>(free) - 1]));
        lines = static_cast<int>(
            WrapPrintedText(metrics, text, std::max(0, layout.Widths[static_cast<size_t>(free)] - 5)).size());
      }
    }
    layout.Rows.Add(lines);
  }
  return layout;
}

int CSuperGridCtrl::PrintFreeColumn() const {
  const int count = GetColumnCount();
  if (freeTextColumn_ >= 0 && freeTextColumn_ < count) return freeTextColumn_;
  int widest = 0;
  for (int c = 1; c < count; ++c)
    if (GetColumnWidth(c) > GetColumnWidth(widest)) widest = c;
  return widest;
}

std::vector<int> CSuperGridCtrl::printNeeds(const QFontMetrics &metrics, int *longestWord) {
  const int count = GetColumnCount();
  // What each column needs for its caption and every printed cell, as the
  // rows draw them (the first column after its indent and image). A
  // printer lays the pixel font out unhinted, a little wider than the
  // screen measures it: a twentieth more.
  const int cy = metrics.height();
  const auto advance = [&metrics](const QString &text) { return metrics.horizontalAdvance(text) * 21 / 20 + 2; };
  const int free = PrintFreeColumn();
  std::vector<int> need(static_cast<size_t>(std::max(count, 0)), 0);
  for (int c = 0; c < count; ++c)
    need[static_cast<size_t>(c)] = advance(QString::fromStdString(GetColumnCaption(c)).left(255)) + 4;
  if (longestWord != nullptr) *longestWord = 0;
  for (int row = 0; row < GetItemCount(); ++row) {
    CTreeItem *node = GetTreeItemAt(row);
    CItemInfo *info = node != nullptr ? GetItemInfo(node) : nullptr;
    if (info == nullptr) continue;
    const int levels = GetIndent(node) - 1 + (HasImageList() ? 1 : 0);
    const int first = (levels + 1) * (cy - 1) + 6 + 2 + advance(QString::fromStdString(info->GetItemText())) + 2;
    need[0] = std::max(need[0], first);
    for (int i = 0; i < info->GetSubItemCount() && i + 1 < count; ++i) {
      CItemInfo::CONTROLTYPE kind;
      const size_t c = static_cast<size_t>(i) + 1;
      if (info->GetControlType(i, kind) && kind == CItemInfo::color) continue;
      const QString text = QString::fromStdString(info->ExportText(info->SubItems()[static_cast<size_t>(i)]));
      if (text.trimmed().isEmpty()) continue;
      need[c] = std::max(need[c], advance(text) + 5);
      if (longestWord != nullptr && i + 1 == free)
        for (const QString &word : text.split(' ', Qt::SkipEmptyParts))
          *longestWord = std::max(*longestWord, advance(word) + 5);
    }
  }
  return need;
}

int CSuperGridCtrl::freeLeast(const QFontMetrics &metrics, const std::vector<int> &need, int word, int pageLine) {
  if (need.empty()) return 0;
  return std::min(need[static_cast<size_t>(PrintFreeColumn())],
                  std::max({6 * metrics.horizontalAdvance('A'), word, std::max(pageLine, 0) / 3}));
}

int CSuperGridCtrl::PrintFreeLeast(const QFontMetrics &metrics, int pageLine) {
  int word = 0;
  const std::vector<int> need = printNeeds(metrics, &word);
  return freeLeast(metrics, need, word, pageLine);
}

int CSuperGridCtrl::PrintLeastWidth(const QFontMetrics &metrics, int pageLine) {
  int word = 0;
  const std::vector<int> need = printNeeds(metrics, &word);
  if (need.empty()) return 0;
  const size_t free = static_cast<size_t>(PrintFreeColumn());
  int least = freeLeast(metrics, need, word, pageLine);
  for (size_t c = 0; c < need.size(); ++c)
    if (c != free) least += need[c];
  return least;
}

std::vector<int> CSuperGridCtrl::PrintColumnWidths(const QFontMetrics &metrics, int available, int pageLine) {
  const int count = GetColumnCount();
  std::vector<int> widths(static_cast<size_t>(std::max(count, 0)));
  if (count <= 0) return widths;
  if (pageLine < 0) pageLine = available;
  for (int c = 0; c < count; ++c) widths[static_cast<size_t>(c)] = GetColumnWidth(c);
  int word = 0;
  const std::vector<int> need = printNeeds(metrics, &word);
  // Each column as wide as on screen or as its texts, whichever is more,
  // where the line has room for that. Else every column as wide as its
  // texts (an empty one as its caption, whole), and the free-text column
  // (an alarm's info) alone gives way: it gets what the others leave, down
  // to its least, and its texts wrap. Only where even
  // that does not fit are the other columns' widths shrunk, each in
  // proportion to its texts. What the line has beyond the columns goes to
  // the free-text column.
  const size_t free = static_cast<size_t>(PrintFreeColumn());
  int roomy = 0;
  for (size_t c = 0; c < widths.size(); ++c) roomy += std::max(need[c], widths[c]);
  if (roomy <= available) {
    for (size_t c = 0; c < widths.size(); ++c) widths[c] = std::max(need[c], widths[c]);
  } else {
    widths = need;
    int others = 0;
    for (size_t c = 0; c < widths.size(); ++c)
      if (c != free) others += widths[c];
    const int least = freeLeast(metrics, need, word, pageLine);
    if (available - others >= least) {
      widths[free] = std::min(need[free], available - others);
    } else {
      widths[free] = least;
      const int room = std::max(0, available - least);
      for (size_t c = 0; c < widths.size(); ++c)
        if (c != free) widths[c] = others > 0 ? static_cast<int>(static_cast<int64_t>(need[c]) * room / others) : 0;
    }
  }
  int spare = available;
  for (const int w : widths) spare -= w;
  widths[free] += std::max(spare, 0);
  return widths;
}

void CSuperGridCtrl::PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &info) {
  painter.save();
  const QFont printFont = pixelFont(font());
  painter.setFont(printFont);
  painter.setBackgroundMode(Qt::TransparentMode);
  const QFontMetrics metrics(printFont);
  const int cy = metrics.height();
  // The host's lines per page (1 or more), never recounted here.
  const int lines = std::max(1, info.LinesPerPage);
  const int pageIndex = std::max(0, info.Page - 1);
  const int savedW = imageW_;
  printing_ = true;
  imageW_ = cy - 1;
  // The rows' band starts one character width ("A") right of the page's
  // left edge; the header lies over the same columns. Columns keep their
  // screen widths in the screen's pixel font, widened where the page has
  // room for what they cut, so no text runs across a column's edge.
  const int left = page.left() + metrics.horizontalAdvance('A');
  const int line = std::max(1, page.right() + 1 - left);
  // A line too narrow for every text but the free text at its least:
  // the page drawn smaller, so that every other text still prints whole.
  const PrintLayout layout = printLayout(metrics, page);
  if (layout.Line > line) {
    const double scale = double(line) / layout.Line;
    painter.translate(left, page.top());
    painter.scale(scale, scale);
    painter.translate(-left, -page.top());
  }
  const std::vector<int> &widths = layout.Widths;
  // The header line, in the header's order of columns.
  int x = left;
  for (int p = 0; p < GetColumnCount(); ++p) {
    const int c = columnAtPosition(p);
    const int w = widths[static_cast<size_t>(c)];
    const QRect band(x + 1, page.top(), std::max(0, w - 2), cy);
    painter.fillRect(band, ColorRefToQColor(0x606060));
    painter.setPen(Qt::white);
    painter.drawText(band, Qt::AlignCenter | Qt::TextSingleLine,
                     metrics.elidedText(QString::fromStdString(GetColumnCaption(c)).left(255), Qt::ElideRight,
                                        band.width()));
    x += w;
  }
  painter.setPen(Qt::black);
  // The page holds printed lines first .. first + lines - 1. A row whose
  // wrapped text runs past the page's last line goes on at the top of the
  // next page: each page shows its own lines of the row.
  const int step = cy + 3;
  painter.save();
  painter.setClipRect(QRect(page.left(), page.top() + step - 2, left - page.left() + layout.Line + 2, step * lines + 3),
                      Qt::IntersectClip);
  layout.Rows.ForPage(pageIndex + 1, lines, [&](int row, int line) {
    const int top = page.top() + step * (1 + line);
    printRow(painter, GetTreeItemAt(row), top, top + step * layout.Rows.Lines(row), widths, cy, left);
  });
  painter.restore();
  imageW_ = savedW;
  printing_ = false;
  painter.restore();
}

void CSuperGridCtrl::printRow(QPainter &painter, CTreeItem *node, int top, int bottom, const std::vector<int> &widths,
                              int cy, int left) {
  CItemInfo *info = GetItemInfo(node);
  // The row's first line holds every text; a wrapped free text goes on
  // below it, down to the row's bottom.
  const int band = std::min(bottom - top, cy + 3);
  const int free = PrintFreeColumn();
  const int levels = GetIndent(node) - 1 + (HasImageList() ? 1 : 0);
  const int w0 = widths.empty() ? 0 : widths[0];
  // The first line's texts are drawn only where it shows on this page (a
  // row begun on the page before shows its further lines alone).
  const bool firstShows = PrintedLineShows(painter, QRect(left, top, w0, band));
  DrawTreeBranch(painter, node, GetItemRow(node), QRect(left, top, w0, band));
  const int textStart = left + (levels + 1) * (cy - 1) + 6;
  const int image = GetItemImage(node);
  if (firstShows && HasImageList() && image >= 0 && image < static_cast<int>(images_.size()) && imageH_ > 0) {
    const int w = band - 2;
    painter.drawPixmap(QRect(textStart - band, top + 2, w, w * imageW_ / std::max(1, imageH_)),
                       images_[static_cast<size_t>(image)]);
  }
  const QPen grey(ColorRefToQColor(0xC0C0C0), 1);
  painter.setPen(grey);
  painter.drawLine(textStart, bottom, left + w0, bottom);
  painter.drawLine(left + w0, bottom, left + w0, top - 2);
  const QFontMetrics metrics(painter.font());
  painter.setPen(Qt::black);
  const QRect firstText(textStart + 2, top + 1, std::max(0, left + w0 - textStart - 2), band - 1);
  if (firstShows)
    painter.drawText(firstText, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(QString::fromStdString(info->GetItemText()), Qt::ElideRight, firstText.width()));
  int x = left + w0;
  for (int i = 0; i < info->GetSubItemCount() && static_cast<size_t>(i) + 1 < widths.size(); ++i) {
    const int w = widths[static_cast<size_t>(i) + 1];
    const QRect cell(x, top, w, bottom - top);
    const uint32_t colour = info->GetCellColor(i);
    CItemInfo::CONTROLTYPE kind;
    if (info->GetControlType(i, kind) && kind == CItemInfo::color) {
      const int q = band / 4;
      const QRect frame = QRect(x, top, w, band).adjusted(q, q, -q, -q);
      painter.setPen(QPen(Qt::black, 1));
      painter.drawRect(frame);
      if (colour != CItemInfo::kNoColor) painter.fillRect(frame.adjusted(1, 1, 0, 0), ColorRefToQColor(colour));
    } else {
      if (colour != CItemInfo::kNoColor) painter.fillRect(cell.adjusted(1, 1, 0, 0), ColorRefToQColor(colour));
      painter.setPen(Qt::black);
      // The text ends a pixel short of the cell's right line.
      const QRect textRect = QRect(x, top, w, band).adjusted(3, 0, -2, 0);
      const QString text = QString::fromStdString(info->ExportText(info->SubItems()[static_cast<size_t>(i)]));
      if (i + 1 == free) {
        // The free text wrapped, never cut: one line of the row each.
        const QStringList lines = WrapPrintedText(metrics, text, std::max(0, textRect.width()));
        for (int l = 0; l < lines.size(); ++l)
          if (PrintedLineShows(painter, textRect.translated(0, l * band)))
            painter.drawText(textRect.translated(0, l * band), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             lines[l]);
      } else if (firstShows) {
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(text, Qt::ElideRight, std::max(0, textRect.width())));
      }
    }
    painter.setPen(grey);
    painter.drawLine(x, bottom, x + w, bottom);
    painter.drawLine(x + w, bottom, x + w, top);
    x += w;
  }
}

}  // namespace console
