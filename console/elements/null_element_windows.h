// Element windows that do nothing, for tests that drive the element
// operations without a console around them: the scroll position is the
// origin, nothing is open or shown, questions are answered No. A test
// overrides what it wants to see.
#pragma once

#include <string>

#include "console/elements/element_windows.h"

namespace kttest {

class NullElementWindows : public elements::ElementWindows {
 public:
  elements::Point ScrollPosition() override { return {}; }
  elements::Point ScreenToClient(elements::Point p) override { return p; }
  elements::Point CursorPosition() override { return {}; }
  void InvalidateRect(uint32_t, const elements::ElementRect &) override {}
  int32_t FocusedElement() override { return -1; }
  void SetFocusedElement(int32_t) override {}
  void RecordElementStep(int32_t) override {}
  void DeselectElement(int32_t) override {}
  void GrowPageToInclude(CWorkspace *, const elements::ElementRect &) override {}
  void SideBarSelectionChanged(int32_t) override {}
  void SideBarElementDeleted(int32_t) override {}
  elements::AlarmQuestionAnswer AskQuestion(const std::string &, const std::string &, const std::string &) override {
    return {};
  }
  void OpenTextEditor(const elements::TextEditorRequest &) override {}
  bool TextEditorOpen() override { return false; }
  int32_t TextEditorElement() override { return -1; }
  void CloseTextEditor() override {}
  void MoveTextEditor(const elements::ElementRect &) override {}
  void TextEditorSelection(int32_t &start, int32_t &end) override { start = end = -1; }
  bool GraphShowsTarget(int32_t, int32_t) override { return false; }
  void RebuildGraphTargets(int32_t) override {}
  void MoveGraphWindow(int32_t, const elements::ElementRect &) override {}
  void TargetRemoved(int32_t) override {}
};

}  // namespace kttest
