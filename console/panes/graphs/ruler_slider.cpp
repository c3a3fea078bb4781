#include "console/panes/graphs/ruler_slider.h"

#include <cmath>

#include <QMouseEvent>
#include <QPainter>

#include "console/panes/graphs/graph_messages.h"
#include "platform/ui.h"
#include "console/widgets/device_image.h"

namespace gdi = platform::gdi;
namespace ui = platform::ui;

namespace {

gdi::COLORREF ColorOf(const QColor &c) { return gdi::RGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); }

const gdi::Font kScaleFont{"Tahoma", 12, 400};

}  // namespace

CRulerSlider::CRulerSlider(QWidget *parent) : QWidget(parent) {
  setObjectName("TimeRuler");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::TabFocus);
}

CRulerSlider::~CRulerSlider() = default;

void CRulerSlider::SetTimeLine(const graphs::TimeLineState &t) {
  timeLine_.WindowOffset = t.WindowOffset;
  timeLine_.RulerOffset = t.RulerOffset;
  timeLine_.RulerScale = t.RulerScale;
  timeLine_.WindowSpan = t.WindowSpan;
  timeLine_.StepSeconds = t.StepSeconds;
  timeLine_.TilePixels = t.TilePixels;
  update();
}

graphs::RulerEdges CRulerSlider::Edges() const { return graphs::RulerWindowEdges(client(), timeLine_); }

graphs::RulerScaleMarks CRulerSlider::Scale() {
  gdi::MemoryDc measureDc(1, 1);
  measureDc.SelectFont(kScaleFont);
  return graphs::RulerScale(client(), timeLine_,
                            [&measureDc](const std::string &text) { return measureDc.GetTextExtent(text).cx; });
}

void CRulerSlider::Render(gdi::Dc &dc) {
  const graphs::Rect c = client();
  const gdi::COLORREF face = ColorOf(palette().color(QPalette::Button));
  const gdi::COLORREF text = captured_ ? gdi::COLORREF(0x808080) : ColorOf(palette().color(QPalette::WindowText));
  dc.FillRect(c, face);
  const graphs::RulerEdges e = Edges();
  dc.FillRect({e.Left, c.top + c.height() * 3 / 4, e.Right, c.bottom}, 0xC0C040);
  const gdi::Pen oldPen = dc.SelectPen({gdi::PenStyle::Dot, 1, 0xFFFFFF});
  dc.SetBkMode(gdi::BkMode::Transparent);
  for (int x : {e.Right, e.Left}) {
    dc.MoveTo(x, c.top);
    dc.LineTo(x, c.bottom);
  }
  if (resizing_ && timeLine_.RulerScale > 0) {
    const int h = e.Right - int(std::trunc(double(pending_.Span) / double(timeLine_.RulerScale)));
    dc.MoveTo(h, c.top);
    dc.LineTo(h, c.bottom);
    dc.SelectPen({gdi::PenStyle::Dot, 1, 0x000000});
    dc.MoveTo(e.Right, c.bottom - 5);
    dc.LineTo(h, c.bottom - 5);
  }
  // The scale.
  dc.SelectPen({gdi::PenStyle::Solid, 1, text});
  const gdi::Font oldFont = dc.SelectFont(kScaleFont);
  dc.SetTextColor(text);
  const graphs::RulerScaleMarks marks =
      graphs::RulerScale(c, timeLine_, [&dc](const std::string &s) { return dc.GetTextExtent(s).cx; });
  for (const graphs::RulerTick &tick : marks.Ticks) {
    dc.MoveTo(tick.X, c.bottom);
    dc.LineTo(tick.X, c.bottom - c.height() / 2);
    const int w = dc.GetTextExtent(tick.Label).cx;
    graphs::Rect r{tick.X - w / 2, c.top + 2, tick.X - w / 2 + w, c.bottom};
    dc.DrawText(tick.Label, r, gdi::DT_LEFT | gdi::DT_SINGLELINE | gdi::DT_NOCLIP);
  }
  dc.SelectFont(oldFont);
  dc.SelectPen(oldPen);
}

void CRulerSlider::paintEvent(QPaintEvent *) {
  if (width() <= 0 || height() <= 0) return;
  const double scale = console::DrawScale(this);
  if (!dc_ || dc_->extent().cx != width() || dc_->extent().cy != height() || dc_->scale() != scale)
    dc_ = std::make_unique<gdi::MemoryDc>(width(), height(), scale);
  if (!dc_->valid()) return;
  Render(*dc_);
  QPainter painter(this);
  painter.drawImage(0, 0, console::ImageOfBitmap(dc_->bitmap(), QImage::Format_RGB32));
}

void CRulerSlider::setCursorFor(int x) {
  const graphs::RulerEdges e = Edges();
  if (std::abs(x - e.Left) <= 1)
    setCursor(Qt::SizeHorCursor);
  else if (x > e.Left && x < e.Right && !resizing_)
    setCursor(Qt::IBeamCursor);
  else
    unsetCursor();
}

void CRulerSlider::tellParent() {
  if (QWidget *p = parentWidget()) ui::PostMsg(ui::handleOf(p), graphs::msg::MsgTimeLineChanged, 0, 0);
}

void CRulerSlider::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  const int x = int(event->position().x());
  captured_ = true;
  startX_ = lastX_ = x;
  const graphs::RulerEdges e = Edges();
  if (std::abs(x - e.Left) <= 1) {
    resizing_ = true;
    pending_ = {timeLine_.StepSeconds, timeLine_.WindowSpan};
  } else if (x > e.Left && x < e.Right) {
    moving_ = true;
  }
  setCursorFor(x);
  update();
}

void CRulerSlider::mouseMoveEvent(QMouseEvent *event) {
  const int x = int(event->position().x());
  if (captured_) {
    if (resizing_) {
      if (startX_ - x > 0)
        pending_ = graphs::RulerDragLeft(startX_ - x, timeLine_);
      else if (x - startX_ > 0)
        pending_ = graphs::RulerDragRight(x - startX_, timeLine_, pending_);
    } else if (moving_) {
      timeLine_.WindowOffset = graphs::RulerMoveWindow(timeLine_.WindowOffset, x - lastX_, timeLine_.RulerScale);
      lastX_ = x;
    }
    if (resizing_ || moving_) repaint();
    if (moving_) tellParent();
  }
  setCursorFor(x);
}

void CRulerSlider::mouseReleaseEvent(QMouseEvent *event) {
  if (!captured_ || event->button() != Qt::LeftButton) return;
  if (resizing_ && pending_.Step != 0) {
    timeLine_.StepSeconds = pending_.Step;
    timeLine_.WindowSpan = pending_.Span;
    tellParent();
  }
  captured_ = resizing_ = moving_ = false;
  update();
}
