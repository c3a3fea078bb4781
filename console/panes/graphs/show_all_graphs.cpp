#include "console/panes/graphs/show_all_graphs.h"

#include <algorithm>
#include <cstring>

#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include "console/canvas/graph_window.h"
#include "console/config/target_table.h"
#include "console/panes/graphs/all_graphs.h"
#include "console/panes/graphs/graph_messages.h"
#include "console/widgets/device_image.h"

namespace gdi = platform::gdi;
namespace ui = platform::ui;

// ---------------------------------------------------------------- legend

CShowAllLegand::CShowAllLegand(int32_t graphSlot, QWidget *parent, config::ConsoleModel &model)
    : QWidget(parent), model_(model), graphSlot_(graphSlot) {
  setObjectName("GraphLegend");
  setAttribute(Qt::WA_OpaquePaintEvent);
}

int CShowAllLegand::PreferredHeight() const {
  const CTargetGraphs *plot = graphs::PlotOfGraph(model_, graphSlot_);
  return graphs::LegendHeight(plot ? plot->Targets().Count() : 0);
}

void CShowAllLegand::Render(gdi::Dc &dc) {
  const gdi::Rect client{0, 0, width(), height()};
  dc.FillRect(client, 0xFFFFFF);
  const gdi::Font old = dc.SelectFont({"Tahoma", 12, 400});
  dc.SetBkMode(gdi::BkMode::Transparent);
  dc.SetTextColor(0);
  gdi::Rect line{client.left + 5, 2, client.right - 5, 15};
  std::string name;
  if (graphSlot_ >= 0 && graphSlot_ < model_.Graphs.SlotCount()) {
    const auto &n = model_.Graphs.Slots[size_t(graphSlot_)].Name;
    name.assign(n.data(), strnlen(n.data(), n.size()));
  }
  if (name.empty()) name = "Untitled";
  gdi::Rect r = line;
  dc.DrawText(name, r, gdi::DT_CENTER | gdi::DT_SINGLELINE);
  if (const CTargetGraphs *plot = graphs::PlotOfGraph(model_, graphSlot_)) {
    const canvas::PlotTargets &t = plot->Targets();
    for (int i = 0; i < t.Count(); ++i) {
      int32_t index = -1;
      if (!config::TargetIdToIndex(model_.Targets, t.TargetIds[size_t(i)], index)) continue;
      line.top += 15;
      line.bottom += 15;
      const auto &title = model_.Targets.Records[size_t(index)].Title;
      r = line;
      dc.DrawText(std::string(title.data(), strnlen(title.data(), title.size())), r, gdi::DT_RIGHT | gdi::DT_SINGLELINE);
      const gdi::Rect swatch{client.left + 5, line.top, 32, line.bottom};
      dc.FillRect(swatch, 0xFFFFFF);
      dc.FillRect({swatch.left + 1, swatch.top + 1, swatch.right - 1, swatch.bottom - 1}, t.Colors[size_t(i)]);
      dc.FrameRect(swatch, 0);
    }
  }
  dc.SelectFont(old);
}

void CShowAllLegand::paintEvent(QPaintEvent *) {
  if (width() <= 0 || height() <= 0) return;
  gdi::MemoryDc dc(width(), height(), console::DrawScale(this));
  if (!dc.valid()) return;
  Render(dc);
  QPainter painter(this);
  painter.drawImage(0, 0, console::ImageOfBitmap(dc.bitmap(), QImage::Format_RGB32));
}

// ---------------------------------------------------------------- show-all

CShowAllGraphs::CShowAllGraphs(int32_t graphSlot, QWidget *parent, config::ConsoleModel &model)
    : QWidget(parent), model_(model), graphSlot_(graphSlot) {
  setObjectName("ShowAllGraphs");
  bar_ = new QScrollBar(Qt::Vertical, this);
  bar_->setSingleStep(6);
  bar_->hide();
  connect(bar_, &QScrollBar::valueChanged, this, [this](int v) { scrollTo(v); });
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) { return onMessage(m); });
}

CShowAllGraphs::~CShowAllGraphs() {
  destroyChildren();
  ui::unregisterWindow(window_);
}

int CShowAllGraphs::targetCount() const {
  const CTargetGraphs *plot = graphs::PlotOfGraph(model_, graphSlot_);
  return plot ? plot->Targets().Count() : 0;
}

void CShowAllGraphs::destroyChildren() {
  for (CAllGraphs *&b : bands_) {
    delete b;
    b = nullptr;
  }
  delete legend_;
  legend_ = nullptr;
}

void CShowAllGraphs::Build() {
  destroyChildren();
  scroll_ = 0;
  targets_ = targetCount();
  const graphs::Rect client{0, 0, width(), height()};
  const graphs::ShowAllBuild b = graphs::BuildShowAll(client, targets_);
  legend_ = new CShowAllLegand(graphSlot_, this, model_);
  legend_->setGeometry(b.Legend.left, b.Legend.top, b.Legend.width(), b.Legend.height());
  legend_->show();
  legendBlock_ = b.LegendBlock;
  for (int i = 0; i < graphs::kBandCount; ++i) {
    bands_[i] = new CAllGraphs(graphSlot_, i, true, this, model_);
    bands_[i]->setGeometry(b.Bands[i].left, b.Bands[i].top, b.Bands[i].width(), b.Bands[i].height());
    bands_[i]->SetZoomMode(zoom_);  // new bands keep the window's zoom mode
    bands_[i]->show();
  }
  contentHeight_ = b.ContentHeight;
  layout();
}

void CShowAllGraphs::SetZoomMode(bool on) {
  zoom_ = on;
  for (CAllGraphs *b : bands_)
    if (b) b->SetZoomMode(on);
}

bool CShowAllGraphs::VerticalBarShown() const { return !bar_->isHidden(); }

void CShowAllGraphs::layout() {
  const int h = height();
  const int pageStep = std::max(h - style()->pixelMetric(QStyle::PM_ScrollBarExtent), 1);
  scroll_ = graphs::FitVerticalBar(*bar_, width(), h, contentHeight_, pageStep, scroll_);
  if (!bands_[0]) return;
  const int clientWidth = width() - (VerticalBarShown() ? bar_->width() : 0);
  const graphs::Rect client{0, 0, clientWidth, h};
  bool grown[graphs::kBandCount] = {};
  for (int i = 0; i < graphs::kBandCount; ++i) grown[i] = bands_[i]->PropertiesOpen();
  const graphs::ShowAllLayout l =
      graphs::LayoutShowAll(client, targets_, legendBlock_, contentHeight_, grown, scroll_);
  if (legend_) legend_->setGeometry(l.Legend.left, l.Legend.top, l.Legend.width(), l.Legend.height());
  for (int i = 0; i < graphs::kBandCount; ++i)
    bands_[i]->setGeometry(l.Bands[i].left, l.Bands[i].top, l.Bands[i].width(), l.Bands[i].height());
}

void CShowAllGraphs::bandResized(int delta) {
  // The bands below the one that grew or shrank move with it (the layout
  // reads which bands have their grid open); the content grows or shrinks
  // by the same amount.
  contentHeight_ = std::max(contentHeight_ + delta, 0);
  layout();
}

intptr_t CShowAllGraphs::onMessage(ui::WindowMessage &m) {
  switch (m.number()) {
    case graphs::msg::MsgBandGrown: bandResized(graphs::kPropertyGridHeight); return 1;
    case graphs::msg::MsgBandShrunk: bandResized(-graphs::kPropertyGridHeight); return 1;
    default: return 0;
  }
}

void CShowAllGraphs::scrollTo(int position) {
  if (position == scroll_) return;
  scroll_ = position;
  layout();
}

void CShowAllGraphs::Scroll(graphs::ScrollAction action, int thumb) {
  const int position = graphs::ScrollTarget(*this, height(), contentHeight_, scroll_, action, thumb);
  if (VerticalBarShown())
    bar_->setValue(position);
  else
    scrollTo(position);
}

void CShowAllGraphs::showEvent(QShowEvent *) { Build(); }

void CShowAllGraphs::resizeEvent(QResizeEvent *) { layout(); }

void CShowAllGraphs::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
}

void CShowAllGraphs::wheelEvent(QWheelEvent *event) {
  if (!VerticalBarShown()) return;
  const int delta = event->angleDelta().y();
  for (int i = 0, n = graphs::WheelLines(delta); i < n; ++i) {
    Scroll(delta > 0 ? graphs::ScrollAction::LineUp : graphs::ScrollAction::LineDown);
    repaint();
  }
  event->accept();
}
