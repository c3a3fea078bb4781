#include "console/panes/graphs/all_graphs.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRubberBand>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

#include "console/canvas/graph_window.h"
#include "console/canvas/zoom_dialog.h"
#include "console/grids/grid_messages.h"
#include "console/grids/properties/properties_grid.h"
#include "console/messages/print_messages.h"
#include "console/panes/graphs/band_print.h"
#include "console/panes/graphs/graph_messages.h"
#include "core/draw.h"
#include "platform/ui_message_box.h"
#include "console/widgets/device_image.h"

namespace ui = platform::ui;
namespace gdi = platform::gdi;

namespace graphs {

std::function<ui::WindowHandle()> &ViewWindowHook() {
  static std::function<ui::WindowHandle()> hook;
  return hook;
}

namespace {

// The band's 10 x 10 "^" button. A styled push button's margins leave no
// room for its text at that size, so it draws its own frame and a caret of
// lines in the middle.
class CaretButton : public QPushButton {
 public:
  explicit CaretButton(QWidget *parent) : QPushButton("^", parent) {}

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, palette().color(QPalette::Button));
    const QColor light = palette().color(QPalette::Light), dark = palette().color(QPalette::Dark);
    const bool down = isDown();
    p.setPen(down ? dark : light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(down ? light : dark);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    // The caret: a point at the middle's top, two steps down to each side.
    const int cx = r.width() / 2 - (down ? 0 : 1), top = r.height() / 2 - 2 + (down ? 1 : 0);
    p.setPen(palette().color(isEnabled() ? QPalette::ButtonText : QPalette::Mid));
    for (int step = 0; step < 3; ++step) {
      p.drawLine(cx - step, top + step, cx + 1 + step, top + step);
    }
  }
};

}  // namespace

std::function<void(console::CPropertiesGrid &grid)> &BandGridWiringHook() {
  static std::function<void(console::CPropertiesGrid &grid)> hook;
  return hook;
}

CTargetGraphs *PlotOfGraph(const config::ConsoleModel &model, int32_t graphSlot) {
  if (graphSlot < 0 || graphSlot >= model.Graphs.SlotCount()) return nullptr;
  const config::GraphRecord &r = model.Graphs.Slots[size_t(graphSlot)];
  if (r.GraphID < 0 || !ui::IsWindow(r.PlotWindow)) return nullptr;
  return dynamic_cast<CTargetGraphs *>(ui::objectOf(r.PlotWindow));
}

int FitVerticalBar(QScrollBar &bar, int width, int height, int content, int pageStep, int scroll) {
  if (NeedsVerticalBar(height, content)) {
    bar.blockSignals(true);
    bar.setRange(0, std::max(content - height, 0));
    bar.setPageStep(pageStep);
    bar.setValue(std::min(scroll, bar.maximum()));
    bar.blockSignals(false);
    scroll = bar.value();
    bar.show();
  } else {
    bar.hide();
    scroll = 0;
  }
  const int barWidth = bar.sizeHint().width();
  bar.setGeometry(width - barWidth, 0, barWidth, height);
  return scroll;
}

int ScrollTarget(const QWidget &w, int height, int content, int scroll, ScrollAction action, int thumb) {
  const int arrow = w.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int position = ScrollTo(scroll, action, content, height - arrow, thumb);
  return std::clamp(position, 0, std::max(content - height, 0));
}

}  // namespace graphs

namespace {

QImage Wrap(const gdi::Bitmap &bitmap) { return console::ImageOfBitmap(bitmap, QImage::Format_RGB32); }

std::string Now(const char *format) {
  char text[128] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(text, sizeof text, format, &local);
  return text;
}

std::string NameOf(const config::GraphRecord &r) { return std::string(r.Name.data(), strnlen(r.Name.data(), r.Name.size())); }

}  // namespace

// ---------------------------------------------------------------- CAllGraphs

CAllGraphs::CAllGraphs(int32_t graphSlot, int dataMode, bool caret, QWidget *parent, config::ConsoleModel &model)
    : QWidget(parent), model_(model), graphSlot_(graphSlot), dataMode_(dataMode), caret_(caret) {
  setObjectName("All Graphs");
  setAttribute(Qt::WA_OpaquePaintEvent);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { onTimer(); });
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) { return onMessage(m); });
  copyFromPlot();
}

CAllGraphs::~CAllGraphs() {
  if (zoom_) zoom_->close();
  ui::unregisterWindow(window_);
}

std::function<void(QWidget *owner)> &CAllGraphs::ZoomHelpBox() {
  static std::function<void(QWidget *)> box = [](QWidget *owner) {
    ui::MessageBoxOptions o;
    o.owner = owner;
    o.text = graphs::kZoomHelpText;
    o.caption = graphs::kZoomHelpCaption;
    o.style = ui::MB_OK | ui::MB_ICONINFORMATION;
    o.html = true;
    ui::ShowMessageBox(o);
  };
  return box;
}

void CAllGraphs::copyFromPlot() {
  targets_.Clear();
  if (CTargetGraphs *plot = graphs::PlotOfGraph(model_, graphSlot_)) targets_ = plot->Targets();
  // The sequence ids come from the plot, which mapped them (-1 where none).
  drawnMax_ = SampleValueStruct{};
  drawnMin_ = SampleValueStruct{};
  forceDraw_ = true;
}

const config::GraphRecord *CAllGraphs::record() const {
  if (graphSlot_ < 0 || graphSlot_ >= model_.Graphs.SlotCount()) return nullptr;
  const config::GraphRecord &r = model_.Graphs.Slots[size_t(graphSlot_)];
  return r.GraphID < 0 ? nullptr : &r;
}

canvas::PlotStyle CAllGraphs::Style() const {
  canvas::PlotStyle s;
  if (const config::GraphRecord *r = record()) s = canvas::PlotStyle::FromRecord(*r);
  if (scales_) {
    s.XScale = scales_->XScale;
    s.YScale = scales_->YScale;
    s.YMax = scales_->YMax;
    s.YMin = scales_->YMin;
    s.YMaxAuto = scales_->YMaxAuto != 0;
    s.YMinAuto = scales_->YMinAuto != 0;
  }
  s.Mode = uint8_t(dataMode_);
  s.ScaleStyle = graphs::kStyleFullGrid;
  s.TextColor = 1;  // the drawing flag
  s.EndOffset = 0;
  s.Title = nullptr;
  return s;
}

void CAllGraphs::SetZoomMode(bool on) {
  zoomMode_ = on;
  if (on)
    setCursor(Qt::CrossCursor);
  else
    unsetCursor();
}

CZoomDialog *CAllGraphs::LastZoom() const { return zoom_.data(); }

int CAllGraphs::TimerPeriod() const { return timer_->isActive() ? timer_->interval() : 0; }

QRect CAllGraphs::DrawArea() const {
  QRect r = rect();
  if (grid_) r.setHeight(std::max(r.height() - graphs::kPropertyGridHeight, 0));
  return r;
}

int CAllGraphs::Render(gdi::Dc &dc) {
  const QRect area = DrawArea();
  const gdi::Rect rect{0, 0, area.width(), area.height()};
  const canvas::PlotStyle style = Style();
  if (dataMode_ == graphs::kModeActive) dc.FillRect(rect, style.BackColor);
  const SampleValueStruct maxBefore = drawnMax_, minBefore = drawnMin_;
  canvas::DrawPlotOnce(dc, targets_, style, rect, drawnMax_, drawnMin_);
  int draws = 1;
  if (graphs::BandNeedsSecondDraw(dataMode_, forceDraw_, maxBefore, minBefore, drawnMax_, drawnMin_)) {
    dc.FillRect(rect, style.BackColor);
    canvas::DrawPlotOnce(dc, targets_, style, rect, drawnMax_, drawnMin_);
    draws = 2;
  }
  forceDraw_ = false;
  return draws;
}

void CAllGraphs::paintEvent(QPaintEvent *) {
  const QRect area = DrawArea();
  if (area.width() <= 0 || area.height() <= 0) return;
  const double scale = console::DrawScale(this);
  if (!dc_ || dc_->extent().cx != area.width() || dc_->extent().cy != area.height() || dc_->scale() != scale) {
    dc_ = std::make_unique<gdi::MemoryDc>(area.width(), area.height(), scale);
    if (!dc_->valid()) return;
    // A new bitmap starts black, and the summary modes draw over what the
    // last paint left: a new size (or scale) is drawn whole, on the graph's
    // colour.
    dc_->FillRect({0, 0, area.width(), area.height()}, Style().BackColor);
    forceDraw_ = true;
  }
  if (!dc_->valid()) return;
  ++paints_;
  lastDraws_ = Render(*dc_);
  QPainter painter(this);
  painter.drawImage(0, 0, Wrap(dc_->bitmap()));
}

void CAllGraphs::showEvent(QShowEvent *) {
  timer_->start(int(std::min<uint32_t>(graphs::BandRepaintPeriodMs(dataMode_, targets_.MinRefresh), 0x7FFFFFFF)));
  if (caret_ && caretButton_ == nullptr) {
    caretButton_ = new graphs::CaretButton(this);
    caretButton_->setObjectName("PropertiesButton");
    caretButton_->setFocusPolicy(Qt::NoFocus);
    connect(caretButton_, &QPushButton::clicked, this, [this] { ToggleProperties(); });
    layoutChildren();
    caretButton_->show();
  }
}

void CAllGraphs::hideEvent(QHideEvent *) { timer_->stop(); }

bool CAllGraphs::GetOverviewValues(int32_t targetId, console::properties::OverviewValues &values) const {
  const auto at = std::find(targets_.TargetIds.begin(), targets_.TargetIds.end(), targetId);
  if (at == targets_.TargetIds.end()) return false;
  const size_t i = size_t(at - targets_.TargetIds.begin());
  if (i < targets_.Colors.size()) values.Colour = targets_.Colors[i];
  if (i < targets_.MarkTypes.size()) values.MarkType = targets_.MarkTypes[i];
  if (i < targets_.Counters.size()) values.Counter = targets_.Counters[i];
  if (i < targets_.Multipliers.size()) values.Multiplier = targets_.Multipliers[i];
  if (i < targets_.Offsets.size()) values.Offset = targets_.Offsets[i];
  return true;
}

void CAllGraphs::SetOverviewValues(int32_t targetId, const console::properties::OverviewValues &values) {
  const auto at = std::find(targets_.TargetIds.begin(), targets_.TargetIds.end(), targetId);
  if (at == targets_.TargetIds.end()) return;
  const size_t i = size_t(at - targets_.TargetIds.begin());
  if (i < targets_.Colors.size()) targets_.Colors[i] = values.Colour;
  if (i < targets_.MarkTypes.size()) targets_.MarkTypes[i] = values.MarkType;
  if (i < targets_.Counters.size()) targets_.Counters[i] = values.Counter;
  if (i < targets_.Multipliers.size()) targets_.Multipliers[i] = values.Multiplier;
  if (i < targets_.Offsets.size()) targets_.Offsets[i] = values.Offset;
  forceDraw_ = true;
  update();
}

console::properties::OverviewScales CAllGraphs::GetOverviewScales() const {
  if (scales_) return *scales_;
  console::properties::OverviewScales s;
  if (const config::GraphRecord *r = record()) {
    s.XScale = r->XScale;
    s.YScale = r->YScale;
    s.YMax = r->YMax;
    s.YMin = r->YMin;
    s.YMaxAuto = r->YMaxAuto;
    s.YMinAuto = r->YMinAuto;
  }
  return s;
}

void CAllGraphs::SetOverviewScales(const console::properties::OverviewScales &scales, bool repaint) {
  scales_ = scales;
  forceDraw_ = true;
  if (repaint) update();
}

void CAllGraphs::onTimer() {
  if (!tracking_) update();
}

void CAllGraphs::resizeEvent(QResizeEvent *) { layoutChildren(); }

void CAllGraphs::layoutChildren() {
  const int right = width(), bottom = height();
  if (grid_) grid_->setGeometry(0, bottom - graphs::kPropertyGridHeight, width(), graphs::kPropertyGridHeight);
  if (caretButton_) {
    const int b = grid_ ? bottom - 125 : bottom - 5;
    caretButton_->setGeometry(right - 15, b - 10, 10, 10);
  }
}

void CAllGraphs::ToggleProperties() {
  const ui::WindowHandle parent = ui::handleOf(parentWidget());
  if (grid_) {
    resize(width(), std::max(height() - graphs::kPropertyGridHeight, 0));
    delete grid_;
    grid_ = nullptr;
    layoutChildren();
    ui::SendMsg(parent, graphs::msg::MsgBandShrunk, 0, intptr_t(window_));
  } else {
    resize(width(), height() + graphs::kPropertyGridHeight);
    grid_ = new console::CPropertiesGrid(this);
    grid_->setObjectName(QString("PropertyGrid%1").arg(kPropertyGridId));
    grid_->SetNoIndent(true);
    grid_->SetModel(&model_);
    if (graphs::BandGridWiringHook()) graphs::BandGridWiringHook()(*grid_);
    // Overview mode: the graph page of the band's own targets.
    grid_->ShowProperties(graphSlot_, -1, [this] { return targets_.TargetIds; });
    layoutChildren();
    grid_->show();
    ui::SendMsg(parent, graphs::msg::MsgBandGrown, 0, intptr_t(window_));
  }
  update();
}

intptr_t CAllGraphs::onMessage(ui::WindowMessage &m) {
  if (m.number() == console::gridmsg::MsgGridPrintPreview) {
    const ui::WindowHandle view = graphs::ViewWindowHook() ? graphs::ViewWindowHook()() : ui::kNoWindow;
    if (ui::IsWindow(view)) ui::PostMsg(view, console::msg::MsgPrintPreview, window_, kPrintKind);
    return 0;
  }
  return 0;
}

QFont CAllGraphs::PrintFont() const { return grid_ ? grid_->PrintFont() : font(); }

int32_t CAllGraphs::CountPrintLines(const QRect &clientRect) {
  return grid_ ? grid_->CountPrintLines(clientRect) : 0;
}

void CAllGraphs::PrintPage(QPainter &painter, const QRect &page, const console::PrintPageInfo &info) {
  if (grid_) grid_->PrintPage(painter, page, info);
}

// Zoom: a left-button drag in zoom mode selects the area.
void CAllGraphs::mousePressEvent(QMouseEvent *event) {
  if (!zoomMode_ || tracking_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  if (!DrawArea().contains(at)) return;
  tracking_ = true;
  trackStart_ = at;
  if (!rubber_) rubber_ = new QRubberBand(QRubberBand::Rectangle, this);
  rubber_->setGeometry(QRect(at, QSize()));
  rubber_->show();
}

void CAllGraphs::mouseMoveEvent(QMouseEvent *event) {
  if (!tracking_) return QWidget::mouseMoveEvent(event);
  rubber_->setGeometry(QRect(trackStart_, event->position().toPoint()).normalized());
}

void CAllGraphs::mouseReleaseEvent(QMouseEvent *event) {
  if (!tracking_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  tracking_ = false;
  rubber_->hide();
  const QPoint end = event->position().toPoint();
  finishZoom(QRect(trackStart_, end));
}

void CAllGraphs::finishZoom(QRect selection) {
  // The corners as pressed and released: right and bottom lie outside, as a
  // tracked rectangle's do.
  const gdi::Rect s{selection.left(), selection.top(), selection.left() + selection.width() - 1,
                    selection.top() + selection.height() - 1};
  const QRect area = DrawArea();
  gdi::Rect plot{0, 0, area.width(), area.height()};
  Draw::GetGraphRect(plot, graphs::kStyleFull, uint8_t(dataMode_));
  const config::GraphRecord *r = record();
  const canvas::PlotStyle style = Style();
  const double top = (r == nullptr || r->YMaxAuto) ? drawnMax_.AsDouble() : r->YMax.AsDouble();
  const double bottom = (r == nullptr || r->YMinAuto) ? drawnMin_.AsDouble() : r->YMin.AsDouble();
  const graphs::ZoomRequest z =
      graphs::ComputeZoom(s, plot, dataMode_, targets_.MinRefresh, style.XScale, top, bottom);
  if (z.TooSmall) {
    if (ZoomHelpBox()) ZoomHelpBox()(this);
    return;
  }
  ZoomSource source;
  source.GraphIndex = graphSlot_;
  source.DataMode = dataMode_;
  source.XScale = style.XScale;
  source.YScale = style.YScale;
  source.TextColor = 0;
  source.Targets = targets_;
  zoom_ = new CZoomDialog(source, this, z.EndOffset, z.Width, z.Top, z.Bottom, model_);
  zoom_->setObjectName("ZoomedGraph");
  zoom_->show();
  QWidget *parent = parentWidget();
  QWidget *grand = parent ? parent->parentWidget() : nullptr;
  if (grand) ui::SendMsg(ui::handleOf(grand), graphs::msg::MsgZoomDone, 0, 0);
  if (parent) ui::SendMsg(ui::handleOf(parent), graphs::msg::MsgZoomDone, 0, 0);
}

// ---------------------------------------------------------------- the column

AllGraphScrollingWindow::AllGraphScrollingWindow(int32_t graphSlot, QWidget *parent, config::ConsoleModel &model)
    : QWidget(parent), model_(model), graphSlot_(graphSlot) {
  setObjectName("AllGraphScrollingWindow");
  bar_ = new QScrollBar(Qt::Vertical, this);
  bar_->setSingleStep(6);
  connect(bar_, &QScrollBar::valueChanged, this, [this](int v) { scrollTo(v); });
}

AllGraphScrollingWindow::~AllGraphScrollingWindow() = default;

bool AllGraphScrollingWindow::VerticalBarShown() const { return !bar_->isHidden(); }

QRect AllGraphScrollingWindow::ClientRect() const {
  QRect r = rect();
  if (VerticalBarShown()) r.setWidth(std::max(r.width() - bar_->sizeHint().width(), 0));
  return r;
}

void AllGraphScrollingWindow::CreateBands() {
  const QRect c = ClientRect();
  const graphs::Rect client{c.left(), c.top(), c.left() + c.width(), c.top() + c.height()};
  contentHeight_ = client.height();
  if (bands_[0]) {
    for (CAllGraphs *&b : bands_) {
      delete b;
      b = nullptr;
    }
  }
  scroll_ = 0;
  if (graphs::PlotOfGraph(model_, graphSlot_) == nullptr) return;
  for (int i = 0; i < graphs::kBandCount; ++i) {
    const graphs::Rect r = graphs::ColumnBandRect(client, i, 0);
    bands_[i] = new CAllGraphs(graphSlot_, i, false, this, model_);
    bands_[i]->setGeometry(r.left, r.top, r.width(), r.height());
    bands_[i]->show();
  }
  contentHeight_ = graphs::ColumnBandRect(client, graphs::kBandCount - 1, 0).bottom + 4;
  layoutBands();
}

void AllGraphScrollingWindow::SetZoomMode(bool on) {
  for (CAllGraphs *b : bands_)
    if (b) b->SetZoomMode(on);
}

void AllGraphScrollingWindow::layoutBands() {
  const int h = height();
  scroll_ = graphs::FitVerticalBar(*bar_, width(), h, contentHeight_, h, scroll_);
  const QRect c = ClientRect();
  const graphs::Rect client{0, 0, c.width(), h};
  for (int i = 0; i < graphs::kBandCount; ++i) {
    if (!bands_[i]) continue;
    // Bands keep the height they were built with (a band with its grid open
    // keeps that strip).
    const graphs::Rect r = graphs::ColumnBandRect(client, i, scroll_);
    const int extra = bands_[i]->PropertiesOpen() ? graphs::kPropertyGridHeight : 0;
    bands_[i]->setGeometry(r.left, r.top, r.width(), r.height() + extra);
  }
}

void AllGraphScrollingWindow::scrollTo(int position) {
  if (position == scroll_) return;
  scroll_ = position;
  const QRect c = ClientRect();
  const graphs::Rect client{0, 0, c.width(), height()};
  for (int i = 0; i < graphs::kBandCount; ++i) {
    if (!bands_[i]) continue;
    const graphs::Rect r = graphs::ColumnBandRect(client, i, scroll_);
    bands_[i]->move(r.left, r.top);
  }
}

void AllGraphScrollingWindow::Scroll(graphs::ScrollAction action, int thumb) {
  const int position = graphs::ScrollTarget(*this, height(), contentHeight_, scroll_, action, thumb);
  if (VerticalBarShown())
    bar_->setValue(position);
  else
    scrollTo(position);
}

void AllGraphScrollingWindow::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
}

void AllGraphScrollingWindow::resizeEvent(QResizeEvent *) { layoutBands(); }

void AllGraphScrollingWindow::wheelEvent(QWheelEvent *event) {
  if (!VerticalBarShown()) return;
  const int delta = event->angleDelta().y();
  const int lines = graphs::WheelLines(delta);
  for (int i = 0; i < lines; ++i) {
    Scroll(delta > 0 ? graphs::ScrollAction::LineUp : graphs::ScrollAction::LineDown);
    repaint();
  }
  event->accept();
}

// ---------------------------------------------------------------- printout

namespace graphs {

void PrintFiveBandPage(QPainter &painter, const QRect &page, int32_t graphSlot, CAllGraphs *const (&bands)[kBandCount],
                       const config::ConsoleModel &model) {
  if (page.width() <= 0 || page.height() <= 0) return;
  PrintoutInput in;
  const config::GraphRecord *r = nullptr;
  if (graphSlot >= 0 && graphSlot < model.Graphs.SlotCount() && model.Graphs.Slots[size_t(graphSlot)].GraphID >= 0)
    r = &model.Graphs.Slots[size_t(graphSlot)];
  if (r) in.GraphName = NameOf(*r);
  in.Time = Now("%X");
  in.Date = Now("%x");
  if (bands[0])
    in.Targets = bands[0]->Targets();
  else if (CTargetGraphs *plot = PlotOfGraph(model, graphSlot))
    in.Targets = plot->Targets();
  for (int i = 0; i < in.Targets.Count(); ++i) {
    PrintoutLegendEntry e;
    int32_t index = -1;
    if (config::TargetIdToIndex(model.Targets, in.Targets.TargetIds[size_t(i)], index)) {
      const auto &title = model.Targets.Records[size_t(index)].Title;
      e.Name.assign(title.data(), strnlen(title.data(), title.size()));
    }
    e.Color = in.Targets.Colors[size_t(i)];
    in.Legend.push_back(std::move(e));
  }
  for (int i = 0; i < kBandCount; ++i) {
    if (bands[i]) {
      in.Styles[i] = bands[i]->Style();
      in.DrawnMax[i] = bands[i]->DrawnMax();
      in.DrawnMin[i] = bands[i]->DrawnMin();
    } else if (r) {
      in.Styles[i] = canvas::PlotStyle::FromRecord(*r);
    }
  }
  gdi::MemoryDc dc(page.width(), page.height(), console::DrawScale(painter.device()));
  if (!dc.valid()) return;
  DrawFiveBandPrintout(dc, {0, 0, page.width(), page.height()}, in);
  // A deep copy: a print preview keeps the image past this call, the DC and
  // its pixels do not outlive it.
  painter.drawImage(page.topLeft(), Wrap(dc.bitmap()).copy());
}

}  // namespace graphs
