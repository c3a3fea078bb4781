// Small helpers that several parts of the console share: time stamps
// (console/services/time_text.h) and durations as text, the user name of the
// console's per-user names, text on
// the clipboard, the store behind message boxes' do-not-ask answers, and
// themed drawing (ThemeLibrary) where Qt's style offers it.
//
// GUI thread only, except the text functions (any thread).
#pragma once

#include <cstdint>
#include <string>

#include <QRect>

#include "console/config/duration_text.h"
#include "console/services/time_text.h"

class QPainter;
class QWidget;

namespace console {

// The user name of the console's process, read once by LoadPipeUserName.
const std::string &PipeUserName();
int LoadPipeUserName();

// Puts the text on the clipboard.
void CopyTextToClipboard(const std::string &text);
// 1 when the clipboard holds no text (`text` unchanged); else 0 with the text.
int PasteTextFromClipboard(std::string &text);

// Makes message boxes keep their do-not-ask answers in the application
// settings ("Setting-MsgBox..." under App, through Read/WriteSettingDword,
// which also tells the view that an answer changed).
void InstallDoNotAskStore();

// The visual-styles forwarders the console uses, answered by Qt's style.
// Without an application object every call gives the failure value: 0 for
// the tests, E_FAIL for drawing, white for a system colour.
class ThemeLibrary {
 public:
  static constexpr int32_t kEFail = static_cast<int32_t>(0x80004005u);
  // The parts DrawThemeBackground draws.
  enum Part { kButton = 1, kFrame = 2, kHeader = 3 };

  bool IsAppThemed() const;
  bool IsThemeActive() const { return IsAppThemed(); }
  // A Windows system colour (COLOR_WINDOW 5, COLOR_WINDOWTEXT 8,
  // COLOR_BTNFACE 15, COLOR_HIGHLIGHT 13, COLOR_HIGHLIGHTTEXT 14,
  // COLOR_BTNTEXT 18) from the palette, as a colour value (red low byte);
  // 0xFFFFFF for any other index or without a style.
  uint32_t GetThemeSysColor(int index) const;
  // 0 (S_OK) when drawn, kEFail otherwise.
  int32_t DrawThemeBackground(QWidget *widget, QPainter *painter, Part part, const QRect &rect) const;
  int32_t DrawThemeParentBackground(QWidget *widget, QPainter *painter, const QRect &rect) const;
};

}  // namespace console
