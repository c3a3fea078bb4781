// The console's element operations over its real windows: the view owns one
// ElementOps whose windows are the shown canvas, the side bar, the graph
// windows of every canvas, the message boxes and the in-place text editor.
// ConnectCanvas hands a canvas the operations it calls when the operator
// moves, resizes, selects or deletes its items, so that every change is
// stored and announced to the aquirer app.
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "console/config/console_model.h"
#include "console/elements/element_ops.h"
#include "console/elements/element_windows.h"

class CWorkspace;
class QWidget;

namespace console {

class ViewElementWindows : public elements::ElementWindows {
 public:
  // `view` is the console's view: a removed target is posted to its window.
  ViewElementWindows(QWidget *view, config::ConsoleModel &model);

  elements::Point ScrollPosition() override;
  elements::Point ScreenToClient(elements::Point screen) override;
  elements::Point CursorPosition() override;
  void InvalidateRect(uint32_t window, const config::ElementRect &rect) override;
  int32_t FocusedElement() override;
  void SetFocusedElement(int32_t element) override;
  void RecordElementStep(int32_t element) override;
  void DeselectElement(int32_t element) override;
  void GrowPageToInclude(CWorkspace *canvas, const config::ElementRect &rect) override;
  void SideBarSelectionChanged(int32_t element) override;
  void SideBarElementDeleted(int32_t element) override;
  elements::AlarmQuestionAnswer AskQuestion(const std::string &text, const std::string &title,
                                            const std::string &checkText) override;
  void OpenTextEditor(const elements::TextEditorRequest &request) override;
  bool TextEditorOpen() override;
  int32_t TextEditorElement() override;
  void CloseTextEditor() override;
  void MoveTextEditor(const config::ElementRect &viewRect) override;
  void TextEditorSelection(int32_t &start, int32_t &end) override;
  bool GraphShowsTarget(int32_t graphId, int32_t targetId) override;
  void RebuildGraphTargets(int32_t graphId) override;
  void MoveGraphWindow(int32_t graphId, const config::ElementRect &rect) override;
  void TargetRemoved(int32_t targetId) override;

 private:
  CWorkspace *shown() const;
  // The canvas that shows graph `graphId` (null when none does).
  CWorkspace *canvasOfGraph(int32_t graphId) const;

  QWidget *view_;
  config::ConsoleModel &model_;
};

// The view's element operations and their windows, built together.
class ViewElementOps {
 public:
  // Also lets the element menu leave a selected element to the canvas's
  // selection menu, and the view's zoom commands update the trackers.
  ViewElementOps(QWidget *view, config::ConsoleModel &model);
  ~ViewElementOps();
  elements::ElementOps &Ops() { return *ops_; }

 private:
  ViewElementWindows windows_;
  std::unique_ptr<elements::ElementOps> ops_;
};

// Gives `canvas` the operations behind its edits: new item rectangles are
// stored through SetElementRect / SetGraphRect, a click on an element selects
// it (a text element opens its editor), a deleted element goes through
// DeleteElement, and a target taken off a deleted graph through
// RemoveTargetFromGraphs; the selection menu copies, cuts and deletes.
void ConnectCanvas(CWorkspace &canvas, elements::ElementOps &ops);

}  // namespace console
