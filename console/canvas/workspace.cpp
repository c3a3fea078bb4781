#include "console/canvas/workspace.h"
#include "platform/registry_edits.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "console/canvas/graph_window.h"
#include "console/canvas/html_editor.h"
#include "console/config/graph_store.h"
#include "console/elements/device_state.h"
#include "console/elements/element_geometry.h"
#include "console/elements/map_coordinates.h"
#include "console/elements/tracked_devices.h"
#include "console/helpers/bitmap_utils.h"
#include "console/widgets/device_image.h"
#include "console/render/workspace_paint.h"
#include "console/services/copy_paste.h"
#include "core/alarm.h"
#include "core/targets.h"
#include "platform/clock.h"
#include "platform/ui_message_box.h"

namespace gdi = platform::gdi;
namespace ui = platform::ui;

namespace {

// A trail level of this process's targets: the live ring, or a summary
// file kept open while the trail is drawn.
canvas::RenderModel::TrailPuller OpenCoreTrail(int32_t seq, int32_t targetId, int level) {
  if (level == 0) {
    return [seq](int index, canvas::TrailSample &out) {
      uint32_t tick = 0;
      if (CTargets::PullValueV2(out.Value, tick, seq, index) != 0) return false;
      out.Stamp = int32_t(tick);
      return true;
    };
  }
  SampleValueStruct unused{};
  int32_t head = 0;
  summary::SummaryFile *opened = CTargets::RRDOpen(targetId, uint8_t(level), unused, head);
  if (!opened) return {};
  std::shared_ptr<summary::SummaryFile> file(opened, [](summary::SummaryFile *f) { CTargets::RRDClose(f); });
  return [file, level, seq, head](int index, canvas::TrailSample &out) {
    uint32_t time = 0;
    if (CTargets::RRDPullValue(file.get(), uint8_t(level), out.Value, time, seq, index, head) != 0) return false;
    out.Stamp = int32_t(time);
    return true;
  };
}

}  // namespace

CWorkspace::CWorkspace(int32_t number, QWidget *parent, config::ConsoleModel &model, canvas::CanvasState &state)
    : QWidget(parent), model_(model), state_(state), number_(number) {
  setObjectName(QString("Workspace%1").arg(number));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  hBar_ = new QScrollBar(Qt::Horizontal, this);
  vBar_ = new QScrollBar(Qt::Vertical, this);
  hBar_->hide();
  vBar_->hide();
  for (QScrollBar *bar : {hBar_, vBar_}) {
    bar->setSingleStep(kLineStep);
    bar->setFocusPolicy(Qt::NoFocus);
  }
  connect(hBar_, &QScrollBar::valueChanged, this, [this](int v) { setScroll(v, scrollY_); });
  connect(vBar_, &QScrollBar::valueChanged, this, [this](int v) { setScroll(scrollX_, v); });
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) { return onMessage(m); });
  copyBuffer_ = &console::CopyBuffer();
  CanPaste = [this] { return copyBuffer_->Count() > 0; };
}

CWorkspace::~CWorkspace() {
  // Destroying the window writes its settings back first.
  SaveSettings();
  for (CGraphWindow *w : graphWindows_) delete w;
  graphWindows_.clear();
  if (state_.ShownCanvas == this) {
    state_.ShownCanvas = nullptr;
    state_.ShownCanvasWindow = 0;
  }
  ui::unregisterWindow(window_);
}

void CWorkspace::ApplySettings(const config::WorkspaceStoreRecord &record) {
  record_ = record;
  settings_ = canvas::CanvasSettings::FromRecord(record);
  UpdateScrollBars();
  update();
}

void CWorkspace::SaveSettings() { canvas::SaveSettings(number_, settings_, model_.Workspaces); }

void CWorkspace::SetBackColor(uint32_t color) {
  settings_.Color = color;
  record_.Color = color;
  update();
}

config::WorkspaceEntry *CWorkspace::entry() const {
  for (config::WorkspaceEntry &e : model_.Workspaces.Entries)
    if (e.Number == number_) return &e;
  return nullptr;
}

double CWorkspace::Zoom() const {
  const config::WorkspaceEntry *e = entry();
  return e ? e->Scale : 1.0;
}

void CWorkspace::SetZoom(double zoom) {
  if (config::WorkspaceEntry *e = entry()) e->Scale = zoom;
  LayoutGraphWindows();
  UpdateScrollBars();
  UpdateTrackerRects();
  update();
  // The zoom box shows the zoom the shown workspace is drawn at, also one
  // fitted to the window's width or height.
  if (state_.ShownCanvas == this && state_.ShowZoom) state_.ShowZoom(zoom);
}

QSize CWorkspace::ClientSize() const {
  const int sb = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  return {std::max(0, width() - (vBarShown_ ? sb : 0)), std::max(0, height() - (hBarShown_ ? sb : 0))};
}

void CWorkspace::UpdateScrollBars() {
  if (updatingBars_) return;
  updatingBars_ = true;
  const double zoom = Zoom();
  const int ew = int(settings_.SizeX * zoom), eh = int(settings_.SizeY * zoom);
  const int w = width(), h = height();
  const int sb = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  bool needH = w < ew, needV = h < eh;
  if (needV && !needH) needH = w - sb < ew;
  if (needH && !needV) needV = h - sb < eh;
  const int cw = std::max(0, w - (needV ? sb : 0)), ch = std::max(0, h - (needH ? sb : 0));
  hBarShown_ = needH;
  vBarShown_ = needV;
  hBar_->setGeometry(0, h - sb, cw, sb);
  vBar_->setGeometry(w - sb, 0, sb, ch);
  hBar_->setRange(0, needH ? std::max(0, ew - cw) : 0);
  vBar_->setRange(0, needV ? std::max(0, eh - ch) : 0);
  hBar_->setPageStep(std::max(1, cw - sb));
  vBar_->setPageStep(std::max(1, ch - sb));
  hBar_->setVisible(needH);
  vBar_->setVisible(needV);
  updatingBars_ = false;
  setScroll(hBar_->value(), vBar_->value());
}

void CWorkspace::setScroll(int32_t x, int32_t y) {
  if (x == scrollX_ && y == scrollY_) return;
  scrollX_ = x;
  scrollY_ = y;
  if (hBar_->value() != x) hBar_->setValue(x);
  if (vBar_->value() != y) vBar_->setValue(y);
  LayoutGraphWindows();
  UpdateTrackerRects();
  update();
}

void CWorkspace::ScrollToOrigin() {
  hBar_->setValue(0);
  vBar_->setValue(0);
  setScroll(0, 0);
}

void CWorkspace::ScrollToFraction(int32_t fx, int32_t fy) {
  // 64-bit: at high zooms the range times 10000 passes 32 bits.
  int32_t x = int32_t(int64_t(fx) * hBar_->maximum() / 10000);
  int32_t y = int32_t(int64_t(fy) * vBar_->maximum() / 10000);
  hBar_->setValue(x);
  vBar_->setValue(y);
  setScroll(hBar_->value(), vBar_->value());
}

void CWorkspace::FitPage() {
  config::WorkspaceEntry *e = entry();
  if (!e || settings_.SizeX <= 0 || settings_.SizeY <= 0) return;
  const int sb = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  double zoom;
  if (e->ScaleType == 2) {
    zoom = double(width()) / settings_.SizeX;
    if (settings_.SizeY * zoom > height()) zoom = double(width() - sb) / settings_.SizeX;
  } else if (e->ScaleType == 3) {
    zoom = double(height()) / settings_.SizeY;
    if (settings_.SizeX * zoom > width()) zoom = double(height() - sb) / settings_.SizeY;
  } else {
    return;
  }
  SetZoom(zoom);
}

bool CWorkspace::ZoomAtCursor(QPoint client, bool zoomIn) {
  const double zoom = Zoom();
  const double pw = settings_.SizeX * zoom, ph = settings_.SizeY * zoom;
  const double fx = pw > 0 ? std::min(1.0, (client.x() + scrollX_) / pw) : 0;
  const double fy = ph > 0 ? std::min(1.0, (client.y() + scrollY_) / ph) : 0;
  const double next = zoomIn ? zoom * kZoomStep : zoom / kZoomStep;
  if ((zoomIn && next > kMaxZoom) || (!zoomIn && next < kMinZoom)) {
    beep();
    return false;
  }
  SetZoom(next);
  ScrollToFraction(int32_t(fx * 10000), int32_t(fy * 10000));
  return true;
}

void CWorkspace::GrowPageToInclude(const config::ElementRect &rect) {
  const int right = std::max(settings_.SizeX, rect.Right), bottom = std::max(settings_.SizeY, rect.Bottom);
  if (right == settings_.SizeX && bottom == settings_.SizeY) return;
  settings_.SizeX = right;
  settings_.SizeY = bottom;
  record_.SizeX = right;
  record_.SizeY = bottom;
  UpdateScrollBars();
  update();
}

void CWorkspace::ScrollToElement(int32_t index) {
  const config::ElementSlot *slot = model_.Elements.Slot(index);
  if (!slot || slot->IsFree()) return;
  scrollTarget_ = canvas::ItemRef::Element(index);
  if (scrollTimer_ == 0) scrollTimer_ = startTimer(10);
}

void CWorkspace::ScrollToGraph(int32_t graph) {
  // A graph without a window here (another workspace's, or none) is left.
  if (!itemExists(canvas::ItemRef::Graph(graph)) || GraphWindow(graph) == nullptr) return;
  scrollTarget_ = canvas::ItemRef::Graph(graph);
  if (scrollTimer_ == 0) scrollTimer_ = startTimer(10);
}

void CWorkspace::scrollStep() {
  const bool graph = !scrollTarget_.IsElement();
  const config::ElementSlot *slot = graph ? nullptr : model_.Elements.Slot(scrollTarget_.Index);
  const bool gone = graph ? !itemExists(scrollTarget_) || GraphWindow(scrollTarget_.Index) == nullptr
                          : !slot || slot->IsFree();
  if (!isVisible() || gone) {
    killTimer(scrollTimer_);
    scrollTimer_ = 0;
    return;
  }
  config::ElementRect r = graph ? model_.Graphs.Slots[size_t(scrollTarget_.Index)].Rect : slot->Rect;
  elements::ScaleOffsetRect(r, float(Zoom()), -scrollX_, -scrollY_);
  // An empty rectangle has no centre to bring into view: the scroll ends
  // where it is (waiting for it would keep the timer running for ever).
  const bool empty = r.Right == r.Left || r.Bottom == r.Top;
  const QSize client = ClientSize();
  const int dx = (r.Left + r.Right) / 2 - client.width() / 2, dy = (r.Top + r.Bottom) / 2 - client.height() / 2;
  // An axis is done once the centre is near, or the bar cannot move on
  // (at its end, or a step that does not move it).
  auto step = [](QScrollBar *bar, bool shown, int offset) {
    if (std::abs(offset) <= kLineStep || !shown) return true;
    const int at = bar->value();
    if ((offset > 0 && at >= bar->maximum()) || (offset < 0 && at <= 0)) return true;
    bar->setValue(std::clamp(at + (offset > 0 ? kLineStep : -kLineStep), 0, bar->maximum()));
    return bar->value() == at;
  };
  const bool doneX = empty || step(hBar_, hBarShown_, dx), doneY = empty || step(vBar_, vBarShown_, dy);
  if (doneX && doneY) {
    killTimer(scrollTimer_);
    scrollTimer_ = 0;
    if (!graph) selectElement(scrollTarget_.Index);
    else if (CGraphWindow *w = GraphWindow(scrollTarget_.Index)) w->setFocus(Qt::OtherFocusReason);
  }
}

void CWorkspace::SetFocusElement(int32_t index) {
  focusElement_ = index;
  update();
}

void CWorkspace::CreateGraphWindows() {
  graphWindowsPending_ = false;
  if (config::WorkspaceEntry *e = entry()) e->Scale = 1.0;
  const double zoom = Zoom();
  for (int32_t g = 0; g < model_.Graphs.SlotCount(); ++g) {
    const config::GraphRecord &r = model_.Graphs.Slots[size_t(g)];
    if (r.GraphID == -1 || r.Workspace != number_ || GraphWindow(g)) continue;
    const QRect rect(int(r.Rect.Left * zoom) - scrollX_, int(r.Rect.Top * zoom) - scrollY_,
                     int((r.Rect.Right - r.Rect.Left) * zoom), int((r.Rect.Bottom - r.Rect.Top) * zoom));
    auto *w = new CGraphWindow(g, this, rect, false, model_, state_);
    graphWindows_.push_back(w);
    w->show();
  }
  // The scroll bars stay above the graphs.
  hBar_->raise();
  vBar_->raise();
}

void CWorkspace::LayoutGraphWindows() {
  const double zoom = Zoom();
  for (CGraphWindow *w : graphWindows_) {
    const int32_t g = w->GraphIndex();
    if (g < 0 || g >= model_.Graphs.SlotCount()) continue;
    const config::ElementRect &r = model_.Graphs.Slots[size_t(g)].Rect;
    w->setGeometry(int(r.Left * zoom) - scrollX_, int(r.Top * zoom) - scrollY_, int((r.Right - r.Left) * zoom),
                   int((r.Bottom - r.Top) * zoom));
  }
  // The text being edited stays over its element.
  if (CHtmlEditor *editor = CHtmlEditor::Current(); editor && editor->parentWidget() == this) {
    const config::ElementRect r = ItemClientRect(canvas::ItemRef::Element(editor->Element()));
    if (r.Right > r.Left) editor->setGeometry(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  }
}

CGraphWindow *CWorkspace::GraphWindow(int32_t graph) const {
  if (graph < 0) return nullptr;
  for (CGraphWindow *w : graphWindows_)
    if (w->GraphIndex() == graph) return w;
  return nullptr;
}

int CWorkspace::GraphWindowCount() const { return int(graphWindows_.size()); }

void CWorkspace::SetGraphModeOverride(bool on, int32_t mode) {
  modeOverride_ = on;
  overrideMode_ = mode;
  for (CGraphWindow *w : graphWindows_)
    if (CTargetGraphs *plot = w->Plot()) plot->SetModeOverride(on, mode);
}

void CWorkspace::beep() {
  ++beeps_;
  QApplication::beep();
}

canvas::WorkspaceDrawContext CWorkspace::drawContext(gdi::Dc &dc) {
  canvas::WorkspaceDrawContext ws;
  ws.Dc = &dc;
  ws.Zoom = float(Zoom());
  ws.Workspace = number_;
  ws.ScrollX = scrollX_;
  ws.ScrollY = scrollY_;
  ws.BackgroundPicture = settings_.BackgroundPicture;
  ws.BackgroundStretch = settings_.BackgroundStretch;
  ws.Extent = {0, 0, settings_.SizeX, settings_.SizeY};
  ws.FocusElement = focusElement_;
  ws.BackgroundColor = settings_.Color;
  ws.FocusColor = settings_.FocusColor;
  ws.FlashColor = settings_.FlashColor;
  ws.FlashPhase = flashPhase_;
  ws.DeviceFont = settings_.DeviceFont;
  ws.DeviceFontSize = settings_.DeviceFontSize;
  ws.DeviceFontColor = settings_.DeviceFontColor;
  ws.TextFont = settings_.DefaultTextFont;
  ws.TextFontSize = settings_.DefaultTextSize;
  ws.State = &state_;
  ws.Model.Elements = &model_.Elements;
  ws.Model.Actions = &model_.NotificGraphics;
  ws.Model.Entry = entry();
  ws.Model.ActionStates = [this](int32_t workspace, std::vector<int32_t> &states) {
    const config::NotificGraphicTable &actions = model_.NotificGraphics;
    elements::ComputeFrontEndActionStates(
        model_.Targets, workspace, actions.Count(),
        [&actions](int32_t id) { return config::FindNotificGraphicIndex(actions, id); }, states);
  };
  ws.Model.OpenTrail = OpenCoreTrail;
  refreshPictures();
  ws.Model.Pictures = &pictures_;
  if (FillRenderModel) FillRenderModel(ws.Model);
  if (CHtmlEditor *editor = CHtmlEditor::Current(); editor && editor->parentWidget() == this)
    ws.Model.EditingElement = editor->Element();
  return ws;
}

CHtmlEditor *CWorkspace::OpenTextEditor(int32_t index) {
  const config::ElementSlot *slot = model_.Elements.Slot(index);
  if (slot == nullptr || slot->Type != config::kElementText || slot->Workspace != number_) return nullptr;
  if (CHtmlEditor *open = CHtmlEditor::Current()) open->EndEdit();
  const float zoom = float(Zoom());
  const gdi::Rect r = canvas::ZoomRectRounded(slot->Rect, zoom, -scrollX_, -scrollY_);
  auto *editor = new CHtmlEditor(this, model_, index, QRect(r.left, r.top, r.width(), r.height()), zoom,
                                 settings_.DefaultTextFont, settings_.DefaultTextSize, settings_.FocusColor, state_);
  // Typing into an empty text takes the workspace's default text colour, as
  // the text tool bar shows it.
  editor->Edit().ToolFont.Colour = settings_.DefaultTextColor;
  update();
  return editor;
}

void CWorkspace::CloseTextEditor() {
  CHtmlEditor *editor = CHtmlEditor::Current();
  if (editor == nullptr || editor->parentWidget() != this) return;
  editor->EndEdit();
  update();
}

config::ElementRect CWorkspace::GetItemsBoundingRect() const {
  bool any = false;
  config::ElementRect box{0, 0, 0, 0};
  auto take = [&](int32_t x, int32_t y) {
    if (x < 0 || y < 0) return;
    if (!any) {
      box = {x, y, x, y};
      any = true;
      return;
    }
    box.Left = std::min(box.Left, x);
    box.Top = std::min(box.Top, y);
    box.Right = std::max(box.Right, x);
    box.Bottom = std::max(box.Bottom, y);
  };
  auto takeRect = [&](const config::ElementRect &r) {
    take(r.Left, r.Top);
    take(r.Right, r.Bottom);
  };
  for (const config::GraphRecord &g : model_.Graphs.Slots)
    if (g.GraphID != -1 && g.Workspace == number_) takeRect(g.Rect);
  for (int32_t i = 0; i < model_.Elements.UsedBound(); ++i) {
    const config::ElementSlot *e = model_.Elements.Slot(i);
    if (e && !e->IsFree() && e->Workspace == number_) takeRect(e->Rect);
  }
  return box;
}

config::ElementRect CWorkspace::GetItemsExtent() const {
  const config::ElementRect b = GetItemsBoundingRect();
  return {0, 0, b.Right + b.Left, b.Bottom + b.Top};
}

namespace {

std::string graphModeText(int mode) {
  static const char *const kModes[] = {"Active", "5 Minute Graphs", "30 Minute Graphs", "3 Hour Graphs",
                                       "18 Hour Graphs"};
  if (mode < 0) return "Graph Setting";
  return mode < 5 ? kModes[mode] : "<Unknown>";
}

}  // namespace

void CWorkspace::RenderToBitmap(gdi::Dc &dc, const gdi::Rect &target, double resolution) {
  if (!(resolution > 0)) resolution = 1.0;
  const int W = target.width(), H = target.height();
  if (W <= 0 || H <= 0) return;
  gdi::MemoryDc mem(W, H);
  if (!mem.valid()) return;
  mem.FillRect({0, 0, W, H}, settings_.Color);
  char timeText[64] = "", dateText[64] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(timeText, sizeof timeText, "%X", &local);
  std::strftime(dateText, sizeof dateText, "%x", &local);
  const std::string header = "Workspace: '" + (title_.empty() ? std::string("<Unknown>") : title_) +
                             "' (Graph Modes: '" + graphModeText(GraphModeOverride() ? GraphOverrideMode() : -1) +
                             "' Date: " + timeText + " " + dateText + ")";
  const auto px = [resolution](double screenPixels) { return std::max(1, int(std::lround(screenPixels * resolution))); };
  const gdi::Font headerFont{"Tahoma", px(18), 400};
  mem.SelectFont(headerFont);
  const gdi::Size hs = mem.GetTextExtent(header);
  const int headerBottom = hs.cy + px(4);

  // The items scaled to fit below the header, centred across and at the top.
  const config::ElementRect extent = GetItemsExtent();
  double scale = resolution;
  int ox = 0, oy = headerBottom;
  if (extent.Right > 0 && extent.Bottom > 0) {
    scale = std::min(double(W) / extent.Right, double(std::max(H - headerBottom, 1)) / extent.Bottom);
    ox = int((W - extent.Right * scale) / 2);
  }
  canvas::WorkspaceDrawContext ws = drawContext(mem);
  ws.Zoom = float(scale);
  ws.ScrollX = -ox;
  ws.ScrollY = -oy;
  ws.Repaint = {0, 0, W, H};
  ws.FocusElement = -1;
  ws.Model.EditingElement = -1;
  canvas::DrawWorkspaceBackground(ws, nullptr, nullptr);
  canvas::DrawWorkspaceElements(ws);

  // The graphs: window colour, title in the graph font at its own size, a
  // framed plot area in the plot colour.
  // The titles grow with the items, as on a zoomed canvas.
  const gdi::Font graphFont{settings_.GraphFont.empty() ? "Tahoma" : settings_.GraphFont,
                            std::max(1, int(std::lround(settings_.GraphFontSize * scale))), 400};
  for (const config::GraphRecord &g : model_.Graphs.Slots) {
    if (g.GraphID == -1 || g.Workspace != number_) continue;
    const gdi::Rect r = canvas::ZoomRectRounded(g.Rect, float(scale), ox, oy);
    const int saved = mem.SaveDC();
    mem.FillRect({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, g.WinBackColor);
    gdi::Rect plot{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    if (g.ShowTitle) {
      mem.SelectFont(graphFont);
      mem.SetTextColor(settings_.GraphFontColor);
      mem.SetBkMode(gdi::BkMode::Transparent);
      const std::string name(g.Name.data(), strnlen(g.Name.data(), g.Name.size()));
      const gdi::Rect clip{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
      const gdi::Size ts = mem.GetTextExtent(name.empty() ? std::string("X") : name);
      mem.IntersectClipRect(clip);
      mem.TextOut(r.left + 3, r.top, name);
      mem.RemoveClip();
      plot.top = r.top + ts.cy;
    }
    mem.FrameRect(plot, gdi::RGB(0, 0, 0));
    const gdi::Rect inside{plot.left + 1, plot.top + 1, plot.right - 1, plot.bottom - 1};
    mem.FillRect(inside, g.BackColor);
    // The plot window's current values in its drawing mode.
    const CGraphWindow *window = GraphWindow(int32_t(&g - model_.Graphs.Slots.data()));
    if (const CTargetGraphs *shown = window ? window->Plot() : nullptr) {
      canvas::PlotStyle style = canvas::PlotStyle::FromRecord(g);
      style.Mode = uint8_t(shown->DrawMode());
      SampleValueStruct high = shown->ObservedMax(), low = shown->ObservedMin();
      if (resolution > 1.0) {
        // A plot's scales and curves are measured in screen pixels: laid
        // out at the screen's size of the area and put down at the page's
        // resolution, so its lines and texts are as sharp as the rest.
        const int w = std::max(1, int(inside.width() / resolution)), h = std::max(1, int(inside.height() / resolution));
        gdi::MemoryDc plotDc(w, h, resolution);
        if (plotDc.valid()) {
          plotDc.FillRect({0, 0, w, h}, g.BackColor);
          canvas::DrawPlotOnce(plotDc, shown->Targets(), style, {0, 0, w, h}, high, low);
          mem.StretchBlt(inside.left, inside.top, inside.width(), inside.height(), plotDc.bitmap(), 0, 0, w, h);
        }
      } else {
        canvas::DrawPlotOnce(mem, shown->Targets(), style, inside, high, low);
      }
    }
    mem.FrameRect(r, gdi::RGB(0, 0, 0));
    mem.RestoreDC(saved);
  }

  // The header in a rounded box, centred at the top.
  const int hx = (W - hs.cx) / 2;
  mem.SelectPen({gdi::PenStyle::Solid, 1, gdi::RGB(0, 0, 0)});
  mem.SelectBrush(gdi::Brush{gdi::BrushStyle::Solid, gdi::RGB(255, 255, 255), {}});
  mem.RoundRect({hx - px(6), 0, hx + hs.cx + px(6), headerBottom}, px(5), px(5));
  mem.SelectFont(headerFont);
  mem.SetTextColor(gdi::RGB(0, 0, 0));
  mem.SetBkMode(gdi::BkMode::Transparent);
  mem.TextOut(hx, 1, header);
  const gdi::Bitmap bitmap = mem.takeBitmap();
  dc.BitBlt(target.left, target.top, W, H, bitmap, 0, 0);
}

QImage CWorkspace::ItemsImage() {
  const config::ElementRect extent = GetItemsExtent();
  // An empty workspace still shows its header.
  const int w = std::max(extent.Right, 320), h = std::max(extent.Bottom, 40);
  gdi::MemoryDc dc(w, h);
  if (!dc.valid()) return {};
  RenderToBitmap(dc, {0, 0, w, h});
  const gdi::Bitmap &b = dc.bitmap();
  return QImage(b.data(), b.width(), b.height(), b.stride(), QImage::Format_ARGB32_Premultiplied)
      .convertToFormat(QImage::Format_RGB32);
}

bool CWorkspace::CopyAllToClipboard() {
  const QImage image = ItemsImage();
  QClipboard *clipboard = QApplication::clipboard();
  if (clipboard == nullptr) {
    platform::ui::MessageBox(this, "Connot open Clipboard", "Keltrane", platform::ui::MB_ICONERROR);
    return false;
  }
  clipboard->setImage(image);
  if (image.isNull() || clipboard->image().isNull()) {
    platform::ui::MessageBox(this, "Connot set clipboard data", "Keltrane", platform::ui::MB_ICONERROR);
    return false;
  }
  return true;
}

void CWorkspace::refreshPictures() {
  const console::BitmapLibrary &library = console::bitmapLibrary();
  if (picturesOf_ == library.Entries().data() && picturesCount_ == library.Count()) return;
  picturesOf_ = library.Entries().data();
  picturesCount_ = library.Count();
  pictureBitmaps_.clear();
  pictures_.clear();
  pictureBitmaps_.reserve(size_t(library.Count()));
  for (const console::BitmapLibraryEntry &e : library.Entries()) {
    QImage image = e.Picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    gdi::Bitmap bitmap = gdi::Bitmap::create(image.width(), image.height());
    if (!bitmap.valid()) continue;
    for (int y = 0; y < image.height(); ++y) {
      const auto *from = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
      auto *to = reinterpret_cast<uint32_t *>(bitmap.data() + size_t(y) * size_t(bitmap.stride()));
      for (int x = 0; x < image.width(); ++x) to[x] = (from[x] & 0x00FFFFFF) == 0x00FF00FF ? 0 : from[x];
    }
    pictureBitmaps_.push_back(std::move(bitmap));
    pictures_.push_back({e.Name, nullptr});
  }
  for (size_t i = 0; i < pictures_.size(); ++i) pictures_[i].Picture = &pictureBitmaps_[i];
}

void CWorkspace::Render(gdi::Dc &dc) {
  canvas::WorkspaceDrawContext ws = drawContext(dc);
  const QSize client = ClientSize();
  canvas::PaintWorkspace(ws, {0, 0, client.width(), client.height()}, &state_.Insert);
}

void CWorkspace::paintEvent(QPaintEvent *) {
  const QSize client = ClientSize();
  QPainter painter(this);
  if (client.isEmpty()) return;
  gdi::MemoryDc dc(client.width(), client.height(), console::DrawScale(this));
  if (!dc.valid()) return;
  Render(dc);
  bitmap_ = dc.takeBitmap();
  frame_ = console::ImageOfBitmap(bitmap_);
  painter.drawImage(0, 0, frame_);
  paintSelection(painter);
  paintInsert(painter);
  if (hBarShown_ && vBarShown_) {
    // The corner between the two bars.
    const int sb = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    painter.fillRect(QRect(client.width(), client.height(), sb, sb), palette().window());
  }
}

void CWorkspace::resizeEvent(QResizeEvent *) {
  if (isVisible()) UpdateScrollBars();
}

void CWorkspace::showEvent(QShowEvent *) {
  state_.ShownCanvas = this;
  state_.ShownCanvasWindow = window_;
  if (graphWindowsPending_) CreateGraphWindows();
  if (config::WorkspaceEntry *e = entry()) {
    elements::MapRefPoint a{e->MapRef[0].PointX, e->MapRef[0].PointY, e->MapRef[0].Coord};
    elements::MapRefPoint b{e->MapRef[1].PointX, e->MapRef[1].PointY, e->MapRef[1].Coord};
    elements::MapCalibration c = elements::ComputeMapCalibration(a, b);
    calibration_ = c;
    e->MapOffsetX = c.MapOffsetX;
    e->MapOffsetY = c.MapOffsetY;
    e->MapScaleX = c.MapScaleX;
    e->MapScaleY = c.MapScaleY;
  }
  if (flashTimer_ == 0) flashTimer_ = startTimer(1000);
  UpdateScrollBars();
  if (state_.ShowZoom) state_.ShowZoom(Zoom());
  if (state_.FillTrackerList) state_.FillTrackerList(number_);
  UpdateTextToolBar();
  ui::PostMsg(window_, kMsgFitPage, 0, 0);
}

void CWorkspace::UpdateTextToolBar() {
  if (state_.ShowTextDefaults)
    state_.ShowTextDefaults(settings_.DefaultTextFont, settings_.DefaultTextSize, settings_.DefaultTextColor);
}

void CWorkspace::hideEvent(QHideEvent *) {
  if (flashTimer_ != 0) killTimer(flashTimer_);
  flashTimer_ = 0;
}

void CWorkspace::timerEvent(QTimerEvent *event) {
  if (event->timerId() == flashTimer_) {
    flashPhase_ = flashPhase_ ? 0 : 1;
    if (isVisible()) {
      // Devices that follow tracker targets move to their last positions.
      elements::UpdateTrackerElements(model_.Elements, number_, calibration_, elements::CoreTargetStates());
      update();
    }
  } else if (event->timerId() == scrollTimer_) {
    scrollStep();
  } else if (event->timerId() == menuTimer_) {
    runSelectionMenu();
  } else if (event->timerId() == trackerTimer_) {
    killTimer(trackerTimer_);
    trackerTimer_ = 0;
    trackersVisible_ = true;
    update();
  }
}

void CWorkspace::cycleFocus(bool backwards) {
  // With a graph focused the focus goes round this workspace's graphs, with
  // an element focused round its elements, in slot order.
  std::vector<int32_t> mine;
  int32_t focused = -1;
  if (focusGraph_ >= 0) {
    focused = focusGraph_;
    for (int32_t g = 0; g < model_.Graphs.SlotCount(); ++g)
      if (itemExists(canvas::ItemRef::Graph(g))) mine.push_back(g);
  } else if (focusElement_ >= 0) {
    focused = focusElement_;
    const config::ElementTable &table = model_.Elements;
    for (int32_t i = 0; i < table.UsedBound(); ++i) {
      const config::ElementSlot *s = table.Slot(i);
      if (s && !s->IsFree() && s->Workspace == number_) mine.push_back(i);
    }
  }
  if (focused < 0 || mine.empty()) return;
  auto at = std::find(mine.begin(), mine.end(), focused);
  size_t k = at == mine.end() ? 0 : size_t(at - mine.begin());
  k = backwards ? (k + mine.size() - 1) % mine.size() : (k + 1) % mine.size();
  if (focusGraph_ < 0) {
    selectElement(mine[k]);
    return;
  }
  // The graph's window takes the keyboard focus, which makes it the
  // focused item.
  if (CGraphWindow *w = GraphWindow(mine[k])) {
    w->update();
    w->setFocus(Qt::TabFocusReason);
  }
}

void CWorkspace::keyPressEvent(QKeyEvent *event) {
  // Keys within 2 s of each other are one step of the edit history: only the
  // first of a burst records where the items were.
  const uint64_t now = platform::clock::tickCount64();
  const bool group = !keyPressed_ || now - lastKeyMs_ > 2000;
  keyPressed_ = true;
  lastKeyMs_ = now;
  if (group) SetUndoGroup(true);
  auto restartTrackerTimer = [this] {
    if (trackerTimer_ != 0) killTimer(trackerTimer_);
    trackerTimer_ = startTimer(500);
  };
  switch (event->key()) {
    case Qt::Key_Tab: cycleFocus(false); break;
    case Qt::Key_Backtab: cycleFocus(true); break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      // The trackers hide while the keys move the selection and come back
      // half a second after the last key.
      trackersVisible_ = false;
      repaintTrackers();
      restartTrackerTimer();
      if (!selection_.Empty() && editAllowed()) {
        const int key = event->key();
        const int32_t ax = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
        const int32_t ay = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
        const bool resize = (event->modifiers() & Qt::ShiftModifier) != 0;
        platform::registry::RunPersonsEdit(resize ? "The resize" : "The move", [&] {
          if (resize)
            MoveSelection(0, 0, ax, ay, group);
          else
            MoveSelection(ax, ay, 0, 0, group);
        });
      }
      repaint();
      break;
    case Qt::Key_Delete:
      restartTrackerTimer();
      platform::registry::RunPersonsEdit("The deletion", [this] { DeleteSelection(); });
      break;
    default: break;
  }
  if (group) SetUndoGroup(false);
  if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) return;
  QWidget::keyPressEvent(event);
}

void CWorkspace::mousePressEvent(QMouseEvent *event) {
  const config::WorkspaceEntry *e = entry();
  if (event->button() == Qt::LeftButton && e && (e->ScaleType == 4 || e->ScaleType == 5)) {
    ZoomAtCursor(event->position().toPoint(), e->ScaleType == 4);
    return;
  }
  if (event->button() == Qt::LeftButton && !AutoScrolling() && insertPress(event)) return;
  if (event->button() == Qt::LeftButton && !AutoScrolling() && selectionPress(event)) return;
  QWidget::mousePressEvent(event);
}

QMenu *CWorkspace::BuildContextMenu(QWidget *parent) {
  auto *menu = new QMenu(parent);
  menu->setStyleSheet("QMenu { background-color: #CCFFFF; }");  // 0xFFFFCC, as COLORREF
  const bool edit = !EditAllowed || EditAllowed();
  const bool paste = CanPaste && CanPaste();
  auto add = [&](const char *text, int command, bool enabled) {
    QAction *a = menu->addAction(QString::fromUtf8(text));
    a->setData(command);
    a->setEnabled(enabled);
  };
  add("Paste", kCmdPaste, edit && paste);
  menu->addSeparator();
  add("Add Graph", kCmdAddGraph, edit);
  menu->addSeparator();
  add("Add Line (Network)", kCmdAddLine, edit);
  add("Add Device (Host)", kCmdAddDevice, edit);
  add("Add Text", kCmdAddText, edit);
  add("Add Cloud", kCmdAddCloud, edit);
  menu->addSeparator();
  add("Add Tolmar Vorn Wizard", kCmdAddController, edit);
  menu->addSeparator();
  add("Copy All to Clipboard", kCmdCopyAll, true);
  return menu;
}

void CWorkspace::contextMenuEvent(QContextMenuEvent *event) {
  const QPoint p = event->pos();
  const float zoom = float(Zoom());
  for (int32_t i = 0; i < model_.Elements.UsedBound(); ++i) {
    const config::ElementSlot *s = model_.Elements.Slot(i);
    if (s && !s->IsFree() && s->Workspace == number_ &&
        elements::ElementHit(*s, zoom, {p.x() + scrollX_, p.y() + scrollY_})) {
      if (ElementMenu) ElementMenu(i, event->globalPos());
      return;
    }
  }
  QMenu *menu = BuildContextMenu(this);
  QAction *chosen = menu->exec(event->globalPos());
  const int command = chosen ? chosen->data().toInt() : 0;
  delete menu;
  if (command == kCmdCopyAll)
    CopyAllToClipboard();
  else if (command == kCmdPaste)
    PasteItems(QPoint(p.x() + scrollX_, p.y() + scrollY_));
  else if (command != 0 && !insertCommand(command, p) && RunCommand)
    RunCommand(command, p);
}

void CWorkspace::focusInEvent(QFocusEvent *event) {
  QWidget::focusInEvent(event);
  SetFocusedItem(-1, -1);
}

intptr_t CWorkspace::onMessage(ui::WindowMessage &message) {
  switch (message.number()) {
    case kMsgAlarmStateChanged: {
      const auto *n = reinterpret_cast<const AlarmNotificationStruct *>(message.lParam());
      if (n) elements::ApplyAlarmStateToDevices(model_.Elements, *n);
      update();
      if (n && AlarmApplied) AlarmApplied(*n);
      break;
    }
    case kMsgFitPage: FitPage(); break;
    case kMsgScrollToFraction:
      ScrollToFraction(int32_t(message.wParam()), int32_t(message.lParam()));
      break;
    case kMsgFocusElement: SetFocusElement(int32_t(message.wParam())); break;
    case kMsgScrollToItem:
      if (int32_t(message.wParam()) >= 0) ScrollToElement(int32_t(message.wParam()));
      else ScrollToGraph(int32_t(message.lParam()));
      break;
    case kMsgCanPaste: return CanPaste && CanPaste() ? 1 : 0;
    case kMsgSelectItem: {
      const int32_t g = int32_t(message.wParam()), e = int32_t(message.lParam());
      SelectItem(g >= 0 ? canvas::ItemRef::Graph(g) : canvas::ItemRef::Element(e), true);
      break;
    }
    case kMsgDeselectItem: {
      const int32_t g = int32_t(message.wParam()), e = int32_t(message.lParam());
      RemoveFromSelection(g >= 0 ? canvas::ItemRef::Graph(g) : canvas::ItemRef::Element(e));
      break;
    }
    case kMsgQueryUndoRedo:
    case kMsgRecordElementStep:
    case kMsgRestoreElement: return undoMessage(message);
    case kMsgSetWorkspaceColor: SetBackColor(uint32_t(message.lParam())); break;
    case graphmsg::kDeleteGraph: {
      // The graph's own menu (Delete) asks here: a person's edit, stored or
      // refused whole with its undo step.
      const int32_t g = int32_t(message.lParam());
      if (!itemExists(canvas::ItemRef::Graph(g)) || !editAllowed()) return -1;
      intptr_t result = -1;
      platform::registry::RunPersonsEdit("The deletion of the graph", [&] {
        if ((message.wParam() & 1) == 0) RecordUndoStep(2, canvas::ItemRef::Graph(g));
        result = DeleteGraph(g);
      });
      return result;
    }
    case graphmsg::kAddTargetToGraph: return AddTargetToGraph ? AddTargetToGraph(int32_t(message.lParam())) : -1;
    case graphmsg::kShowGraphDialog:
      if (ShowGraphDialog) ShowGraphDialog(int32_t(message.lParam()));
      break;
    case graphmsg::kDestroyGraphWindow: destroyGraphWindow(int32_t(message.wParam())); break;
    case graphmsg::kGraphRefresh:
      if (CGraphWindow *w = GraphWindow(int32_t(message.lParam()))) ui::PostMsg(w->Window(), graphmsg::kGraphRefresh, 0, 0);
      break;
    case kMsgWorkspaceClosing:
      ++closingNotices_;
      SaveSettings();
      break;
    default: return insertMessage(message);
  }
  return 0;
}
