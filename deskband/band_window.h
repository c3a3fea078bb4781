// The band's window: a child widget of the host's strip that shows the band
// object's graph, tracks the pointer for the tooltip and handles the band's
// private messages (9998 reload, 9999 repaint). See desk_band.h.
#pragma once

#include <QPoint>
#include <QTimer>
#include <QWidget>

namespace band {

class CDeskBand;

class BandWindow : public QWidget {
 public:
  BandWindow(CDeskBand *band, QWidget *parent);
  ~BandWindow() override;

  // Timer 0: restarted with `interval` ms.
  void setRefreshInterval(int interval);
  int refreshInterval() const { return refresh_.interval(); }
  bool refreshActive() const { return refresh_.isActive(); }
  void stopRefresh() { refresh_.stop(); }
  // The band object goes away before the window (a last release without
  // CloseDW): nothing reaches it from then on.
  void detach() { band_ = nullptr; }

  // The pointer's last point, shared by every band window of the process.
  static QPoint &lastPoint();

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;

 private:
  void onHover();
  void onTipCheck();
  void hideTip();

  CDeskBand *band_;
  QTimer refresh_;  // timer 0
  QTimer hover_;    // timer 1
  QTimer tipCheck_; // timer 2
};

}  // namespace band
