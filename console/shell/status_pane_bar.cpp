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
constexpr int kPad = 6;        // text to the edge of its piece
constexpr int kGap = 4;        // between two pieces
constexpr int kLeastText = 40;  // the least room a piece's text is given

}  // namespace

// The notice pane: the pieces drawn side by side in the room the layout
// gives, each elided to its share. Its size hint asks for the whole texts
// (at most two thirds of the bar); its least size is a few letters a piece,
// so a long notice never raises the bar's, and so the window's, least width.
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
    const size_t n = pieces_.size();
    std::vector<int> want(n), give(n);
    for (size_t i = 0; i < n; ++i) want[i] = naturalWidth(fm, pieces_[i]);
    // The room is shared out evenly; a piece that needs less than its share
    // leaves the rest to the others.
    int room = std::max(0, width() - kGap * static_cast<int>(n - 1));
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return want[a] < want[b]; });
    for (size_t k = 0; k < n; ++k) {
      const int share = room / static_cast<int>(n - k);
      const size_t i = order[k];
      give[i] = std::min(want[i], share);
      room -= give[i];
    }
    int x = 0;
    for (size_t i = 0; i < n; ++i) {
      const QString text = QString::fromStdString(pieces_[i].Text);
      out.push_back({QRect(x, 0, give[i], height()),
                     fm.elidedText(text, Qt::ElideRight, std::max(0, give[i] - 2 * kPad))});
      x += give[i] + kGap;
    }
    return out;
  }

  QSize sizeHint() const override {
    const QFontMetrics fm = fontMetrics();
    int w = 0;
    for (const NoticePiece &p : pieces_) w += naturalWidth(fm, p) + (w > 0 ? kGap : 0);
    if (parentWidget() != nullptr) w = std::min(w, std::max(minimumSizeHint().width(), parentWidget()->width() * 2 / 3));
    return {w, fm.height() + 2};
  }
  QSize minimumSizeHint() const override {
    const QFontMetrics fm = fontMetrics();
    int w = 0;
    for (const NoticePiece &p : pieces_)
      w += std::min(naturalWidth(fm, p), kLeastText + 2 * kPad) + (w > 0 ? kGap : 0);
    return {w, fm.height() + 2};
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    const std::vector<Placed> at = placed();
    for (size_t i = 0; i < at.size(); ++i) {
      const bool outage = pieces_[i].Type == NoticePiece::Kind::Outage;
      painter.fillRect(at[i].Rect, outage ? kOutageColour : kRecoveryColour);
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

  std::vector<NoticePiece> pieces_;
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

void StatusPaneBar::SetNotices(const std::vector<NoticePiece> &pieces) { notice_->setPieces(pieces); }

void StatusPaneBar::SetNotice(const std::string &text) {
  std::vector<NoticePiece> pieces;
  if (!text.empty()) pieces.push_back({"", text, NoticePiece::Kind::Outage, false});
  SetNotices(pieces);
}

std::string StatusPaneBar::Notice() const {
  std::string out;
  for (const NoticePiece &p : notice_->pieces()) {
    if (p.Ended) continue;
    if (!out.empty()) out += "  |  ";
    out += p.Text;
  }
  return out;
}

std::string StatusPaneBar::EndedNotice() const {
  std::string out;
  for (const NoticePiece &p : notice_->pieces()) {
    if (!p.Ended) continue;
    if (p.Type == NoticePiece::Kind::Outage) out += (out.empty() ? "" : "  |  ") + p.Text;
    else out += "  ->  " + p.Text;
  }
  return out;
}

std::vector<std::string> StatusPaneBar::ShownNoticeTexts() const {
  std::vector<std::string> out;
  if (notice_->isHidden()) return out;
  for (const NoticeStrip::Placed &p : notice_->placed()) out.push_back(p.Text.toStdString());
  return out;
}

void StatusPaneBar::resizeEvent(QResizeEvent *event) {
  QStatusBar::resizeEvent(event);
  // The notice's wish follows the bar's width.
  if (event->size().width() != event->oldSize().width()) notice_->updateGeometry();
}

}  // namespace console
