// The colour picker's pop-up palette, shared by the pickers that offer it:
// 40 colours as swatches in 5 rows of 8, an optional default-colour entry
// above them (the text tool bar's "Automatic") and an optional custom-colour
// entry below (its "More Colors...", the colour dialog). A menu: it closes on
// a click outside it or on Escape, and it opens where it fits the screen's
// available area. Each swatch is a button named "Swatch#rrggbb" that shows
// its colour as its tooltip. GUI thread only.
#pragma once

#include <functional>
#include <vector>

#include <QColor>
#include <QMenu>
#include <QString>

class QToolButton;

namespace console {

class ColourPopup : public QMenu {
 public:
  // Without texts the popup is the palette alone.
  explicit ColourPopup(QWidget *parent, const QString &defaultText = {}, const QString &customText = {});

  // The palette's colours, row by row.
  static const std::vector<QColor> &Colours();

  // The colour the custom-colour dialog starts from.
  void SetCurrent(const QColor &colour) { current_ = colour; }
  // The colour the default-colour entry chooses (black unless set).
  void SetDefaultColour(const QColor &colour) { default_ = colour; }
  // Called with the colour chosen from any entry (after the popup closed).
  std::function<void(const QColor &)> OnChosen;

  // Opens the popup below `anchor` (its left edge, or above it where the
  // screen has no room below), moved into the screen's available area, and
  // waits until it closes. The colour chosen; invalid when none was.
  QColor Choose(QWidget *anchor);

  // Where the popup of size `size` shows for a picker whose global
  // rectangle is `anchor` on a screen with `available` room.
  static QPoint PlaceFor(const QRect &anchor, const QSize &size, const QRect &available);

  QToolButton *SwatchButton(const QColor &colour) const;

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void choose(const QColor &colour);

  QColor current_{0, 0, 0};
  QColor default_{0, 0, 0};
  QColor chosen_;
  QWidget *anchor_ = nullptr;
};

}  // namespace console
