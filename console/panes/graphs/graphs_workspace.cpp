#include "console/panes/graphs/graphs_workspace.h"

#include <vector>

#include <QPainter>
#include <QShowEvent>

#include "console/chart/chart_qt.h"
#include "console/config/console_model.h"
#include "console/messages/pane_messages.h"
#include "console/panes/graphs/alarm_tiles_math.h"
#include "console/widgets/device_image.h"

namespace graphs {

namespace ui = platform::ui;

CGraphsWorkspace::CGraphsWorkspace(int mode, QWidget *parent, config::ConsoleModel *model)
    : QWidget(parent), model_(model != nullptr ? model : &config::Model()), mode_(mode == 0 ? 0 : 1) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  window_ = ui::registerWindow(this, [this](ui::WindowMessage &message) -> intptr_t {
    if (message.number() == console::msg::MsgAlarmNotification) {
      Recount();
      update();
    }
    return 0;
  });
}

CGraphsWorkspace::~CGraphsWorkspace() {
  if (window_ != ui::kNoWindow) ui::unregisterWindow(window_);
}

void CGraphsWorkspace::Recount() {
  chart_.reset();
  ready_ = false;
  std::vector<DeviceCounts> devices;
  const int32_t shown = model_->Workspaces.ShownNumber;
  const config::ElementTable &elements = model_->Elements;
  for (int32_t i = 0; i < elements.UsedBound(); ++i) {
    const config::ElementSlot *slot = elements.Slot(i);
    if (slot == nullptr || slot->Type != config::kElementDevice || slot->Workspace != shown) continue;
    DeviceCounts d;
    if (const config::DeviceRuntime *r = slot->Runtime.get()) {
      d.Attached = int32_t(r->TargetIds.size());
      d.Critical = int32_t(r->CriticalIds.size());
      d.Warning = int32_t(r->WarningIds.size());
      d.Other = int32_t(r->UnknownIds.size());
    }
    devices.push_back(d);
  }
  counts_ = StatusCounts(mode_, devices);

  const StatusChartText &texts = StatusChartTexts(mode_);
  chart_ = std::make_unique<chart::CGraph>(chart::Pie3DChart);
  auto *series = new chart::CGraphSeries;
  chart_->SetGraphTitle(texts.Title);
  for (int g = 0; g < 4; ++g) chart_->SetLegend(g, texts.Legends[size_t(g)]);
  chart_->SetDepthRatio(0.1);
  series->SetLabel("");
  for (int g = 0; g < 4; ++g) series->SetData(g, counts_[size_t(g)]);
  chart_->AddSeries(series);
  for (int g = 0; g < 4; ++g) chart_->SetColor(g, texts.Colours[size_t(g)]);
  ready_ = true;
}

void CGraphsWorkspace::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) Recount();
}

void CGraphsWorkspace::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (!ready_ || chart_ == nullptr || width() <= 0 || height() <= 0) return;
  const QImage image = chart::ChartImage(*chart_, size(), 1, console::DrawScale(this));
  if (!image.isNull()) painter.drawImage(0, 0, image);
}

void CGraphsWorkspace::PrintPage(QPainter &painter, const QRect &page, const console::PrintPageInfo &) {
  if (chart_ == nullptr) Recount();
  if (chart_ == nullptr || page.isEmpty()) return;
  const QImage image = chart::ChartImage(*chart_, page.size(), 1, console::DrawScale(painter.device()));
  if (!image.isNull()) painter.drawImage(page.topLeft(), image);
}

}  // namespace graphs
