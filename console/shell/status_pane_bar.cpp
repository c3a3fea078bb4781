#include "console/shell/status_pane_bar.h"

#include <algorithm>

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace console {

namespace {

StatusPaneBar *g_statusBar = nullptr;

const QColor kOutageColour(0xC8, 0, 0);
const QColor kRecoveryColour(0, 0x78, 0x28);
// An outage that is over, shown beside its recovery: no longer red.
const QColor kEndedOutageColour(0x5A, 0x5A, 0x5A);
constexpr int kPad = 6;         // text to the edge of its piece
constexpr int kGap = 1;         // between two rows
constexpr int kLeastText = 40;  // the least room a piece's text is given
constexpr int kLeastMessage = 24;  // the text pane's least room beside the notices

}  // namespace

// The notice pane: the pieces drawn one a row, each as wide as the pane, so
// that every one reads whole (elided only when the bar is too narrow). Its
// size hint asks for the widest text (at most the bar's width less its
// other panes and a little of the text pane); its least width is a few
// letters, so a long notice never raises the bar's, and so the window's,
// least width. The bar grows a row a piece.
class StatusPaneBar::NoticeStrip : public QWidget {
 public:
  explicit NoticeStrip(QWidget *parent) : QWidget(parent) {
    setObjectName("NoticePane");
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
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
    setVisible(!pieces_.empty());
    updateGeometry();
    update();
  }
  const std::vector<NoticePiece> &pieces() const { return pieces_; }

  // Each piece's rectangle and its text as it fits.
  struct Placed {
    QRect Rect;
    QString Text;
  };
  std::vector<Placed> placed() const {
    std::vector<Placed> out;
    if (pieces_.empty()) return out;
    const QFontMetrics fm = fontMetrics();
    const int row = rowHeight(fm);
    int y = 0;
    for (const NoticePiece &p : pieces_) {
      const QString text = QString::fromStdString(p.Text);
      // A text whose advance fits is drawn whole: elidedText measures the
      // shaped run, which can come out a few pixels wider than the advance
      // the pane's width was made from, and then cut a text that fits.
      const int room = std::max(0, width() - 2 * kPad);
      out.push_back({QRect(0, y, width(), row),
                     fm.horizontalAdvance(text) <= room ? text : fm.elidedText(text, Qt::ElideRight, room)});
      y += row + kGap;
    }
    return out;
  }

  // The room the texts get, and each text's own width.
  int textRoom() const { return std::max(0, width() - 2 * kPad); }
  int textWidth(size_t i) const {
    return fontMetrics().horizontalAdvance(QString::fromStdString(pieces_[i].Text));
  }

  QSize sizeHint() const override {
    const QFontMetrics fm = fontMetrics();
    int w = 0;
    for (const NoticePiece &p : pieces_) w = std::max(w, naturalWidth(fm, p));
    w = std::min(w, std::max(minimumSizeHint().width(), room_));
    return {w, rowsHeight(fm)};
  }
  QSize minimumSizeHint() const override {
    const QFontMetrics fm = fontMetrics();
    int w = 0;
    for (const NoticePiece &p : pieces_) w = std::max(w, std::min(naturalWidth(fm, p), kLeastText + 2 * kPad));
    return {w, rowsHeight(fm)};
  }
  // The most the pane may take: set by the bar as it lays out.
  void setRoom(int room) {
    if (room == room_) return;
    room_ = room;
    updateGeometry();
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    const std::vector<Placed> at = placed();
    for (size_t i = 0; i < at.size(); ++i) {
      const bool outage = pieces_[i].Type == NoticePiece::Kind::Outage;
      painter.fillRect(at[i].Rect,
                       !outage ? kRecoveryColour : (pieces_[i].Ended ? kEndedOutageColour : kOutageColour));
      painter.setPen(Qt::white);
      painter.drawText(at[i].Rect.adjusted(kPad, 0, -kPad, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       at[i].Text);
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
  int naturalWidth(const QFontMetrics &fm, const NoticePiece &p) const {
    return fm.horizontalAdvance(QString::fromStdString(p.Text)) + 2 * kPad;
  }
  static int rowHeight(const QFontMetrics &fm) { return fm.height() + 2; }
  int rowsHeight(const QFontMetrics &fm) const {
    const int n = std::max<int>(1, static_cast<int>(pieces_.size()));
    return n * rowHeight(fm) + (n - 1) * kGap;
  }

  std::vector<NoticePiece> pieces_;
  int room_ = 0;
};

StatusPaneBar *FrameStatusBar() { return g_statusBar; }

StatusPaneBar::StatusPaneBar(QWidget *parent) : QStatusBar(parent) {
  setObjectName("StatusBar");
  // The notice is the first permanent widget, so a pane at index p of the
  // pane list sits at item p (AddPane).
  notice_ = new NoticeStrip(this);
  addPermanentWidget(notice_);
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
  if (index <= textIndex) insertWidget(index, control);
  else insertPermanentWidget(index, control);
  control->show();
  controls_.emplace_back(id, control);
  updateNoticeRoom();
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
  updateNoticeRoom();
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

void StatusPaneBar::SetNotices(const std::vector<NoticePiece> &pieces) { notice_->setPieces(pieces); }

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
  for (const NoticeStrip::Placed &p : notice_->placed()) out.push_back(p.Text.toStdString());
  return out;
}

std::vector<StatusPaneBar::NoticeFit> StatusPaneBar::NoticeFits() const {
  std::vector<NoticeFit> out;
  if (notice_->isHidden()) return out;
  for (size_t i = 0; i < notice_->pieces().size(); ++i)
    out.push_back({notice_->pieces()[i].Text, notice_->textWidth(i), notice_->textRoom()});
  return out;
}

void StatusPaneBar::resizeEvent(QResizeEvent *event) {
  QStatusBar::resizeEvent(event);
  // The notice's room follows the bar's width.
  if (event->size().width() != event->oldSize().width()) updateNoticeRoom();
}

void StatusPaneBar::updateNoticeRoom() {
  // The bar less its other panes and the text pane's least room.
  int others = 0;
  for (const auto &[id, control] : controls_)
    if (control->isVisibleTo(this))
      others += std::max({control->sizeHint().width(), control->minimumWidth(), control->maximumWidth() < QWIDGETSIZE_MAX ? control->maximumWidth() : 0}) + 6;
  notice_->setRoom(std::max(0, width() - others - kLeastMessage));
}

}  // namespace console
