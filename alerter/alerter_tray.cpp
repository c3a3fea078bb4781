#include "alerter/alerter_tray.h"

#include <algorithm>
#include <cstdio>

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "alerter/alerter_icons.h"
#include "platform/ui_text_room.h"

namespace alerter {

namespace ui = platform::ui;

// The stand-in for the tray: icon, tooltip text and the balloon's text while
// it lasts.
class TrayWindow : public QWidget {
 public:
  TrayWindow(QMenu *menu, std::function<void()> onDefault) : menu_(menu), onDefault_(std::move(onDefault)) {
    setWindowTitle("Keltrane Alerter");
    auto *row = new QHBoxLayout(this);
    icon_ = new QLabel(this);
    icon_->setFixedSize(32, 32);
    auto *texts = new QVBoxLayout;
    text_ = new QLabel(this);
    balloon_ = new QLabel(this);
    // A long state or refusal wraps: the window grows down, not past the
    // screen's edge.
    text_->setWordWrap(true);
    balloon_->setWordWrap(true);
    texts->addWidget(text_);
    texts->addWidget(balloon_);
    balloon_->hide();
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    balloonTimer_.setSingleShot(true);
    QObject::connect(&balloonTimer_, &QTimer::timeout, [this] {
      balloon_->clear();
      fitTexts();
    });
    resize(kLeastWidth, 56);
  }
  void setIcon(const QIcon &icon) { icon_->setPixmap(icon.pixmap(32, 32)); }
  void setText(const QString &text) {
    text_->setText(text);
    setToolTip(text);
    fitTexts();
  }
  void showBalloon(const QString &text, int ms) {
    balloon_->setText(text);
    balloonTimer_.start(ms);
    fitTexts();
  }

 protected:
  // However the window is sized, it stays as high as its wrapped texts
  // need at its width.
  void resizeEvent(QResizeEvent *e) override {
    QWidget::resizeEvent(e);
    if (!layout()->hasHeightForWidth()) return;
    const int need = ui::WithRoundingRoom(this, layout()->totalHeightForWidth(width()));
    if (need != minimumHeight()) setMinimumHeight(need);
  }
  void contextMenuEvent(QContextMenuEvent *e) override {
    if (menu_ != nullptr) menu_->popup(e->globalPos());
  }
  void mouseDoubleClickEvent(QMouseEvent *) override {
    if (onDefault_) onDefault_();
  }

 private:
  QMenu *menu_;
  std::function<void()> onDefault_;
  QLabel *icon_;
  QLabel *text_;
  QLabel *balloon_;
  QTimer balloonTimer_;

  static constexpr int kLeastWidth = 280;

  // The window takes the room its texts need: as wide as its longest text
  // where the screen has room (at most half its width, so that it stays a
  // small window beside the others), as high as the texts wrapped at that
  // width. The balloon's text shows below the state, never over it, and
  // takes no room while there is none.
  void fitTexts() {
    balloon_->setVisible(!balloon_->text().isEmpty());
    const QScreen *screen = this->screen();
    const QSize area = screen != nullptr ? screen->availableGeometry().size() : QSize(1280, 800);
    const QMargins margins = layout()->contentsMargins();
    const int besides = margins.left() + margins.right() + icon_->width() + layout()->spacing();
    int longest = text_->fontMetrics().horizontalAdvance(text_->text());
    if (balloon_->isVisibleTo(this))
      longest = std::max(longest, balloon_->fontMetrics().horizontalAdvance(balloon_->text()));
    const int widest = std::max(kLeastWidth, area.width() / 2);
    const int width = std::min(std::clamp(longest + besides + 4, kLeastWidth, widest), area.width());
    layout()->activate();
    const int height = std::min(ui::WithRoundingRoom(this, layout()->totalHeightForWidth(width)), area.height());
    // Its least size too: the window manager, which may still apply an
    // earlier request, keeps it no smaller.
    setMinimumSize(width, height);
    resize(width, height);
  }
};

AlerterTray::AlerterTray(QMenu *menu, std::function<void()> onDefault) {
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = std::make_unique<QSystemTrayIcon>();
    tray_->setContextMenu(menu);
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, [onDefault](QSystemTrayIcon::ActivationReason r) {
      if (r == QSystemTrayIcon::DoubleClick && onDefault) onDefault();
    });
    tray_->show();
  } else {
    window_ = std::make_unique<TrayWindow>(menu, std::move(onDefault));
    window_->show();
  }
}

AlerterTray::~AlerterTray() = default;

QWidget *AlerterTray::window() const { return window_.get(); }

void AlerterTray::setIcon(int id) {
  if (id == icon_) return;
  icon_ = id;
  const QIcon icon = AlerterIcon(id);
  if (tray_) tray_->setIcon(icon);
  if (window_) window_->setIcon(icon);
}

void AlerterTray::setToolTip(const QString &text) {
  toolTip_ = text;
  if (tray_) tray_->setToolTip(text);
  if (window_) window_->setText(text);
  trace();
}

void AlerterTray::showBalloon(const QString &text, const QString &title, BalloonIcon icon, int ms) {
  balloon_ = text;
  if (tray_) {
    QSystemTrayIcon::MessageIcon kind = QSystemTrayIcon::NoIcon;
    if (icon == BalloonIcon::information) kind = QSystemTrayIcon::Information;
    if (icon == BalloonIcon::warning) kind = QSystemTrayIcon::Warning;
    if (icon == BalloonIcon::error) kind = QSystemTrayIcon::Critical;
    tray_->showMessage(title, text, kind, ms);
  }
  if (window_) window_->showBalloon(title + " " + text, ms);
}

void AlerterTray::trace() {
  if (!window_) return;
  std::printf("%s icon %d\n", toolTip_.toUtf8().constData(), icon_);
  std::fflush(stdout);
}

}  // namespace alerter
