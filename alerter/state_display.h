// What the tray alerter shows for each state code of the client thread: the
// balloon's text, title and icon, the tray icon (or the range of icons an
// animation runs through, and its period) and the tooltip. Qt-free.
#pragma once

#include <string>

namespace alerter {

// Icon resources of the alerter.
enum IconId : int {
  kIconProgram = 128,
  kIconOk = 130,
  kIconCriticalFirst = 131,
  kIconCriticalLast = 135,
  kIconDisconnected = 136,
  kIconWarningFirst = 137,
  kIconWarningLast = 141,
  kIconError = 142,
  kIconConnected = 143,
};

enum class BalloonIcon { none, information, warning, error };

struct StateDisplay {
  const char *Balloon;
  const char *Title;
  BalloonIcon Icon;
  int FirstIcon;  // the icon, or the first of the animation
  int LastIcon;   // == FirstIcon when not animated
  int PeriodMs;   // 0 when not animated
  bool animated() const { return LastIcon != FirstIcon; }
};

// The row of the state table for `code`; any code it does not name gets
// "unknown" with the error icon.
StateDisplay DisplayForState(int code);
// "Keltrane-Alerter (<balloon text>)".
std::string TooltipFor(const StateDisplay &display);

// The balloon stays this long.
inline constexpr int kBalloonMs = 10000;

}  // namespace alerter
