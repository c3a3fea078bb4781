// The frame of the console's docking bars (the side bar and the bottom bar):
// a QDockWidget whose title bar is a gripper of two raised lines with three
// caption buttons, "Close Frame", "Print Preview Frame" and "Copy Frame to
// Clipboard", each a CCaptionButton (9 x 9 glyph, hover and pushed frames,
// grey when disabled). Docked at the top or bottom the gripper runs down the
// bar's left edge with the buttons in a column at its top; docked at a side
// or floating it runs along the top with the buttons in a row at its right.
//
// Releasing the mouse over the close button hides the bar; over the other
// two it posts MsgFramePrintPreview (37632) or MsgFrameCopy (37633) to the
// bar's own window, which hands them to FrameMessage (the bar's owner serves
// them for its visible pane). A disabled button is never hit. Elsewhere on
// the gripper the mouse drags the bar as usual. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include <QDockWidget>
#include <QPoint>
#include <QRect>

#include "platform/ui.h"

class QPainter;

namespace console {

// Posted to a docking bar by its caption buttons (wParam 0, lParam 0).
inline constexpr uint32_t MsgFramePrintPreview = 37632;
inline constexpr uint32_t MsgFrameCopy = 37633;

class CCaptionButton {
 public:
  bool Pushed = false;
  bool Hover = false;
  bool Disabled = false;
  bool Hidden = false;
  int Image = 0;  // the glyph (CaptionGlyph)

  void SetOrigin(int x, int y) { origin_ = QPoint(x, y); }
  QPoint Origin() const { return origin_; }
  // The 11 x 11 rectangle at the origin.
  QRect GetRect() const { return QRect(origin_, QSize(11, 11)); }
  // The frame (pushed: sunken; hover: rounded and highlighted) and the glyph
  // (grey when disabled, on white when hovered or pushed).
  void Paint(QPainter &painter) const;

 private:
  QPoint origin_;
};

class CSizingControlBarG : public QDockWidget {
 public:
  enum ButtonIndex { kClose = 0, kPrintPreview = 1, kCopy = 2 };
  // The buttons' hit codes (and the messages of the last two).
  static constexpr int kHitClose = 37634, kHitPrintPreview = 37632, kHitCopy = 37633;
  static constexpr int kGripperSize = 12;

  CSizingControlBarG(const QString &title, QWidget *parent = nullptr);
  ~CSizingControlBarG() override;

  platform::ui::WindowHandle Window() const { return window_; }
  CCaptionButton &Button(int index) { return buttons_[index]; }
  const CCaptionButton &Button(int index) const { return buttons_[index]; }
  // The owner may disable a button at any time; the gripper repaints.
  void SetButtonDisabled(int index, bool disabled);
  // The gripper (the dock's title bar widget) and where its buttons stand.
  QWidget *Gripper() const { return gripper_; }
  // Docked at the top or bottom: the gripper runs down the left edge.
  bool Horizontal() const;
  // The hit code of a gripper point: a button that is not disabled, else 0.
  int HitTest(const QPoint &gripperPoint) const;
  // What the bar does with MsgFramePrintPreview and MsgFrameCopy.
  std::function<void(uint32_t message)> FrameMessage;
  // Lays the buttons out for the current docking side.
  void PlaceButtons();

 private:
  friend class CBarGripper;
  void release(int hit);

  platform::ui::WindowHandle window_ = platform::ui::kNoWindow;
  CCaptionButton buttons_[3];
  QWidget *gripper_ = nullptr;
};

}  // namespace console
