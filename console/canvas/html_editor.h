// CHtmlEditor: the in-place editor of a workspace text element. It lies over
// the element on the canvas, paints the element's text through the text
// renderer with the caret and the selection, and edits the raw marked-up
// text through HtmlEditText (html_edit.h). The text tool bar's face, size
// and colour controls and its bold, italic and underline buttons act on the
// open editor (Current()).
//
// Where the Windows editor runs a nested message loop while the mouse drags
// a selection, this one follows the mouse with ordinary move and release
// events; Escape or a right button press during a drag restores the
// selection the drag started from.
//
// GUI thread only; at most one editor is open in the process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QImage>
#include <QWidget>

#include "console/canvas/canvas_state.h"
#include "console/canvas/html_edit.h"
#include "console/config/console_model.h"
#include "console/render/html_text.h"

class CHtmlEditor : public QWidget {
 public:
  // Opens over element `index` of `model` at `zoom` (its box in client
  // pixels is `rect`), with the workspace's default text face, size and
  // focus colour. The element is not drawn by the canvas while it is open.
  CHtmlEditor(QWidget *parent, config::ConsoleModel &model, int32_t index, const QRect &rect, float zoom,
              const std::string &face, int size, uint32_t focusColour,
              canvas::CanvasState &state = canvas::ProcessCanvasState());
  ~CHtmlEditor() override;

  // The open editor, if any.
  static CHtmlEditor *Current();

  int32_t Element() const { return index_; }
  canvas::HtmlEditText &Edit() { return edit_; }
  const std::string &Text() const { return edit_.Text(); }

  // Formatting from the tool bar.
  void ToggleBold() { toggle(canvas::kStyleBold); }
  void ToggleItalic() { toggle(canvas::kStyleItalic); }
  void ToggleUnderline() { toggle(canvas::kStyleUnderline); }
  void ApplyFontAttribute(canvas::FontAttribute kind, const std::string &value);
  void SelectAll();
  void Copy();
  void Cut();
  void Paste();
  void Undo();
  void Redo();

  // Stores the text as the element's detail text, writes it to the store
  // and signals the change, as one edit of the person's: false when the
  // store refused it (nothing of it is stored; the console shows the stored
  // text again and says why). A text left unchanged writes nothing. The
  // editor stays open (a save while editing).
  bool StoreText();
  // Stores the text (StoreText); the editor is then closed. False when the
  // text was refused.
  bool EndEdit();

  // What the renderer reported at the caret (or over the selection) on the
  // last paint: face, size, colour and style bits.
  const canvas::HtmlEditState &Reported() const { return report_; }
  // The text tool bar's hook: called with the editor and true when it opens
  // and after every paint (the tool bar shows Reported()), and with null and
  // false when it closes.
  static std::function<void(CHtmlEditor *, bool open)> &ToolBarHook();
  int Beeps() const { return beeps_; }
  // The character rectangles of the last paint (one per raw character).
  const std::vector<platform::gdi::Rect> &CharRects() const { return rects_; }
  const QImage &Frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  bool focusNextPrevChild(bool) override { return false; }

 private:
  void toggle(int bit);
  void render();
  void changed();
  void beep();
  // The raw index and side under a point (-1: none).
  int hitTest(QPoint p, int &side) const;

  config::ConsoleModel &model_;
  canvas::CanvasState &state_;
  int32_t index_;
  float zoom_;
  std::string face_;
  int size_;
  uint32_t focusColour_;
  canvas::HtmlEditText edit_;
  canvas::HtmlEditState report_;
  std::vector<platform::gdi::Rect> rects_;
  int caretX_ = 0;
  int dragAnchor_ = -1;
  int32_t dragSelStart_ = -1, dragSelEnd_ = -1;
  bool ended_ = false;
  int beeps_ = 0;
  platform::gdi::Bitmap bitmap_;
  QImage frame_;
};
