#include "console/panes/graphs/all_alarm_holder.h"

#include <ctime>

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QShowEvent>

#include "console/config/console_model.h"
#include "console/panes/graphs/alarm_tiles_math.h"
#include "console/panes/graphs/all_alarm.h"
#include "core/draw.h"
#include "console/widgets/device_image.h"

namespace graphs {

namespace gdi = platform::gdi;
namespace ui = platform::ui;

namespace {

std::string localNow(const char *format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[128];
  const size_t n = std::strftime(buffer, sizeof buffer, format, &local);
  return std::string(buffer, n);
}

}  // namespace

CAllAlarmHolder::CAllAlarmHolder(int32_t elementIndex, QWidget *parent, config::ConsoleModel *model)
    : QScrollArea(parent),
      model_(model != nullptr ? model : &config::Model()),
      elementIndex_(elementIndex),
      content_(new QWidget) {
  setObjectName("Alarms");
  setFrameShape(QFrame::Box);
  setFocusPolicy(Qt::ClickFocus);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  content_->setAutoFillBackground(true);
  QPalette palette = content_->palette();
  palette.setColor(QPalette::Window, Qt::white);
  content_->setPalette(palette);
  content_->installEventFilter(this);
  setWidget(content_);
  sizeContent(deviceTileCount());
  window_ = ui::registerWindow(this);
}

CAllAlarmHolder::~CAllAlarmHolder() {
  if (window_ != ui::kNoWindow) ui::unregisterWindow(window_);
}

int CAllAlarmHolder::deviceTileCount() const {
  const config::ElementSlot *slot = model_->Elements.Slot(elementIndex_);
  if (slot == nullptr || slot->Type != config::kElementDevice || slot->Runtime == nullptr) return 0;
  return int(slot->Runtime->TargetIds.size());
}

void CAllAlarmHolder::sizeContent(int tileCount) {
  content_->setMinimumSize(kColumnContentWidth, AlarmColumnContentHeight(tileCount));
}

QSize CAllAlarmHolder::ContentSize() const { return content_->minimumSize(); }

CAllAlarm *CAllAlarmHolder::Tile(int index) const {
  return index >= 0 && index < TileCount() ? tiles_[size_t(index)] : nullptr;
}

void CAllAlarmHolder::BuildTiles() {
  for (CAllAlarm *tile : tiles_) delete tile;
  tiles_.clear();
  targetIds_.clear();
  const config::ElementSlot *slot = model_->Elements.Slot(elementIndex_);
  if (slot != nullptr && slot->Type == config::kElementDevice && slot->Runtime != nullptr)
    targetIds_ = slot->Runtime->TargetIds;
  sizeContent(int(targetIds_.size()));
  for (int32_t id : targetIds_) {
    auto *tile = new CAllAlarm(id, content_, model_);
    tile->SetTimeLine(windowOffset_, stepSeconds_);
    tiles_.push_back(tile);
  }
  placeTiles();
  for (CAllAlarm *tile : tiles_) tile->show();
}

void CAllAlarmHolder::placeTiles() {
  const int width = content_->width();
  for (size_t i = 0; i < tiles_.size(); ++i) {
    const TileRect r = AlarmTileRect(int(i), 0, width);
    tiles_[i]->setGeometry(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
  }
}

void CAllAlarmHolder::SetTimeLine(uint32_t windowOffset, float rulerScale, uint32_t stepSeconds) {
  windowOffset_ = windowOffset;
  rulerScale_ = rulerScale;
  stepSeconds_ = stepSeconds;
  for (CAllAlarm *tile : tiles_) tile->SetTimeLine(windowOffset, stepSeconds);
}

unsigned CAllAlarmHolder::TilePixels() const {
  if (tiles_.empty()) return 0;
  const QRect r = tiles_.front()->rect();
  return Draw::GetNoPixals({0, 0, r.width(), r.height()}, 2, 255);
}

void CAllAlarmHolder::showEvent(QShowEvent *event) {
  QScrollArea::showEvent(event);
  if (!event->spontaneous()) BuildTiles();
}

bool CAllAlarmHolder::eventFilter(QObject *watched, QEvent *event) {
  if (watched == content_ && event->type() == QEvent::Resize) placeTiles();
  return QScrollArea::eventFilter(watched, event);
}

void CAllAlarmHolder::PrintPage(QPainter &painter, const QRect &page, const console::PrintPageInfo &) {
  painter.save();
  QFont font("Tahoma");
  font.setPixelSize(24);
  font.setWeight(QFont::Normal);
  painter.setFont(font);
  painter.setPen(Qt::black);
  std::string fqdn, ip;
  if (const config::ElementSlot *slot = model_->Elements.Slot(elementIndex_)) {
    fqdn = slot->FQDN;
    ip = slot->IP;
  }
  const std::string title = AlarmHistoryTitle(fqdn, ip, localNow("%X"), localNow("%x"));
  painter.drawText(QRect(page.left(), page.top(), page.width(), 45), Qt::AlignHCenter | Qt::AlignVCenter,
                   QString::fromStdString(title));
  for (size_t i = 0; i < tiles_.size(); ++i) {
    const TileRect r = PrintedTileRect(int(i), page.left(), page.left() + page.width());
    const QRect target(r.Left, page.top() + r.Top, r.Width(), r.Height());
    if (target.width() <= 0 || target.height() <= 0) continue;
    gdi::MemoryDc dc(target.width(), target.height(), console::DrawScale(painter.device()));
    if (dc.valid()) {
      dc.FillRect({0, 0, target.width(), target.height()}, 0xFFFFFF);
      tiles_[i]->DrawHistory(dc, {0, 0, target.width(), target.height()});
      // A deep copy: a print preview keeps the image past this call, the DC
      // and its pixels do not outlive it.
      painter.drawImage(target.topLeft(), console::ImageOfBitmap(dc.bitmap(), QImage::Format_RGB32).copy());
    }
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(target.adjusted(0, 0, -1, -1));
  }
  painter.restore();
}

}  // namespace graphs
