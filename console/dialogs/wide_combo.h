// CHComboBox: a combo box whose drop-down list widens when it opens so that
// its longest item fits, while staying on the monitor. The width is the
// widest item's text plus a scroll bar, plus the width of "0" and 4 pixels;
// a list that is wide enough already keeps its width. GUI thread only.
#pragma once

#include <QComboBox>

namespace console {

class CHComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  void showPopup() override;
  // 0 until the list was first opened.
  int DropWidth() const { return dropWidth_; }
  // How far the widened list moves left to stay on the monitor.
  int Shift() const { return shift_; }

 private:
  int dropWidth_ = 0;
  int shift_ = 0;
};

}  // namespace console
