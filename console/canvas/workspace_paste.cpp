// Copy, cut and paste of the canvas's selection through the console's copy
// buffer. The buffer reaches this canvas through a PasteSurface: pasted
// elements fill their slots here, pasted graphs get their slots and windows.
#include <QApplication>
#include <QCursor>
#include <QScrollBar>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"
#include "console/shell/copy_paste.h"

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
  CWorkspacePasteSurface(CWorkspace &canvas, config::ConsoleModel &model, canvas::CanvasState &state)
      : canvas_(canvas), model_(model), state_(state) {}

  void RecordUndoStep(int32_t kind, int32_t graph, int32_t element) override {
    canvas_.RecordUndoStep(kind, graph != -1 ? canvas::ItemRef::Graph(graph) : canvas::ItemRef::Element(element));
  }
  void RestoreElement(const config::ElementSlot &copy, int32_t slot) override {
    config::ElementSlot *s = model_.Elements.Slot(slot);
    if (s == nullptr) return;
    *s = console::CopyElementSlot(copy);
    // Committed and stored (item dirty through the store), and the side bar told.
    model_.Elements.CommitElement(slot, 1);
    if (model_.Elements.ElementAdded) model_.Elements.ElementAdded(slot);
    canvas_.update();
  }
  void InsertGraphFromRecord(int32_t graph, const config::GraphRecord &record) override {
    config::GraphTable &graphs = model_.Graphs;
    if (graph >= graphs.SlotCount()) graphs.Grow(graph + 1 - graphs.SlotCount());
    config::GraphRecord &slot = graphs.Slots[static_cast<size_t>(graph)];
    slot = record;
    slot.FrameWindow = slot.PlotWindow = 0;
    ++graphs.InUse;
    const double zoom = canvas_.Zoom();
    const config::ElementRect &r = record.Rect;
    const QRect rect(int(r.Left * zoom) - canvas_.ScrollX(), int(r.Top * zoom) - canvas_.ScrollY(),
                     int((r.Right - r.Left) * zoom), int((r.Bottom - r.Top) * zoom));
    // An inserted graph window writes its record and announces it.
    auto *w = new CGraphWindow(graph, &canvas_, rect, true, model_, state_);
    canvas_.adoptGraphWindow(w);
  }

 private:
  CWorkspace &canvas_;
  config::ConsoleModel &model_;
  canvas::CanvasState &state_;
};

void CWorkspace::adoptGraphWindow(CGraphWindow *w) {
  graphWindows_.push_back(w);
  w->show();
  hBar_->raise();
  vBar_->raise();
}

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
  CWorkspacePasteSurface surface(*this, model_, state_);
  std::optional<console::PastePoint> point;
  if (page) point = console::PastePoint{page->x(), page->y()};
  SetUndoGroup(true);
  copyBuffer_->Paste(point, window_ != platform::ui::kNoWindow ? &surface : nullptr);
  SetUndoGroup(false);
  update();
}
