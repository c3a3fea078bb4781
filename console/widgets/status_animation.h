// The status bar's animation: a small mark that runs to and fro along its
// pane while the pane is shown, drawn in the palette's highlight colour on a
// faint track, so it reads on light, dark and high-contrast desktops. It plays
// by itself (every 80 ms); Step() advances it by one frame.
#pragma once

#include <QTimer>
#include <QWidget>

namespace console {

class StatusAnimation : public QWidget {
 public:
  explicit StatusAnimation(QWidget *parent = nullptr);

  // One frame on; the frames run 0 .. Frames() - 1 and back.
  void Step();
  int Frame() const { return frame_; }
  static constexpr int Frames() { return 10; }
  bool Playing() const { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  QTimer timer_;
  int frame_ = 0;
  int direction_ = 1;
};

}  // namespace console
