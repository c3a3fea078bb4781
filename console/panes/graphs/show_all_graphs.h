// CShowAllGraphs fills the graph window: the graph's legend at the top and
// below it five bands, one per data mode, each with its "^" button that opens
// a property grid under the band (the bands below move down). The column
// scrolls vertically when the bands do not fit. CShowAllLegand is the legend:
// the graph's name and one line per target with its colour swatch; the side
// bar's graph pane shows it too.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include <QWidget>

#include "console/config/console_model.h"
#include "console/panes/graphs/band_math.h"
#include "platform/gdi.h"
#include "platform/ui.h"

class CAllGraphs;
class QScrollBar;

class CShowAllLegand : public QWidget {
 public:
  explicit CShowAllLegand(int32_t graphSlot, QWidget *parent = nullptr,
                          config::ConsoleModel &model = config::Model());
  int32_t GraphSlot() const { return graphSlot_; }
  // The legend's height for the graph's plot (15 x targets + 19).
  int PreferredHeight() const;
  // One paint into `dc` (the client at its origin).
  void Render(platform::gdi::Dc &dc);

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  config::ConsoleModel &model_;
  int32_t graphSlot_;
};

class CShowAllGraphs : public QWidget {
 public:
  static constexpr int kControlId = 1106;

  explicit CShowAllGraphs(int32_t graphSlot, QWidget *parent = nullptr,
                          config::ConsoleModel &model = config::Model());
  ~CShowAllGraphs() override;

  int32_t GraphSlot() const { return graphSlot_; }
  platform::ui::WindowHandle Window() const { return window_; }
  // Builds the legend and the five bands for the client area (done on
  // every show; the new bands take the zoom mode last set).
  void Build();
  CAllGraphs *Band(int i) const { return i >= 0 && i < graphs::kBandCount ? bands_[i] : nullptr; }
  CAllGraphs *const (&Bands() const)[graphs::kBandCount] { return bands_; }
  CShowAllLegand *Legend() const { return legend_; }
  void SetZoomMode(bool on);
  int ContentHeight() const { return contentHeight_; }
  int ScrollPosition() const { return scroll_; }
  bool VerticalBarShown() const;
  void Scroll(graphs::ScrollAction action, int thumb = 0);

 protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

 private:
  intptr_t onMessage(platform::ui::WindowMessage &message);
  void destroyChildren();
  void layout();
  void bandResized(int delta);
  void scrollTo(int position);
  int targetCount() const;

  config::ConsoleModel &model_;
  int32_t graphSlot_;
  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  CAllGraphs *bands_[graphs::kBandCount] = {};
  CShowAllLegand *legend_ = nullptr;
  QScrollBar *bar_ = nullptr;
  int legendBlock_ = 0;
  int contentHeight_ = 0;
  int targets_ = 0;
  int scroll_ = 0;
  bool zoom_ = false;
};
