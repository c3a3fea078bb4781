#include "console/panes/graphs/all_alarm.h"

#include <algorithm>
#include <cstring>

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QToolTip>

#include "console/config/console_model.h"
#include "console/config/target_record.h"
#include "console/panes/graphs/alarm_tiles_math.h"
#include "core/draw.h"
#include "core/targets.h"
#include "console/widgets/device_image.h"

namespace graphs {

namespace gdi = platform::gdi;

namespace {

CAllAlarm::UptimeReader &uptimeReader() {
  static CAllAlarm::UptimeReader reader;
  return reader;
}

QRect toQRect(const TileRect &r) { return QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)); }

QColor fromColorRef(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

}  // namespace

SampleValueStruct IntegerSample(uint64_t value) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &value, sizeof value);
  s.Kind = kSampleKindUInt64;
  return s;
}

void CAllAlarm::SetUptimeReader(UptimeReader reader) { uptimeReader() = std::move(reader); }

CAllAlarm::CAllAlarm(int32_t targetId, QWidget *parent, config::ConsoleModel *model)
    : QWidget(parent), model_(model != nullptr ? model : &config::Model()), targetId_(targetId) {
  setObjectName("Alarm");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  seqId_ = CTargets::TargetIDtoSeq(targetId_);
  drawnMax_ = IntegerSample(2);
  drawnMin_ = IntegerSample(0);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

CAllAlarm::~CAllAlarm() = default;

void CAllAlarm::SetTimeLine(uint32_t windowOffset, uint32_t stepSeconds) {
  windowOffset_ = windowOffset;
  stepSeconds_ = stepSeconds;
}

QFont CAllAlarm::RowFont() {
  QFont font("Tahoma");
  font.setPixelSize(12);
  font.setWeight(QFont::Normal);
  return font;
}

int CAllAlarm::textHeight() {
  // The height of "0" as a text extent: the font's cell height.
  if (textHeight_ == 0) textHeight_ = std::max(1, QFontMetrics(RowFont()).height());
  return textHeight_;
}

QRect CAllAlarm::PlotRect() const {
  const int text = textHeight_ != 0 ? textHeight_ : std::max(1, QFontMetrics(RowFont()).height());
  const int strip = text * 3 / 2;
  return QRect(0, 0, width(), std::max(0, height() - strip));
}

QRect CAllAlarm::UptimeRowRect() const {
  const QRect plot = PlotRect();
  return QRect(0, plot.bottom() + 1, width(), height() - plot.height());
}

void CAllAlarm::DrawHistory(gdi::Dc &dc, const gdi::Rect &rect) {
  if (seqId_ == -1) seqId_ = CTargets::TargetIDtoSeq(targetId_);
  const int32_t ids[1] = {targetId_};
  const int32_t seqs[1] = {seqId_};
  const uint32_t refresh[1] = {stepSeconds_};
  const int32_t history[1] = {360};
  const uint32_t colours[1] = {0x00FF00};
  const int counters[1] = {0};
  const uint8_t storedRates[1] = {0};
  const int marks[1] = {0};
  const double offsets[1] = {0.0};
  const double multipliers[1] = {1.0};
  const SampleValueStruct two = IntegerSample(2);
  drawnMax_ = two;
  drawnMin_ = IntegerSample(0);
  std::string title;
  int32_t index = -1;
  if (config::TargetIdToIndex(model_->Targets, targetId_, index))
    title = config::TextOf(model_->Targets.Records[size_t(index)].Title);
  Draw::DrawBarMeterV2(dc, 1, ids, seqs, refresh, history, colours, counters, storedRates, marks, offsets, multipliers,
                       stepSeconds_, two, rect, xScale_, yScale_, two, IntegerSample(0), false, false, drawnMax_,
                       drawnMin_, 0, 0xFFFFFF, 0, 255, 2, windowOffset_, title.empty() ? nullptr : title.c_str());
}

void CAllAlarm::paintEvent(QPaintEvent *) {
  textHeight();
  const QRect plot = PlotRect();
  QPainter painter(this);
  if (width() <= 0 || height() <= 0) return;
  gdi::MemoryDc dc(width(), height(), console::DrawScale(this));
  if (dc.valid()) {
    dc.FillRect({0, 0, width(), height()}, 0xFFFFFF);
    DrawHistory(dc, {plot.left(), plot.top(), plot.left() + plot.width(), plot.top() + plot.height()});
    painter.drawImage(0, 0, console::ImageOfBitmap(dc.bitmap(), QImage::Format_RGB32));
  } else {
    painter.fillRect(rect(), Qt::white);
  }
  drawUptimeRow(painter, UptimeRowRect());
}

void CAllAlarm::drawUptimeRow(QPainter &painter, const QRect &row) {
  painter.save();
  const QFont font = RowFont();
  const QFontMetrics metrics(font);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(row.adjusted(0, 0, -1, -1));

  uint32_t words[3] = {0, 0, 0};
  const UptimeReader &reader = uptimeReader();
  const int found = reader ? reader(seqId_, words) : CTargets::GetTargetUptime(seqId_, words);
  if (found != 0) words[0] = words[1] = words[2] = 0;
  const std::array<double, 3> shares = UptimeShares(words);

  const TileRect r{row.left(), row.top(), row.left() + row.width(), row.top() + row.height()};
  const std::array<UptimeCell, 3> cells = UptimeRowLayout(r);
  const TextMeasurer measure = [&metrics](const std::string &text) {
    return metrics.horizontalAdvance(QString::fromStdString(text));
  };
  for (size_t i = 0; i < 3; ++i) {
    const QRect swatch = toQRect(cells[i].Swatch);
    swatches_[i] = swatch;
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    painter.fillRect(swatch.adjusted(1, 1, -1, -1), fromColorRef(kUptimeColours[i]));
    shareTexts_[i] = ShortenShareText(shares[i], cells[i].TextArea.Width(), measure);
    painter.drawText(toQRect(cells[i].TextArea), Qt::AlignCenter | Qt::TextSingleLine,
                     QString::fromStdString(shareTexts_[i]));
  }
  painter.restore();
}

QString CAllAlarm::ToolTipAt(QPoint at) const {
  for (size_t i = 0; i < 3; ++i)
    if (swatches_[i].contains(at)) return QString::fromLatin1(kUptimeTips[i]);
  return {};
}

void CAllAlarm::tick() {
  update();
  timer_.start(1000);
}

void CAllAlarm::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  timer_.start(100);
}

void CAllAlarm::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  timer_.stop();
}

void CAllAlarm::mousePressEvent(QMouseEvent *event) {
  if (parentWidget() != nullptr) {
    // The column (the scroll area above the tiles' holder) takes the focus.
    QWidget *column = parentWidget();
    while (column->parentWidget() != nullptr && column->focusPolicy() == Qt::NoFocus) column = column->parentWidget();
    column->setFocus(Qt::MouseFocusReason);
  }
  QWidget::mousePressEvent(event);
}

bool CAllAlarm::event(QEvent *event) {
  if (event->type() == QEvent::ToolTip) {
    auto *help = static_cast<QHelpEvent *>(event);
    const QString tip = ToolTipAt(help->pos());
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), tip, this);
    return true;
  }
  return QWidget::event(event);
}

}  // namespace graphs
