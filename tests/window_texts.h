// What a person sees of a window, measured: every label's, button's,
// field's, header caption's and list cell's text against the room it is
// drawn in, the window against its screen's available area, and the window
// photographed. Shared by the walks of the console (tests/console_walk.h)
// and of the tray alerter (tests/alerter_walk.cpp); each finding is printed
// as one line on standard output:
//   "unfit TITLE at WxH+X+Y on WxH+X+Y"  the window's frame leaves the area
//   "cut TITLE: TEXT ..."  a label (its wrapped lines' height too) or button
//                          whose text does not fit, or that lies outside
//                          its window (or the page of the scroll area it is
//                          on); a header caption without its room or
//                          covered by what the header draws over it; a cell
//                          of a shown row cut; a field whose text does not
//                          show from its start, or a secret field not all
//                          of whose dots show
//   "text TITLE: TEXT"     a label whose text is no whole UTF-8
//
// GUI thread only.
#pragma once

#include <string>
#include <utility>

#include <QRect>
#include <QString>

class QWidget;

namespace kttest {

// Prints `line` and flushes it.
void SayLine(const std::string &line);
std::string RectText(const QRect &r);
// The window's frame once framed, else its geometry.
QRect FrameOf(const QWidget *w);
// The window's title, or its class's name without one.
std::string TitleOf(const QWidget *w);
// The widget's object name, or its class's name without one.
std::string NameOf(const QWidget *w);

// Where `w` must lie to be seen: inside its window, or inside the page of
// the scroll area it is on (the page scrolls into view). In the page's or
// the window's coordinates, with `part` of `w` placed there.
std::pair<QRect, QRect> RoomOf(QWidget *w, const QRect &part);

// The checks, each over the widgets of `window` itself (not of windows it
// owns), named `title` in what they print.
void LabelsAndButtonsWhole(QWidget *window, const std::string &title);
void HeadersWhole(QWidget *window, const std::string &title);
void ItemCellsWhole(QWidget *window, const std::string &title);
void FieldsWhole(QWidget *window, const std::string &title);
// The window's frame inside its screen's available area.
void WindowOnScreen(QWidget *window, const std::string &title);
// Every field of the window shows the whole of its text (its hint while
// empty), not only its start: for a window whose fields are as wide as
// their texts.
void FieldTextsAllShown(QWidget *window, const std::string &title);
// No two shown labels of the window overlap (one drawn over the other
// hides both): "cut TITLE: "A" drawn over "B"".
void LabelsApart(QWidget *window, const std::string &title);
// All of the above but FieldTextsAllShown and LabelsApart.
void WindowWhole(QWidget *window, const std::string &title);

// Photographs windows into `folder`/`name`_SCALE (SCALE the
// QT_SCALE_FACTOR the program runs at, "1" without), as NNN_TITLE.png
// numbered in the order taken; that folder is emptied at the first
// photograph.
class Photographer {
 public:
  Photographer(const QString &folder, const QString &name) : folder_(folder), name_(name) {}
  void Take(QWidget *window, const std::string &title);

 private:
  QString folder_;
  QString name_;
  int shots_ = 0;
};

}  // namespace kttest
