#include "console/shell/status_pane_bar.h"

#include <algorithm>

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>

namespace console {

namespace {

StatusPaneBar *g_statusBar = nullptr;

const QColor kOutageColour(0xC8, 0, 0);
const QColor kRecoveryColour(0, 0x78, 0x28);
// An outage that is over, shown beside its recovery: no longer red.
const QColor kEndedOutageColour(0x5A, 0x5A, 0x5A);
constexpr int kPad = 6;  // text to the edge of its piece
constexpr int kGap = 1;  // between two pieces

// The rows `text` takes in `room` pixels of `font`: broken after a blank,
// a word longer than the row (a folder path) anywhere. The rows hold every
// character of the text in order, so joined they give it back.
QStringList wrapped(const QString &text, const QFont &font, int room) {
  if (text.isEmpty()) return {text};
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList rows;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1, room));
    rows << text.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return rows;
}

}  // namespace

// The notice pane: a strip along the top of the bar, as wide as the bar,
// above the text pane and the other panes, so that it never covers the
// bar's own texts. The pieces are drawn one under the other, each across
// the whole strip; a piece longer than a row wraps onto further rows, so
// every notice reads whole, its advice included, without hovering. The bar
// grows by the strip's height (StatusPaneBar::placeNotices); the strip
// never widens the bar, and so never the window.
class StatusPaneBar::NoticeStrip : public QWidget {
 public:
  explicit NoticeStrip(QWidget *parent) : QWidget(parent) {
    setObjectName("NoticePane");
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
  }

  void setPieces(const std::vector<NoticePiece> &pieces) {
    pieces_ = pieces;
    QStringList whole;
    for (const NoticePiece &p : pieces_) whole << QString::fromStdString(p.Text);
    setToolTip(whole.join('\n'));
    setAccessibleName(whole.join(' '));
    setCursor(std::any_of(pieces_.begin(), pieces_.end(), [](const NoticePiece &p) { return p.Ended; })
                  ? Qt::PointingHandCursor
                  : Qt::ArrowCursor);
    update();
  }
  const std::vector<NoticePiece> &pieces() const { return pieces_; }

  // Each piece's rectangle and its rows at a strip `width` wide; `cut`
  // set when they take more than the strip's most height (setMostHeight):
  // the rows that fit are shown, the last ending in an ellipsis.
  struct Placed {
    QRect Rect;
    QStringList Rows;
  };
  std::vector<Placed> placed(int width, bool *cut = nullptr) const {
    std::vector<Placed> out;
    const int row = rowHeight();
    const int room = textRoom(width);
    // Always one row, however little room the screen leaves.
    const int most = std::max(row, mostHeight_);
    int y = 0;
    if (cut != nullptr) *cut = false;
    for (const NoticePiece &p : pieces_) {
      QStringList rows = wrapped(QString::fromStdString(p.Text), font(), room);
      const int fit = std::max(0, (most - y) / row);
      const bool pieceCut = fit < rows.size();
      if (pieceCut) {
        if (cut != nullptr) *cut = true;
        if (fit == 0) break;
        rows = rows.mid(0, fit);
        const QString dots(QChar(0x2026));
        QString last = rows.back().trimmed();
        while (!last.isEmpty() && fontMetrics().horizontalAdvance(last + dots) > room) last.chop(1);
        rows.back() = last + dots;
      }
      const int height = static_cast<int>(rows.size()) * row;
      out.push_back({QRect(0, y, width, height), rows});
      y += height + kGap;
      if (pieceCut) break;
    }
    return out;
  }
  std::vector<Placed> placed() const { return placed(width()); }
  bool cut() const {
    bool cut = false;
    placed(width(), &cut);
    return cut;
  }
  // The height the pieces take at a strip `width` wide (0 for none).
  int neededHeight(int width) const {
    const std::vector<Placed> at = placed(width);
    return at.empty() ? 0 : at.back().Rect.bottom() + 1;
  }
  // The most the strip may take (the room the screen leaves the bar).
  void setMostHeight(int most) { mostHeight_ = most; }

  static int textRoom(int width) { return std::max(0, width - 2 * kPad); }
  int textRoom() const { return textRoom(width()); }
  int rowHeight() const { return fontMetrics().height() + 2; }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    const std::vector<Placed> at = placed();
    const int row = rowHeight();
    for (size_t i = 0; i < at.size(); ++i) {
      const bool outage = pieces_[i].Type == NoticePiece::Kind::Outage;
      painter.fillRect(at[i].Rect,
                       !outage ? kRecoveryColour : (pieces_[i].Ended ? kEndedOutageColour : kOutageColour));
      painter.setPen(Qt::white);
      for (qsizetype r = 0; r < at[i].Rows.size(); ++r) {
        // Not clipped to the row: the layout measured it to fit.
        const QRect line(at[i].Rect.x() + kPad, at[i].Rect.y() + static_cast<int>(r) * row,
                         textRoom(), row);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                         at[i].Rows[r]);
      }
    }
  }
  void mousePressEvent(QMouseEvent *event) override {
    bool isCut = false;
    const std::vector<Placed> at = placed(width(), &isCut);
    auto *bar = static_cast<StatusPaneBar *>(parentWidget());
    for (size_t i = 0; i < at.size(); ++i) {
      if (!at[i].Rect.contains(event->position().toPoint())) continue;
      // A piece cut short: the click shows every notice whole.
      if (isCut && (i + 1 == at.size() || !pieces_[i].Ended)) break;
      if (!pieces_[i].Ended) return;
      if (bar->NoticeClicked) bar->NoticeClicked(pieces_[i].Key);
      return;
    }
    if (isCut && bar != nullptr) {
      bar->showWholeNotices();
      return;
    }
    QWidget::mousePressEvent(event);
  }

 private:
  std::vector<NoticePiece> pieces_;
  int mostHeight_ = 1 << 20;
};

StatusPaneBar *FrameStatusBar() { return g_statusBar; }

StatusPaneBar::StatusPaneBar(QWidget *parent) : QStatusBar(parent) {
  setObjectName("StatusBar");
  // The notice strip is no item of the bar's row: the bar places it along
  // its top (placeNotices).
  notice_ = new NoticeStrip(this);
  notice_->hide();
  const std::pair<int32_t, const char *> indicators[] = {
      {kCapsLockPaneId, "CAP"}, {kNumLockPaneId, "NUM"}, {kScrollLockPaneId, "SCRL"}};
  for (const auto &[id, text] : indicators) {
    auto *label = new QLabel(text, this);
    label->setObjectName(QString("Pane%1").arg(id));
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance("SCRL") + 8);
    addPermanentWidget(label);
    controls_.emplace_back(id, label);
  }
  showMessage("Ready");
  g_statusBar = this;
  // A menu's hint clears the text pane when the pointer leaves the menu; a
  // prompt still in force comes back.
  connect(this, &QStatusBar::messageChanged, this, [this](const QString &message) {
    if (message.isEmpty() && !prompt_.empty()) showMessage(QString::fromStdString(prompt_));
  });
}

StatusPaneBar::~StatusPaneBar() {
  if (g_statusBar == this) g_statusBar = nullptr;
}

bool StatusPaneBar::AddPane(int32_t index, int32_t id, QWidget *control, int width) {
  if (!panes_.Insert(index, id)) return false;
  control->setParent(this);
  control->setFixedWidth(width);
  // Panes after the text pane sit at the right, in pane order.
  const int32_t textIndex = panes_.IndexOf(kTextPaneId);
  // The text pane is no item of the bar: a pane after it sits one item
  // to the left of its index.
  if (index <= textIndex) insertWidget(index, control);
  else insertPermanentWidget(index - 1, control);
  control->show();
  controls_.emplace_back(id, control);
  update();
  return true;
}

bool StatusPaneBar::RemovePaneAt(int32_t index) {
  const int32_t id = panes_.IdAt(index);
  if (id == kTextPaneId || !panes_.RemoveAt(index)) return false;
  for (auto it = controls_.begin(); it != controls_.end(); ++it) {
    if (it->first != id) continue;
    removeWidget(it->second);
    delete it->second;
    controls_.erase(it);
    break;
  }
  update();
  return true;
}

QWidget *StatusPaneBar::PaneControl(int32_t id) const {
  for (const auto &[paneId, control] : controls_)
    if (paneId == id) return control;
  return nullptr;
}

void StatusPaneBar::SetText(const std::string &text) {
  prompt_.clear();
  showMessage(QString::fromStdString(text));
}

void StatusPaneBar::SetPrompt(const std::string &text) {
  prompt_ = text;
  showMessage(QString::fromStdString(text));
}

QWidget *StatusPaneBar::NoticePane() const { return notice_; }

void StatusPaneBar::SetNotices(const std::vector<NoticePiece> &pieces) {
  notice_->setPieces(pieces);
  placeNotices();
  if (whole_ != nullptr && whole_->isVisible()) {
    if (pieces.empty()) whole_->hide();
    else showWholeNotices();
  }
}

void StatusPaneBar::showWholeNotices() {
  // A pop-up over the window, as wide as the bar, ending at the bar's top:
  // the strip's pieces with every row (a click elsewhere closes it).
  if (whole_ == nullptr) {
    whole_ = new NoticeStrip(this);
    whole_->setObjectName("WholeNotices");
    whole_->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  }
  whole_->setPieces(notice_->pieces());
  const int height = whole_->neededHeight(width());
  const QPoint top = mapToGlobal(QPoint(0, 0));
  whole_->setGeometry(top.x(), std::max(0, top.y() + notice_->height() - height), width(), height);
  whole_->show();
  whole_->raise();
}

QWidget *StatusPaneBar::WholeNoticesPane() const { return whole_ != nullptr && whole_->isVisible() ? whole_ : nullptr; }

std::vector<std::string> StatusPaneBar::WholeNoticeTexts() const {
  std::vector<std::string> out;
  if (WholeNoticesPane() == nullptr) return out;
  for (const NoticeStrip::Placed &p : whole_->placed()) out.push_back(p.Rows.join(QString()).toStdString());
  return out;
}

void StatusPaneBar::SetNotice(const std::string &text) {
  std::vector<NoticePiece> pieces;
  if (!text.empty()) pieces.push_back({"", text, NoticePiece::Kind::Outage, false});
  SetNotices(pieces);
}

std::string StatusPaneBar::Notice() const {
  std::string out;
  const NoticePiece *previous = nullptr;
  for (const NoticePiece &p : notice_->pieces()) {
    if (p.Ended) continue;
    // The rows of one notice read as one text.
    const bool row = previous != nullptr && !p.Key.empty() && p.Key == previous->Key;
    if (!out.empty()) out += row ? " " : "  |  ";
    out += p.Text;
    previous = &p;
  }
  return out;
}

std::string StatusPaneBar::EndedNotice() const {
  std::string out;
  bool afterOutage = false;
  for (const NoticePiece &p : notice_->pieces()) {
    if (!p.Ended) continue;
    if (p.Type == NoticePiece::Kind::Outage) out += (out.empty() ? "" : "  |  ") + p.Text;
    else out += (afterOutage ? "  ->  " : (out.empty() ? "" : "  |  ")) + p.Text;
    afterOutage = p.Type == NoticePiece::Kind::Outage;
  }
  return out;
}

std::vector<std::string> StatusPaneBar::ShownNoticeTexts() const {
  std::vector<std::string> out;
  if (notice_->isHidden()) return out;
  for (const NoticeStrip::Placed &p : notice_->placed()) out.push_back(p.Rows.join(QString()).toStdString());
  return out;
}

std::vector<StatusPaneBar::NoticeFit> StatusPaneBar::NoticeFits() const {
  std::vector<NoticeFit> out;
  if (notice_->isHidden()) return out;
  const QFontMetrics fm = notice_->fontMetrics();
  const std::vector<NoticeStrip::Placed> placed = notice_->placed();
  for (size_t i = 0; i < placed.size(); ++i) {
    NoticeFit fit{notice_->pieces()[i].Text, 0, notice_->textRoom(), static_cast<int>(placed[i].Rows.size())};
    for (const QString &row : placed[i].Rows) fit.Width = std::max(fit.Width, fm.horizontalAdvance(row.trimmed()));
    out.push_back(fit);
  }
  return out;
}

void StatusPaneBar::resizeEvent(QResizeEvent *event) {
  QStatusBar::resizeEvent(event);
  // Another width may need another number of rows.
  placeNotices();
}

int StatusPaneBar::noticeRoom() const {
  // What the screen leaves the strip: its available height less the
  // window's frame and the least height of everything else in the window,
  // so that the window with the notice still lies on the screen.
  const QWidget *frame = window();
  if (frame == this || frame->screen() == nullptr) return 1 << 20;
  const int decoration = frame->isVisible() ? frame->frameGeometry().height() - frame->height() : 0;
  const int others = frame->minimumSizeHint().height() - contentsMargins().top();
  return frame->screen()->availableGeometry().height() - decoration - others - kGap;
}

void StatusPaneBar::placeNotices() {
  notice_->setMostHeight(noticeRoom());
  const int height = notice_->pieces().empty() ? 0 : notice_->neededHeight(width());
  notice_->setGeometry(0, 0, width(), height);
  notice_->setVisible(height > 0);
  if (height > 0) notice_->raise();
  notice_->setCursor(notice_->cut() || std::any_of(notice_->pieces().begin(), notice_->pieces().end(),
                                                   [](const NoticePiece &p) { return p.Ended; })
                         ? Qt::PointingHandCursor
                         : Qt::ArrowCursor);
  // The bar's row of panes sits below the strip: the bar grows by it.
  const int top = height > 0 ? height + kGap : 0;
  if (contentsMargins().top() != top) setContentsMargins(0, top, 0, 0);
  update();
}

void StatusPaneBar::paintEvent(QPaintEvent *event) {
  // As QStatusBar paints itself, with the text pane's message in the row of
  // panes below the notice strip (QStatusBar centres it on the whole bar).
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
  const QString message = currentMessage();
  int right = width() - 12;
  for (const auto &[id, control] : controls_) {
    if (!control->isVisible()) continue;
    const QRect frame = control->geometry().adjusted(-2, -1, 2, 1);
    if (event->rect().intersects(frame)) {
      QStyleOption item;
      item.rect = frame;
      item.palette = palette();
      item.state = QStyle::State_None;
      style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &item, &painter, control);
    }
    // The panes before the text pane are hidden while a message shows.
    right = std::min(right, control->x() - 2);
  }
  if (message.isEmpty()) return;
  const int top = contentsMargins().top();
  painter.setPen(palette().windowText().color());
  painter.drawText(QRect(6, top, std::max(0, right - 6), height() - top),
                   Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine, message);
}

}  // namespace console
