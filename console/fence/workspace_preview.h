// WorkspacePreview ("Zone Positions"): the shown workspace's background
// picture fitted into the dialog on a hatched ground, on which the user
// clicks the perimeter of one zone of FenceControllerTable. The other
// zones' perimeters are drawn dotted for orientation.
//
// A left click appends a point (or, on a point under the cursor, moves
// it); Backspace and Delete remove the last point, the arrow keys move it
// by one unit. OK stores the points as the zone's perimeter; Cancel leaves
// the zone as it was. GUI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QDialog>
#include <QPoint>
#include <QRect>

#include "console/fence/fence_console.h"
#include "console/render/render_state.h"

class QPushButton;

namespace fence {

class WorkspacePreview : public QDialog {
 public:
  WorkspacePreview(QWidget *owner, FenceConsole &console, const std::string &picture, int32_t entry, int32_t slot,
                   int zone, const config::ElementRect &background);

  // The working list, the zoom and the drawing area's geometry (tests).
  const std::vector<config::PickedPoint> &Points() const { return points_; }
  float Zoom() const { return zoom_; }
  QRect DrawingArea() const;
  // The top-left corner of the picture rectangle: the origin of the points.
  QPoint Origin() const;
  int HotPoint() const { return hot_; }
  // How many times the dialog beeped (a refused click or key).
  int Beeps() const { return beeps_; }
  QPushButton *OkButton() const { return ok_; }
  QPushButton *CancelButton() const { return cancel_; }

  void accept() override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  void fit();
  void beep();
  int hotPointAt(const QPoint &p) const;
  void endTracking();
  FenceConsole &console_;
  std::string picture_;
  int32_t entry_, slot_;
  int zone_;
  config::ElementRect background_;
  std::vector<config::PickedPoint> points_;
  float zoom_ = 1.0f;
  int hot_ = -1;
  int beeps_ = 0;
  bool tracking_ = false;
  int trackHot_ = -1;
  QPoint cursor_;
  canvas::RenderState state_;
  QPushButton *ok_;
  QPushButton *cancel_;
};

}  // namespace fence
