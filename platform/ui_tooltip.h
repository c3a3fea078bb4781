// The console's shared tooltip: one rich-text tooltip window that every
// tree grid uses to show the full text of a shortened cell. The view makes
// it when it starts; anything else reaches the same one through
// consoleToolTip(). Built on QToolTip: the text is Qt rich text, so callers
// escape outside text (QString::toHtmlEscaped) before they show it.
// GUI thread only.
#pragma once

#include <QMetaObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class QEvent;
class QLabel;
class QWidget;

namespace console {

class ConsoleToolTip {
 public:
  // Shows `html` at the screen point for `widget` (the tooltip hides when
  // the widget goes). Wider texts wrap at the maximum width.
  void ShowText(const QPoint &screenPoint, const QString &html, QWidget *widget);
  // Shows `html` as the balloon of a refused or doubtful entry at the
  // screen point for `widget`. Unlike the hover text (a QToolTip, which
  // hides at the next focus change or mouse release, both of which end an
  // edit) the balloon is a tooltip window of its own that stays until
  // Hide() or until `widget` goes.
  void ShowBalloon(const QPoint &screenPoint, const QString &html, QWidget *widget);
  // The balloon's window while it is shown, else null.
  QWidget *Balloon() const;
  // Hides the hover text and the balloon.
  void Hide();
  // Hides the hover text only (the mouse moved off its cell).
  void HideHoverText();
  void SetMaxWidth(int pixels) { maxWidth_ = pixels; }
  int MaxWidth() const { return maxWidth_; }
  // A mouse button or key message of a window using the tooltip: hides it.
  void RelayEvent(const QEvent *event);
  bool IsVisible() const;
  // The text shown last (empty once hidden).
  const QString &Text() const { return text_; }

 private:
  QString text_;
  int maxWidth_ = 0;
  QPointer<QLabel> balloon_;
  QMetaObject::Connection balloonOwner_;
};

// The one shared tooltip (made on first use: the view asks for it when it
// starts).
ConsoleToolTip &consoleToolTip();

}  // namespace console
