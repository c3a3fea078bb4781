// What the element operations need of the console's windows. The console
// implements it over its canvas, side bar, graph windows, message boxes and
// in-place text editor; tests record the calls. Every call comes on the
// console's user-interface thread. Methods that tell a window something
// first check that the window exists (a missing one is skipped).
#pragma once

#include <cstdint>
#include <string>

#include "console/elements/element_geometry.h"

class CWorkspace;

namespace elements {

// The answer of the alarm question on deleting a device.
struct AlarmQuestionAnswer {
  bool Yes = false;
  bool DoNotAskAgain = false;  // the check box was ticked
};

// What opening the in-place text editor needs.
struct TextEditorRequest {
  int32_t Element = -1;
  ElementRect ViewRect;  // the element's canvas rectangle (window pixels)
  Point Cursor;          // the cursor relative to the top-left of ViewRect
  bool ResetTextToolBar = false;  // the element has no text yet: tool bar to its defaults
};

class ElementWindows {
 public:
  virtual ~ElementWindows() = default;

  // The shown canvas window's scroll position.
  virtual Point ScrollPosition() = 0;
  // A point on the screen in the shown canvas window's client coordinates,
  // and the cursor's position there.
  virtual Point ScreenToClient(Point screen) = 0;
  virtual Point CursorPosition() = 0;
  // Invalidates (with erase) a rectangle of window pixels of `window`.
  virtual void InvalidateRect(uint32_t window, const ElementRect &rect) = 0;

  // The shown canvas's focused element (-1 none), and making `element` its
  // focused item with graph -1.
  virtual int32_t FocusedElement() = 0;
  virtual void SetFocusedElement(int32_t element) = 0;
  // The shown canvas: an undo step of kind 2 for the element about to be
  // deleted (MsgRecordElementStep), and dropping it from the selection
  // (MsgDeselectItem, wParam -1).
  virtual void RecordElementStep(int32_t element) = 0;
  virtual void DeselectElement(int32_t element) = 0;
  // Lets a workspace's canvas grow its page to include a rectangle.
  virtual void GrowPageToInclude(CWorkspace *canvas, const ElementRect &rect) = 0;

  // The side bar: selection changed (MsgSelectionChanged posted with the
  // element and -1) and element deleted (message 6099 sent with -1 and the
  // element).
  virtual void SideBarSelectionChanged(int32_t element) = 0;
  virtual void SideBarElementDeleted(int32_t element) = 0;

  // The Yes/No question with the question icon and a do-not-ask check box.
  virtual AlarmQuestionAnswer AskQuestion(const std::string &text, const std::string &title,
                                          const std::string &checkText) = 0;

  // The in-place text editor (at most one per process).
  virtual void OpenTextEditor(const TextEditorRequest &request) = 0;
  // Whether one is open, and the element it edits.
  virtual bool TextEditorOpen() = 0;
  virtual int32_t TextEditorElement() = 0;
  // Forgets the open editor, ends its editing (the edited text becomes the
  // element's detail text) and destroys its window.
  virtual void CloseTextEditor() = 0;
  // Moves the editor's window without repainting.
  virtual void MoveTextEditor(const ElementRect &viewRect) = 0;
  virtual void TextEditorSelection(int32_t &start, int32_t &end) = 0;

  // Graph plot windows: whether the graph's plot window lists the target,
  // and rebuilding its target arrays with a repaint.
  virtual bool GraphShowsTarget(int32_t graphId, int32_t targetId) = 0;
  virtual void RebuildGraphTargets(int32_t graphId) = 0;
  // Moves a graph window (position and size in window pixels) with repaint.
  virtual void MoveGraphWindow(int32_t graphId, const ElementRect &rect) = 0;
  // The view: a target was removed (MsgTargetRemoved posted, wParam 0).
  virtual void TargetRemoved(int32_t targetId) = 0;
};

}  // namespace elements
