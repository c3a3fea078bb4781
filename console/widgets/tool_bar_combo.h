// CToolBarComboBox: the combo box the console puts inside its tool bars (the
// text tool bar's face and size boxes, the canvas's zoom and tracker boxes).
// A flat-look combo that carries its own small font, "MS Sans Serif" 8
// pixels high at normal weight, so that it fits the height of a tool bar
// whatever font its parent uses. On a system whose language writes with
// double-byte characters (Chinese, Japanese, Korean) it takes the system's
// own font instead, which can show them.
//
// How it differs from the Windows box: Qt has no "double-byte system"
// metric, so the language of the system locale stands for it; the face is
// looked for under its own name and then as the installed look-alike
// (DejaVu Sans); a Qt font cannot fail to be made, so the box always comes
// into existence. GUI thread only.
#pragma once

#include <functional>

#include <QComboBox>

namespace console {

class CToolBarComboBox : public QComboBox {
 public:
  static constexpr const char *kFaceName = "MS Sans Serif";
  static constexpr int kFontHeight = 8;  // pixels (a character height of 8)
  static constexpr int kFontWeight = 400;

  explicit CToolBarComboBox(QWidget *parent = nullptr);

  // The font the box sets on itself.
  static QFont SmallFont();
  // Does the system write with double-byte characters? (its locale's
  // language; tests may replace it)
  static std::function<bool()> &DoubleByteSystem();
};

}  // namespace console
