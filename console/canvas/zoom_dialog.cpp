#include "console/canvas/zoom_dialog.h"

#include <cstring>
#include <ctime>

#include <QKeyEvent>
#include <QPainter>

namespace {

SampleValueStruct Double(double v) {
  SampleValueStruct s{};
  std::memcpy(s.Value, &v, sizeof v);
  s.Kind = kSampleKindDouble;
  return s;
}

std::string Now(const char *format) {
  char text[128] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(text, sizeof text, format, &local);
  return text;
}

}  // namespace

CZoomDialog::CZoomDialog(const ZoomSource &source, QWidget *parent, int32_t endOffset, int32_t selectionWidth,
                         double valueTop, double valueBottom, config::ConsoleModel &model)
    : QDialog(parent, Qt::Tool), model_(model), source_(source) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFixedSize(kClientWidth, kClientHeight);
  style_.Mode = uint8_t(source.DataMode & 0xFF);
  style_.YScale = source.YScale;
  style_.YMax = Double(valueTop);
  style_.YMin = Double(valueBottom);
  style_.YMaxAuto = style_.YMinAuto = false;
  style_.TextColor = source.TextColor;
  style_.ScaleStyle = 4;
  style_.EndOffset = uint32_t(endOffset);
  // The selection widened to the client, in whole steps; a selection wider
  // than the client keeps the band's scale.
  const int factor = selectionWidth != 0 ? kClientWidth / selectionWidth : 0;
  style_.XScale = selectionWidth == 0 ? 1.0f : source.XScale * float(factor > 0 ? factor : 1);
  if (source.GraphIndex >= 0 && source.GraphIndex < model_.Graphs.SlotCount()) {
    const config::GraphRecord &r = model_.Graphs.Slots[size_t(source.GraphIndex)];
    style_.BackColor = r.BackColor;
    style_.WinBackColor = r.WinBackColor;
    title_.assign(r.Name.data(), strnlen(r.Name.data(), r.Name.size()));
  }
  if (title_.empty()) title_ = "Untitled";
  style_.Title = title_.c_str();
  setWindowTitle(QString::fromStdString("Zoomed Graph (" + Now("%X") + " " + Now("%x") + ")"));
}

void CZoomDialog::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  if (picture_.isNull()) {
    platform::gdi::MemoryDc dc(width(), height());
    if (!dc.valid()) return;
    const platform::gdi::Rect client{0, 0, width(), height()};
    dc.FillRect(client, style_.BackColor);
    SampleValueStruct observedMax{}, observedMin{};
    observedMax.SetInt32(0);
    observedMin.SetInt32(0);
    canvas::DrawPlotOnce(dc, source_.Targets, style_, client, observedMax, observedMin);
    ++drawings_;
    bitmap_ = dc.takeBitmap();
    picture_ = QImage(bitmap_.data(), bitmap_.width(), bitmap_.height(), bitmap_.stride(),
                      QImage::Format_ARGB32_Premultiplied);
  }
  painter.drawImage(0, 0, picture_);
}

void CZoomDialog::keyPressEvent(QKeyEvent *event) {
  // Enter does nothing; Escape still closes.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(event);
}
