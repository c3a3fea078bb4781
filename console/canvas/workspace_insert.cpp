// CWorkspace: creating graphs, devices, clouds, texts and lines where the
// operator clicks, and picking points, rectangles and map reference points
// for the wizards and the side bar.

#include <QScrollBar>

#include "console/canvas/graph_window.h"
#include "console/canvas/workspace.h"

namespace ui = platform::ui;

namespace {

// What the side bar hears of the canvas's new items.
constexpr uint32_t kSideBarGraphAdded = 6096;

}  // namespace

void CWorkspace::tellSideBar(uint32_t number, uintptr_t wParam, intptr_t lParam) {
  const ui::WindowHandle bar = state_.SideBarWindow ? state_.SideBarWindow() : ui::kNoWindow;
  if (ui::IsWindow(bar)) ui::PostMsg(bar, number, wParam, lParam);
}

CGraphWindow *CWorkspace::addGraphWindow(int32_t graph, bool inserted) {
  const config::ElementRect &r = model_.Graphs.Slots[size_t(graph)].Rect;
  const double zoom = Zoom();
  const QRect rect(int(r.Left * zoom) - scrollX_, int(r.Top * zoom) - scrollY_, int((r.Right - r.Left) * zoom),
                   int((r.Bottom - r.Top) * zoom));
  // The window creates its plot when its posted create message arrives;
  // an inserted graph's window writes the record and announces it.
  auto *w = new CGraphWindow(graph, this, rect, inserted, model_, state_);
  graphWindows_.push_back(w);
  w->show();
  hBar_->raise();
  vBar_->raise();
  ++model_.Graphs.InUse;
  tellSideBar(kSideBarGraphAdded, uintptr_t(-1), graph);
  return w;
}

void CWorkspace::InsertGraphFromRecord(int32_t graph, const config::GraphRecord &record) {
  if (graph < 0 || graph >= model_.Graphs.SlotCount() || GraphWindow(graph) != nullptr) return;
  config::GraphRecord &slot = model_.Graphs.Slots[size_t(graph)];
  slot.GraphID = record.GraphID;
  slot.Rect = record.Rect;
  slot.ShowTitle = record.ShowTitle;
  slot.Name = record.Name;
  slot.Workspace = record.Workspace;
  slot.XScale = record.XScale;
  slot.YMax = record.YMax;
  slot.YMin = record.YMin;
  slot.YMaxAuto = record.YMaxAuto;
  slot.YMinAuto = record.YMinAuto;
  slot.YScale = record.YScale;
  slot.Scales = record.Scales;
  slot.Mode = record.Mode;
  slot.BackColor = record.BackColor;
  slot.WinBackColor = record.WinBackColor;
  addGraphWindow(graph, false)->update();
}
