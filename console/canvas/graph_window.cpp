#include "console/canvas/graph_window.h"

#include "platform/registry_edits.h"

#include <cmath>
#include <cstring>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "console/canvas/workspace.h"
#include "console/config/app_settings.h"
#include "console/config/graph_store.h"
#include "console/config/item_records.h"
#include "console/config/pipe_helper.h"
#include "console/config/target_table.h"
#include "console/helpers/edit_lock.h"
#include "console/widgets/caption_glyphs.h"
#include "console/widgets/device_image.h"

namespace gdi = platform::gdi;
namespace ui = platform::ui;

namespace {

// The memory DC's pixels are opaque: as RGB32 they are copied to the
// window without blending.
QImage Wrap(gdi::Bitmap &bitmap) { return console::ImageOfBitmap(bitmap, QImage::Format_RGB32); }

// The colour darkened by 64: each channel x 191 / 255, rounded.
uint32_t Darker(uint32_t c) {
  auto ch = [](uint32_t v) { return uint32_t(std::lround(double(v) * 191.0 / 255.0)); };
  return gdi::RGB(uint8_t(ch(c & 0xFF)), uint8_t(ch((c >> 8) & 0xFF)), uint8_t(ch((c >> 16) & 0xFF)));
}

// The title's font: the workspace's graph font.
gdi::Font titleFont(const canvas::CanvasSettings &settings) {
  gdi::Font font;
  font.face = settings.GraphFont.empty() ? "Courier New" : settings.GraphFont;
  font.height = -int(settings.GraphFontSize);
  font.weight = 400;
  return font;
}

// The title bar: the title from x = 3 up to the room the caption buttons
// keep free at the right, which grows with the title's height.
constexpr int kTitleLeft = 3;
int titleRightSpace(int titleHeight) { return 3 * titleHeight + 16; }

std::string NameOf(const config::GraphRecord &r) { return std::string(r.Name.data(), strnlen(r.Name.data(), r.Name.size())); }

}  // namespace

// ------------------------------------------------------------------ the menu

QMenu *BuildGraphMenu(QWidget *parent, int32_t graphIndex, const config::GraphRecord &r, const GraphMenuState &s) {
  auto *menu = new QMenu("Graph", parent);
  auto add = [](QMenu *m, const char *text, int id, bool checked = false, bool enabled = true) {
    QAction *a = m->addAction(text);
    a->setData(id);
    a->setCheckable(checked);
    a->setChecked(checked);
    a->setEnabled(enabled);
    return a;
  };
  const bool edit = s.EditAllowed;
  add(menu, "Detach", kGraphDetach);
  add(menu, "Set As Band", kGraphSetAsBand, graphIndex == s.BandGraphId);
  menu->addSeparator();
  QMenu *display = menu->addMenu("Graph Display");
  auto scaleMenu = [&](const char *title, float value, const int ids[5]) {
    QMenu *m = display->addMenu(title);
    const char *texts[5] = {"x 0.1", "x 0.5", "x 1", "x 2", "x 10"};
    const int tenths[5] = {1, 5, 10, 20, 100};
    const float x10 = value * 10.0f;
    const bool whole = std::floor(x10) == x10;
    for (int i = 0; i < 5; ++i) add(m, texts[i], ids[i], whole && int(x10) == tenths[i]);
  };
  const int xIds[5] = {kGraphX01, kGraphX05, kGraphX1, kGraphX2, kGraphX10};
  const int yIds[5] = {kGraphY01, kGraphY05, kGraphY1, kGraphY2, kGraphY10};
  scaleMenu("X-Scale", r.XScale, xIds);
  scaleMenu("Y-Scale", r.YScale, yIds);
  display->addSeparator();
  QMenu *ymax = display->addMenu("Y Maximum");
  add(ymax, "Auto", kGraphYMaxAuto, r.YMaxAuto == 1);
  ymax->addSeparator();
  const char *maxTexts[5] = {"x .1 Current Max", "x .5 Current Max", "x 1 Current Max", "x 2 Current Max",
                             "x 10 Current Max"};
  const int maxIds[5] = {kGraphYMax01, kGraphYMax05, kGraphYMax1, kGraphYMax2, kGraphYMax10};
  for (int i = 0; i < 5; ++i) add(ymax, maxTexts[i], maxIds[i]);
  display->addSeparator();
  add(display, "Show Title", kGraphShowTitle, r.ShowTitle == 1);
  QMenu *scales = display->addMenu("Scales");
  const char *scaleTexts[4] = {"None", "Indicator", "Full", "Full with Gridlines"};
  const int scaleIds[4] = {kGraphScalesNone, kGraphScalesIndicator, kGraphScalesFull, kGraphScalesGrid};
  for (int i = 0; i < 4; ++i) add(scales, scaleTexts[i], scaleIds[i], r.Scales == i, edit);
  display->addSeparator();
  QMenu *data = display->addMenu("Data");
  const char *modeTexts[5] = {"Active", "5 Minute", "30 Minute", "3 Hour", "18 Hour"};
  const int modeIds[5] = {kGraphModeActive, kGraphMode5Min, kGraphMode30Min, kGraphMode3Hour, kGraphMode18Hour};
  for (int i = 0; i < 5; ++i) add(data, modeTexts[i], modeIds[i], r.Mode == i);
  menu->addSeparator();
  add(menu, "Toggle Select", kGraphToggleSelect, false, edit);
  add(menu, "Add Target", kGraphAddTarget, false, edit && s.TargetCount < 4);
  add(menu, "Delete", kGraphDelete, false, edit);
  return menu;
}

// ------------------------------------------------------------------ the plot

canvas::SeqMapper &CTargetGraphs::Mapper() {
  static canvas::SeqMapper mapper = canvas::SeqMapper::Targets();
  return mapper;
}

CTargetGraphs::CTargetGraphs(int32_t graphIndex, CGraphWindow *frame, config::ConsoleModel &model,
                             canvas::CanvasState &state)
    : QWidget(frame), model_(model), state_(state), frame_(frame), graphIndex_(graphIndex) {
  setObjectName(QString("GraphPlot%1").arg(graphIndex));
  setAttribute(Qt::WA_OpaquePaintEvent);
  observedMax_.SetInt32(0);
  observedMin_.SetInt32(0);
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) { return onMessage(m); });
}

CTargetGraphs::~CTargetGraphs() { ui::unregisterWindow(window_); }

const config::GraphRecord *CTargetGraphs::record() const {
  if (graphIndex_ < 0 || graphIndex_ >= model_.Graphs.SlotCount()) return nullptr;
  return &model_.Graphs.Slots[size_t(graphIndex_)];
}

void CTargetGraphs::RebuildTargetArrays() {
  const config::GraphRecord *r = record();
  if (!r) return;
  ++rebuilds_;
  scaleStyle_ = r->Scales;
  showTitle_ = r->ShowTitle;
  dataMode_ = r->Mode;
  const bool mapped = canvas::BuildPlotTargets(model_.Targets, graphIndex_, Mapper(), targets_);
  // A plot not shown yet tries again when it is shown (showEvent rebuilds).
  if (!mapped && retryTimer_ == 0 && isVisible()) retryTimer_ = startTimer(4000);
  timerPeriod_ = canvas::PlotTimerPeriod(targets_.MinRefresh);
}

bool CTargetGraphs::tableHasTargetsOfGraph() const {
  if (graphIndex_ < 0) return false;
  for (const config::TargetRecord &t : model_.Targets.Records)
    if (t.GraphId == graphIndex_) return true;
  return false;
}

void CTargetGraphs::SetModeOverride(bool on, int32_t mode) {
  overrideOn_ = on;
  overrideMode_ = mode;
  update();
}

void CTargetGraphs::Render(gdi::Dc &dc) {
  const gdi::Rect client{0, 0, width(), height()};
  const config::GraphRecord *r = record();
  if (graphIndex_ < 0 || !r) {
    dc.FillRect(client, ownBackColor_);
    return;
  }
  if (targets_.Count() > 0 && Mapper().Verify &&
      !Mapper().Verify(targets_.Count(), targets_.TargetIds.data(), targets_.SeqIds.data()))
    RebuildTargetArrays();
  canvas::PlotStyle style = canvas::PlotStyle::FromRecord(*r);
  style.Mode = uint8_t(DrawMode());
  style.ScaleStyle = uint8_t(scaleStyle_);
  CWorkspace *canvas = frame_->canvas();
  style.TextColor = canvas ? canvas->CanvasSettings().GraphFontColor : 0;
  lastDraws_ = canvas::PaintPlot(dc, targets_, style, client, observedMax_, observedMin_);
}

void CTargetGraphs::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  if (width() <= 0 || height() <= 0) return;
  // One memory DC of the client's size at the screen's scale, kept while
  // both hold: every paint covers all of it.
  const double scale = console::DrawScale(this);
  if (!dc_ || dc_->extent().cx != width() || dc_->extent().cy != height() || dc_->scale() != scale)
    dc_ = std::make_unique<gdi::MemoryDc>(width(), height(), scale);
  if (!dc_->valid()) return;
  ++paints_;
  Render(*dc_);
  painter.drawImage(0, 0, console::ImageOfBitmap(dc_->bitmap(), QImage::Format_RGB32));
}

void CTargetGraphs::showEvent(QShowEvent *) {
  RebuildTargetArrays();
  if (refreshTimer_ != 0) killTimer(refreshTimer_);
  refreshTimer_ = startTimer(int(canvas::PlotTimerPeriod(timerPeriod_)));
  if (config::GraphRecord *r = frame_->record()) r->PlotWindow = window_;
}

void CTargetGraphs::hideEvent(QHideEvent *) {
  if (refreshTimer_ != 0) killTimer(refreshTimer_);
  refreshTimer_ = 0;
}

void CTargetGraphs::timerEvent(QTimerEvent *event) {
  if (event->timerId() == refreshTimer_) {
    if (targets_.Count() > 0 && Mapper().Verify &&
        !Mapper().Verify(targets_.Count(), targets_.TargetIds.data(), targets_.SeqIds.data()))
      RebuildTargetArrays();
    // An empty plot looks again whether the table now places targets on its
    // graph (a table loaded or changed after the plot was built).
    else if (targets_.Count() == 0 && tableHasTargetsOfGraph())
      RebuildTargetArrays();
    update();
  } else if (event->timerId() == retryTimer_) {
    killTimer(retryTimer_);
    retryTimer_ = 0;
    RebuildTargetArrays();
    update();
  }
}

void CTargetGraphs::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  // In insert mode the click is the canvas's insert click at that point.
  if (CWorkspace *canvas = frame_->canvas(); canvas && canvas->InsertMode() && !(event->modifiers() & Qt::ShiftModifier)) {
    canvas->PlotClick(mapTo(canvas, event->position().toPoint()));
    return;
  }
  frame_->setFocus(Qt::MouseFocusReason);
  if (event->modifiers() & Qt::ShiftModifier) {
    if (CWorkspace *canvas = frame_->canvas()) ui::PostMsg(canvas->Window(), graphmsg::kSelectItem, uintptr_t(graphIndex_), -1);
  }
}

void CTargetGraphs::mouseReleaseEvent(QMouseEvent *event) {
  frame_->raise();
  if (event->button() == Qt::RightButton) {
    frame_->setFocus(Qt::MouseFocusReason);
    ui::PostMsg(frame_->Window(), graphmsg::kGraphContextMenu, 0, 0);
  }
}

intptr_t CTargetGraphs::onMessage(ui::WindowMessage &message) {
  switch (message.number()) {
    case graphmsg::kGraphRefresh: RebuildTargetArrays(); update(); break;
    case graphmsg::kPlotBackColor: ownBackColor_ = uint32_t(message.lParam()); update(); break;
    default: break;
  }
  return 0;
}

// ------------------------------------------------------------------ the frame

std::function<int(QWidget *, bool &)> &CGraphWindow::ConfirmDelete() {
  static std::function<int(QWidget *, bool &)> confirm = [](QWidget *owner, bool &doNotAsk) {
    QMessageBox box(QMessageBox::Warning, "Warning", "Workspace items are about to be deleted,<br>press OK to confirm.",
                    QMessageBox::Ok | QMessageBox::Cancel, owner);
    auto *check = new QCheckBox("Do not show again");
    box.setCheckBox(check);
    const int answer = box.exec();
    doNotAsk = check->isChecked();
    return answer == QMessageBox::Ok ? 1 : 2;
  };
  return confirm;
}

void CGraphWindow::tellSideBar(uint32_t number, uintptr_t wParam, intptr_t lParam) {
  const ui::WindowHandle bar = state_.SideBarWindow ? state_.SideBarWindow() : ui::kNoWindow;
  if (ui::IsWindow(bar)) ui::PostMsg(bar, number, wParam, lParam);
}

CGraphWindow::CGraphWindow(int32_t graphIndex, QWidget *canvas, const QRect &rect, bool inserted,
                           config::ConsoleModel &model, canvas::CanvasState &state)
    : QWidget(canvas), model_(model), state_(state), graphIndex_(graphIndex) {
  setObjectName(QString("Graph%1").arg(graphIndex));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setGeometry(rect);
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) { return onMessage(m); });
  if (config::GraphRecord *r = record()) {
    r->FrameWindow = 0;
    if (inserted) {
      config::WriteGraphRecord(*r, graphIndex_);
      signalDirty();
    }
  }
  if (CWorkspace *c = this->canvas()) captionTextColor_ = c->CanvasSettings().GraphFontColor;
  ui::PostMsg(window_, graphmsg::kGraphCreatePlot, 0, graphIndex_);
}

CGraphWindow::~CGraphWindow() {
  if (config::GraphRecord *r = record()) {
    if (r->GraphID == -1) {
      // The graph was deleted: none of its values stays in the store, and the
      // aquirer app hears of it (a graph without "Graph%iGraphID" is gone).
      platform::registry::KeepSetting("The removal of the deleted graph's values", [this] {
        config::DeleteGraphValues(graphIndex_);
        signalDirty();
      });
    }
    if (r->FrameWindow == window_) r->FrameWindow = 0;
    if (plot_ && r->PlotWindow == plot_->Window()) r->PlotWindow = 0;
  }
  ui::unregisterWindow(window_);
}

config::GraphRecord *CGraphWindow::record() const {
  if (graphIndex_ < 0 || graphIndex_ >= model_.Graphs.SlotCount()) return nullptr;
  return &model_.Graphs.Slots[size_t(graphIndex_)];
}

CWorkspace *CGraphWindow::canvas() const {
  if (auto *c = dynamic_cast<CWorkspace *>(parentWidget())) return c;
  return state_.ShownCanvas;
}

bool CGraphWindow::showTitle() const {
  const config::GraphRecord *r = record();
  return r ? r->ShowTitle == 1 : ownShowTitle_;
}

uint32_t CGraphWindow::backColor() const {
  const config::GraphRecord *r = record();
  return r ? r->WinBackColor : ownBackColor_;
}

bool CGraphWindow::editAllowed() const {
  CWorkspace *c = canvas();
  if (c && c->EditAllowed) return c->EditAllowed();
  return console::IsEditAllowed(1);
}

void CGraphWindow::CreatePlot() {
  if (plot_) return;
  if (config::GraphRecord *r = record()) r->FrameWindow = window_;
  plot_ = new CTargetGraphs(graphIndex_, this, model_, state_);
  if (CWorkspace *c = canvas()) plot_->SetModeOverride(c->GraphModeOverride(), c->GraphOverrideMode());
  buttonsHidden_ = !showTitle();
  LayoutPlot();
  plot_->show();
  // On a workspace that is not shown the plot gets no show event yet: it
  // lists its graph's targets now all the same, for those that ask it
  // (deletion, undo, the target list) before it is seen.
  if (!plot_->isVisible()) plot_->RebuildTargetArrays();
  if (stackedUnder_)
    stackUnder(stackedUnder_);
  else
    raise();
}

void CGraphWindow::StackUnder(QWidget *above) {
  stackedUnder_ = above;
  if (above != nullptr) stackUnder(above);
}

QRect CGraphWindow::LayoutPlot() {
  QRect plotRect;
  if (plot_) {
    const int w = width(), h = height(), th = titleSize_.height();
    plotRect = showTitle() ? QRect(2, th + 4, w - 4, h - th - 6) : QRect(1, 1, w - 2, h - 2);
    plot_->setGeometry(plotRect);
    plot_->update();
  }
  // The canvas recomputes its scroll bars once the layout has settled.
  if (CWorkspace *c = canvas()) QMetaObject::invokeMethod(c, [c] { c->UpdateScrollBars(); }, Qt::QueuedConnection);
  return plotRect;
}

QRect CGraphWindow::buttonRect(int hit) const {
  const int offset = hit == kHitClose ? 15 : hit == kHitInfo ? 28 : 41;
  return QRect(width() - offset, 3, 11, 11);
}

bool CGraphWindow::ButtonDisabled(int hit) const {
  // Deleting needs the right to edit.
  return hit == kHitClose && !editAllowed();
}

int CGraphWindow::HitTest(QPoint client) const {
  if (buttonsHidden_) return 0;
  for (int hit : {kHitClose, kHitInfo, kHitSelect})
    if (buttonRect(hit).contains(client) && !ButtonDisabled(hit)) return hit;
  return 0;
}

void CGraphWindow::drawButton(gdi::Dc &dc, int hit) {
  if (buttonsHidden_) return;
  const QRect q = buttonRect(hit);
  const gdi::Rect box{q.left(), q.top(), q.right() + 1, q.bottom() + 1};
  const uint32_t back = backColor();
  const bool disabled = ButtonDisabled(hit);
  const uint32_t ink = disabled ? Darker(back) : captionTextColor_;
  const bool down = pushed_ == hit, over = hover_ == hit;
  dc.FillRect(box, down ? ink : back);
  const char *const *glyph = console::CaptionGlyphRows(static_cast<console::CaptionGlyph>(hit - kHitClose));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      if (glyph[y][x] == '#') dc.FillRect({box.left + 1 + x, box.top + 1 + y, box.left + 2 + x, box.top + 2 + y}, down ? back : ink);
  if (over && !down) dc.FrameRect(box, ink);
}

void CGraphWindow::Render(gdi::Dc &dc) {
  const gdi::Rect client{0, 0, width(), height()};
  const uint32_t back = backColor();
  CWorkspace *c = canvas();
  const canvas::CanvasSettings settings = c ? c->CanvasSettings() : canvas::CanvasSettings{};
  const bool focused = c && graphIndex_ >= 0 && c->FocusedGraph() == graphIndex_;
  dc.SetBkMode(gdi::BkMode::Transparent);
  if (!showTitle()) {
    dc.FillRect(client, focused ? settings.FocusColor : back);
    return;
  }
  dc.FillRect(client, back);
  const uint32_t border = focused ? settings.FocusColor : Darker(back);
  dc.FrameRect(client, border);
  gdi::Font font;
  std::string title = "Graph";
  uint32_t textColor = captionTextColor_;
  if (const config::GraphRecord *r = record()) {
    font = titleFont(settings);
    textColor = settings.GraphFontColor;
    title = NameOf(*r);
  } else {
    font.height = -11;
    font.weight = 400;
  }
  gdi::Font old = dc.SelectFont(font);
  const gdi::COLORREF oldColor = dc.SetTextColor(textColor);
  const gdi::Size extent = dc.GetTextExtent(title);
  if (QSize(extent.cx, extent.cy) != titleSize_) {
    titleSize_ = QSize(extent.cx, extent.cy);
    LayoutPlot();
  }
  if (plot_) {
    const int y = plot_->geometry().top() - 1;
    dc.FillRect({client.left, y, client.right, y + 1}, border);
  }
  wasFocused_ = focused;
  captionTextColor_ = settings.GraphFontColor;
  dc.DrawText(title, gdi::Rect{kTitleLeft, 1, client.right - titleRightSpace(titleSize_.height()), titleSize_.height() + 1},
              gdi::DT_SINGLELINE | gdi::DT_LEFT);
  dc.SelectFont(old);
  dc.SetTextColor(oldColor);
  for (int hit : {kHitClose, kHitInfo, kHitSelect}) drawButton(dc, hit);
}

int CGraphWindow::TitleBarWidth(const canvas::CanvasSettings &settings, const std::string &title) {
  gdi::MemoryDc dc(1, 1);
  if (!dc.valid()) return 0;
  dc.SelectFont(titleFont(settings));
  const gdi::Size extent = dc.GetTextExtent(title);
  return kTitleLeft + extent.cx + titleRightSpace(extent.cy);
}

void CGraphWindow::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  if (width() <= 0 || height() <= 0) return;
  gdi::MemoryDc dc(width(), height(), console::DrawScale(this));
  if (!dc.valid()) return;
  Render(dc);
  gdi::Bitmap bitmap = dc.takeBitmap();
  painter.drawImage(0, 0, Wrap(bitmap));
}

void CGraphWindow::resizeEvent(QResizeEvent *) { LayoutPlot(); }

void CGraphWindow::showEvent(QShowEvent *) {
  CWorkspace *c = canvas();
  if (const config::GraphRecord *r = record(); c && r) c->GrowPageToInclude(r->Rect);
}

void CGraphWindow::focusInEvent(QFocusEvent *) {
  raise();
  update();
  if (CWorkspace *c = canvas()) c->SetFocusedItem(graphIndex_, -1);
  tellSideBar(graphmsg::kSelectionChanged, uintptr_t(-1), graphIndex_);
}

void CGraphWindow::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  if (int hit = HitTest(event->position().toPoint())) {
    pushed_ = hit;
    update();
    return;
  }
  setFocus(Qt::MouseFocusReason);
  if (event->modifiers() & Qt::ShiftModifier)
    if (CWorkspace *c = canvas()) ui::PostMsg(c->Window(), graphmsg::kSelectItem, uintptr_t(graphIndex_), -1);
}

void CGraphWindow::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::RightButton) {
    raise();
    setFocus(Qt::MouseFocusReason);
    ui::PostMsg(window_, graphmsg::kGraphContextMenu, 0, 0);
    return;
  }
  const int pushed = pushed_;
  pushed_ = 0;
  update();
  if (pushed != 0 && HitTest(event->position().toPoint()) == pushed) ClickButton(pushed);
}

void CGraphWindow::mouseMoveEvent(QMouseEvent *event) {
  const int hit = HitTest(event->position().toPoint());
  if (hit != hover_) {
    hover_ = hit;
    update();
  }
}

void CGraphWindow::leaveEvent(QEvent *) {
  if (hover_ != 0) {
    hover_ = 0;
    update();
  }
}

void CGraphWindow::keyPressEvent(QKeyEvent *event) {
  if (QWidget *p = parentWidget())
    QCoreApplication::postEvent(p, new QKeyEvent(event->type(), event->key(), event->modifiers(), event->text(),
                                                 event->isAutoRepeat(), ushort(event->count())));
}

void CGraphWindow::signalDirty() {
  config::ItemDirtyChange change;
  change.GraphId = graphIndex_;
  PipeHelper::SignalItemDirty(change);
}

void CGraphWindow::settingsChanged() {
  // A person's change of the graph: stored whole, or refused and the
  // stored graph shown again (platform::registry::RunPersonsEdit).
  platform::registry::RunPersonsEdit("The change of the graph", [this] {
    if (config::GraphRecord *r = record()) config::WriteGraphRecord(*r, graphIndex_);
  });
  tellSideBar(graphmsg::kGraphSettingsChanged, uintptr_t(graphIndex_), 0);
}

void CGraphWindow::SetXScale(float value) {
  if (config::GraphRecord *r = record()) {
    r->XScale = value;
    settingsChanged();
  }
}

void CGraphWindow::SetYScale(float value) {
  if (config::GraphRecord *r = record()) {
    r->YScale = value;
    settingsChanged();
  }
}

void CGraphWindow::SetYMaxFactor(double factor, bool autoMax) {
  config::GraphRecord *r = record();
  if (!r) return;
  // While the maximum follows the data the stored one is 0: scale the range
  // the plot shows now instead.
  const SampleValueStruct current = (r->YMaxAuto == 1 && plot_) ? plot_->ObservedMax() : r->YMax;
  double base = 0.0;
  if (current.Kind & kSampleKindDouble) base = current.AsDouble();
  else if (current.Kind & kSampleKindUInt64) base = double(uint64_t(current.AsInt64()));
  const double v = base * factor;
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, sizeof v);
  s.Kind = kSampleKindDouble;
  r->YMax = s;
  r->YMaxAuto = autoMax ? 1 : 0;
  settingsChanged();
}

void CGraphWindow::SetDataMode(int32_t mode) {
  config::GraphRecord *r = record();
  if (!r) return;
  r->Mode = uint8_t(mode);
  if (plot_) {
    plot_->SetDataMode(mode);
    plot_->update();
  }
  settingsChanged();
}

void CGraphWindow::SetScales(int32_t style) {
  config::GraphRecord *r = record();
  if (!r) return;
  r->Scales = uint8_t(style);
  if (plot_) {
    plot_->SetScaleStyle(style);
    plot_->update();
  }
  settingsChanged();
}

void CGraphWindow::ToggleTitle() {
  raise();
  config::GraphRecord *r = record();
  if (!showTitle()) {
    if (r) r->ShowTitle = 1;
    else ownShowTitle_ = true;
    LayoutPlot();
    buttonsHidden_ = false;
  } else {
    if (r) r->ShowTitle = 0;
    else ownShowTitle_ = false;
    if (plot_) plot_->setGeometry(rect().adjusted(2, 2, -2, -2));
    buttonsHidden_ = true;
  }
  if (plot_) plot_->update();
  update();
  if (r) settingsChanged();
}

QMenu *CGraphWindow::BuildMenu(QWidget *parent) {
  const config::GraphRecord *r = record();
  if (!r) return nullptr;
  GraphMenuState s;
  s.TargetCount = plot_ ? plot_->Targets().Count() : 0;
  s.EditAllowed = editAllowed();
  config::ReadBandGraphId(s.BandGraphId);
  return BuildGraphMenu(parent, graphIndex_, *r, s);
}

void CGraphWindow::showContextMenu() {
  raise();
  if (CWorkspace *c = canvas())
    if (ui::SendMsg(c->Window(), graphmsg::kGraphMenuQuery, uintptr_t(graphIndex_), -1) != 0) return;
  QMenu *menu = BuildMenu(this);
  if (!menu) return;
  QAction *chosen = menu->exec(QCursor::pos());
  const int command = chosen ? chosen->data().toInt() : 0;
  delete menu;
  if (command != 0) RunCommand(command);
}

intptr_t CGraphWindow::RunCommand(int command) {
  if (!record()) return 0;
  CWorkspace *c = canvas();
  const ui::WindowHandle shown = state_.ShownCanvasWindow;
  switch (command) {
    case kGraphDetach:
      if (shown != ui::kNoWindow) ui::PostMsg(shown, graphmsg::kShowGraphDialog, 0, graphIndex_);
      break;
    case kGraphSetAsBand: {
      config::WriteBandGraphId(graphIndex_);
      config::ItemDirtyChange band;
      band.Flag = 1;
      PipeHelper::SignalItemDirty(band);
      break;
    }
    case kGraphX01: SetXScale(0.1f); break;
    case kGraphX05: SetXScale(0.5f); break;
    case kGraphX1: SetXScale(1.0f); break;
    case kGraphX2: SetXScale(2.0f); break;
    case kGraphX10: SetXScale(10.0f); break;
    case kGraphY01: SetYScale(0.1f); break;
    case kGraphY05: SetYScale(0.5f); break;
    case kGraphY1: SetYScale(1.0f); break;
    case kGraphY2: SetYScale(2.0f); break;
    case kGraphY10: SetYScale(10.0f); break;
    case kGraphYMaxAuto: SetYMaxFactor(0.0, true); break;
    case kGraphYMax01: SetYMaxFactor(0.1, false); break;
    case kGraphYMax05: SetYMaxFactor(0.5, false); break;
    case kGraphYMax1: SetYMaxFactor(1.0, false); break;
    case kGraphYMax2: SetYMaxFactor(2.0, false); break;
    case kGraphYMax10: SetYMaxFactor(10.0, false); break;
    case kGraphShowTitle: ToggleTitle(); break;
    case kGraphScalesNone: SetScales(0); break;
    case kGraphScalesIndicator: SetScales(1); break;
    case kGraphScalesFull: SetScales(2); break;
    case kGraphScalesGrid: SetScales(3); break;
    case kGraphModeActive: SetDataMode(0); break;
    case kGraphMode5Min: SetDataMode(1); break;
    case kGraphMode30Min: SetDataMode(2); break;
    case kGraphMode3Hour: SetDataMode(3); break;
    case kGraphMode18Hour: SetDataMode(4); break;
    case kGraphToggleSelect:
      setFocus(Qt::OtherFocusReason);
      if (c) ui::PostMsg(c->Window(), graphmsg::kSelectItem, uintptr_t(graphIndex_), -1);
      break;
    case kGraphAddTarget:
      if (shown != ui::kNoWindow && ui::SendMsg(shown, graphmsg::kAddTargetToGraph, 0, graphIndex_) != 0) return -1;
      break;
    case kGraphDelete:
      deleteGraph(false);
      return 0;
    default: return 0;
  }
  signalDirty();
  return 0;
}

void CGraphWindow::deleteGraph(bool fromCloseButton) {
  int32_t stored = 0;
  config::ReadSettingDword("MsgBoxDelItems", stored);
  const bool ask = fromCloseButton ? (stored & 1) == 0 : stored != 1;
  if (ask) {
    bool doNotAsk = false;
    const int answer = ConfirmDelete()(this, doNotAsk);
    // "Do not show again" is kept only with OK: a declined deletion must not
    // turn into silent deletions later.
    if (answer != 1) return;
    if (doNotAsk) config::WriteSettingDword("MsgBoxDelItems", 1);
  }
  QWidget *parent = parentWidget();
  const ui::WindowHandle parentWindow = ui::handleOf(parent);
  const int32_t graph = graphIndex_;
  if (ui::SendMsg(parentWindow, graphmsg::kDeleteGraph, 0, graph) != -1) {
    ui::PostMsg(parentWindow, graphmsg::kDestroyGraphWindow, uintptr_t(graph), 0);
    config::ReloadTargetTable(model_.Targets);
  }
  if (fromCloseButton) return;
  if (parent) parent->update();
  signalDirty();
}

QString CGraphWindow::InfoText() const {
  const config::GraphRecord *r = record();
  if (!r) return {};
  QString html = QString("<center><h3>%1</h3><hr></center><table>")
                     .arg(QString::fromStdString(NameOf(*r)).toHtmlEscaped());
  if (plot_) {
    for (int32_t id : plot_->Targets().TargetIds) {
      html += "<tr><td>";
      int32_t index = -1;
      if (config::TargetIdToIndex(model_.Targets, id, index)) {
        const config::TargetRecord &t = model_.Targets.Records[size_t(index)];
        const uint32_t c = t.LineColor;
        const std::string title(t.Title.data(), strnlen(t.Title.data(), t.Title.size()));
        html += QString("<b>Target: </b><font color=#%1%2%3>%4</font>")
                    .arg(c & 0xFF, 2, 16, QChar('0'))
                    .arg((c >> 8) & 0xFF, 2, 16, QChar('0'))
                    .arg((c >> 16) & 0xFF, 2, 16, QChar('0'))
                    .arg(QString::fromStdString(title).toHtmlEscaped());
      }
      html += "</td></tr>";
    }
  }
  return html + "</table>";
}

void CGraphWindow::ClickButton(int hit) {
  if (!record()) return;
  switch (hit) {
    case kHitClose: deleteGraph(true); break;
    case kHitInfo: QToolTip::showText(mapToGlobal(QPoint(0, 0)), InfoText(), this); break;
    case kHitSelect:
      raise();
      setFocus(Qt::OtherFocusReason);
      if (CWorkspace *c = canvas()) ui::PostMsg(c->Window(), graphmsg::kSelectItem, uintptr_t(graphIndex_), -1);
      break;
    default: break;
  }
}

intptr_t CGraphWindow::onMessage(ui::WindowMessage &message) {
  switch (message.number()) {
    case graphmsg::kGraphRelayout: LayoutPlot(); break;
    case graphmsg::kGraphContextMenu: showContextMenu(); break;
    case graphmsg::kGraphCreatePlot: CreatePlot(); break;
    case graphmsg::kGraphRefresh:
      if (plot_) ui::PostMsg(plot_->Window(), graphmsg::kGraphRefresh, 0, 0);
      break;
    case graphmsg::kGraphRepaint: update(); break;
    default: break;
  }
  return 0;
}
