// Copy, cut and paste of the canvas's selection through the console's copy
// buffer. The buffer reaches this canvas through a PasteSurface: pasted
// elements go through MsgRestoreElement, pasted graphs through
// InsertGraphFromRecord, as undo brings items back.
#include <QApplication>
#include <QCursor>

#include "console/canvas/workspace.h"
#include "platform/registry_edits.h"
#include "console/services/copy_paste.h"

namespace {

// Shows the wait cursor while it lives.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor &) = delete;
  WaitCursor &operator=(const WaitCursor &) = delete;
};

}  // namespace

class CWorkspacePasteSurface : public console::PasteSurface {
 public:
  explicit CWorkspacePasteSurface(CWorkspace &canvas) : canvas_(canvas) {}

  void RecordUndoStep(int32_t kind, int32_t graph, int32_t element) override {
    canvas_.RecordUndoStep(kind, graph != -1 ? canvas::ItemRef::Graph(graph) : canvas::ItemRef::Element(element));
  }
  // The canvas fills, commits and stores the slot.
  void RestoreElement(const config::ElementSlot &copy, int32_t slot) override {
    platform::ui::SendMsg(canvas_.Window(), CWorkspace::kMsgRestoreElement, reinterpret_cast<uintptr_t>(&copy),
                          slot);
  }
  void InsertGraphFromRecord(int32_t graph, const config::GraphRecord &record) override {
    canvas_.InsertGraphFromRecord(graph, record);
  }

 private:
  CWorkspace &canvas_;
};

void CWorkspace::CopySelection() {
  WaitCursor wait;
  copyBuffer_->FreeItems();
  copyBuffer_->AllocItems(static_cast<int32_t>(selection_.Count()));
  for (const canvas::SelectionEntry &e : selection_.Entries()) {
    if (e.Item.IsGraph()) copyBuffer_->CopyItem(e.Item.Index, -1);
    else copyBuffer_->CopyItem(-1, e.Item.Index);
  }
}

void CWorkspace::CutSelection() {
  if (selection_.Empty()) return;
  CopySelection();
  if (DeleteSelected) DeleteSelected();
}

void CWorkspace::PasteItems(std::optional<QPoint> page) {
  WaitCursor wait;
  CWorkspacePasteSurface surface(*this);
  std::optional<console::PastePoint> point;
  if (page) point = console::PastePoint{page->x(), page->y()};
  // Every way to paste (the Edit menu, Ctrl+V, the canvas's own menu) is one
  // edit of the store, stored or refused whole; inside an open edit (the
  // Edit menu's) it joins that one.
  platform::registry::RunPersonsEdit("The paste", [&] {
    SetUndoGroup(true);
    copyBuffer_->Paste(point, window_ != platform::ui::kNoWindow ? &surface : nullptr);
    SetUndoGroup(false);
  });
  update();
}
