// A window kept on its screen: its size bounded to the screen's available
// area (the desktop's panels left out) with the frame the window manager
// draws around it, and its place moved so that the whole frame lies inside.
//
// On Windows a window made at its default size and place is fitted by the
// system. Here the window manager frames a window only once it is mapped,
// so the frame's margins are known a moment after the window shows: a
// window fitted at its show is fitted once more as soon as it is framed.
// Sizes are Qt's device-independent pixels, so a scale factor (1.5, 2)
// that leaves a screen fewer of them is taken into account.
//
// GUI thread only.
#pragma once

class QWidget;

namespace platform::ui {

// Fits the top-level window `window` on its screen now (a maximised, full
// screen or minimised window is left as it is). Never below the window's
// minimum size; a window whose contents need more than the screen has shows
// them in a scroll area (once), so that it fits.
void FitOnScreen(QWidget *window);

// True once the window manager has framed the shown `window`: its frame
// differs from it and holds it.
bool Framed(const QWidget *window);

// FitOnScreen now, and again once the window manager has framed the window
// (within a few seconds of its show; a platform that draws no frame leaves
// it as fitted now).
void FitOnScreenOnceFramed(QWidget *window);

// The dynamic property a top-level window sets (true) when it places and
// sizes itself on the screen by a rule of its own (the console's main
// frame: its stored placement) and the application's rule leaves it alone.
inline constexpr char kFitsItself[] = "ktFitsItself";

// The window rules of a program, installed once right after its
// QApplication is made (every program's set-up calls it; a second call does
// nothing). An application-wide event filter:
//  - every top-level window (dialog, tool window, list window, wizard,
//    box) is fitted on its screen at each show and again once framed
//    (FitOnScreenOnceFramed), and once more whenever its own layout grows
//    it past the available area while it shows; menus and other pop-ups are
//    placed by Qt and are left alone;
//  - a shown window that a scale factor's rounding (1.5) leaves a pixel
//    narrower or lower than its least size is given the pixel back, so
//    that none of its texts loses it;
//  - every tooltip window (the balloons of refused entries too) is kept
//    whole on its screen wherever it is put;
//  - Ctrl+C copies every QMessageBox (InstallCopyInEveryBox).
void InstallWindowRules();

}  // namespace platform::ui
