#include "console/shell/status_pane_bar.h"

#include <algorithm>

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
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

  // Each piece's rectangle and its rows at a strip `width` wide.
  struct Placed {
    QRect Rect;
    QStringList Rows;
  };
  std::vector<Placed> placed(int width) const {
    std::vector<Placed> out;
    const int row = rowHeight();
    int y = 0;
    for (const NoticePiece &p : pieces_) {
      const QStringList rows = wrapped(QString::fromStdString(p.Text), font(), textRoom(width));
      const int height = static_cast<int>(rows.size()) * row;
      out.push_back({QRect(0, y, width, height), rows});
      y += height + kGap;
    }
    return out;
  }
  std::vector<Placed> placed() const { return placed(width()); }
  // The height every piece needs at a strip `width` wide (0 for none).
  int neededHeight(int width) const {
    const std::vector<Placed> at = placed(width);
    return at.empty() ? 0 : at.back().Rect.bottom() + 1;
  }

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
    const std::vector<Placed> at = placed();
    for (size_t i = 0; i < at.size(); ++i) {
      if (!at[i].Rect.contains(event->position().toPoint()) || !pieces_[i].Ended) continue;
      auto *bar = static_cast<StatusPaneBar *>(parentWidget());
      if (bar->NoticeClicked) bar->NoticeClicked(pieces_[i].Key);
      return;
    }
    QWidget::mousePressEvent(event);
  }

 private:
  std::vector<NoticePiece> pieces_;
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

void StatusPaneBar::placeNotices() {
  const int height = notice_->pieces().empty() ? 0 : notice_->neededHeight(width());
  notice_->setGeometry(0, 0, width(), height);
  notice_->setVisible(height > 0);
  if (height > 0) notice_->raise();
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
