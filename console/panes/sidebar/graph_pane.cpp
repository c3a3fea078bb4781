#include "console/panes/sidebar/graph_pane.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QShowEvent>

#include <QTimer>

#include "console/config/app_settings.h"
#include "console/canvas/graph_window.h"
#include "console/config/console_model.h"
#include "console/messages/pane_messages.h"
#include "console/messages/print_messages.h"
#include "console/panes/graphs/all_alarm_holder.h"
#include "console/panes/graphs/all_graphs.h"
#include "console/panes/graphs/graph_messages.h"
#include "console/panes/graphs/graphs_workspace.h"
#include "console/panes/graphs/ruler_slider.h"
#include "console/panes/graphs/show_all_graphs.h"
#include "images/images.h"

namespace console {

namespace ui = platform::ui;

namespace {

constexpr int kBarTop = 2;
constexpr int kStripHeight = 26;

}  // namespace

CAllGraphHolder::CAllGraphHolder(config::ConsoleModel *model, ui::WindowHandle view, QWidget *parent)
    : QWidget(parent), model_(model != nullptr ? model : &config::Model()), viewWindow_(view) {
  setObjectName("GraphPane");
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &m) { return OnMessage(m); });
  Beep = [] { QApplication::beep(); };
  readSettings();
  deviceBar_ = makeBar("GraphPaneDeviceBar", true);
  addCommand(deviceBar_, kMoveBack, images::Themed({"go-previous"}, "rate-active"), "Move Time-Line Back", false);
  addCommand(deviceBar_, kMoveForward, images::Themed({"go-next"}, "rate-active"), "Move Time-Line Forward", false);
  addCommand(deviceBar_, kTimeZoomIn, images::Own("zoom-in"), "Time-Line Zoom In", false);
  addCommand(deviceBar_, kTimeZoomOut, images::Own("zoom-out"), "Time-Line Zoom Out", false);
  addCommand(deviceBar_, kTilesPrintPreview, images::Themed({"document-print-preview"}, "page-setup"),
             "Print Preview", false);
  addCommand(deviceBar_, kTilesPrint, images::Themed({"document-print"}, "page-setup"), "Print", false);
  graphBar_ = makeBar("GraphPaneGraphBar", false);
  addCommand(graphBar_, kGraphPrintPreview, images::Themed({"document-print-preview"}, "page-setup"),
             "Print Preview", false);
  addCommand(graphBar_, kGraphPrint, images::Themed({"document-print"}, "page-setup"), "Print", false);
  addCommand(graphBar_, kDetach, images::Own("graph"), "Detach a copy of the Graph Window", false);
  addCommand(graphBar_, kZoomMode, images::Own("zoom-in"), "Zoom In", true);
  statusBar_ = makeBar("GraphPaneStatusBar", true);
  addCommand(statusBar_, kHostStats, images::Own("device"), "Show Host Stats", true);
  addCommand(statusBar_, kServiceStats, images::Own("alarm-ok"), "Show Service Stats", true);
  statusBar_->addSeparator();
  addCommand(statusBar_, kStatsPrintPreview, images::Themed({"document-print-preview"}, "page-setup"),
             "Stats Window Print Preview", false);
  addCommand(statusBar_, kStatsPrint, images::Themed({"document-print"}, "page-setup"), "Stats Window Print", false);
  repeat_.setInterval(kRepeatMs);
  connect(&repeat_, &QTimer::timeout, this, [this] { repeatHeld(); });
  Rebuild();
}

CAllGraphHolder::~CAllGraphHolder() {
  SaveSettings();
  destroyChildren();
  ui::unregisterWindow(window_);
}

shell::CNewToolBarIdle *CAllGraphHolder::makeBar(const char *name, bool notify) {
  auto *bar = new shell::CNewToolBarIdle(QString(), this);
  bar->setObjectName(name);
  bar->setIconSize(QSize(16, 15));
  bar->setMovable(false);
  bar->SetNotify(notify);
  bar->hide();
  return bar;
}

QAction *CAllGraphHolder::addCommand(QToolBar *bar, int32_t id, const QIcon &icon, const char *text,
                                     bool checkable) {
  QAction *a = bar->addAction(icon, text);
  a->setObjectName(QString("Command%1").arg(id));
  a->setData(id);
  a->setToolTip(QString(text).left(80));
  a->setCheckable(checkable);
  connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
  return a;
}

shell::CNewToolBarIdle *CAllGraphHolder::ToolBar(int number) const {
  return number == 1 ? deviceBar_ : number == 2 ? graphBar_ : number == 3 ? statusBar_ : nullptr;
}

QAction *CAllGraphHolder::CommandAction(int32_t id) const {
  for (QToolBar *bar : {deviceBar_, graphBar_, statusBar_})
    for (QAction *a : bar->actions())
      if (!a->isSeparator() && a->data().toInt() == id) return a;
  return nullptr;
}

QWidget *CAllGraphHolder::CommandButton(int32_t id) const {
  QAction *a = CommandAction(id);
  if (a == nullptr) return nullptr;
  for (QToolBar *bar : {deviceBar_, graphBar_, statusBar_})
    if (QWidget *w = bar->widgetForAction(a)) return w;
  return nullptr;
}

void CAllGraphHolder::readSettings() {
  // Loaded values are held to the commands' limits (graphs::TimeLineState).
  timeLine_ = graphs::TimeLineState::Load();
  int32_t service = 0;
  config::ReadSettingDword("GraphService", service);
  chartMode_ = nextChartMode_ = service == 1 ? 1 : 0;
}

void CAllGraphHolder::SaveSettings() {
  config::WriteSettingDword("GraphService", chartMode_);
  timeLine_.Save();
}

void CAllGraphHolder::destroyChildren() {
  delete column_;
  column_ = nullptr;
  delete legend_;
  legend_ = nullptr;
  delete ruler_;
  ruler_ = nullptr;
  delete tiles_;
  tiles_ = nullptr;
  delete chart_;
  chart_ = nullptr;
}

void CAllGraphHolder::Rebuild() {
  destroyChildren();
  if (GraphSlot != -1) {
    view_ = View::Graph;
    statusBar_->hide();
    deviceBar_->hide();
    graphBar_->move(kBarTop, kBarTop);
    graphBar_->adjustSize();
    graphBar_->show();
    // Without a plot window on the canvas there is nothing to show.
    if (graphs::PlotOfGraph(*model_, GraphSlot) != nullptr) {
      legend_ = new CShowAllLegand(GraphSlot, this, *model_);
      legend_->setObjectName("GraphPaneLegend");
      column_ = new AllGraphScrollingWindow(GraphSlot, this, *model_);
      column_->setObjectName("GraphPaneBands");
      layoutChildren();
      column_->CreateBands();
      column_->SetZoomMode(zoom_);
      legend_->show();
      column_->show();
    }
  } else if (ElementIndex != -1) {
    view_ = View::Device;
    statusBar_->hide();
    graphBar_->hide();
    deviceBar_->move(kBarTop, kBarTop);
    deviceBar_->adjustSize();
    deviceBar_->show();
    ruler_ = new CRulerSlider(this);
    ruler_->setObjectName("GraphPaneRuler");
    tiles_ = new graphs::CAllAlarmHolder(ElementIndex, this, model_);
    tiles_->setObjectName("GraphPaneTiles");
    layoutChildren();
    ruler_->SetTimeLine(timeLine_);
    ruler_->show();
    tiles_->SetTimeLine(timeLine_.WindowOffset, timeLine_.RulerScale, timeLine_.StepSeconds);
    tiles_->show();
    spanFromTiles();
    // The tiles take their places once the column has laid itself out.
    QTimer::singleShot(0, this, [this] { spanFromTiles(); });
  } else {
    view_ = View::Status;
    deviceBar_->hide();
    graphBar_->hide();
    CommandAction(kHostStats)->setChecked(nextChartMode_ == 0);
    CommandAction(kServiceStats)->setChecked(nextChartMode_ != 0);
    statusBar_->move(kBarTop, kBarTop);
    statusBar_->adjustSize();
    statusBar_->show();
    chart_ = new graphs::CGraphsWorkspace(nextChartMode_, this, model_);
    chart_->setObjectName("GraphPaneStatusChart");
    layoutChildren();
    chart_->show();
  }
  update();
}

void CAllGraphHolder::spanFromTiles() {
  if (tiles_ == nullptr || tiles_->TileCount() == 0) return;
  timeLine_.SpanFromTiles(tiles_->TilePixels());
  if (ruler_ != nullptr) {
    ruler_->SetTimeLine(timeLine_);
    ruler_->update();
  }
}

void CAllGraphHolder::pushTimeLine() {
  if (ruler_ == nullptr) return;
  ruler_->SetTimeLine(timeLine_);
  ruler_->update();
}

void CAllGraphHolder::timeLineChanged() {
  if (ruler_ == nullptr) return;
  const graphs::TimeLineState &r = ruler_->TimeLine();
  timeLine_.WindowOffset = r.WindowOffset;
  timeLine_.RulerScale = r.RulerScale;
  timeLine_.StepSeconds = r.StepSeconds;
  timeLine_.WindowSpan = timeLine_.TilePixels * timeLine_.StepSeconds;
  if (tiles_ != nullptr) {
    tiles_->SetTimeLine(timeLine_.WindowOffset, timeLine_.RulerScale, timeLine_.StepSeconds);
    spanFromTiles();
  }
}

void CAllGraphHolder::layoutChildren() {
  const QRect client = rect();
  if (chart_ != nullptr) {
    const int top = statusBar_->geometry().bottom() + 1 + 5;
    chart_->setGeometry(client.left(), top, client.width(), std::max(0, client.bottom() - top + 1));
  }
  const int graphBarHeight = graphBar_->isHidden() ? 24 : graphBar_->height();
  int legendHeight = 0;
  if (legend_ != nullptr) {
    legendHeight = legend_->PreferredHeight();
    legend_->setGeometry(client.left() + 4, kBarTop + graphBarHeight + 4, std::max(0, client.width() - 8),
                         legendHeight);
  }
  if (column_ != nullptr) {
    const int top = kBarTop + graphBarHeight + legendHeight + 5;
    column_->setGeometry(QRect(client.left(), top, client.width(), std::max(0, client.bottom() - top + 1))
                             .adjusted(4, 4, -4, -4));
  }
  const int deviceBarBottom = deviceBar_->isHidden() ? 0 : deviceBar_->geometry().bottom() + 1;
  if (ruler_ != nullptr)
    ruler_->setGeometry(client.left() + 5, deviceBarBottom + 5, std::max(0, client.width() - 10), kRulerHeight);
  if (tiles_ != nullptr) {
    const int top = deviceBarBottom + 5 + kRulerHeight + 5;
    tiles_->setGeometry(client.left() + 5, top, std::max(0, client.width() - 10),
                        std::max(0, client.bottom() - 5 - top + 1));
    spanFromTiles();
  }
}

void CAllGraphHolder::sendPrint(uint32_t message, ui::WindowHandle source, int32_t kind) {
  if (!ui::IsWindow(viewWindow_) || source == ui::kNoWindow) return;
  ui::SendMsg(viewWindow_, message, source, kind);
}

void CAllGraphHolder::setChartMode(int32_t mode) {
  if (chartMode_ == mode) return;
  chartMode_ = nextChartMode_ = mode;
  if (chart_ != nullptr) {
    chart_->SetMode(mode);
    chart_->Recount();
    chart_->update();
  }
  CommandAction(kHostStats)->setChecked(mode == 0);
  CommandAction(kServiceStats)->setChecked(mode == 1);
}

void CAllGraphHolder::OnCommand(int32_t id) {
  switch (id) {
    case kMoveBack:
      timeLine_.MoveBack();
      pushTimeLine();
      break;
    case kMoveForward:
      timeLine_.MoveForward();
      pushTimeLine();
      break;
    case kTimeZoomIn:
      if (!timeLine_.ZoomIn() && Beep) Beep();
      pushTimeLine();
      break;
    case kTimeZoomOut:
      if (!timeLine_.ZoomOut() && Beep) Beep();
      pushTimeLine();
      break;
    case kTilesPrint:
      if (tiles_ != nullptr) sendPrint(msg::MsgPrint, tiles_->Window(), kTilesPrintKind);
      break;
    case kTilesPrintPreview:
      if (tiles_ != nullptr) sendPrint(msg::MsgPrintPreview, tiles_->Window(), kTilesPrintKind);
      break;
    case kGraphPrintPreview: sendPrint(msg::MsgPrintPreview, window_, kGraphPrintKind); break;
    case kGraphPrint: sendPrint(msg::MsgPrint, window_, kGraphPrintKind); break;
    case kDetach: {
      const ui::WindowHandle canvas = model_->Workspaces.ShownCanvasWindow;
      if (ui::IsWindow(canvas)) ui::SendMsg(canvas, graphmsg::kShowGraphDialog, 0, GraphSlot);
      break;
    }
    case kZoomMode:
      zoom_ = !zoom_;
      if (column_ != nullptr) column_->SetZoomMode(zoom_);
      CommandAction(kZoomMode)->setChecked(zoom_);
      break;
    case kHostStats: setChartMode(0); break;
    case kServiceStats: setChartMode(1); break;
    case kStatsPrintPreview:
      if (chart_ != nullptr) sendPrint(msg::MsgPrintPreview, chart_->Window(), kStatsPrintKind);
      break;
    case kStatsPrint:
      if (chart_ != nullptr) sendPrint(msg::MsgPrint, chart_->Window(), kStatsPrintKind);
      break;
    default: break;
  }
}

void CAllGraphHolder::toolBarPress(int32_t command, bool down) {
  if (down && (command == kMoveBack || command == kMoveForward)) {
    held_ = command;
    repeat_.start();
  } else if (!down) {
    repeat_.stop();
    held_ = -1;
  }
}

void CAllGraphHolder::repeatHeld() {
  const int32_t pressed = deviceBar_->PressedCommand();
  const int32_t command = pressed == kMoveBack || pressed == kMoveForward ? pressed : held_;
  if (command == kMoveBack || command == kMoveForward) OnCommand(command);
}

void CAllGraphHolder::TargetStatusChanged(intptr_t lParam) {
  if (chart_ != nullptr) ui::SendMsg(chart_->Window(), msg::MsgAlarmNotification, 0, lParam);
}

void CAllGraphHolder::PreviewVisible() {
  if (GraphSlot == -1 && ElementIndex == -1) {
    if (chart_ != nullptr) sendPrint(msg::MsgPrintPreview, chart_->Window(), kStatsPrintKind);
    return;
  }
  if (ElementIndex != -1 && tiles_ != nullptr) sendPrint(msg::MsgPrintPreview, tiles_->Window(), kTilesPrintKind);
  if (GraphSlot != -1) sendPrint(msg::MsgPrintPreview, window_, kGraphPrintKind);
}

void CAllGraphHolder::PrintPage(QPainter &painter, const QRect &page, const PrintPageInfo &) {
  CAllGraphs *bands[graphs::kBandCount] = {};
  for (int i = 0; i < graphs::kBandCount; ++i) bands[i] = column_ != nullptr ? column_->Band(i) : nullptr;
  graphs::PrintFiveBandPage(painter, page, GraphSlot, bands, *model_);
}

intptr_t CAllGraphHolder::OnMessage(ui::WindowMessage &m) {
  switch (m.number()) {
    case kMsgRebuildGraphPane: Rebuild(); return 0;
    case shell::kMsgToolBarButton: toolBarPress(static_cast<int32_t>(m.wParam()), m.lParam() != 0); return 0;
    case graphs::msg::MsgZoomDone: OnCommand(kZoomMode); return 0;
    case graphs::msg::MsgTimeLineChanged: timeLineChanged(); return 0;
    default: return 0;
  }
}

void CAllGraphHolder::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (GraphSlot != lastShownGraph_) {
    lastShownGraph_ = GraphSlot;
    Rebuild();
  }
}

void CAllGraphHolder::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  layoutChildren();
}

void CAllGraphHolder::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QPalette pal = palette();
  p.fillRect(QRect(0, 0, width(), kStripHeight), pal.color(QPalette::Button));
  p.fillRect(QRect(0, kStripHeight + 1, width(), height() - kStripHeight - 1), pal.color(QPalette::Base));
  p.setPen(pal.color(QPalette::Dark));
  p.drawLine(0, kStripHeight, width(), kStripHeight);
}

}  // namespace console
