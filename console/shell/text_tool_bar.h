// The Text tool bar's controls acting on the open in-place text editor: the
// face combo (17457), the size combo (17459) and the colour picker (17458),
// found among the bar's children by their object names ("Combo17457",
// "Combo17459", "Control17458"). Without an open editor all of them are
// disabled; the editor's reported face, size and colour show in them.
//
// The colour picker drops down a palette with "Automatic" and
// "More Colors..." (the colour dialog).
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QColor>

class QToolBar;
class QToolButton;

namespace shell {

// Fills the combos (faces installed, the usual sizes) when empty, connects
// the controls and installs the editor's tool-bar hook; `show` shows or
// hides the bar as an editor opens or closes.
void WireTextToolBar(QToolBar *bar, std::function<void(bool open)> show);
// Enables the controls while an editor is open.
void UpdateTextToolBar(QToolBar *bar);
// Shows a workspace's default text face, size and colour (COLORREF): the
// face and size entries equal to them are selected (one not found leaves its
// list as it is), the picker takes the colour.
void ShowTextDefaults(QToolBar *bar, const std::string &face, int size, uint32_t colour);
// The picker's colour, and choosing one as the palette does.
QColor PickerColour(QToolButton *picker);
void ChoosePickerColour(QToolButton *picker, const QColor &colour);

}  // namespace shell
