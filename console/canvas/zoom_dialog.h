// CZoomDialog: a small tool window showing part of a graph enlarged. The
// band that opens it gives a time window (an end offset in seconds and the
// selected width in pixels) and a value range; the window scales X by the
// whole number of times the selection fits its client, fixes Y to the range,
// draws once with full scales and the graph's name, and keeps that picture
// until it is closed. Enter does not close it.
//
// GUI thread only. The window deletes itself when closed.
#pragma once

#include <cstdint>
#include <string>

#include <QDialog>
#include <QImage>

#include "console/config/console_model.h"
#include "console/render/graph_plot.h"
#include "platform/gdi.h"

// What the zoomed window copies from the band it was opened from.
struct ZoomSource {
  int32_t GraphIndex = -1;
  int32_t DataMode = 0;
  float XScale = 1.0f, YScale = 1.0f;
  uint32_t TextColor = 0;
  canvas::PlotTargets Targets;
};

class CZoomDialog : public QDialog {
 public:
  // The client size: 310 x 158 dialog units of the default dialog font.
  static constexpr int kClientWidth = 465, kClientHeight = 257;

  // Copies the source, stores the window and the value range (top and
  // bottom, fixed) and creates the window as the parent's tool window.
  CZoomDialog(const ZoomSource &source, QWidget *parent, int32_t endOffset, int32_t selectionWidth, double valueTop,
              double valueBottom, config::ConsoleModel &model = config::Model());

  float XScale() const { return style_.XScale; }
  const canvas::PlotStyle &Style() const { return style_; }
  // The kept picture (null until the first paint).
  const QImage &Picture() const { return picture_; }
  int Drawings() const { return drawings_; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  config::ConsoleModel &model_;
  ZoomSource source_;
  canvas::PlotStyle style_;
  std::string title_;
  platform::gdi::Bitmap bitmap_;
  QImage picture_;
  int drawings_ = 0;
};
