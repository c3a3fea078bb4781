#include "console/widgets/sizing_control_bar.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "console/widgets/caption_glyphs.h"

namespace console {

namespace ui = platform::ui;

void CCaptionButton::Paint(QPainter &p) const {
  if (Hidden) return;
  const QPalette pal = QApplication::palette();
  const QRect r = GetRect().adjusted(-1, -1, 1, 1);
  if (Pushed) {
    // Sunken: shadow at the top and left, highlight at the bottom and right.
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
  } else if (Hover) {
    QPainterPath path;
    path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
    p.fillPath(path, pal.color(QPalette::Highlight).lighter(170));
    p.setPen(pal.color(QPalette::Highlight));
    p.drawPath(path);
  }
  const QPoint at = origin_ + QPoint(1, 1);
  if ((Hover || Pushed) && !Disabled) p.fillRect(QRect(at, QSize(9, 9)), Qt::white);
  const QColor ink = Disabled ? QColor(160, 160, 160) : QColor(0, 0, 0);
  const char *const *rows = CaptionGlyphRows(static_cast<CaptionGlyph>(Image));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      if (rows[y][x] == '#') p.fillRect(at.x() + x, at.y() + y, 1, 1, ink);
}

// The dock's title bar: the gripper and its buttons.
class CBarGripper : public QWidget {
 public:
  explicit CBarGripper(CSizingControlBarG *bar) : QWidget(bar), bar_(bar) {
    setObjectName("BarGripper");
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
  }
  QSize sizeHint() const override {
    return bar_->Horizontal() ? QSize(CSizingControlBarG::kGripperSize + 2, 40)
                              : QSize(40, CSizingControlBarG::kGripperSize + 2);
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent *) override {
    bar_->PlaceButtons();
    QPainter p(this);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    // Two raised lines, the second 3 pixels further on.
    auto raised = [&](const QRect &r) {
      p.setPen(pal.color(QPalette::Light));
      p.drawLine(r.topLeft(), r.topRight());
      p.drawLine(r.topLeft(), r.bottomLeft());
      p.setPen(pal.color(QPalette::Dark));
      p.drawLine(r.bottomLeft(), r.bottomRight());
      p.drawLine(r.topRight(), r.bottomRight());
    };
    if (bar_->Horizontal()) {
      const int top = bar_->Button(CSizingControlBarG::kCopy).GetRect().bottom() + 4;
      for (int k = 0; k < 2; ++k) raised(QRect(3 + 3 * k, top, 3, std::max(0, height() - top - 3)));
    } else {
      const int right = bar_->Button(CSizingControlBarG::kCopy).GetRect().left() - 4;
      for (int k = 0; k < 2; ++k) raised(QRect(3, 3 + 3 * k, std::max(0, right - 3), 3));
    }
    for (int i = 0; i < 3; ++i) bar_->Button(i).Paint(p);
  }
  void mouseMoveEvent(QMouseEvent *e) override {
    track(e->position().toPoint(), (e->buttons() & Qt::LeftButton) != 0);
    e->ignore();
  }
  void mousePressEvent(QMouseEvent *e) override {
    const int hit = bar_->HitTest(e->position().toPoint());
    if (e->button() == Qt::LeftButton && hit != 0) {
      pressed_ = hit;
      track(e->position().toPoint(), true);
      e->accept();
      return;
    }
    e->ignore();  // the dock drags the bar
  }
  void mouseReleaseEvent(QMouseEvent *e) override {
    const int hit = bar_->HitTest(e->position().toPoint());
    const int pressed = pressed_;
    pressed_ = 0;
    track(e->position().toPoint(), false);
    if (e->button() == Qt::LeftButton && pressed != 0) {
      e->accept();
      if (hit == pressed) bar_->release(hit);
      return;
    }
    e->ignore();
  }
  void leaveEvent(QEvent *e) override {
    track(QPoint(-100, -100), false);
    QWidget::leaveEvent(e);
  }
  bool event(QEvent *e) override {
    if (e->type() == QEvent::ToolTip) {
      auto *help = static_cast<QHelpEvent *>(e);
      const char *tips[3] = {"Close Frame", "Print Preview Frame", "Copy Frame to Clipboard"};
      for (int i = 0; i < 3; ++i)
        if (bar_->Button(i).GetRect().contains(help->pos())) {
          QToolTip::showText(help->globalPos(), tips[i], this, bar_->Button(i).GetRect());
          return true;
        }
      QToolTip::hideText();
      e->ignore();
      return true;
    }
    return QWidget::event(e);
  }

 private:
  // Pushed while the left button is down on a button, hover while it is up.
  void track(const QPoint &at, bool down) {
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
      CCaptionButton &b = bar_->Button(i);
      const bool over = !b.Disabled && !b.Hidden && b.GetRect().contains(at);
      const bool pushed = over && down;
      const bool hover = over && !down;
      changed = changed || pushed != b.Pushed || hover != b.Hover;
      b.Pushed = pushed;
      b.Hover = hover;
    }
    if (changed) update();
  }

  CSizingControlBarG *bar_;
  int pressed_ = 0;
};

CSizingControlBarG::CSizingControlBarG(const QString &title, QWidget *parent) : QDockWidget(title, parent) {
  buttons_[kClose].Image = static_cast<int>(CaptionGlyph::Cross);
  buttons_[kPrintPreview].Image = static_cast<int>(CaptionGlyph::PrintPreview);
  buttons_[kCopy].Image = static_cast<int>(CaptionGlyph::Copy);
  gripper_ = new CBarGripper(this);
  setTitleBarWidget(gripper_);
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) {
    if ((m.number() == MsgFramePrintPreview || m.number() == MsgFrameCopy) && FrameMessage) FrameMessage(m.number());
    return intptr_t{0};
  });
  // The gripper follows the docking side.
  auto relayout = [this] {
    setFeatures((features() & ~QDockWidget::DockWidgetVerticalTitleBar) |
                (Horizontal() ? QDockWidget::DockWidgetVerticalTitleBar : QDockWidget::NoDockWidgetFeatures));
    PlaceButtons();
    gripper_->updateGeometry();
    gripper_->update();
  };
  connect(this, &QDockWidget::dockLocationChanged, this, relayout);
  connect(this, &QDockWidget::topLevelChanged, this, relayout);
}

CSizingControlBarG::~CSizingControlBarG() { ui::unregisterWindow(window_); }

bool CSizingControlBarG::Horizontal() const {
  if (isFloating()) return false;
  auto *main = qobject_cast<QMainWindow *>(parentWidget());
  if (main == nullptr) return false;
  const Qt::DockWidgetArea area = main->dockWidgetArea(const_cast<CSizingControlBarG *>(this));
  return area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
}

void CSizingControlBarG::PlaceButtons() {
  if (Horizontal()) {
    // A column at the top of the left edge: close, print preview, copy.
    for (int i = 0; i < 3; ++i) buttons_[i].SetOrigin(2, 2 + 13 * i);
  } else {
    // A row at the right of the top edge: close rightmost.
    const int right = gripper_->width();
    for (int i = 0; i < 3; ++i) buttons_[i].SetOrigin(right - 13 - 13 * i, 2);
  }
}

int CSizingControlBarG::HitTest(const QPoint &at) const {
  static constexpr int kHits[3] = {kHitClose, kHitPrintPreview, kHitCopy};
  for (int i = 0; i < 3; ++i)
    if (!buttons_[i].Disabled && !buttons_[i].Hidden && buttons_[i].GetRect().contains(at)) return kHits[i];
  return 0;
}

void CSizingControlBarG::SetButtonDisabled(int index, bool disabled) {
  if (buttons_[index].Disabled == disabled) return;
  buttons_[index].Disabled = disabled;
  if (disabled) buttons_[index].Pushed = buttons_[index].Hover = false;
  gripper_->update();
}

void CSizingControlBarG::release(int hit) {
  switch (hit) {
    case kHitClose: hide(); break;
    case kHitPrintPreview: ui::PostMsg(window_, MsgFramePrintPreview, 0, 0); break;
    case kHitCopy: ui::PostMsg(window_, MsgFrameCopy, 0, 0); break;
    default: break;
  }
}

}  // namespace console
