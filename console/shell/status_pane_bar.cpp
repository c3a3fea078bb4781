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
constexpr int kMostRows = 4;    // the rows a piece may take before its end is cut

// The rows `text` takes in `room` pixels of `fm`'s font: broken between
// words, a word longer than the row (a folder path) anywhere. The rows
// together hold every character of the text. A text that needs more than
// kMostRows ends in an ellipsis on the last.
QStringList wrapped(const QString &text, const QFontMetrics &fm, int room) {
  if (room <= 0 || fm.horizontalAdvance(text) <= room) return {text};
  QStringList rows;
  qsizetype start = 0;
  while (start < text.size()) {
    if (rows.size() == kMostRows - 1) {
      const QString rest = text.mid(start);
      rows << (fm.horizontalAdvance(rest) <= room ? rest : fm.elidedText(rest, Qt::ElideRight, room));
      break;
    }
    // The longest run from `start` that fits, ended after a blank when the
    // run holds one.
    qsizetype end = start + 1;
    while (end < text.size() && fm.horizontalAdvance(text.mid(start, end + 1 - start)) <= room) ++end;
    if (end < text.size()) {
      const qsizetype blank = text.lastIndexOf(' ', end - 1);
      if (blank > start) end = blank + 1;
    }
    rows << text.mid(start, end - start);
    start = end;
  }
  return rows;
}

}  // namespace

// The notice pane: the pieces drawn one under the other, each as wide as
// the pane, so that every one reads whole: a piece longer than the pane
// wraps onto further rows (its advice stays in view). Its size hint asks
// for the widest text (at most the bar's width less its other panes and the
// text pane's message); its least width is a few letters, so a long notice
// never raises the bar's, and so the window's, least width. The bar grows a
// row a row of text.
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

  // Each piece's rectangle and its rows as they fit.
  struct Placed {
    QRect Rect;
    QStringList Rows;
  };
  std::vector<Placed> placed() const {
    std::vector<Placed> out;
    if (pieces_.empty()) return out;
    const QFontMetrics fm = fontMetrics();
    const int row = rowHeight(fm);
    int y = 0;
    for (const NoticePiece &p : pieces_) {
      const QStringList rows = wrapped(QString::fromStdString(p.Text), fm, textRoom());
      const int height = static_cast<int>(rows.size()) * row;
      out.push_back({QRect(0, y, width(), height), rows});
      y += height + kGap;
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
    w = std::min(w, std::max(leastWidth(fm), room_));
    return {w, rowsHeight(fm, w)};
  }
  QSize minimumSizeHint() const override {
    const QFontMetrics fm = fontMetrics();
    const int w = leastWidth(fm);
    // As tall as the rows the pane's width gives now: the bar keeps room
    // for every row of text.
    return {w, rowsHeight(fm, std::max(w, width()))};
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
    const int row = rowHeight(fontMetrics());
    for (size_t i = 0; i < at.size(); ++i) {
      const bool outage = pieces_[i].Type == NoticePiece::Kind::Outage;
      painter.fillRect(at[i].Rect,
                       !outage ? kRecoveryColour : (pieces_[i].Ended ? kEndedOutageColour : kOutageColour));
      painter.setPen(Qt::white);
      for (qsizetype r = 0; r < at[i].Rows.size(); ++r) {
        const QRect line(at[i].Rect.x() + kPad, at[i].Rect.y() + static_cast<int>(r) * row,
                         at[i].Rect.width() - 2 * kPad, row);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, at[i].Rows[r]);
      }
    }
  }
  void resizeEvent(QResizeEvent *event) override {
    QWidget::resizeEvent(event);
    // Another width may need another number of rows.
    if (event->size().width() != event->oldSize().width()) updateGeometry();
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
  int leastWidth(const QFontMetrics &fm) const {
    int w = 0;
    for (const NoticePiece &p : pieces_) w = std::max(w, std::min(naturalWidth(fm, p), kLeastText + 2 * kPad));
    return w;
  }
  static int rowHeight(const QFontMetrics &fm) { return fm.height() + 2; }
  // The pieces' rows at a pane `width` wide, with the gaps between pieces.
  int rowsHeight(const QFontMetrics &fm, int width) const {
    int rows = 0;
    for (const NoticePiece &p : pieces_)
      rows += static_cast<int>(wrapped(QString::fromStdString(p.Text), fm, width - 2 * kPad).size());
    const int pieces = std::max<int>(1, static_cast<int>(pieces_.size()));
    return std::max(1, rows) * rowHeight(fm) + (pieces - 1) * kGap;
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
    updateNoticeRoom();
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
  for (const NoticeStrip::Placed &p : notice_->placed()) out.push_back(p.Rows.join("").toStdString());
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
  // The text pane keeps room for its message ("Ready", a step's text) up
  // to a third of the bar: a notice never covers it.
  const int message = std::min(fontMetrics().horizontalAdvance(currentMessage()) + 16, width() / 3);
  notice_->setRoom(std::max(0, width() - others - message));
}

}  // namespace console
