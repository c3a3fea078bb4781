#include "console/panes/sidebar/graph_pane.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QShowEvent>

#include <bit>
#include <cstring>

#include "console/config/app_settings.h"
#include "console/config/console_model.h"
#include "console/messages/print_messages.h"
#include "console/panes/sidebar/time_line_commands.h"
#include "images/images.h"

namespace console {

namespace ui = platform::ui;

namespace {

constexpr int kBarTop = 2;
constexpr int kStripHeight = 26;

}  // namespace

CAllGraphHolder::CAllGraphHolder(ui::WindowHandle view, QWidget *parent) : QWidget(parent), viewWindow_(view) {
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
  writeSettings();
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
  for (QToolBar *bar : {static_cast<QToolBar *>(deviceBar_), static_cast<QToolBar *>(graphBar_),
                        static_cast<QToolBar *>(statusBar_)})
    for (QAction *a : bar->actions())
      if (!a->isSeparator() && a->data().toInt() == id) return a;
  return nullptr;
}

QWidget *CAllGraphHolder::CommandButton(int32_t id) const {
  QAction *a = CommandAction(id);
  if (a == nullptr) return nullptr;
  for (QToolBar *bar : {static_cast<QToolBar *>(deviceBar_), static_cast<QToolBar *>(graphBar_),
                        static_cast<QToolBar *>(statusBar_)})
    if (QWidget *w = bar->widgetForAction(a)) return w;
  return nullptr;
}

void CAllGraphHolder::readSettings() {
  int32_t step = static_cast<int32_t>(timeLine_.StepSeconds), span = static_cast<int32_t>(timeLine_.WindowSpan);
  config::ReadSettingDword("TimeSlider-RefreshRate", step);
  config::ReadSettingDword("TimeSlider-DisplayingXSecs", span);
  uint8_t bits[4];
  std::memcpy(bits, &timeLine_.RulerScale, 4);
  config::ReadSettingBinary("TimeSlider-OnePixalIsXSec", bits);
  float scale = 0;
  std::memcpy(&scale, bits, 4);
  timeLine_.StepSeconds = static_cast<uint32_t>(step);
  timeLine_.WindowSpan = static_cast<uint32_t>(span);
  timeLine_.RulerScale = scale;
  int32_t service = 0;
  config::ReadSettingDword("GraphService", service);
  chartMode_ = nextChartMode_ = service == 1 ? 1 : 0;
}

void CAllGraphHolder::writeSettings() {
  config::WriteSettingDword("GraphService", chartMode_);
  uint8_t bits[4];
  std::memcpy(bits, &timeLine_.RulerScale, 4);
  config::WriteSettingBinary("TimeSlider-OnePixalIsXSec", bits);
  config::WriteSettingDword("TimeSlider-RefreshRate", static_cast<int32_t>(timeLine_.StepSeconds));
  config::WriteSettingDword("TimeSlider-DisplayingXSecs", static_cast<int32_t>(timeLine_.WindowSpan));
}

void CAllGraphHolder::Rebuild() {
  if (GraphSlot != -1) {
    view_ = View::Graph;
    statusBar_->hide();
    deviceBar_->hide();
    graphBar_->move(kBarTop, kBarTop);
    graphBar_->adjustSize();
    graphBar_->show();
  } else if (ElementIndex != -1) {
    view_ = View::Device;
    statusBar_->hide();
    graphBar_->hide();
    deviceBar_->move(kBarTop, kBarTop);
    deviceBar_->adjustSize();
    deviceBar_->show();
    pushTimeLine();
  } else {
    view_ = View::Status;
    deviceBar_->hide();
    graphBar_->hide();
    CommandAction(kHostStats)->setChecked(nextChartMode_ == 0);
    CommandAction(kServiceStats)->setChecked(nextChartMode_ != 0);
    statusBar_->move(kBarTop, kBarTop);
    statusBar_->adjustSize();
    statusBar_->show();
  }
  layoutChildren();
  update();
}

void CAllGraphHolder::pushTimeLine() {}

void CAllGraphHolder::layoutChildren() {}

void CAllGraphHolder::sendPrint(uint32_t message, ui::WindowHandle source, int32_t kind) {
  if (!ui::IsWindow(viewWindow_) || source == ui::kNoWindow) return;
  ui::SendMsg(viewWindow_, message, source, kind);
}

void CAllGraphHolder::setChartMode(int32_t mode) {
  if (chartMode_ == mode) return;
  chartMode_ = nextChartMode_ = mode;
  CommandAction(kHostStats)->setChecked(mode == 0);
  CommandAction(kServiceStats)->setChecked(mode == 1);
}

void CAllGraphHolder::OnCommand(int32_t id) {
  switch (id) {
    case kMoveBack:
      timeLine_.RulerOffset = sidebar::MoveTimeLineBack(timeLine_.RulerOffset, timeLine_.RulerScale);
      pushTimeLine();
      break;
    case kMoveForward:
      timeLine_.RulerOffset = sidebar::MoveTimeLineForward(timeLine_.RulerOffset, timeLine_.RulerScale);
      pushTimeLine();
      break;
    case kTimeZoomIn:
      if (!sidebar::ZoomTimeLineIn(timeLine_.RulerScale) && Beep) Beep();
      pushTimeLine();
      break;
    case kTimeZoomOut:
      if (!sidebar::ZoomTimeLineOut(timeLine_.RulerScale) && Beep) Beep();
      pushTimeLine();
      break;
    case kTilesPrint: break;
    case kTilesPrintPreview: break;
    case kGraphPrintPreview: sendPrint(msg::MsgPrintPreview, window_, kGraphPrintKind); break;
    case kGraphPrint: sendPrint(msg::MsgPrint, window_, kGraphPrintKind); break;
    case kDetach: {
      const ui::WindowHandle canvas = config::Model().Workspaces.ShownCanvasWindow;
      if (ui::IsWindow(canvas)) ui::SendMsg(canvas, kMsgOpenGraphDialog, 0, GraphSlot);
      break;
    }
    case kZoomMode:
      zoom_ = !zoom_;
      CommandAction(kZoomMode)->setChecked(zoom_);
      break;
    case kHostStats: setChartMode(0); break;
    case kServiceStats: setChartMode(1); break;
    case kStatsPrintPreview: break;
    case kStatsPrint: break;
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

void CAllGraphHolder::TargetStatusChanged(intptr_t) {}

void CAllGraphHolder::PreviewVisible() {
  if (GraphSlot == -1 && ElementIndex == -1) return;
  if (GraphSlot != -1) sendPrint(msg::MsgPrintPreview, window_, kGraphPrintKind);
}

void CAllGraphHolder::PrintPage(QPainter &, const QRect &, const PrintPageInfo &) {}

intptr_t CAllGraphHolder::OnMessage(ui::WindowMessage &m) {
  switch (m.number()) {
    case kMsgRebuildGraphPane: Rebuild(); return 0;
    case shell::kMsgToolBarButton: toolBarPress(static_cast<int32_t>(m.wParam()), m.lParam() != 0); return 0;
    case kMsgZoomDone: OnCommand(kZoomMode); return 0;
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
